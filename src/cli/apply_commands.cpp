/*
 * Carries out the apply command: the input file becomes a plan against the loaded database, the
 * plan is tested for problems, and only a plan with none is written. A dry run or a plan with
 * problems ends before the write, and the same helpers then show the rows and problems as text or
 * JSON. Failures to save leave as CommandFailure.
 */
#include "apply_commands.h"

#include <algorithm>
#include <iostream>
#include <random>

#include "cli_database.h"
#include "db/bulk/apply_plan.h"
#include "db/bulk/apply_report.h"
#include "db/bulk/apply_write.h"
#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/day_count.h"
#include "db/card/message_line.h"
#include "interrupt_stop.h"
#include "random_seed.h"

namespace fs = std::filesystem;

namespace {

// In JSON as the text lines: PINs, PUKs and passwords masked unless empty.
std::string ShownJson(const SettingsEntry_v20& card, const CardField& field) {
    // An empty secret stays visible as empty, so a PIN going from unset to set still shows as a
    // change; one non-empty value replaced by another gives the same mask on both sides.
    if (IsSecretField(field) && !FieldText(card, field).empty()) return JsonString(std::string(kSecretMask));
    return FieldJson(card, field);
}

// One line per row: the code, what happens to it, and each changed field as "Field: old → new".
std::string RowLines(const ApplyPlan& plan) {
    std::string out;
    for (const ApplyRow& row : plan.rows) {
        out += std::to_string(row.code) + '\t' + ApplyActionTitle(row.action);
        for (const CardField* field : row.changed) out += '\t' + ChangeText(row, *field);
        out += '\n';
    }
    return out;
}

std::string RowsJson(const ApplyPlan& plan) {
    std::string out;
    const char* separator = "";
    for (const ApplyRow& row : plan.rows) {
        std::string changes;
        const char* between = "";
        for (const CardField* field : row.changed) {
            // The parentheses make a std::string first: `between` is a plain pointer and could not
            // be added to a literal.
            changes += between + ("{\"Field\": " + JsonString(std::string(field->name)) + ", \"Before\": " +
                                  ShownJson(row.before, *field) + ", \"After\": " + ShownJson(row.after, *field) + "}");
            between = ", ";
        }
        out += separator + ("{\"Row\": " + std::to_string(row.row) + ", \"KodUoo\": " + std::to_string(row.code) +
                            ", \"Action\": \"" + ApplyActionKey(row.action) +
                            "\", \"Slot\": " + std::to_string(row.slot) + ", \"Changes\": [" + changes + "]}");
        separator = ",\n  ";
    }
    return out;
}

std::string ProblemsJson(const std::vector<InputProblem>& problems) {
    std::string out;
    const char* separator = "";
    for (const InputProblem& p : problems) {
        // KodUoo is a quoted string here, while RowsJson writes it as a number; a problem without
        // a code gets null.
        out += separator + ("{\"Row\": " + std::to_string(p.row) +
                            ", \"KodUoo\": " + (p.code.empty() ? std::string("null") : JsonString(p.code)) +
                            ", \"Message\": " + JsonString(p.text) + "}");
        separator = ",\n  ";
    }
    return out;
}

// `dryRun` and `applied` are separate because both are false when problems stop a real run.
std::string Document(const ApplyPlan& plan, const std::vector<InputProblem>& problems, bool dryRun, bool applied) {
    return "{\"File\": " + JsonString(plan.source.string()) + ", \"DryRun\": " + (dryRun ? "true" : "false") +
           ", \"Applied\": " + (applied ? "true" : "false") +
           ", \"New\": " + std::to_string(plan.Count(ApplyAction::New)) +
           ", \"Changed\": " + std::to_string(plan.Count(ApplyAction::Changed)) +
           ", \"Unchanged\": " + std::to_string(plan.Count(ApplyAction::Unchanged)) + ",\n \"Rows\": [" +
           RowsJson(plan) + "],\n \"Problems\": [" + ProblemsJson(problems) + "]}\n";
}

// What the template card lacks stands first, on lines of its own: it is about
// the database, not the file.
std::string ProblemLines(const ApplyPlan& plan, const std::vector<InputProblem>& problems, const fs::path& file) {
    // Relies on ApplyProblems listing one problem per set flag ahead of the file's own: with two
    // flags set, problems 0 and 1 print without a place, and the rest name their row, or the file
    // when the row is 0.
    const auto gaps = static_cast<std::size_t>(std::count(plan.templateGaps.begin(), plan.templateGaps.end(), true));
    std::string out;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const InputProblem& p = problems[i];
        if (i < gaps)
            out += p.text + '\n';
        else
            out += (p.row == 0 ? file.string() : ProblemPlace(p)) + ": " + OneLine(p.text) + '\n';
    }
    return out;
}

}  // namespace

int RunApply(const CliArgs& args) {
    // The file name and the template code are checked before the database is opened, so a mistake
    // in either takes no lock.
    const fs::path file = ExistingInputFile(args.positional[0]);
    const bool dryRun = args.Flag("--dry-run");
    const bool json = args.Flag("--json");
    const std::optional<std::uint32_t> templateCode =
        args.Value("--template") ? std::optional(ParseCode(*args.Value("--template"))) : std::nullopt;
    // A dry run writes nothing, so it needs no lock.
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args, dryRun ? DatabaseUse::Read : DatabaseUse::Write);
    const NewCardModel model = templateCode ? ModelOfCard(CardWithCode(*db, *templateCode)) : TemplateModel(db->templ);

    std::mt19937 random(ProgramSeed());
    ApplyPlan plan = PlanApply(ReadInputFile(file), *db, model, DayCountNow(), random);
    // PlanApply gets the contents, not the path, so the name that Document prints is filled in
    // here.
    plan.source = file;
    const std::vector<InputProblem> problems = ApplyProblems(plan, ModelChoice::Option);

    // A real run with problems also stops here. Without --json its standard output stays empty and
    // the problems go to standard error; with --json they are inside the document.
    if (dryRun || !problems.empty()) {
        std::cout << (json ? Document(plan, problems, dryRun, false) : dryRun ? RowLines(plan) : std::string());
        if (!json) std::cerr << ProblemLines(plan, problems, file);
        return problems.empty() ? 0 : 1;
    }
    if (!db->CanSave()) throw CommandFailure{CannotSaveText(*db)};
    const WriteUnderway writing;
    // NothingChanged counts as success, so it too reports Applied as true and returns 0. The
    // failures are thrown without text, since the write was handed StderrReport() for its
    // messages.
    switch (WriteApplyPlan(*db, plan, StderrReport())) {
        case ApplyWriteResult::Written:
        case ApplyWriteResult::NothingChanged: break;
        case ApplyWriteResult::CannotWrite:
        case ApplyWriteResult::SaveFailed: throw CommandFailure{};
    }
    std::cout << (json ? Document(plan, problems, false, true) : ApplySummary(plan) + "\n");
    return 0;
}
