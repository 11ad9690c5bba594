/*
 * Turns the rows and items of a line into text and leaves both unchanged. A card can have several
 * rows, after a retry or a foreign device, but only one current status, so LineSummaryText counts
 * cards from the items and takes just the foreign devices from the rows. The CSV is built whole in
 * memory before WriteLineReportCsv hands it to the file layer.
 */
#include "device/line/line_report.h"

#include <algorithm>
#include <array>

#include "db/card/card.h"
#include "db/card/day_count.h"
#include "db/platform/file_system.h"

namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kCsvHeader = "Код УО;Объект;Время;Новый ID;Состояние;Сообщение;Код в приборе";

// The text a;"b" comes out as "a;""b""": one pair of quotes around it, each inner quote doubled.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ReportTime(double time) {
    // A time of exactly 0 stands for no time and leaves the cell empty.
    if (time == 0) return {};
    std::string text = DayCountIso(time);
    std::replace(text.begin(), text.end(), 'T', ' ');
    return text;
}

}  // namespace

std::string DeviceCodeText(const LineReportRow& row) {
    if (!row.deviceCode) return {};
    return *row.deviceCode == 0 ? "—" : std::to_string(*row.deviceCode);
}

std::vector<LineReportRow> LineReportRows(const std::vector<LineReportRow>& rows, const std::vector<LineItem>& items) {
    std::vector<LineReportRow> all = rows;
    for (const LineItem& item : items) {
        // The status decides, not the presence of a row: a card whose foreign device was turned
        // away is still Waiting, so it gets a row here after its Foreign one.
        if (!item.included || item.status != LineStatus::Waiting) continue;
        LineReportRow row;
        row.code = item.code;
        row.object = item.object;
        all.push_back(std::move(row));
    }
    return all;
}

std::string LineSummaryText(const std::vector<LineItem>& items, const std::vector<LineReportRow>& rows) {
    // Indexed by the status value, so each status an item can hold must be below 5. LineRun gives
    // Foreign to rows only, never to an item.
    std::array<int, 5> counts{};
    int total = 0;
    for (const LineItem& item : items) {
        if (!item.included) continue;
        ++total;
        ++counts[static_cast<std::size_t>(item.status)];
    }
    const auto foreign = std::count_if(rows.begin(), rows.end(),
                                       [](const LineReportRow& row) { return row.status == LineStatus::Foreign; });
    auto count = [&counts](LineStatus status) { return std::to_string(counts[static_cast<std::size_t>(status)]); };
    return "Карточек: " + std::to_string(total) + ". Готово: " + count(LineStatus::Done) +
           ", расхождение после записи: " + count(LineStatus::Differs) + ", ошибка: " + count(LineStatus::Failed) +
           ", пропущено: " + count(LineStatus::Skipped) + ", ожидает: " + count(LineStatus::Waiting) +
           ". Чужих приборов не записано: " + std::to_string(foreign) + ".";
}

std::string LineReportCsv(const std::vector<LineReportRow>& rows) {
    std::string csv(kByteOrderMark);
    csv.append(kCsvHeader).append("\r\n");
    for (const LineReportRow& row : rows) {
        csv += std::to_string(row.code) + ';' + CsvField(row.object) + ';' + ReportTime(row.time) + ';' +
               (row.newId ? ProgIdText(*row.newId) : std::string()) + ';' + std::string(LineStatusTitle(row.status)) +
               ';' + CsvField(row.message) + ';' + DeviceCodeText(row) + "\r\n";
    }
    return csv;
}

bool WriteLineReportCsv(const std::filesystem::path& name, const std::vector<LineReportRow>& rows) {
    const std::string csv = LineReportCsv(rows);
    return WriteFileSafely(name, {{csv.data(), csv.size()}});
}
