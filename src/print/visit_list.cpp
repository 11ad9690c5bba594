#include "print/visit_list.h"

#include "db/card/cp1251.h"
#include "db/card/text_escape.h"
#include "db/history/device_state.h"
#include "locale/date_text.h"
#include "print/table_pages.h"

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString CardTextShown(std::string_view cp1251) { return Utf8(EscapeControls(Cp1251ToUtf8(cp1251))); }

QString DateShown(double days) { return IsDateSet(days) ? DocumentDateText(days) : QStringLiteral("—"); }

std::vector<QString> CardRow(const SettingsEntry_v20& card, const PrintOptions& options) {
    return {QString::number(std::uint32_t(card.KodUoo)),
            CardTextShown(CardText(card.NCard)),
            CardTextShown(CardText(card.Object)),
            CardTextShown(CardText(card.Address)),
            DateShown(card.EditDate),
            DateShown(card.ProgDate),
            QString::fromStdString(DeviceStatusText(PrintedStatus(card, options)))};
}

}  // namespace

bool PaintVisitList(QPagedPaintDevice& device, std::span<const SettingsEntry_v20* const> cards,
                    const PrintOptions& options) {
    PrintedTable table;
    table.title = QStringLiteral("Список приборов для выезда — приборов: %1").arg(cards.size());
    // The soft hyphen lets the long word break where Russian breaks it; object
    // and address get the most room, a date and its time take a line each.
    table.headers = {QStringLiteral("Код УО"),         QStringLiteral("Карточка ПЦН"),
                     QStringLiteral("Объект"),         QStringLiteral("Адрес"),
                     QStringLiteral("Дата изменений"), QStringLiteral("Дата програм\u00ADмирования"),
                     QStringLiteral("Состояние")};
    table.shares = {0.08, 0.08, 0.235, 0.235, 0.1, 0.1, 0.17};
    table.rows.reserve(cards.size());
    for (const SettingsEntry_v20* card : cards) table.rows.push_back(CardRow(*card, options));
    table.emptyText = QStringLiteral("Нет приборов, которые нужно программировать.");
    return PaintTablePages(device, table, options);
}
