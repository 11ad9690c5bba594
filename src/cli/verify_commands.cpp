/*
 * Compares the settings read from a device with a stored card, and previews the merge of a card
 * file. Both checking commands take the same path: ReadDevice gives an outcome, CheckOf compares
 * it with the card, and the result is printed and recorded in the journal through the open
 * database. PreviewMerge loads the file into a table of its own, plans the merge against the
 * database and prints the plan without saving. Without --verify or --dry-run, control passes to
 * the plain program and merge commands.
 */
#include "verify_commands.h"

#include <iostream>
#include <optional>

#include "db/card/card_json.h"
#include "cli_database.h"
#include "db/storage/database_ops.h"
#include "db/storage/merge_plan.h"
#include "db_commands.h"
#include "device/device_runs.h"
#include "device/device_texts.h"
#include "db/card/read_back_check.h"
#include "device_commands.h"
#include "locale/date_text.h"

namespace {

constexpr const char* kEqualText = "Совпадает";

// Only name is quoted here; device and card go in as they are, so the caller must pass finished
// JSON values.
std::string DifferenceJson(const std::string& name, const std::string& device, const std::string& card) {
    return "{\"Field\": " + JsonString(name) + ", \"Device\": " + device + ", \"Card\": " + card + "}";
}

void PrintCheck(const ReadBackCheck& check, std::uint32_t code, bool json) {
    if (json) {
        std::string differences;
        // Empty before the first entry and a comma after it, so the generation entry below also
        // joins correctly when no field differs.
        const char* separator = "";
        for (const CardField* field : check.fields) {
            differences += separator + DifferenceJson(std::string(field->name), FieldJson(check.device, *field),
                                                      FieldJson(check.expected, *field));
            separator = ", ";
        }
        // The generation is not one of the card fields, so it is compared and listed apart from
        // them, after them.
        if (check.GenerationDiffers()) {
            differences += separator + DifferenceJson("Version", std::to_string(check.deviceGeneration),
                                                      std::to_string(check.cardGeneration));
        }
        std::cout << "{\"KodUoo\": " << code << ", \"Equal\": " << (check.Equal() ? "true" : "false")
                  << ", \"Differences\": [" << differences << "]}\n";
        return;
    }
    if (check.Equal()) {
        std::cout << kEqualText << '\n';
        return;
    }
    for (const CardField* field : check.fields) {
        std::cout << field->name << ": " << FieldShown(check.device, *field) << " / "
                  << FieldShown(check.expected, *field) << '\n';
    }
    if (check.GenerationDiffers())
        std::cout << "Version: " << check.deviceGeneration << " / " << check.cardGeneration << '\n';
}

ReadBackCheck CheckOf(const ReadOutcome& outcome, const SettingsEntry_v20& card) {
    return CheckReadBack(outcome.ReadBack.data(), outcome.ReadGeneration, card);
}

CheckResult ResultOf(const ReadBackCheck& check) { return check.Equal() ? CheckResult::Passed : CheckResult::Differed; }

constexpr const char* kNotRecordedText = "Проверка не записана в журнал изменений";

const char* ActionText(MergeAction action) {
    switch (action) {
        case MergeAction::Kept: return "оставлена";
        case MergeAction::Taken: return "из файла";
        case MergeAction::Added: return "добавлена";
    }
    return "";
}

// A missing date gives an empty column; the tabs around it stay, so each line keeps four columns.
QString DateOrEmpty(const std::optional<double>& date) { return date ? DayCountText(*date) : QString(); }

int PreviewMerge(const CliArgs& args) {
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    auto incoming = std::make_unique<CardTable>();
    SettingsEntry_v20 incomingTemplate{};
    try {
        // Loading can fail in two ways, by returning false or by throwing CardFileError; both end
        // as a CommandFailure.
        if (!LoadCardFile(ExistingInputFile(args.positional[0]), incoming->data(), kCardSlots, incomingTemplate))
            throw CommandFailure{kLoadErrorText};
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    const std::vector<MergePlanLine> plan = PlanMerge(db->cards, *incoming);
    std::string out;
    for (const MergePlanLine& line : plan) {
        out += (QString::number(line.code) + '\t' + QString::fromUtf8(ActionText(line.action)) + '\t' +
                DateOrEmpty(line.currentEditDate) + '\t' + DateOrEmpty(line.incomingEditDate) + '\n')
                   .toStdString();
    }
    std::cout << out;
    const int total = static_cast<int>(plan.size());
    // Tested after the listing is printed, so a merge that does not fit still shows its lines
    // before the command fails. A plan of exactly kCardSlots lines passes, one more throws.
    if (total > kCardSlots) throw CommandFailure{MergeTooLargeText(total)};
    return 0;
}

}  // namespace

int RunVerify(const CliArgs& args) {
    const std::uint32_t code = ParseCode(args.positional[0]);
    const RecordingDatabase opened = OpenCliDatabaseToRecord(args);
    CardDatabase& db = *opened.db;
    // Must stay a reference into db.cards: the slot is worked out below from its address, which a
    // copy would not have.
    const SettingsEntry_v20& card = CardWithCode(db, code);
    const ReadBackCheck check = CheckOf(ReadDevice(args), card);
    PrintCheck(check, code, args.Flag("--json"));
    // The outcome stands whether or not the journal takes it.
    if (opened.notRecorded) {
        std::cerr << kNotRecordedText << ": " << *opened.notRecorded << std::endl;
    } else {
        // Set before RecordCheck, so that a warning raised while recording reaches the error
        // stream and leaves the exit status alone.
        db.SetHistoryWarning([&db](const std::string&) {
            std::cerr << kNotRecordedText << " «" << db.HistoryPath().string() << "»." << std::endl;
        });
        db.RecordCheck(static_cast<int>(&card - db.cards.data()), card.ProgID, ResultOf(check), check.FieldNames());
    }
    return check.Equal() ? 0 : 1;
}

int RunProgramAndVerify(const CliArgs& args) {
    if (!args.Flag("--verify")) return RunProgram(args);
    const ProgramRun run = ProgramCard(args, true);
    CardDatabase& db = *run.db;
    ReadOutcome outcome;
    try {
        outcome = ReadDevice(args);
    } catch (const CommandFailure&) {
        // A failed read is recorded as Unread, then the same exception goes on, so the command
        // still fails with its own message.
        db.RecordCheck(run.slot, run.id, CheckResult::Unread);
        throw;
    }
    // Taken by slot from the database the run returned, so the device is compared with the card as
    // it stands after programming.
    const ReadBackCheck check = CheckOf(outcome, db.cards[static_cast<std::size_t>(run.slot)]);
    // Recorded before printing, so the journal entry does not depend on the output.
    db.RecordCheck(run.slot, run.id, ResultOf(check), check.FieldNames());
    PrintCheck(check, ParseCode(args.positional[0]), args.Flag("--json"));
    return check.Equal() ? 0 : 1;
}

int RunMergeOrPreview(const CliArgs& args) { return args.Flag("--dry-run") ? PreviewMerge(args) : RunMerge(args); }
