/*
 * Adapts the std::string address splitter to Qt, converting through UTF-8 on the way in and for
 * each box on the way out.
 */
#include "editor/card_form/gsm_address.h"

#include "db/form/gsm_address.h"

std::array<QString, 4> SplitGsmAddress(const QString& text) {
    const std::array<std::string, 4> parts = SplitGsmAddressText(text.toStdString());
    std::array<QString, 4> boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = QString::fromStdString(parts[i]);
    return boxes;
}
