#include "db/history/history_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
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

// The code of a line in the writer's form: `"code":` once, after the action,
// time and stamp, a number, then `,"`. Nothing for any other form.
std::optional<std::uint32_t> WrittenCode(std::string_view line) {
    constexpr std::string_view kCode = "\"code\":";
    const std::size_t at = line.find(kCode);
    if (at == std::string_view::npos || line.find(kCode, at + 1) != std::string_view::npos) return std::nullopt;
    std::uint32_t value = 0;
    const char* begin = line.data() + at + kCode.size();
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
    if (error != std::errc() || end == begin || line.substr(static_cast<std::size_t>(end - line.data()), 2) != ",\"")
        return std::nullopt;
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

// A line the writer could have written: one JSON object, nothing around it.
bool LooksWhole(std::string_view line) { return !line.empty() && line.front() == '{' && line.back() == '}'; }

void TakeLine(std::string_view line, std::uint32_t code, CardHistory& history) {
    if (line.empty()) return;
    if (!LooksWhole(line)) {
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

// Hands every line of the file to `take`, newest first. The file is read from
// its end in pieces of a fixed size through one buffer: a long journal costs
// no more memory than a piece and the longest line.
template <typename Take>
void ForEachLineNewestFirst(const fs::path& name, std::size_t pieceBytes, Take take) {
    const std::optional<fs::path> target = WriteTarget(name);
    if (!target || KindOfFile(*target) != FileKind::Regular) return;
    std::ifstream in(*target, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return;

    const std::size_t kPiece = std::max<std::size_t>(pieceBytes, 1);
    std::vector<char> buffer;
    std::vector<std::size_t> newlines;
    std::size_t carried = 0;  // the start of a line whose end was read before, kept after the piece
    for (auto position = static_cast<std::uint64_t>(size); position > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, position));
        position -= piece;
        if (buffer.size() < piece + carried) buffer.resize(piece + carried);
        std::memmove(buffer.data() + piece, buffer.data(), carried);
        in.seekg(static_cast<std::streamoff>(position));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(piece))) return;
        // The line feeds lie in the new piece alone; found forwards (the fast
        // search), the lines are handed over backwards.
        const std::string_view fresh(buffer.data(), piece);
        newlines.clear();
        for (std::size_t at = fresh.find('\n'); at != std::string_view::npos; at = fresh.find('\n', at + 1))
            newlines.push_back(at);
        std::size_t end = piece + carried;
        for (auto it = newlines.rbegin(); it != newlines.rend(); ++it) {
            take(std::string_view(buffer.data() + *it + 1, end - *it - 1));
            end = *it;
        }
        carried = end;
    }
    take(std::string_view(buffer.data(), carried));
}

void ReadNewestFirst(const fs::path& name, std::uint32_t code, std::size_t pieceBytes, CardHistory& history) {
    ForEachLineNewestFirst(name, pieceBytes, [&](std::string_view line) { TakeLine(line, code, history); });
}

// A line a rotation copies to the new journal's start (a `program` or
// `check` entry) and the line it was copied from.
bool SameCarriedEntry(const HistoryEntry& a, const HistoryEntry& b) {
    return (a.action == HistoryActionKey(HistoryAction::Program) ||
            a.action == HistoryActionKey(HistoryAction::Check)) &&
           a.action == b.action && a.code == b.code && a.id == b.id && a.slot == b.slot &&
           a.stamp.time == b.stamp.time && a.check == b.check;
}

// Whether a line may be a `program` or a `check` entry, without parsing it:
// the action's word, or an escape that could spell it.
bool MayBeStateEntry(std::string_view line) {
    return line.find("program") != std::string_view::npos || line.find("check") != std::string_view::npos ||
           line.find('\\') != std::string_view::npos;
}

// Hands `take` the entries the device state of every code stands on, with
// their lines, newest first, from the journal and then its older copy: the
// code's newest `program` entry and the newest `check` entry after it (with
// no `program` entry, its newest `check` entry).
template <typename Take>
void ForEachStateEntry(const fs::path& journal, std::size_t pieceBytes, Take take) {
    struct Found {
        bool program = false;
        bool check = false;
    };
    std::unordered_map<std::uint32_t, Found> found;
    auto visit = [&](std::string_view line) {
        if (!LooksWhole(line) || !MayBeStateEntry(line)) return;
        // Nothing older than a code's run counts: its lines need no parsing.
        if (const std::optional<std::uint32_t> code = WrittenCode(line)) {
            const auto it = found.find(*code);
            if (it != found.end() && it->second.program) return;
        }
        std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (!entry) return;
        const bool program = entry->action == HistoryActionKey(HistoryAction::Program);
        if (!program && entry->action != HistoryActionKey(HistoryAction::Check)) return;
        // Only a line the card's own history would read (ReadCardHistory's filter) counts.
        if (MayName(line, entry->code) == LineMatch::No) return;
        Found& code = found[entry->code];
        if (code.program || (!program && code.check)) return;
        (program ? code.program : code.check) = true;
        take(line, std::move(*entry));
    };
    ForEachLineNewestFirst(journal, pieceBytes, visit);
    ForEachLineNewestFirst(OlderHistoryFile(journal), pieceBytes, visit);
}

// The lines a new journal starts with: those the device states stand on
// (ForEachStateEntry), oldest first, as they were written, so a rotation
// changes no state.
std::string CarriedStateLines(const fs::path& journal) {
    std::vector<std::string> lines;
    ForEachStateEntry(journal, kHistoryPieceBytes,
                      [&](std::string_view line, HistoryEntry&&) { lines.emplace_back(line); });
    std::string carried;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) carried.append(*it).append(1, '\n');
    return carried;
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
    return AppendHistoryLines(journal, lines, rotateAt);
}

bool AppendHistoryLines(const fs::path& journal, const std::string& lines, std::uint64_t rotateAt) {
    std::error_code error;
    const std::optional<fs::path> target = WriteTarget(journal);
    const std::uintmax_t size = target ? fs::file_size(*target, error) : 0;
    // A journal that cannot move aside still takes the entries: losing them would be worse than its size.
    if (!error && size > 0 && size + lines.size() > rotateAt) StartFileAfresh(journal, CarriedStateLines(journal));
    return AppendToFile(journal, lines);
}

CardHistory ReadCardHistory(const fs::path& journal, std::uint32_t code, std::size_t pieceBytes) {
    CardHistory history;
    ReadNewestFirst(journal, code, pieceBytes, history);
    CardHistory older;
    ReadNewestFirst(OlderHistoryFile(journal), code, pieceBytes, older);
    // The copies a rotation put at the start of the journal give way to the entries themselves.
    std::erase_if(history.entries, [&](const HistoryEntry& entry) {
        return std::any_of(older.entries.begin(), older.entries.end(),
                           [&](const HistoryEntry& other) { return SameCarriedEntry(entry, other); });
    });
    history.entries.insert(history.entries.end(), std::make_move_iterator(older.entries.begin()),
                           std::make_move_iterator(older.entries.end()));
    history.skipped += older.skipped;
    return history;
}

std::unordered_map<std::uint32_t, StateEntries> DeviceStateEntries(const fs::path& journal, std::size_t pieceBytes) {
    std::unordered_map<std::uint32_t, StateEntries> entries;
    ForEachStateEntry(journal, pieceBytes, [&](std::string_view, HistoryEntry&& entry) {
        StateEntries& code = entries[entry.code];
        (entry.action == HistoryActionKey(HistoryAction::Program) ? code.program : code.check) = std::move(entry);
    });
    return entries;
}
