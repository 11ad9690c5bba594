// The report of a programming line as a printout: the summary under the
// title, then a row per device handled and per card not reached, as the CSV
// report has them.
#pragma once

#include <QString>
#include <vector>

#include "device/line/line_items.h"
#include "print/print_options.h"

class QPagedPaintDevice;

// Paints onto `device` (its page layout already set); false when painting
// cannot start.
bool PaintLineReport(QPagedPaintDevice& device, const std::vector<LineReportRow>& rows, const QString& summary,
                     const PrintOptions& options);
