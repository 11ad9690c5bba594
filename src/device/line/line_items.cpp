/*
 * Maps a line status to the operator's title and to the key for scripts. The returned views point
 * to string literals, so they stay valid for the whole run.
 */
#include "device/line/line_items.h"

std::string_view LineStatusTitle(LineStatus status) {
    switch (status) {
        case LineStatus::Waiting: return "ожидает";
        case LineStatus::Done: return "готово";
        case LineStatus::Differs: return "расхождение после записи";
        case LineStatus::Failed: return "ошибка";
        case LineStatus::Skipped: return "пропущен";
        case LineStatus::Foreign: return "чужой прибор";
    }
    // Reached only by a value that matches no case; the caller then gets an empty view.
    return {};
}

std::string_view LineStatusKey(LineStatus status) {
    switch (status) {
        case LineStatus::Waiting: return "waiting";
        case LineStatus::Done: return "done";
        case LineStatus::Differs: return "differs";
        case LineStatus::Failed: return "failed";
        case LineStatus::Skipped: return "skipped";
        case LineStatus::Foreign: return "foreign";
    }
    return {};
}
