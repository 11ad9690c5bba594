// The change history beside a database: "<database file>.history", one entry
// per line, appended and synced under the writer's lock, read newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "db/history/change_history.h"

inline constexpr const char* kHistorySuffix = ".history";
// Past this size the journal moves to "<journal>.1" (one older file is kept)
// and a new one starts with the entries the device states stand on (the
// newest `program` entry of every code and the `check` entry after it), so
// what each device was given, and how its check went, is never rotated away.
inline constexpr std::uint64_t kHistoryRotateBytes = std::uint64_t{64} << 20;

// "<database file>.history" beside the file the database name leads to, so
// every name of one database shares one journal, as it shares the lock.
std::filesystem::path HistoryFileOf(const std::filesystem::path& database);

// Appends whole journal lines (HistoryLine, CardChangeLine, TableChangeLines)
// in one write and syncs them. False when the journal may not be written (the
// rules of AppendToFile) or the write failed; the journal then holds none of
// them. An append that would take the journal past `rotateAt` first moves it
// aside as kHistoryRotateBytes says.
bool AppendHistoryLines(const std::filesystem::path& journal, const std::string& lines,
                        std::uint64_t rotateAt = kHistoryRotateBytes);
// The same for entries.
bool AppendHistory(const std::filesystem::path& journal, const std::vector<HistoryEntry>& entries,
                   std::uint64_t rotateAt = kHistoryRotateBytes);

struct CardHistory {
    std::vector<HistoryEntry> entries;  // newest first
    int skipped = 0;                    // damaged lines passed over
};

// The entries of the card with `code` (those naming it as their code, or as
// the code a save changed), newest first, from the journal and its older
// copy; a `program` or `check` entry a rotation carried over shows once,
// where the older copy has it. A missing journal, or one that is no regular file or lies
// behind a link that may not be followed, has none. Lines are found from the
// code key before any is parsed, so a long journal reads quickly; a line that
// is not one whole JSON object counts as skipped. The file is read from its
// end in pieces of `pieceBytes` whatever its lines' length (tests and the
// fuzzer make lines longer than a piece).
inline constexpr std::size_t kHistoryPieceBytes = std::size_t{1} << 20;
CardHistory ReadCardHistory(const std::filesystem::path& journal, std::uint32_t code,
                            std::size_t pieceBytes = kHistoryPieceBytes);

// The entries the device state of every code stands on, from the journal and
// its older copy: for each code those StateEntriesOf finds in its
// ReadCardHistory (its newest `program` entry and the newest `check` entry
// after it). Only lines that may be such entries are parsed, and none of a
// code older than its run.
struct StateEntries {
    std::optional<HistoryEntry> program;
    std::optional<HistoryEntry> check;
};
std::unordered_map<std::uint32_t, StateEntries> DeviceStateEntries(const std::filesystem::path& journal,
                                                                   std::size_t pieceBytes = kHistoryPieceBytes);
