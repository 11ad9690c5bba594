#include "print/wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

WrappedText::WrappedText(const QString& text, const QFont& font, qreal width, QPaintDevice* device)
    : layout_(std::make_unique<QTextLayout>(text, font, device)) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    const qreal leading = QFontMetricsF(font, device).leading();
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height_));
        height_ += line.height() + leading;
    }
    layout_->endLayout();
}

void WrappedText::draw(QPainter& painter, QPointF topLeft) const { layout_->draw(&painter, topLeft); }
