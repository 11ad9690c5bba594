#include "print/wrapped_text.h"

#include <QPainter>
#include <QTextOption>

namespace {

// Between words; inside a word only when the word alone is wider than the column.
void BreakWordsOnlyWhenTooLong(QTextLayout& layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
}

}  // namespace

WrappedText::WrappedText(const QString& text, const QFont& font, qreal width, QPaintDevice* device)
    : layout_(std::make_unique<QTextLayout>(text, font, device)) {
    BreakWordsOnlyWhenTooLong(*layout_);
    // Drawing then reuses the glyphs of the layout instead of making them again.
    layout_->setCacheEnabled(true);
    height_ = LayOut(*layout_, width);
}

qreal WrappedText::Height(const QString& text, const QFont& font, qreal width, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    BreakWordsOnlyWhenTooLong(layout);
    return LayOut(layout, width);
}

qreal WrappedText::LayOut(QTextLayout& layout, qreal width) {
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

void WrappedText::draw(QPainter& painter, QPointF topLeft) const { layout_->draw(&painter, topLeft); }
