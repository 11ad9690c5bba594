#pragma once

#include <QString>
#include <array>

// Splits a dotted GSM address from the right into the four octet boxes: a
// text with fewer dots repeats its first number to the left, a text without a
// dot fills all four boxes.
std::array<QString, 4> SplitGsmAddress(const QString& text);
