/*
 * Produces PDF printouts through a renderer that is loaded at run time, so only these commands
 * need it. RunSheet and RunVisits open the database, check the output file, read the programmed
 * devices from the journal, and pass both to a function of the loaded module. The PDF comes back
 * as bytes in a string, which WritePdf stores.
 */
#include "print_commands.h"

#include <dlfcn.h>

#include <filesystem>

#include "cli_database.h"
#include "db/storage/card_file.h"
#include "db/card/card_lookup.h"
#include "db/card/day_count.h"
#include "db/platform/file_system.h"
#include "print/print_module.h"

namespace fs = std::filesystem;

namespace {

// Beside the program in the build tree; where the install rules put it otherwise.
std::vector<fs::path> ModuleCandidates() {
    std::error_code error;
    const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    // The path operator appends a relative install directory to the program's folder, while an
    // absolute one replaces the folder.
    return {folder / kPrintModuleFile, folder / UOO9KT_PRINT_MODULE_DIR / kPrintModuleFile};
}

// Loaded once per run and kept: the Qt inside it outlives the call.
const PrintModule& LoadPrintModule() {
    // Holds the latest reason for a failure. A candidate that is not a regular file leaves it
    // alone, so a real loading error from the first path survives a missing second one.
    std::string why = "файл не найден";
    for (const fs::path& path : ModuleCandidates()) {
        if (KindOfFile(path) != FileKind::Regular) continue;
        // RTLD_NOW resolves the module's functions here, so an unresolved one becomes a load error
        // with a text instead of ending the program during rendering. RTLD_LOCAL keeps its symbols
        // out of later lookups.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = dlerror();
            continue;
        }
        auto entry = reinterpret_cast<PrintModuleEntry>(dlsym(handle, kPrintModuleEntry));
        if (entry) return *entry();
        why = path.string() + ": нет " + kPrintModuleEntry;
    }
    throw CommandFailure{std::string("Печать недоступна: модуль ") + kPrintModuleFile + " не загружен (" + why + ")"};
}

PrintOptions OptionsOf(const CliArgs& args, const ProgrammedDevices& devices) {
    PrintOptions options;
    options.showSecrets = args.Flag("--show-secrets");
    options.printedAt = DayCountNow();
    // Only the address is kept, so the caller's devices must outlive the rendering; both commands
    // hold them in a local variable.
    options.devices = &devices;
    return options;
}

// A file that cannot be written is refused before the rendering, and again
// if the write itself fails; either way nothing is left behind.
fs::path OutputFile(const CliArgs& args) {
    fs::path out = *args.Value("--pdf");
    if (out.empty() || !CanWriteFile(out)) throw CommandFailure{kDiskWriteError};
    return out;
}

void WritePdf(const fs::path& out, const std::string& pdf) {
    // An empty string is how a failed rendering shows; it is caught before the output file is
    // written.
    if (pdf.empty()) throw CommandFailure{"Не удалось построить PDF"};
    if (!WriteFileSafely(out, {{pdf.data(), pdf.size()}})) throw CommandFailure{kDiskWriteError};
}

}  // namespace

int RunSheet(const CliArgs& args) {
    std::vector<std::uint32_t> codes;
    for (const std::string& word : args.positional) codes.push_back(ParseCode(word));
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    // These point into db->cards, so the database must stay open and unchanged until the PDF is
    // made. They follow the order of the codes given.
    std::vector<const SettingsEntry_v20*> cards;
    // Collects a line for each code not found, so the operator sees them together; a single one is
    // enough to refuse the whole printout.
    std::string missing;
    for (std::uint32_t code : codes) {
        const SettingsEntry_v20* card = FindCardInUse(db->cards, code);
        if (card)
            cards.push_back(card);
        else
            missing += (missing.empty() ? "" : "\n") + std::string("Карточка с кодом УО ") + std::to_string(code) +
                       " не найдена";
    }
    if (!missing.empty()) throw CommandFailure{missing};
    const fs::path out = OutputFile(args);
    const ProgrammedDevices devices = ProgrammedDevices::FromJournal(db->HistoryPath());
    WritePdf(out, LoadPrintModule().cardSheetsPdf(cards, OptionsOf(args, devices)));
    return 0;
}

int RunVisits(const CliArgs& args) {
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    const fs::path out = OutputFile(args);
    const ProgrammedDevices devices = ProgrammedDevices::FromJournal(db->HistoryPath());
    WritePdf(out, LoadPrintModule().visitListPdf(db->cards, OptionsOf(args, devices)));
    return 0;
}
