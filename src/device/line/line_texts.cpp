/*
 * Words the phases of a line for the operator in two forms that are chosen independently:
 * LinePhaseText gives a full sentence naming the card, LineActivityTitle a single word for the
 * card's row. Both depend on nothing but their arguments, so they can be called from any thread
 * that may read the item.
 */
#include "device/line/line_texts.h"

namespace {

// "456 («Аптека …»)", or "456" for a card without an object.
std::string LineCardName(const LineItem& item) {
    const std::string code = std::to_string(item.code);
    return item.object.empty() ? code : code + " («" + item.object + "»)";
}

}  // namespace

std::string AttachDeviceText(const LineItem& item) { return "Подключите прибор для карточки " + LineCardName(item); }

std::string LinePhaseText(LinePhase phase, const LineItem& item) {
    // Has no default, so a compiler that checks enum switches can point out a phase without a
    // text.
    switch (phase) {
        case LinePhase::WaitingForOperator: return AttachDeviceText(item);
        case LinePhase::WaitingForDevice: return "Ожидание прибора для карточки " + LineCardName(item) + "…";
        case LinePhase::NoDevice:
            return "Ожидание прибора для карточки " + LineCardName(item) +
                   ": порт не открывается или прибор не отвечает";
        case LinePhase::WaitingForRemoval:
            return "Отключите прибор: следующий, для карточки " + LineCardName(item) +
                   ", будет принят, когда этот перестанет отвечать";
        case LinePhase::Reading: return "Чтение прибора для карточки " + LineCardName(item) + "…";
        case LinePhase::Writing: return "Запись карточки " + LineCardName(item) + "…";
        case LinePhase::Recording: return "Сохранение карточки " + LineCardName(item) + "…";
        case LinePhase::Checking: return "Проверка записи карточки " + LineCardName(item) + "…";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::string_view LineActivityTitle(LinePhase phase) {
    switch (phase) {
        case LinePhase::Reading: return "чтение";
        case LinePhase::Writing: return "запись";
        case LinePhase::Recording: return "сохранение";
        case LinePhase::Checking: return "проверка";
        // Covers the four waiting phases. A new phase lands here too and shows nothing until it
        // gets its own case.
        default: return {};
    }
}
