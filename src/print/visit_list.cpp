#include "print/visit_list.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <array>
#include <memory>
#include <vector>

#include "db/card/cp1251.h"
#include "db/history/device_state.h"
#include "db/card/text_escape.h"
#include "locale/date_text.h"
#include "print/page_style.h"
#include "print/wrapped_text.h"

namespace {

constexpr qreal kTitlePoints = 13;
constexpr qreal kTextPoints = 8.5;
constexpr std::size_t kColumns = 7;
const QColor kShading(0xf4, 0xf4, 0xf4);
// The soft hyphen lets the long word break where Russian breaks it.
constexpr std::array<const char*, kColumns> kHeaders = {
    "Код УО", "Карточка ПЦН", "Объект", "Адрес", "Дата изменений", "Дата програм\u00ADмирования", "Состояние",
};
// Shares of the page width; object and address get the most, a date and its
// time take a line each.
constexpr std::array<qreal, kColumns> kShares = {0.08, 0.08, 0.235, 0.235, 0.1, 0.1, 0.17};

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString CardTextShown(std::string_view cp1251) { return Utf8(EscapeControls(Cp1251ToUtf8(cp1251))); }

QString DateShown(double days) { return IsDateSet(days) ? DocumentDateText(days) : QStringLiteral("—"); }

// A row's texts and the height they need. The texts are laid out again, a
// page at a time, when they are drawn: a list of 9000 cards never holds all
// its layouts at once.
struct Row {
    std::array<QString, kColumns> texts;
    qreal height = 0;
};

class VisitTable {
public:
    VisitTable(QPagedPaintDevice& device, const PrintOptions& options)
        : device_(device),
          options_(options),
          font_(PrintFont(kTextPoints)),
          bold_(PrintFont(kTextPoints, true)),
          metrics_(font_, &device),
          mm_(UnitsPerMm(device)),
          pad_(1.0 * mm_) {
        qreal x = 0;
        for (std::size_t c = 0; c < kColumns; ++c) {
            left_[c] = x;
            width_[c] = kShares[c] * device.width();
            x += width_[c];
        }
        std::array<QString, kColumns> headers;
        for (std::size_t c = 0; c < kColumns; ++c) headers[c] = QString::fromUtf8(kHeaders[c]);
        header_ = MakeRow(std::move(headers), bold_);
    }

    bool Paint(std::span<const SettingsEntry_v20* const> cards) {
        std::vector<Row> rows;
        rows.reserve(cards.size());
        for (const SettingsEntry_v20* card : cards) rows.push_back(CardRow(*card));

        const qreal titleHeight = QFontMetricsF(PrintFont(kTitlePoints, true), &device_).height() + 3 * mm_;
        const qreal top = titleHeight + header_.height;
        const qreal bottom = device_.height() - FooterHeight(device_) - 3 * mm_;
        // Where each page starts; a page takes at least one row.
        std::vector<std::size_t> pageStarts{0};
        qreal y = top;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (y + rows[i].height > bottom && i > pageStarts.back()) {
                pageStarts.push_back(i);
                y = top;
            }
            y += rows[i].height;
        }

        QPainter painter;
        if (!painter.begin(&device_)) return false;
        const int pages = static_cast<int>(pageStarts.size());
        const QString title = QStringLiteral("Список приборов для выезда — приборов: %1").arg(cards.size());
        for (int page = 0; page < pages; ++page) {
            if (page > 0) device_.newPage();
            painter.setFont(PrintFont(kTitlePoints, true));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, 0, device_.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop, title);
            painter.fillRect(QRectF(0, titleHeight, device_.width(), header_.height), QColor(0xe6, 0xe6, 0xe6));
            const std::size_t first = pageStarts[page];
            const std::size_t end = page + 1 < pages ? pageStarts[page + 1] : rows.size();
            DrawRows(painter, std::span<const Row>(&header_, 1), titleHeight, 0, bold_);
            const qreal rowsEnd =
                DrawRows(painter, std::span<const Row>(rows).subspan(first, end - first), top, first, font_);
            if (rows.empty()) {
                painter.setFont(font_);
                painter.drawText(QPointF(pad_, rowsEnd + pad_ + metrics_.ascent()),
                                 QStringLiteral("Нет приборов, которые нужно программировать."));
            }
            PaintFooter(painter, device_, options_.printedAt, page + 1, pages);
        }
        return painter.end();
    }

private:
    Row CardRow(const SettingsEntry_v20& card) {
        return MakeRow({QString::number(std::uint32_t(card.KodUoo)), CardTextShown(CardText(card.NCard)),
                        CardTextShown(CardText(card.Object)), CardTextShown(CardText(card.Address)),
                        DateShown(card.EditDate), DateShown(card.ProgDate),
                        QString::fromStdString(DeviceStatusText(PrintedStatus(card, options_)))},
                       font_);
    }

    Row MakeRow(std::array<QString, kColumns> texts, const QFont& font) {
        Row row{std::move(texts), 0};
        for (std::size_t c = 0; c < kColumns; ++c)
            row.height = std::max(row.height, WrappedText::Height(row.texts[c], font, width_[c] - 2 * pad_, &device_));
        row.height += 2 * pad_;
        return row;
    }

    // Shading, rules, then texts: the pen and brush change three times a page,
    // not for every row. Returns where the rows end.
    qreal DrawRows(QPainter& painter, std::span<const Row> rows, qreal top, std::size_t firstIndex, const QFont& font) {
        qreal y = top;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if ((firstIndex + i) % 2 == 1) painter.fillRect(QRectF(0, y, device_.width(), rows[i].height), kShading);
            y += rows[i].height;
        }
        painter.setPen(QPen(kLightRuleColor, 0.15 * mm_));
        y = top;
        for (const Row& row : rows) {
            y += row.height;
            painter.drawLine(QPointF(0, y), QPointF(device_.width(), y));
        }
        painter.setPen(Qt::black);
        y = top;
        for (const Row& row : rows) {
            for (std::size_t c = 0; c < kColumns; ++c)
                WrappedText(row.texts[c], font, width_[c] - 2 * pad_, &device_)
                    .draw(painter, QPointF(left_[c] + pad_, y + pad_));
            y += row.height;
        }
        return y;
    }

    QPagedPaintDevice& device_;
    const PrintOptions& options_;
    QFont font_;
    QFont bold_;
    QFontMetricsF metrics_;
    qreal mm_;
    qreal pad_;
    std::array<qreal, kColumns> left_{};
    std::array<qreal, kColumns> width_{};
    Row header_;
};

}  // namespace

bool PaintVisitList(QPagedPaintDevice& device, std::span<const SettingsEntry_v20* const> cards,
                    const PrintOptions& options) {
    VisitTable table(device, options);
    return table.Paint(cards);
}
