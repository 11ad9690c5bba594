/*
 * Keeps a database's change journal beside it and collects one card's entries from it. Reading
 * loads the journal and then its older copy, walks each from its end and appends the matches to
 * one shared result, so the order of the two reads keeps the entries newest first. A cheap look at
 * the code keys spares many lines of other cards a full parse.
 */
#include "history_file.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "file_system.h"

namespace fs = std::filesystem;

namespace {

// The suffix must stay the one StartFileAfresh gives the copy it sets aside.
fs::path OlderHistoryFile(const fs::path& journal) {
    fs::path older = journal;
    older += ".1";
    return older;
}

// A missing, refused or unreadable file comes back as empty bytes, so callers can't tell it from
// an empty journal.
std::string ReadWhole(const fs::path& name) {
    const std::optional<fs::path> target = WriteTarget(name);
    // Checked before the open, as opening a FIFO for reading could wait for a writer.
    if (!target || KindOfFile(*target) != FileKind::Regular) return {};
    std::ifstream in(*target, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The number after `"key":` where the writer puts it, right at `at`.
std::optional<std::uint32_t> NumberAfter(std::string_view line, std::size_t at, std::string_view key) {
    // `at` may equal the line's length but not exceed it, or compare throws.
    if (line.compare(at, key.size(), key) != 0) return std::nullopt;
    const char* begin = line.data() + at + key.size();
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

enum class LineMatch { No, Maybe };

// Whether a line may be an entry of `code`, read off its code keys without
// parsing it; a line without them in the writer's form is parsed in full.
LineMatch MayName(std::string_view line, std::uint32_t code) {
    constexpr std::string_view kCode = "\"code\":";
    constexpr std::string_view kPrevious = ",\"previous_code\":";
    const std::size_t at = line.find(kCode);
    if (at == std::string_view::npos) return LineMatch::Maybe;
    const std::optional<std::uint32_t> own = NumberAfter(line, at, kCode);
    if (!own) return LineMatch::Maybe;
    if (*own == code) return LineMatch::Maybe;
    std::size_t next = at + kCode.size();
    while (next < line.size() && line[next] >= '0' && line[next] <= '9') ++next;
    // When code 12 is wanted, a line with code 7 and previous code 12 stays Maybe; with another
    // previous code, or none, it is No.
    const std::optional<std::uint32_t> previous = NumberAfter(line, next, kPrevious);
    return previous && *previous == code ? LineMatch::Maybe : LineMatch::No;
}

void ReadNewestFirst(const std::string& bytes, std::uint32_t code, CardHistory& history) {
    std::size_t end = bytes.size();
    while (end > 0) {
        // The search covers only the bytes before `end`. A final line feed makes the first line
        // found empty, and it is passed over; when no line feed is left, the line starts at 0 and
        // the loop ends after it.
        const void* found = ::memrchr(bytes.data(), '\n', end);
        const std::size_t begin = found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) + 1 : 0;
        const std::string_view line(bytes.data() + begin, end - begin);
        end = begin > 0 ? begin - 1 : 0;
        if (line.empty()) continue;
        // A torn line is counted before its code is looked at, so `skipped` can include lines of
        // other cards.
        if (line.front() != '{' || line.back() != '}') {
            ++history.skipped;
            continue;
        }
        if (MayName(line, code) == LineMatch::No) continue;
        std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (!entry) {
            ++history.skipped;
            continue;
        }
        // Maybe was only a hint; the parsed codes decide.
        if (entry->code == code || entry->previousCode == code) history.entries.push_back(std::move(*entry));
    }
}

}  // namespace

fs::path HistoryFileOf(const fs::path& database) {
    // Named after the file the links lead to, so a database opened through a link shares the
    // journal of its real name.
    fs::path journal = WriteTarget(database).value_or(database);
    journal += kHistorySuffix;
    return journal;
}

bool AppendHistory(const fs::path& journal, const std::vector<HistoryEntry>& entries, std::uint64_t rotateAt) {
    std::string lines;
    for (const HistoryEntry& entry : entries) lines += HistoryLine(entry);
    return AppendToFile(journal, lines, rotateAt);
}

CardHistory ReadCardHistory(const fs::path& journal, std::uint32_t code) {
    CardHistory history;
    ReadNewestFirst(ReadWhole(journal), code, history);
    ReadNewestFirst(ReadWhole(OlderHistoryFile(journal)), code, history);
    return history;
}
