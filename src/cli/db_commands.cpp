/*
 * Runs the commands that list, show, export, import and merge cards. Each opens the database
 * through OpenCliDatabase with the use it needs: the reading commands by default, merge for
 * writing, import for replacing. The writing commands check their input file first, change the
 * cards in memory, turn the outcome into a CommandFailure or go on, and save last. Results go to
 * standard output and notices to standard error.
 */
#include "db_commands.h"

#include <iostream>
#include <optional>

#include "db/card/card_json.h"
#include "cli_args.h"
#include "cli_database.h"
#include "cli_server.h"
#include "db/storage/csv_file.h"
#include "db/storage/database_ops.h"
#include "db/history/device_state.h"
#include "db/history/history_stamp.h"
#include "locale/cp1251_text.h"
#include "locale/date_text.h"
#include "db/card/text_escape.h"
#include "interrupt_stop.h"

namespace {

// The plain list separates columns with tabs and cards with newlines, so card text is escaped
// before it is put in.
std::string Shown(const QString& text) { return EscapeControls(text.toStdString()); }

// On a server: "editing" of a card another window is editing (who, from
// where, since when), and "stamp_pending" of one whose stamp waits on this
// computer for the server.
std::vector<std::pair<std::string, std::string>> ServerPairs(const CardDatabase& db, int slot) {
    // The second of each pair is finished JSON text, such as an object or true, not a string still
    // to be quoted.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (const std::optional<CardEditor> editor = db.EditedBy(slot)) {
        pairs.emplace_back("editing", "{\"user\": " + JsonString(editor->user) +
                                          ", \"host\": " + JsonString(editor->host) +
                                          ", \"since\": " + JsonString(LocalTimeWithOffset(editor->since)) + "}");
    }
    if (db.StampPending(slot)) pairs.emplace_back("stamp_pending", "true");
    return pairs;
}

}  // namespace

int RunList(const CliArgs& args) {
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    const bool json = args.Flag("--json");
    const bool staleOnly = args.Flag("--stale");
    // The plain list shows no state, and reads no journal.
    const ProgrammedDevices devices =
        json || staleOnly ? ProgrammedDevices::FromJournal(db->HistoryPath()) : ProgrammedDevices();
    std::string out = json ? "[" : "";
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& c = db->cards[slot];
        if (!IsSlotInUse(c)) continue;
        const DeviceState state = DeviceStatusOf(c, devices).state;
        // The filter applies to the plain list and to JSON alike.
        if (staleOnly && !NeedsProgramming(state)) continue;
        if (json) {
            std::vector<std::pair<std::string, std::string>> extra = {
                {"state", JsonString(std::string(DeviceStateKey(state)))}};
            for (auto& pair : ServerPairs(*db, slot)) extra.push_back(std::move(pair));
            // While out holds just "[" its size is 1 and the first card gets no comma; later ones
            // do. With no cards the result is "[", a newline and "]", still valid JSON.
            out += (out.size() > 1 ? ",\n" : "\n") + CardToJson(c, CardScope::WholeCard, extra);
            continue;
        }
        // Columns: slot, code, NCard, Object, EditDate and ProgDate. An unset ProgDate leaves its
        // column empty, so the number of columns stays the same.
        out += std::to_string(slot) + '\t' + std::to_string(c.KodUoo) + '\t' + Shown(FromCp1251(CardText(c.NCard))) +
               '\t' + Shown(FromCp1251(CardText(c.Object))) + '\t' + Shown(DayCountText(c.EditDate)) + '\t' +
               (IsDateSet(c.ProgDate) ? Shown(DayCountText(c.ProgDate)) : std::string()) + '\n';
    }
    if (json) out += "\n]\n";
    std::cout << out;
    // JSON carries this as "stamp_pending", so the notice is for the plain list. It goes through
    // all slots, including cards that --stale left out.
    for (int slot = 0; slot < kCardSlots; ++slot) {
        if (db->StampPending(slot) && !json) {
            std::cerr << "Отметка о программировании карточки " << db->cards[slot].KodUoo
                      << " ждёт отправки на сервер с этого компьютера\n";
        }
    }
    return 0;
}

int RunShow(const CliArgs& args) {
    // Parsed before the database is opened, so a malformed code fails without loading anything.
    std::uint32_t code = ParseCode(args.positional[0]);
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    const SettingsEntry_v20& c = CardWithCode(*db, code);
    // CardWithCode returns a reference into db->cards, so the pointer difference is the slot
    // number; a copy of the card would break this.
    if (args.Flag("--json"))
        std::cout << CardToJson(c, CardScope::WholeCard, ServerPairs(*db, static_cast<int>(&c - db->cards.data())))
                  << '\n';
    else
        std::cout << CardToText(c, CardScope::WholeCard);
    return 0;
}

int RunCsv(const CliArgs& args) {
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    if (!WriteCsvFile(args.positional[0], db->cards.data(), kCardSlots, StderrReport())) {
        // The text is empty because StderrReport has already printed the reason.
        throw CommandFailure{};
    }
    return 0;
}

int RunExport(const CliArgs& args) {
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    if (!db->Export(args.positional[0], StderrReport())) throw CommandFailure{};
    return 0;
}

int RunImport(const CliArgs& args) {
    const bool undo = args.Flag("--undo");
    // Exactly one of --undo and FILE must be given. This is settled before the database is opened,
    // so a wrong command line takes no lock.
    if (undo && !args.positional.empty()) throw UsageError{"import --undo не принимает FILE", args.command};
    if (!undo && args.positional.empty()) throw UsageError{"команде import не хватает аргумента FILE", args.command};
    const std::filesystem::path file = undo ? std::filesystem::path() : ExistingInputFile(args.positional[0]);
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args, DatabaseUse::Replace);
    // A database file's backup lies beside it; a server keeps its own.
    if (undo && !args.Value("--server")) ExistingInputFile(db->BackupPath().string());
    // Declared outside the callback so that, once import begins to write, the mark lasts until the
    // function returns and covers SaveCliDatabase too.
    std::optional<WriteUnderway> writing;
    ImportOutcome outcome;
    try {
        // OnServer handles a ServerError and the catch below a CardFileError; both end as a
        // CommandFailure.
        outcome = OnServer([&] {
            const BeforeWriting beforeWriting = [&] { writing.emplace(); };
            return undo ? db->ImportBackup(StderrReport(), beforeWriting)
                        : db->Import(file, StderrReport(), beforeWriting);
        });
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    switch (outcome) {
        case ImportOutcome::LoadFailed: throw CommandFailure{kLoadErrorText};
        case ImportOutcome::CannotSave: throw CommandFailure{CannotSaveText(*db)};
        case ImportOutcome::Imported: break;
    }
    SaveCliDatabase(*db);
    return 0;
}

int RunMerge(const CliArgs& args) {
    const std::filesystem::path file = ExistingInputFile(args.positional[0]);
    // Merging builds on the cards already there, so it opens with Write: a damaged database is
    // refused, where import would replace it.
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args, DatabaseUse::Write);
    std::optional<WriteUnderway> writing;
    MergeResult result;
    try {
        result = db->Merge(file, StderrReport(), [&] { writing.emplace(); });
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    // Every outcome but Merged throws here, so the save below is reached only with merged cards.
    switch (result.outcome) {
        case MergeOutcome::LoadFailed: throw CommandFailure{kLoadErrorText};
        case MergeOutcome::TooManyCards: throw CommandFailure{MergeTooLargeText(result.cardCount)};
        case MergeOutcome::CannotSave: throw CommandFailure{CannotSaveText(*db)};
        case MergeOutcome::Merged: break;
    }
    SaveCliDatabase(*db);
    return 0;
}
