/*
 * Lays out each card as a heading and bands of side-by-side sections, then paints it with a footer
 * on its own page. Building a SheetLayout measures and records texts and rules without painting,
 * so FittedLayout can try smaller type until the height fits. Only the chosen layout is drawn.
 */
#include "print/card_sheet.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <memory>
#include <vector>

#include "print/page_style.h"
#include "print/sheet_content.h"
#include "print/wrapped_text.h"

namespace {

constexpr qreal kHeadingPoints = 14;
constexpr qreal kSectionPoints = 10.5;
constexpr qreal kSheetTextPoints = 9;
// Of a half page's width; the value takes the rest after the gutter.
constexpr qreal kLabelShare = 0.45;
// Smaller type, step by step, only for a card whose texts would not fit a page.
constexpr qreal kScales[] = {1.0, 0.92, 0.84, 0.76, 0.68, 0.6};

// A sheet laid out for one page: where each text and rule goes.
class SheetLayout {
public:
    // Works down the page with `y`, which ends as the sheet's height. labelWidth_ has to be set
    // before the first Section call, which reads it.
    SheetLayout(const SheetContent& content, QPaintDevice& device, qreal scale) : device_(device), scale_(scale) {
        const qreal mm = UnitsPerMm(device);
        const qreal width = device.width();
        const qreal gap = 8 * mm;
        // Labels are as wide in a full-width section as in a half, so values line up down the page.
        labelWidth_ = (width - gap) / 2 * kLabelShare;
        qreal y = Heading(content, width);
        for (const SheetBand& band : content.bands) {
            y += 4 * mm;
            const qreal columns = qreal(band.columns.size());
            // With a width of 182 mm and a gap of 8 mm, two columns are 87 mm each and the second
            // starts at 95 mm; a single column takes all 182 mm.
            const qreal columnWidth = (width - gap * (columns - 1)) / columns;
            qreal bandHeight = 0;
            for (std::size_t i = 0; i < band.columns.size(); ++i)
                bandHeight =
                    std::max(bandHeight, Section(band.columns[i], qreal(i) * (columnWidth + gap), y, columnWidth));
            y += bandHeight;
        }
        height_ = y;
    }

    qreal height() const { return height_; }

    // Rules go down first, so texts lie on top of them. Nothing is measured again: positions are
    // the ones recorded during construction, in units of the same device.
    void draw(QPainter& painter) const {
        for (const Rule& rule : rules_) {
            painter.setPen(QPen(rule.color, rule.width));
            painter.drawLine(rule.line);
        }
        for (const Placed& placed : texts_) {
            painter.setPen(placed.color);
            placed.text->draw(painter, placed.at);
        }
    }

private:
    struct Placed {
        std::unique_ptr<WrappedText> text;
        QPointF at;
        QColor color;
    };
    struct Rule {
        QLineF line;
        QColor color;
        qreal width;
    };

    // Every font of the sheet comes through here, so one scale shrinks all its type alike: at 0.6
    // the 9-point text becomes 5.4 points.
    QFont Font(qreal points, bool bold = false) const { return PrintFont(points * scale_, bold); }

    // Wraps the text to `width`, records it for draw and returns the height it takes. The font is
    // measured against the target device, so this height is in the units the layout adds up.
    qreal Text(const QString& text, const QFont& font, QPointF at, qreal width, const QColor& color = Qt::black) {
        auto wrapped = std::make_unique<WrappedText>(text, font, width, &device_);
        const qreal height = wrapped->height();
        texts_.push_back({std::move(wrapped), at, color});
        return height;
    }

    void Line(qreal x, qreal y, qreal width, const QColor& color, qreal thickness) {
        rules_.push_back({QLineF(x, y, x + width, y), color, thickness});
    }

    qreal Heading(const SheetContent& content, qreal width) {
        const qreal mm = UnitsPerMm(device_);
        const QFont font = Font(kHeadingPoints, true);
        // The code gets its natural width up to 40% of the line; a longer one wraps. At 182 mm
        // that is at most 72.8 mm, which leaves the heading at least 105.2 mm after the 4 mm
        // between them.
        const qreal codeWidth = std::min(QFontMetricsF(font, &device_).horizontalAdvance(content.code), width * 0.4);
        // Both calls record their text as well as measure it. Their order does not matter, since
        // each position is fixed beforehand.
        const qreal height = std::max(Text(content.heading, font, QPointF(0, 0), width - codeWidth - 4 * mm),
                                      Text(content.code, font, QPointF(width - codeWidth, 0), codeWidth));
        Line(0, height + 1 * mm, width, Qt::black, 0.4 * mm);
        return height + 1.5 * mm;
    }

    // Returns the height used from `top`, title and last rule included, so that the constructor
    // can take the tallest section as the band's height.
    qreal Section(const SheetSection& section, qreal x, qreal top, qreal width) {
        const qreal mm = UnitsPerMm(device_);
        qreal y = top + Text(section.title, Font(kSectionPoints, true), QPointF(x, top), width);
        Line(x, y + 0.5 * mm, width, kRuleColor, 0.25 * mm);
        y += 1.2 * mm;
        const QFont font = Font(kSheetTextPoints);
        const qreal gutter = 2 * mm;
        const qreal labelWidth = labelWidth_;
        // The padding shrinks with the type, while the gaps given in plain millimetres stay the
        // same at every scale.
        const qreal pad = 0.7 * mm * scale_;
        for (const SheetRow& row : section.rows) {
            qreal height = 0;
            // A row without a label gives its value the full width of the section.
            if (row.label.isEmpty()) {
                height = Text(row.value, font, QPointF(x, y + pad), width);
            } else {
                height = std::max(Text(row.label, font, QPointF(x, y + pad), labelWidth, kLabelColor),
                                  Text(row.value, font, QPointF(x + labelWidth + gutter, y + pad),
                                       width - labelWidth - gutter));
            }
            // The taller of label and value sets the step, with padding above and below: a text 4
            // mm high at scale 1 moves `y` by 5.4 mm, and the rule goes there.
            y += height + 2 * pad;
            Line(x, y, width, kLightRuleColor, 0.15 * mm);
        }
        return y - top;
    }

    QPaintDevice& device_;
    qreal scale_;
    qreal labelWidth_ = 0;
    qreal height_ = 0;
    std::vector<Placed> texts_;
    std::vector<Rule> rules_;
};

std::unique_ptr<SheetLayout> FittedLayout(const SheetContent& content, QPaintDevice& device) {
    // Keeps the footer's height and 3 mm above it free of sheet content.
    const qreal room = device.height() - FooterHeight(device) - 3 * UnitsPerMm(device);
    std::unique_ptr<SheetLayout> layout;
    for (qreal scale : kScales) {
        layout = std::make_unique<SheetLayout>(content, device, scale);
        // The first scale that fits is the largest one, as kScales descends. If none fits, the
        // layout at 0.6 is the one returned.
        if (layout->height() <= room) break;
    }
    return layout;
}

}  // namespace

bool PaintCardSheets(QPagedPaintDevice& device, std::span<const SettingsEntry_v20* const> cards,
                     const PrintOptions& options) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const int pages = static_cast<int>(cards.size());
    for (int page = 0; page < pages; ++page) {
        // Beginning to paint already opens the first page, so a new one is asked for only before
        // the later cards.
        if (page > 0) device.newPage();
        FittedLayout(CardSheetContent(*cards[page], options), device)->draw(painter);
        PaintFooter(painter, device, options.printedAt, page + 1, pages);
    }
    return painter.end();
}
