/*
 * Splits from the right; once no dot is left, the rest fills the remaining boxes, so "7.8" gives
 * 7, 7, 7, 8.
 */
#include "editor/gsm_address.h"

std::array<QString, 4> SplitGsmAddress(const QString& text) {
    std::array<QString, 4> boxes;
    QString rest = text;
    for (int box = 3; box >= 0; --box) {
        const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
        boxes[box] = dot < 0 ? rest : rest.mid(dot + 1);
        if (dot >= 0) rest.truncate(dot);
    }
    return boxes;
}
