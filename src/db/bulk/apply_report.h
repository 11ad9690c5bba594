// How an apply's plan reads for the operator, in the command's lines and in
// the preview window alike.
#pragma once

#include <string>

#include "db/bulk/apply_plan.h"

struct CardField;

// "Field: old → new"; PINs, PUKs and passwords show as the mask (an empty one
// as empty), control characters escaped.
std::string ChangeText(const ApplyRow& row, const CardField& field);

// Where a problem lies: "строка N (код K)", "строка N" for a row without a
// code, "" for the file as a whole.
std::string ProblemPlace(const InputProblem& problem);

// The plan's problems, the refusal of new cards that do not fit included.
std::vector<InputProblem> ApplyProblems(const ApplyPlan& plan);

// "Новых: N, изменённых: M, без изменений: K".
std::string ApplySummary(const ApplyPlan& plan);
