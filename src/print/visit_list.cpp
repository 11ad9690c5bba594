/*
 * Makes a table with one row per card and leaves paging and drawing to PaintTablePages. The cards
 * are neither filtered nor sorted here, so the caller decides both. The texts of CardRow, the
 * headers and the shares are matched by position alone: a new column needs an entry at the same
 * place in all three.
 */
#include "print/visit_list.h"

#include "db/history/device_state.h"
#include "locale/utf8_text.h"
#include "print/printed_text.h"
#include "print/table_pages.h"

namespace {

std::vector<QString> CardRow(const SettingsEntry_v20& card, const PrintOptions& options) {
    return {QString::number(std::uint32_t(card.KodUoo)),
            PrintedCardText(CardText(card.NCard)),
            PrintedCardText(CardText(card.Object)),
            PrintedCardText(CardText(card.Address)),
            PrintedDate(card.EditDate),
            PrintedDate(card.ProgDate),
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
    // The shares add up to 1, so the columns fill the page; on a width of 1000 the object gets
    // 235.
    table.shares = {0.08, 0.08, 0.235, 0.235, 0.1, 0.1, 0.17};
    table.rows.reserve(cards.size());
    // Each pointer is followed without a test, so none may be null.
    for (const SettingsEntry_v20* card : cards) table.rows.push_back(CardRow(*card, options));
    table.emptyText = QStringLiteral("Нет приборов, которые нужно программировать.");
    return PaintTablePages(device, table, options);
}
