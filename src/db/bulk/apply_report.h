// How an apply's plan reads for the operator, in the command's lines and in
// the preview window alike.
#pragma once

#include <string>

#include "db/bulk/apply_plan.h"

struct CardField;

// "Field: old → new"; PINs, PUKs and passwords show as the mask (an empty one
// as empty), control characters escaped.
std::string FieldChangeText(const SettingsEntry_v20& before, const SettingsEntry_v20& after, const CardField& field);
// The same for a row's card before and after.
std::string ChangeText(const ApplyRow& row, const CardField& field);

// Where a problem lies: "строка N (код K)", "строка N" for a row without a
// code, "" for the file as a whole.
std::string ProblemPlace(const InputProblem& problem);

// Where the operator chooses the card new cards start from: the command's
// option, or the window's choice.
enum class ModelChoice { Option, Window };

// What to do when new rows leave settings to a template card that lacks them:
// "шаблон БД пуст: укажите --template КОД или столбцы GateIP1, …".
std::string TemplateGapText(TemplateGap gap, ModelChoice choice);

// The plan's problems: the settings the template card lacks first, each once,
// then the rows', then the refusal of new cards that do not fit.
std::vector<InputProblem> ApplyProblems(const ApplyPlan& plan, ModelChoice choice);

// "Новых: N, изменённых: M, без изменений: K".
std::string ApplySummary(const ApplyPlan& plan);
