#pragma once

#include <QString>
#include <cstdint>

class QLineEdit;
class QWidget;

// A box's maximum length limits what the operator types, not what a card
// shows: a stored value longer than the limit (a ten-digit code, a balance of
// 1000) is shown whole, and the operator can only shorten it.
void RememberTypingLimits(QWidget* root);
void ShowText(QLineEdit* edit, const QString& text);

// MAC bytes: upper-case hexadecimal, zero-padded to `digits`.
QString HexText(unsigned value, int digits);
// A programming ID as the CLI prints it.
QString ProgIdShown(std::uint16_t id);
