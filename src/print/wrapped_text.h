// Text laid out in a column of a page: lines break between words, and inside
// a word only where the word alone is wider than the column, so no text is
// ever cut off at the edge.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QPaintDevice;

class WrappedText {
public:
    WrappedText(const QString& text, const QFont& font, qreal width, QPaintDevice* device);
    // The height alone, without keeping the layout.
    static qreal Height(const QString& text, const QFont& font, qreal width, QPaintDevice* device);
    qreal height() const { return height_; }
    void draw(QPainter& painter, QPointF topLeft) const;

private:
    static qreal LayOut(QTextLayout& layout, qreal width);
    std::unique_ptr<QTextLayout> layout_;
    qreal height_ = 0;
};
