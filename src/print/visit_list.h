// The list of devices to visit: a table of the cards that need programming,
// its header repeated on every page; long texts wrap, none is cut off.
#pragma once

#include <span>

#include "db/card/card.h"
#include "print/print_options.h"

class QPagedPaintDevice;

// Paints the table of `cards` in their order onto `device` (its page layout
// already set). False when painting on the device cannot start.
bool PaintVisitList(QPagedPaintDevice& device, std::span<const SettingsEntry_v20* const> cards,
                    const PrintOptions& options);
