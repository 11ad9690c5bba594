// Printouts as PDF files: rendered in memory, then written under the rules
// every file of the program follows (0600, links, write protection).
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <filesystem>
#include <span>

#include "db/card/card.h"
#include "db/storage/card_file.h"
#include "device/line/line_items.h"
#include "print/print_options.h"

// A4 with the printouts' margins: portrait for the sheets, landscape for the
// list and the line's report.
QPageLayout SheetPageLayout();
QPageLayout VisitListPageLayout();

// Empty when the PDF could not be made.
QByteArray CardSheetsPdf(std::span<const SettingsEntry_v20* const> cards, const PrintOptions& options,
                         const QPageLayout& layout = SheetPageLayout());
QByteArray VisitListPdf(std::span<const SettingsEntry_v20* const> cards, const PrintOptions& options);
// The report of a programming line with its summary line.
QByteArray LineReportPdf(const std::vector<LineReportRow>& rows, const QString& summary, const PrintOptions& options);

// Writes the PDF; on failure reports "Ошибка записи на диск" once, leaves
// no file behind and returns false.
bool WritePdfFile(const std::filesystem::path& name, const QByteArray& pdf, const ErrorReport& report);
