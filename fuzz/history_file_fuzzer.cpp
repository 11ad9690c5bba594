// The reader of the change journal on arbitrary bytes: journals sit in shared
// folders where anything can be written. The first byte sets the size of the
// pieces the file is read in (so lines of any length cross them), the second
// the card's code. Nothing may crash or leak; reading in small pieces must
// find what reading in whole megabytes finds; every entry found must name the
// code; an entry written back must read back as the same line; every version
// of the card must be worked out; the run and the check of the code the device
// state reads must be those the card's own history gives; a line read without the
// JSON library must read as the library reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/history/history_file.h"
#include "db/history/history_versions.h"

namespace {

// One file per fuzzing process, removed when it ends.
struct ScratchJournal {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("uoo9kt-fuzz-" + std::to_string(::getpid()) + ".history");
    ~ScratchJournal() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

bool SameEntries(const CardHistory& a, const CardHistory& b) {
    if (a.skipped != b.skipped || a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (HistoryLine(a.entries[i]) != HistoryLine(b.entries[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::uint32_t code = data[1] % 16;
    static const ScratchJournal scratch;
    const std::filesystem::path& journal = scratch.path;
    {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
    }
    const CardHistory whole = ReadCardHistory(journal, code);
    const CardHistory pieces = ReadCardHistory(journal, code, piece);
    if (!SameEntries(whole, pieces)) std::abort();

    for (const HistoryEntry& entry : whole.entries) {
        if (entry.code != code && entry.previousCode != code) std::abort();
        const std::string line = HistoryLine(entry);
        const std::optional<HistoryEntry> again = ParseHistoryLine(line);
        if (!again || HistoryLine(*again) != line) std::abort();
    }
    const SettingsEntry_v20 current{};
    for (std::size_t i = 0; i < whole.entries.size(); ++i) (void)CardVersion(whole.entries, i, current);
    const StateEntryRefs own = StateEntriesOf(whole.entries, code);
    if (own.program != nullptr) (void)ProgrammedCard(*own.program);
    const auto states = DeviceStateEntries(journal, piece);
    const auto found = states.find(code);
    const StateEntries none;
    const StateEntries& read = found == states.end() ? none : found->second;
    auto same = [](const HistoryEntry* mine, const std::optional<HistoryEntry>& theirs) {
        return mine == nullptr ? !theirs : theirs && HistoryLine(*mine) == HistoryLine(*theirs);
    };
    if (!same(own.program, read.program) || !same(own.check, read.check)) std::abort();
    for (const HistoryEntry& entry : whole.entries) (void)HistoryEntryJson(entry, false);

    // A space after the brace is no longer the writer's form: the library reads it.
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() != '{') continue;
        const std::optional<HistoryEntry> read = ParseHistoryLine(line);
        const std::optional<HistoryEntry> library = ParseHistoryLine("{ " + std::string(line.substr(1)));
        if (read.has_value() != library.has_value()) std::abort();
        if (read && HistoryLine(*read) != HistoryLine(*library)) std::abort();
    }
    return 0;
}
