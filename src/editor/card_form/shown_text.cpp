/*
 * Fills boxes without cutting stored text, by keeping each box's own length limit in a dynamic
 * property, and formats hexadecimal numbers and programming IDs.
 */
#include "editor/card_form/shown_text.h"

#include <QLineEdit>
#include <QVariant>
#include <algorithm>

#include "db/card/card.h"

namespace {

constexpr const char* kTypingLimit = "typingLimit";

}  // namespace

void RememberTypingLimits(QWidget* root) {
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) edit->setProperty(kTypingLimit, edit->maxLength());
}

void ShowText(QLineEdit* edit, const QString& text) {
    const QVariant limit = edit->property(kTypingLimit);
    // This must precede setText, which truncates to the current limit. With a limit of 3, "1000"
    // raises it to 4 and a later "50" brings it back to 3.
    if (limit.isValid()) edit->setMaxLength(std::max(limit.toInt(), static_cast<int>(text.size())));
    edit->setText(text);
    // A box narrower than its text shows the beginning, as the operator reads it.
    edit->setCursorPosition(0);
}

QString HexText(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString ProgIdShown(std::uint16_t id) { return QString::fromStdString(ProgIdText(id)); }
