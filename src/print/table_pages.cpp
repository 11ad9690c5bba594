/*
 * Lays a table out over the pages of a device, measuring first and drawing afterwards. The
 * constructor turns the column shares into positions and widths and measures the header. Paint
 * then measures the rows and picks the row that starts each page; only after that does it open the
 * painter, because every footer needs the page total. Heights come from the same wrapping code
 * that draws the texts, so they hold only if font, width and device are the same both times.
 */
#include "print/table_pages.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <span>

#include "print/page_style.h"
#include "print/wrapped_text.h"

namespace {

constexpr qreal kTitlePoints = 13;
constexpr qreal kTableTextPoints = 8.5;
const QColor kShading(0xf4, 0xf4, 0xf4);

// A row's texts and the height they need. The texts are laid out again, a
// page at a time, when they are drawn: a table of 9000 rows never holds all
// its layouts at once.
struct Row {
    // Borrowed from the PrintedTable, which must stay alive and unchanged until painting ends.
    const std::vector<QString>* texts = nullptr;
    qreal height = 0;
};

class TablePages {
public:
    TablePages(QPagedPaintDevice& device, const PrintedTable& table, const PrintOptions& options)
        : device_(device),
          table_(table),
          options_(options),
          font_(PrintFont(kTableTextPoints)),
          bold_(PrintFont(kTableTextPoints, true)),
          metrics_(font_, &device),
          mm_(UnitsPerMm(device)),
          pad_(1.0 * mm_) {
        // Each column starts where the one before it ends: shares 0.08 and 0.235 on a width of
        // 1000 give lefts 0 and 80, widths 80 and 235. The shares are not scaled, so they must add
        // up to 1 to fill the page.
        qreal x = 0;
        for (double share : table.shares) {
            left_.push_back(x);
            width_.push_back(share * device.width());
            x += width_.back();
        }
        // MakeRow reads width_ and pad_, so the header can be measured only after the loop.
        header_ = MakeRow(table.headers, bold_);
    }

    bool Paint() {
        std::vector<Row> rows;
        rows.reserve(table_.rows.size());
        for (const std::vector<QString>& texts : table_.rows) rows.push_back(MakeRow(texts, font_));

        qreal titleHeight = QFontMetricsF(PrintFont(kTitlePoints, true), &device_).height() + 3 * mm_;
        // Taken before titleHeight grows, which puts the subtitle 1 mm below the title line and
        // leaves 3 mm between it and the header.
        const qreal subtitleTop = titleHeight - 2 * mm_;
        if (!table_.subtitle.isEmpty())
            titleHeight += WrappedText::Height(table_.subtitle, font_, device_.width(), &device_) + mm_;
        const qreal top = titleHeight + header_.height;
        const qreal bottom = device_.height() - FooterHeight(device_) - 3 * mm_;
        // Where each page starts; a page takes at least one row.
        std::vector<std::size_t> pageStarts{0};
        qreal y = top;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // With top 100, bottom 200 and rows of 60, the second row would end at 220 and opens a
            // new page. The second condition lets a row too tall for any page stay where it is
            // already first; without it, such a row 0 would leave a page without rows before it.
            if (y + rows[i].height > bottom && i > pageStarts.back()) {
                pageStarts.push_back(i);
                y = top;
            }
            y += rows[i].height;
        }

        QPainter painter;
        if (!painter.begin(&device_)) return false;
        // A table without rows still has the start 0, so it prints one page with the header and
        // emptyText.
        const int pages = static_cast<int>(pageStarts.size());
        for (int page = 0; page < pages; ++page) {
            // Beginning to paint already gives the first page.
            if (page > 0) device_.newPage();
            painter.setFont(PrintFont(kTitlePoints, true));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, 0, device_.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop, table_.title);
            if (!table_.subtitle.isEmpty())
                WrappedText(table_.subtitle, font_, device_.width(), &device_).draw(painter, QPointF(0, subtitleTop));
            painter.fillRect(QRectF(0, titleHeight, device_.width(), header_.height), QColor(0xe6, 0xe6, 0xe6));
            const std::size_t first = pageStarts[static_cast<std::size_t>(page)];
            const std::size_t end = page + 1 < pages ? pageStarts[static_cast<std::size_t>(page) + 1] : rows.size();
            // Passed as a one-row table with index 0, the header gets no stripe over its own grey.
            DrawRows(painter, std::span<const Row>(&header_, 1), titleHeight, 0, bold_);
            const qreal rowsEnd =
                DrawRows(painter, std::span<const Row>(rows).subspan(first, end - first), top, first, font_);
            if (rows.empty() && !table_.emptyText.isEmpty()) {
                painter.setFont(font_);
                // The point given to drawText is the baseline, hence the ascent on top of the
                // padding.
                painter.drawText(QPointF(pad_, rowsEnd + pad_ + metrics_.ascent()), table_.emptyText);
            }
            PaintFooter(painter, device_, options_.printedAt, page + 1, pages);
        }
        return painter.end();
    }

private:
    Row MakeRow(const std::vector<QString>& texts, const QFont& font) {
        Row row{&texts, 0};
        // The tallest cell sets the height. Columns without a text stay blank and texts beyond the
        // last column are ignored, here as in DrawRows.
        for (std::size_t c = 0; c < width_.size() && c < texts.size(); ++c)
            row.height = std::max(row.height, WrappedText::Height(texts[c], font, width_[c] - 2 * pad_, &device_));
        row.height += 2 * pad_;
        return row;
    }

    // Shading, rules, then texts: the pen and brush change three times a page,
    // not for every row. Returns where the rows end.
    qreal DrawRows(QPainter& painter, std::span<const Row> rows, qreal top, std::size_t firstIndex, const QFont& font) {
        qreal y = top;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Counted over the whole table, not the page: a page that starts with row 7 opens with
            // a shaded row.
            if ((firstIndex + i) % 2 == 1) painter.fillRect(QRectF(0, y, device_.width(), rows[i].height), kShading);
            y += rows[i].height;
        }
        painter.setPen(QPen(kLightRuleColor, 0.15 * mm_));
        y = top;
        for (const Row& row : rows) {
            y += row.height;
            painter.drawLine(QPointF(0, y), QPointF(device_.width(), y));
        }
        // The texts are drawn with the painter's pen, which still has the light rule colour here.
        painter.setPen(Qt::black);
        y = top;
        for (const Row& row : rows) {
            for (std::size_t c = 0; c < width_.size() && c < row.texts->size(); ++c)
                WrappedText((*row.texts)[c], font, width_[c] - 2 * pad_, &device_)
                    .draw(painter, QPointF(left_[c] + pad_, y + pad_));
            y += row.height;
        }
        return y;
    }

    QPagedPaintDevice& device_;
    const PrintedTable& table_;
    const PrintOptions& options_;
    // Members are initialised in the order of declaration, so font_ must stay before metrics_, and
    // mm_ before pad_.
    QFont font_;
    QFont bold_;
    QFontMetricsF metrics_;
    qreal mm_;
    qreal pad_;
    std::vector<qreal> left_;
    std::vector<qreal> width_;
    Row header_;
};

}  // namespace

bool PaintTablePages(QPagedPaintDevice& device, const PrintedTable& table, const PrintOptions& options) {
    TablePages pages(device, table, options);
    return pages.Paint();
}
