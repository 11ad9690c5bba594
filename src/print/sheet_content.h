// What a card's sheet says, section by section, before anything is laid out
// on paper: labels and values as the installer reads them on site.
#pragma once

#include <QString>
#include <vector>

#include "db/card/card.h"
#include "print/print_options.h"

struct SheetRow {
    QString label;  // empty: the value spans the section
    QString value;
};

struct SheetSection {
    QString title;
    std::vector<SheetRow> rows;
};

// One band across the page: one section over the full width, or two side by side.
struct SheetBand {
    std::vector<SheetSection> columns;
};

struct SheetContent {
    QString heading;
    QString code;
    std::vector<SheetBand> bands;
};

SheetContent CardSheetContent(const SettingsEntry_v20& card, const PrintOptions& options);
