/*
 * Supplies the measures, font and footer that printouts are built from. Sizes are worked out
 * against the device being painted, so FooterHeight and PaintFooter agree as long as they get the
 * same device.
 */
#include "print/page_style.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include "locale/date_text.h"
#include "version.h"

namespace {

constexpr qreal kFooterPoints = 7.5;

}  // namespace

// An inch is 25.4 mm, so 300 dots per inch give about 11.8 units. The vertical resolution serves
// for both directions.
qreal UnitsPerMm(const QPaintDevice& device) { return device.logicalDpiY() / 25.4; }

QFont PrintFont(qreal points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Russian and Latin text needs no shaping; skipping it halves the time of a long list.
    font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

qreal FooterHeight(const QPaintDevice& device) {
    const QFontMetricsF metrics(PrintFont(kFooterPoints), &device);
    // PaintFooter draws its rule 1.5 mm above the text; the 2.5 mm here leave 1 mm more above that
    // rule.
    return metrics.height() + 2.5 * UnitsPerMm(device);
}

void PaintFooter(QPainter& painter, const QPaintDevice& device, double printedAt, int page, int pages) {
    const QFont font = PrintFont(kFooterPoints);
    const QFontMetricsF metrics(font, &device);
    const qreal mm = UnitsPerMm(device);
    const qreal width = device.width();
    const qreal top = device.height() - metrics.height();
    // The pen and font set below are undone by the restore at the end, so the caller's painter
    // keeps its own.
    painter.save();
    painter.setPen(QPen(kRuleColor, 0.2 * mm));
    painter.drawLine(QPointF(0, top - 1.5 * mm), QPointF(width, top - 1.5 * mm));
    painter.setFont(font);
    painter.setPen(kLabelColor);
    const QRectF line(0, top, width, metrics.height());
    // The three texts share one full-width rectangle and differ only in alignment.
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Напечатано: %1").arg(DocumentDateText(printedAt)));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("uoo9kt " UOO9KT_VERSION));
    painter.drawText(line, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Страница %1 из %2").arg(page).arg(pages));
    painter.restore();
}
