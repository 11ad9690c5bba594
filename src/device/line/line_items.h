// The cards of a programming line and what happened to them: each card's
// status, and the report's rows in the order things happened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class LineStatus {
    Waiting,  // not done yet
    Done,
    Differs,  // written, but the device read back holds something else
    Failed,
    Skipped,
    // A report row only: a device holding another card's code was not
    // written; its card keeps waiting.
    Foreign,
};

struct LineItem {
    int slot = -1;
    std::uint32_t code = 0;
    std::string object;    // UTF-8, control characters escaped
    bool included = true;  // the operator may leave a card out before the start
    LineStatus status = LineStatus::Waiting;
    std::string message;
    std::optional<std::uint16_t> newId;  // the ID of the image the device took
    double time = 0;                     // of the last result, a day count; 0 before any
};

struct LineReportRow {
    std::uint32_t code = 0;
    std::string object;
    double time = 0;  // 0: the card was not reached
    std::optional<std::uint16_t> newId;
    LineStatus status = LineStatus::Waiting;
    std::string message;
    // What the device held when it was read, before anything was written.
    std::optional<std::uint32_t> deviceCode;
};

// The operator's words: "ожидает", "готово", "расхождение после записи",
// "ошибка", "пропущен", "чужой прибор".
std::string_view LineStatusTitle(LineStatus status);
// The words scripts read: "waiting", "done", "differs", "failed", "skipped", "foreign".
std::string_view LineStatusKey(LineStatus status);
