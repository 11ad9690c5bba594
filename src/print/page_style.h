// The look every printout shares: one sans-serif family, grey labels and
// rules, a footer with the print date, the program and the page number.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QPaintDevice;

// Device units per millimetre of paper.
qreal UnitsPerMm(const QPaintDevice& device);

// The printouts' family at `points`.
QFont PrintFont(qreal points, bool bold = false);

inline const QColor kLabelColor(0x44, 0x44, 0x44);
inline const QColor kRuleColor(0x99, 0x99, 0x99);
inline const QColor kLightRuleColor(0xd4, 0xd4, 0xd4);

// The height the footer takes at the bottom of the paintable area.
qreal FooterHeight(const QPaintDevice& device);

// "Напечатано: <date>" on the left, "uoo9kt <version>" in the middle,
// "Страница <page> из <pages>" on the right, under a rule.
void PaintFooter(QPainter& painter, const QPaintDevice& device, double printedAt, int page, int pages);
