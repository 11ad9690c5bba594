/*
 * Turns the report rows into a PrintedTable of ready-made texts and hands it to PaintTablePages,
 * which does the painting. ReportRow supplies the cells; the title, headers and column shares are
 * set here.
 */
#include "print/line_report_print.h"

#include "db/card/card.h"
#include "device/line/line_report.h"
#include "locale/date_text.h"
#include "locale/utf8_text.h"
#include "print/table_pages.h"

namespace {

std::vector<QString> ReportRow(const LineReportRow& row) {
    const std::string deviceCode = DeviceCodeText(row);
    // The cells must stay in the order of the headers and shares in PaintLineReport. A time of 0
    // means none, so it prints a dash instead of being converted as a day count; a missing new ID
    // or device code gets a dash too.
    return {QString::number(row.code),
            Utf8(row.object),
            row.time == 0 ? QStringLiteral("—") : DayCountText(row.time),
            row.newId ? Utf8(ProgIdText(*row.newId)) : QStringLiteral("—"),
            Utf8(LineStatusTitle(row.status)),
            Utf8(row.message),
            deviceCode.empty() ? QStringLiteral("—") : Utf8(deviceCode)};
}

}  // namespace

bool PaintLineReport(QPagedPaintDevice& device, const std::vector<LineReportRow>& rows, const QString& summary,
                     const PrintOptions& options) {
    PrintedTable table;
    table.title = QStringLiteral("Программирование по списку — отчёт");
    table.subtitle = summary;
    table.headers = {QStringLiteral("Код УО"),       QStringLiteral("Объект"),    QStringLiteral("Время"),
                     QStringLiteral("Новый ID"),     QStringLiteral("Состояние"), QStringLiteral("Сообщение"),
                     QStringLiteral("Код в приборе")};
    // One share per header, adding up to 1; a column added or widened has to take its part from
    // the others.
    table.shares = {0.07, 0.2, 0.11, 0.07, 0.12, 0.35, 0.08};
    table.rows.reserve(rows.size());
    for (const LineReportRow& row : rows) table.rows.push_back(ReportRow(row));
    table.emptyText = QStringLiteral("Ни одной карточки.");
    return PaintTablePages(device, table, options);
}
