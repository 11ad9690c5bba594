// The report of a programming line: its rows, the summary line and the CSV
// file. The CSV is UTF-8 with a byte-order mark and ";" between fields, so a
// spreadsheet in a Russian locale opens it as it is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "device/line/line_items.h"

// The rows in the order they happened, then one for each card of the line
// that has none of its own yet (not reached: "ожидает").
std::vector<LineReportRow> LineReportRows(const std::vector<LineReportRow>& rows, const std::vector<LineItem>& items);

// "Карточек: 5. Готово: 4, расхождение после записи: 0, ошибка: 1, пропущено:
// 0, ожидает: 0. Чужих приборов не записано: 1." over the cards of the line.
std::string LineSummaryText(const std::vector<LineItem>& items, const std::vector<LineReportRow>& rows);

// The "Код в приборе" of a row: empty when the device was not read, "—" for
// a device that holds no code (new from the factory, or erased), else the code.
std::string DeviceCodeText(const LineReportRow& row);

// Header "Код УО;Объект;Время;Новый ID;Состояние;Сообщение;Код в приборе",
// then a line per row (its time as "2026-12-16 10:20:30"), each ended by CR LF; fields holding ";", a quote or a
// line break in double quotes, quotes doubled.
std::string LineReportCsv(const std::vector<LineReportRow>& rows);

// Writes the CSV under the rules of every file of the program (0600, links,
// write protection); false when it could not be written.
bool WriteLineReportCsv(const std::filesystem::path& name, const std::vector<LineReportRow>& rows);
