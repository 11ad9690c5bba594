// What a programming line tells the operator it is doing or waiting for.
#pragma once

#include <string>

#include "device/line/line_items.h"

enum class LinePhase {
    WaitingForOperator,  // the button, or Enter on a terminal
    WaitingForDevice,    // until a device answers
    WaitingForRemoval,   // until the device just handled stops answering
    Writing,
    Recording,
    Checking,
};

// "Подключите прибор для карточки 456 («Аптека …»)".
std::string AttachDeviceText(const LineItem& item);

// One line for the phase the line is in, on the card `item`.
std::string LinePhaseText(LinePhase phase, const LineItem& item);
