// The printouts as the command-line tool reaches them: a module it loads only
// for its printing commands, so its other commands start without the
// graphics libraries. The module starts its own offscreen Qt for each call.
#pragma once

#include <string>
#include <vector>

#include "db/card/card.h"
#include "print/print_options.h"

struct PrintModule {
    // PDF bytes; empty when the PDF could not be made.
    std::string (*cardSheetsPdf)(const std::vector<const SettingsEntry_v20*>& cards, const PrintOptions& options);
    // The list of the devices to visit among `cards`.
    std::string (*visitListPdf)(const CardTable& cards, const PrintOptions& options);
};

// The module's one exported symbol: a function returning its PrintModule.
inline constexpr const char* kPrintModuleEntry = "uoo9kt_print_module";
inline constexpr const char* kPrintModuleFile = "uoo9kt-cli-print.so";
using PrintModuleEntry = const PrintModule* (*)();
