#include "db/platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace fs = std::filesystem;

namespace {

SyncCall syncCall = &::fsync;

constexpr int kMaxLinkHops = 40;

fs::path FolderOf(const fs::path& p) {
    const fs::path dir = p.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// Makes a rename in `dir` itself durable; the data is already safe either way.
void SyncFolder(const fs::path& dir) {
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// The protected-symlinks rule of the kernel, applied in every folder: a link
// planted by another user in a shared folder redirects nothing.
bool MayFollow(const fs::path& link, const struct stat& linkStat) {
    if (linkStat.st_uid == ::geteuid()) return true;
    struct stat dir {};
    return ::stat(FolderOf(link).c_str(), &dir) == 0 && dir.st_uid == linkStat.st_uid;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool WritePieces(int fd, const std::vector<ByteRange>& pieces) {
    for (const ByteRange& piece : pieces) {
        if (!WriteAll(fd, piece.data, piece.size)) return false;
    }
    return true;
}

std::size_t TotalSize(const std::vector<ByteRange>& pieces) {
    std::size_t total = 0;
    for (const ByteRange& piece : pieces) total += piece.size;
    return total;
}

bool WriteInPlace(const fs::path& target, const std::vector<ByteRange>& pieces) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok =
        WritePieces(fd, pieces) && ::ftruncate(fd, static_cast<off_t>(TotalSize(pieces))) == 0 && syncCall(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// A replaced file keeps its owner and group where the user may set them, then its mode
// (a change of owner clears the set-id bits, so the mode comes last).
void KeepOwnership(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
    // Not a member of the group either: the file keeps the user's own, as any new file would.
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return;
}

bool WriteBeside(const fs::path& target, const struct stat* old, const std::vector<ByteRange>& pieces) {
    const fs::path dir = FolderOf(target);
    std::string tmp = (dir / (target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        // A folder that takes no new file may still hold a writable database.
        return old != nullptr && WriteInPlace(target, pieces);
    }
    auto fail = [&] {
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    if (old != nullptr) KeepOwnership(fd, *old);
    if (::fchmod(fd, old != nullptr ? (old->st_mode & 07777) : 0600) != 0) return fail();
    if (!WritePieces(fd, pieces) || syncCall(fd) != 0) return fail();
    if (::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(dir);
    return true;
}

// Opens an existing regular file for appending and reading its last byte.
// Anything else is refused from its status alone, and O_NONBLOCK keeps a FIFO
// swapped in after that look from holding the open.
int OpenExistingForAppend(const fs::path& target, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return -1;
    const int fd = ::open(target.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenForAppend(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) return OpenExistingForAppend(target, st);
    if (errno != ENOENT) return -1;
    const int fd = ::open(target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The umask may only take bits away; a journal must stay writable by its owner.
        ::fchmod(fd, 0600);
        return fd;
    }
    // Another appender created it a moment ago.
    if (errno == EEXIST && ::stat(target.c_str(), &st) == 0) return OpenExistingForAppend(target, st);
    return -1;
}

bool EndsInLineFeed(int fd, off_t size) {
    char last = '\n';
    return size == 0 || (::pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

}  // namespace

bool AppendToFile(const fs::path& name, std::string_view bytes) {
    const std::optional<fs::path> target = WriteTarget(name);
    if (!target) return false;
    const int fd = OpenForAppend(*target);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    std::string data;
    data.reserve(bytes.size() + 1);
    if (!EndsInLineFeed(fd, st.st_size)) data += '\n';
    data += bytes;
    // One write carries the whole; only a full disk or a signal splits it, and then the rest follows.
    const bool ok = WriteAll(fd, data.data(), data.size()) && syncCall(fd) == 0;
    if (!ok && ::ftruncate(fd, st.st_size) == 0) syncCall(fd);
    return ::close(fd) == 0 && ok;
}

bool StartFileAfresh(const fs::path& name, std::string_view firstBytes) {
    const std::optional<fs::path> target = WriteTarget(name);
    if (!target) return false;
    // The rules of an append: the file is checked from its status and never opened.
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
        ::access(target->c_str(), W_OK) != 0)
        return false;
    const fs::path dir = FolderOf(*target);
    std::string tmp = (dir / (target->filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    const bool written =
        ::fchmod(fd, 0600) == 0 && WriteAll(fd, firstBytes.data(), firstBytes.size()) && syncCall(fd) == 0;
    fs::path older = *target;
    older += ".1";
    if (::close(fd) != 0 || !written || ::rename(target->c_str(), older.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // A crash here leaves the older copy whole and no file under the name: the next append starts one.
    if (::rename(tmp.c_str(), target->c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(dir);
    return true;
}

bool HasOtherHardLinks(const fs::path& name) {
    const std::optional<fs::path> target = WriteTarget(name);
    struct stat st {};
    return target && ::stat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

std::optional<fs::path> WriteTarget(const fs::path& name) {
    fs::path p = name;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return p;
        if (!S_ISLNK(st.st_mode)) return p;
        if (!MayFollow(p, st)) return std::nullopt;
        std::string text(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return std::nullopt;
        text.resize(static_cast<std::size_t>(n));
        const fs::path next(text);
        p = next.is_absolute() ? next : FolderOf(p) / next;
    }
    return std::nullopt;
}

bool CanWriteFile(const fs::path& name) {
    const std::optional<fs::path> target = WriteTarget(name);
    if (!target) return false;
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0) return errno == ENOENT && ::access(FolderOf(*target).c_str(), W_OK) == 0;
    // Write protection counts for the superuser too, whom access() lets through.
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(target->c_str(), W_OK) == 0;
}

bool WriteFileSafely(const fs::path& name, const std::vector<ByteRange>& pieces) {
    const std::optional<fs::path> target = WriteTarget(name);
    if (!target) return false;
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        return WriteBeside(*target, nullptr, pieces);
    }
    if (!CanWriteFile(*target)) return false;
    if (st.st_nlink > 1) return WriteInPlace(*target, pieces);
    return WriteBeside(*target, &st, pieces);
}

FileKind KindOfFile(const fs::path& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

void ShiftNumberedCopies(const fs::path& name, int count) {
    auto numbered = [&](int n) {
        // Appended in two steps: GCC 12 at -O3 takes the joined temporary for an overlapping copy.
        fs::path p = name;
        p += ".";
        p += std::to_string(n);
        return p;
    };
    for (int n = count - 1; n >= 1; --n) ::rename(numbered(n).c_str(), numbered(n + 1).c_str());
    if (count >= 1) ::rename(name.c_str(), numbered(1).c_str());
}

WriterLock::WriterLock(WriterLock&& other) noexcept
    : fd_(other.fd_), lockFile_(std::move(other.lockFile_)), guarded_(std::move(other.guarded_)) {
    other.fd_ = -1;
}

WriterLock& WriterLock::operator=(WriterLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        lockFile_ = std::move(other.lockFile_);
        guarded_ = std::move(other.guarded_);
        other.fd_ = -1;
    }
    return *this;
}

WriterLock::~WriterLock() { Release(); }

void WriterLock::Release() noexcept {
    if (fd_ < 0) return;
    // Still held, so no other writer can be creating the database right now.
    struct stat st {};
    if (::lstat(guarded_.c_str(), &st) != 0 && errno == ENOENT) ::unlink(lockFile_.c_str());
    ::close(fd_);
    fd_ = -1;
}

WriterLock::Status WriterLock::Take(const fs::path& lockFile, const fs::path& guarded) {
    if (fd_ >= 0) return Status::Taken;
    // A new start only follows a holder that removed the file between our open and our lock.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return Status::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? Status::HeldElsewhere : Status::Failed;
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::lstat(lockFile.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            fd_ = fd;
            lockFile_ = lockFile;
            guarded_ = guarded;
            return Status::Taken;
        }
        ::close(fd);
    }
    return Status::HeldElsewhere;
}

void SetSyncCallForTesting(SyncCall call) { syncCall = call != nullptr ? call : &::fsync; }
