/*
 * Renders printouts into byte arrays and writes such arrays to disk. Each PDF function passes
 * RenderPdf a page layout, a title and the paint call for its content; an empty array stands for
 * failure all the way to WritePdfFile.
 */
#include "print/pdf_output.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <functional>

#include "db/platform/file_system.h"
#include "print/card_sheet.h"
#include "print/line_report_print.h"
#include "print/visit_list.h"
#include "version.h"

namespace {

const QMarginsF kMarginsMm(14, 12, 14, 10);

QByteArray RenderPdf(const QPageLayout& layout, const QString& title, const std::function<bool(QPdfWriter&)>& paint) {
    QByteArray bytes;
    {
        // The inner scope matters: the writer is destroyed first, then the buffer it writes to,
        // and only then are the bytes returned. `bytes` is declared outside because the buffer
        // fills it directly.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Has to come before `paint`, since the painting code takes its widths and heights from
        // the device.
        writer.setPageLayout(layout);
        writer.setCreator(QStringLiteral("uoo9kt " UOO9KT_VERSION));
        writer.setTitle(title);
        if (!paint(writer)) return {};
    }
    return bytes;
}

}  // namespace

QPageLayout SheetPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMarginsMm, QPageLayout::Millimeter);
}

QPageLayout VisitListPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, kMarginsMm, QPageLayout::Millimeter);
}

QByteArray CardSheetsPdf(std::span<const SettingsEntry_v20* const> cards, const PrintOptions& options,
                         const QPageLayout& layout) {
    return RenderPdf(layout, QStringLiteral("Карточки УОО 9KT"),
                     [&](QPdfWriter& writer) { return PaintCardSheets(writer, cards, options); });
}

QByteArray VisitListPdf(std::span<const SettingsEntry_v20* const> cards, const PrintOptions& options) {
    return RenderPdf(VisitListPageLayout(), QStringLiteral("Список приборов для выезда"),
                     [&](QPdfWriter& writer) { return PaintVisitList(writer, cards, options); });
}

QByteArray LineReportPdf(const std::vector<LineReportRow>& rows, const QString& summary, const PrintOptions& options) {
    return RenderPdf(VisitListPageLayout(), QStringLiteral("Программирование по списку"),
                     [&](QPdfWriter& writer) { return PaintLineReport(writer, rows, summary, options); });
}

bool WritePdfFile(const std::filesystem::path& name, const QByteArray& pdf, const ErrorReport& report) {
    // An empty PDF counts as a failed write: the test stops before WriteFileSafely, so the file is
    // not touched, and the same disk error is reported.
    if (!pdf.isEmpty() && WriteFileSafely(name, {{pdf.constData(), static_cast<std::size_t>(pdf.size())}})) return true;
    // The callback may be empty; the caller then learns of the failure from the return value
    // alone.
    if (report) report(kErrorCaption, kDiskWriteError);
    return false;
}
