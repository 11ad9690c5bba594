/*
 * Turns an apply plan into the Russian text an operator reads: field changes, places of problems,
 * advice and counts. The functions build new strings from their arguments and leave the plan as it
 * was. Both change texts end in Shown, so secrets are masked in one place, and ApplyProblems calls
 * TemplateGapText for the gaps the plan flags.
 */
#include "db/bulk/apply_report.h"

#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/text_escape.h"

namespace {

std::string Shown(const SettingsEntry_v20& card, const CardField& field) {
    // Replacing one secret by another shows the mask on both sides; setting a first one reads as
    // empty → mask, because an empty value falls through to the line below.
    if (IsSecretField(field) && !FieldText(card, field).empty()) return std::string(kSecretMask);
    return EscapeControls(FieldShown(card, field));
}

}  // namespace

std::string FieldChangeText(const SettingsEntry_v20& before, const SettingsEntry_v20& after, const CardField& field) {
    return std::string(field.name) + ": " + Shown(before, field) + " → " + Shown(after, field);
}

std::string ChangeText(const ApplyRow& row, const CardField& field) {
    return FieldChangeText(row.before, row.after, field);
}

std::string ProblemPlace(const InputProblem& problem) {
    if (problem.row == 0) return {};
    return "строка " + std::to_string(problem.row) + (problem.code.empty() ? "" : " (код " + problem.code + ")");
}

std::string TemplateGapText(TemplateGap gap, ModelChoice choice) {
    std::string columns;
    // The first name meets an empty string and gets no comma before it.
    for (std::string_view name : GapFields(gap)) (columns += columns.empty() ? "" : ", ") += name;
    const std::string todo = choice == ModelChoice::Option ? "укажите --template КОД или столбцы "
                                                           : "выберите карточку-образец или укажите в файле столбцы ";
    if (gap == TemplateGap::Network) return "шаблон БД пуст: " + todo + columns;
    const std::string sim = gap == TemplateGap::Sim1 ? "1" : "2";
    return "в шаблоне БД нет настроек SIM " + sim + ", а новые карточки её используют: " + todo + columns;
}

std::vector<InputProblem> ApplyProblems(const ApplyPlan& plan, ModelChoice choice) {
    std::vector<InputProblem> problems;
    problems.reserve(plan.problems.size() + kTemplateGaps + 1);
    // The index is cast to the enum, so templateGaps must keep the order of TemplateGap: 0
    // Network, 1 Sim1, 2 Sim2.
    for (std::size_t gap = 0; gap < kTemplateGaps; ++gap)
        if (plan.templateGaps[gap]) problems.push_back({0, {}, TemplateGapText(static_cast<TemplateGap>(gap), choice)});
    problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
    if (plan.TooManyCards()) problems.push_back({0, {}, ApplyTooLargeText(plan.cardsAfter)});
    return problems;
}

std::string ApplySummary(const ApplyPlan& plan) {
    return "Новых: " + std::to_string(plan.Count(ApplyAction::New)) +
           ", изменённых: " + std::to_string(plan.Count(ApplyAction::Changed)) +
           ", без изменений: " + std::to_string(plan.Count(ApplyAction::Unchanged));
}
