#include "db/history/history_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/platform/file_system.h"

namespace fs = std::filesystem;

namespace {

fs::path OlderHistoryFile(const fs::path& journal) {
    fs::path older = journal;
    older += ".1";
    return older;
}

// The number after `"key":` where the writer puts it, right at `at`.
std::optional<std::uint32_t> NumberAfter(std::string_view line, std::size_t at, std::string_view key) {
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
    const std::optional<std::uint32_t> previous = NumberAfter(line, next, kPrevious);
    return previous && *previous == code ? LineMatch::Maybe : LineMatch::No;
}

void TakeLine(std::string_view line, std::uint32_t code, CardHistory& history) {
    if (line.empty()) return;
    if (line.front() != '{' || line.back() != '}') {
        ++history.skipped;
        return;
    }
    if (MayName(line, code) == LineMatch::No) return;
    std::optional<HistoryEntry> entry = ParseHistoryLine(line);
    if (!entry) {
        ++history.skipped;
        return;
    }
    if (entry->code == code || entry->previousCode == code) history.entries.push_back(std::move(*entry));
}

// Reads the file from its end in pieces of a fixed size through one buffer:
// the newest entries come first, and a long journal costs no more memory than
// a piece and the longest line.
void ReadNewestFirst(const fs::path& name, std::uint32_t code, std::size_t pieceBytes, CardHistory& history) {
    const std::optional<fs::path> target = WriteTarget(name);
    if (!target || KindOfFile(*target) != FileKind::Regular) return;
    std::ifstream in(*target, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return;

    const std::size_t kPiece = std::max<std::size_t>(pieceBytes, 1);
    std::vector<char> buffer;
    std::size_t carried = 0;  // the start of a line whose end was read before, kept after the piece
    for (auto position = static_cast<std::uint64_t>(size); position > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, position));
        position -= piece;
        if (buffer.size() < piece + carried) buffer.resize(piece + carried);
        std::memmove(buffer.data() + piece, buffer.data(), carried);
        in.seekg(static_cast<std::streamoff>(position));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(piece))) return;
        std::size_t end = piece + carried;
        for (std::size_t newline = std::string_view(buffer.data(), end).rfind('\n'); newline != std::string_view::npos;
             newline = std::string_view(buffer.data(), end).rfind('\n')) {
            TakeLine(std::string_view(buffer.data() + newline + 1, end - newline - 1), code, history);
            end = newline;
        }
        carried = end;
    }
    TakeLine(std::string_view(buffer.data(), carried), code, history);
}

}  // namespace

fs::path HistoryFileOf(const fs::path& database) {
    fs::path journal = WriteTarget(database).value_or(database);
    journal += kHistorySuffix;
    return journal;
}

bool AppendHistory(const fs::path& journal, const std::vector<HistoryEntry>& entries, std::uint64_t rotateAt) {
    std::string lines;
    for (const HistoryEntry& entry : entries) lines += HistoryLine(entry);
    return AppendToFile(journal, lines, rotateAt);
}

CardHistory ReadCardHistory(const fs::path& journal, std::uint32_t code, std::size_t pieceBytes) {
    CardHistory history;
    ReadNewestFirst(journal, code, pieceBytes, history);
    ReadNewestFirst(OlderHistoryFile(journal), code, pieceBytes, history);
    return history;
}
