// What a programming line tells the operator it is doing or waiting for.
#pragma once

#include <string>
#include <string_view>

#include "device/line/line_items.h"

enum class LinePhase {
    WaitingForOperator,  // the button, or Enter on a terminal
    WaitingForDevice,    // until a device answers; nothing asked yet
    NoDevice,            // the same, after a probe found the port closed or no answer
    WaitingForRemoval,   // until the device just handled stops answering
    Reading,             // a device took up the request: its image comes
    Writing,
    Recording,
    Checking,
};

// "Подключите прибор для карточки 456 («Аптека …»)".
std::string AttachDeviceText(const LineItem& item);

// One line for the phase the line is in, on the card `item`.
std::string LinePhaseText(LinePhase phase, const LineItem& item);

// What the card's row says while its device is handled: "чтение", "запись",
// "сохранение", "проверка"; empty while the line waits.
std::string_view LineActivityTitle(LinePhase phase);
