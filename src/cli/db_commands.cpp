#include "db_commands.h"

#include <iostream>

#include "card_json.h"
#include "cli_database.h"
#include "db/csv_file.h"
#include "db/database_ops.h"
#include "locale/cp1251_text.h"
#include "locale/date_text.h"

int RunList(const CliArgs& args) {
    CliDatabase db = OpenCliDatabase(args);
    std::string out;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& c = db.db->cards[slot];
        if (!IsSlotInUse(c)) continue;
        QString line = QString::number(slot) + '\t' + QString::number(c.KodUoo) + '\t' +
                       FromCp1251(CardText(c.NCard)) + '\t' + FromCp1251(CardText(c.Object)) +
                       '\t' + DayCountText(c.EditDate) + '\t' +
                       (c.ProgDate > 0.001 ? DayCountText(c.ProgDate) : QString()) + '\n';
        out += line.toStdString();
    }
    std::cout << out;
    return 0;
}

int RunShow(const CliArgs& args) {
    std::uint32_t code = ParseCode(args.positional[0]);
    CliDatabase db = OpenCliDatabase(args);
    const SettingsEntry_v20& c = CardWithCode(*db.db, code);
    if (args.Flag("--json")) std::cout << CardToJson(c, CardScope::WholeCard) << '\n';
    else std::cout << CardToText(c, CardScope::WholeCard);
    return 0;
}

int RunCsv(const CliArgs& args) {
    CliDatabase db = OpenCliDatabase(args);
    if (!WriteCsvFile(args.positional[0], db.db->cards.data(), kCardSlots, StderrReport())) {
        throw CommandFailure{};
    }
    return 0;
}

int RunExport(const CliArgs& args) {
    CliDatabase db = OpenCliDatabase(args);
    if (!ExportDatabase(args.positional[0], *db.db, StderrReport())) throw CommandFailure{};
    return 0;
}

int RunImport(const CliArgs& args) {
    CliDatabase db = OpenCliDatabase(args);
    try {
        if (!ImportDatabase(args.positional[0], *db.db, db.BackupPath(), StderrReport())) {
            throw CommandFailure{kLoadErrorText};
        }
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    db.Save();
    return 0;
}

int RunMerge(const CliArgs& args) {
    CliDatabase db = OpenCliDatabase(args);
    MergeResult result;
    try {
        result = MergeDatabase(args.positional[0], *db.db, db.BackupPath(), StderrReport());
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    switch (result.outcome) {
        case MergeOutcome::LoadFailed: throw CommandFailure{kLoadErrorText};
        case MergeOutcome::TooManyCards: throw CommandFailure{MergeTooLargeText(result.cardCount)};
        case MergeOutcome::Merged: break;
    }
    db.Save();
    return 0;
}
