// A printed table: a title (and a line under it) and the column header on
// every page, rows shaded in turn, long texts wrapped so none is cut off, and
// the footer every printout has.
#pragma once

#include <QString>
#include <vector>

#include "print/print_options.h"

class QPagedPaintDevice;

struct PrintedTable {
    QString title;
    QString subtitle;  // under the title; none when empty
    std::vector<QString> headers;
    std::vector<double> shares;  // of the page width, per column
    std::vector<std::vector<QString>> rows;
    QString emptyText;  // under the header of a table without rows
};

// Paints `table` onto `device` (its page layout already set). False when
// painting on the device cannot start.
bool PaintTablePages(QPagedPaintDevice& device, const PrintedTable& table, const PrintOptions& options);
