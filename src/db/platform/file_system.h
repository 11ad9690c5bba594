// Every POSIX call of the file handling: the safe replacement of a file, the
// append to a journal, the link rule, the kept copies and the writer's lock.
// A port to another system replaces this unit and local_system.h only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ByteRange {
    const void* data;
    std::size_t size;
};

// Writes `pieces` to `name` so that any failure leaves the previous file whole:
// a temporary file beside the target, synced, renamed over it. Where the folder
// takes no temporary file, or the file has other hard links (their names must
// keep seeing one file), the file is written in place and synced instead.
// A new file is created 0600; a replaced one keeps its mode, owner and group
// where the user may set them. Refused (false, nothing changed): a target the
// user may not write, one that is not a regular file, and a symbolic link
// that belongs neither to the user nor to the owner of its folder. A dangling
// link that may be followed creates its target.
bool WriteFileSafely(const std::filesystem::path& name, const std::vector<ByteRange>& pieces);

// Where a write to `name` would land after the link rule above; nothing when
// a link on the way may not be followed.
std::optional<std::filesystem::path> WriteTarget(const std::filesystem::path& name);

// True when WriteFileSafely could replace or create `name` now.
bool CanWriteFile(const std::filesystem::path& name);

enum class FileKind { Missing, Regular, Other };

// What `name` is after following links: a FIFO, a device or a folder is Other.
FileKind KindOfFile(const std::filesystem::path& name);

// Adds `bytes` to the end of `name` in one write with O_APPEND, so appenders
// never interleave, and syncs it before reporting success. A new file is
// created 0600. A file whose last byte is not a line feed (a write cut short)
// gets one first, so the bytes start a line of their own; a failed write is
// cut off again. Refused (false, nothing written) under the rules of
// WriteFileSafely: the link rule, a write-protected file, anything but a
// regular file (never opened in a way that could wait on a FIFO or a device).
bool AppendToFile(const std::filesystem::path& name, std::string_view bytes);

// Moves the file `name` to "<name>.1", replacing that, and starts `name`
// afresh holding `firstBytes` (0600). The new start is written and synced
// beside it before either rename, so a crash leaves the old file whole, or
// the older copy and no file under the name, or both files. Refused (false,
// nothing changed) as AppendToFile refuses, and for a missing file.
bool StartFileAfresh(const std::filesystem::path& name, std::string_view firstBytes);

// True when the regular file `name` leads to has more than one name in the
// file system (hard links). A save replaces the file under one name alone, and
// each name would take its own lock and journal.
bool HasOtherHardLinks(const std::filesystem::path& name);

// Shifts `name` to `name.1`, `name.1` to `name.2` … up to `name.<count>`; the
// oldest falls off. Missing ones are skipped. Links move as links.
void ShiftNumberedCopies(const std::filesystem::path& name, int count);

// An exclusive lock on a database, held until destroyed or the process ends
// (the kernel releases it, so a crash leaves no stale lock).
//
// The lock file exists only while there is a database to guard: a holder that
// lets the lock go while the database does not exist (never created, or
// refused before the first save) removes the lock file first, still holding
// it. Only the holder ever removes it, so whoever else has the file open at
// that moment either fails to take the lock or takes it on a file that no
// longer has the name; Take checks for that after locking and starts again
// on the file that has it. Two writers racing to create the first database
// still meet on one file.
class WriterLock {
public:
    enum class Status { Taken, HeldElsewhere, Failed };

    WriterLock() = default;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    WriterLock(WriterLock&& other) noexcept;
    WriterLock& operator=(WriterLock&& other) noexcept;
    ~WriterLock();

    // Locks the file `lockFile` (created 0600 when missing) that guards the
    // database `guarded`.
    Status Take(const std::filesystem::path& lockFile, const std::filesystem::path& guarded);
    bool held() const { return fd_ >= 0; }

private:
    void Release() noexcept;

    int fd_ = -1;
    std::filesystem::path lockFile_;
    std::filesystem::path guarded_;
};

// The seam through which tests make the sync before the rename (and after an
// append) fail.
using SyncCall = int (*)(int fd);
void SetSyncCallForTesting(SyncCall call);  // nullptr restores fsync
