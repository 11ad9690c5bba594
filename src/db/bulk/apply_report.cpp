#include "db/bulk/apply_report.h"

#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/text_escape.h"

namespace {

std::string Shown(const SettingsEntry_v20& card, const CardField& field) {
    if (IsSecretField(field) && !FieldText(card, field).empty()) return std::string(kSecretMask);
    return EscapeControls(FieldShown(card, field));
}

}  // namespace

std::string ChangeText(const ApplyRow& row, const CardField& field) {
    return std::string(field.name) + ": " + Shown(row.before, field) + " → " + Shown(row.after, field);
}

std::string ProblemPlace(const InputProblem& problem) {
    if (problem.row == 0) return {};
    return "строка " + std::to_string(problem.row) + (problem.code.empty() ? "" : " (код " + problem.code + ")");
}

std::vector<InputProblem> ApplyProblems(const ApplyPlan& plan) {
    std::vector<InputProblem> problems = plan.problems;
    if (plan.TooManyCards()) problems.push_back({0, {}, ApplyTooLargeText(plan.cardsAfter)});
    return problems;
}

std::string ApplySummary(const ApplyPlan& plan) {
    return "Новых: " + std::to_string(plan.Count(ApplyAction::New)) +
           ", изменённых: " + std::to_string(plan.Count(ApplyAction::Changed)) +
           ", без изменений: " + std::to_string(plan.Count(ApplyAction::Unchanged));
}
