// The card sheet: one page per card with everything an installer needs on
// site, secrets masked unless asked for.
#pragma once

#include <span>

#include "db/card/card.h"
#include "print/print_options.h"

class QPagedPaintDevice;

// Paints a page per card onto `device` (a PDF writer or a printer, its page
// layout already set). False when painting on the device cannot start.
bool PaintCardSheets(QPagedPaintDevice& device, std::span<const SettingsEntry_v20* const> cards,
                     const PrintOptions& options);
