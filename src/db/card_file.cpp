/*
 * Loads and saves the card database as a flat image: card records back to back, then one template
 * record of the same size. Loading also accepts a legacy layout with smaller settings, told apart
 * by file size alone and converted field by field into the current record. LoadCardFile finds and
 * measures the file, then LoadCardStream picks the layout and fills the caller's table and
 * template. Saving writes a temporary file in the target's directory and renames it over the
 * target once its contents are on disk, so an interrupted save leaves the old file in place.
 */
#include "card_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Legacy files fold the six loop types into three bitmask bytes.
void UnfoldLoopBits(const std::uint8_t* masks, std::uint8_t (&cord)[6]) {
    // Bit i of each mask byte belongs to loop i. With masks 0x05, 0x04, 0x02, loop 0 becomes 1,
    // loop 1 becomes 4, loop 2 becomes 3 and loops 3 to 5 become 0.
    const std::uint8_t a = masks[0], b = masks[1], c = masks[2];
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
        // The combined test has to come first, or a loop set in both bytes would be taken for type
        // 1. The third byte counts only when the first two are clear.
        if ((a & bit) && (b & bit)) cord[i] = 3;
        else if (a & bit) cord[i] = 1;
        else if (b & bit) cord[i] = 2;
        else if (c & bit) cord[i] = 4;
        else cord[i] = 0;
    }
}

// The destination's type sets the number of bytes copied, so changing a field's width in
// SettingsEntry_v20 also changes what is read from a legacy record. memcpy accepts the odd source
// offsets.
template <typename T>
void CopyField(T& field, const std::uint8_t* src) {
    std::memcpy(&field, src, sizeof field);
}

// Bytes 0..352 of a legacy card and the legacy template share one layout.
void ConvertLegacySettings(const std::uint8_t* legacy, SettingsEntry_v20& card) {
    // Relies on the first 289 bytes of SettingsEntry_v20 keeping the legacy layout; a field
    // inserted or resized there breaks the conversion.
    std::memcpy(&card, legacy, 289);  // GateIP1 .. KodUoo, unchanged
    UnfoldLoopBits(legacy + 289, card.Cord);
    CopyField(card.Flags, legacy + 292);
    CopyField(card.Relay, legacy + 293);
    CopyField(card.BalCritical, legacy + 295);
    CopyField(card.BalCodeSim1, legacy + 297);
    CopyField(card.BalCodeSim2, legacy + 309);
    CopyField(card.BalPhoneSim1, legacy + 321);
    CopyField(card.BalPhoneSim2, legacy + 333);
    CopyField(card.TimeEth, legacy + 345);
    CopyField(card.TimeGsm, legacy + 347);
}

bool ReadExactly(std::istream& in, void* dst, std::size_t n) {
    in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Writes all of `n` bytes; false on an error or a write that stores nothing.
bool WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // write may store fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call stored nothing and is repeated.
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// Starting from EmptyCard gives fields without a legacy counterpart their empty value. `legacy`
// must point to a whole legacy record, as the offsets run to its end.
SettingsEntry_v20 ConvertLegacyCard(const std::uint8_t* legacy, std::uint32_t slot) {
    SettingsEntry_v20 card = EmptyCard();
    ConvertLegacySettings(legacy, card);
    CopyField(card.NCard, legacy + 353);
    CopyField(card.Object, legacy + 364);
    CopyField(card.Address, legacy + 464);
    CopyField(card.Remark, legacy + 564);
    CopyField(card.PUK1, legacy + 604);
    CopyField(card.Number1, legacy + 624);
    CopyField(card.SIM1_ID, legacy + 639);
    CopyField(card.EditDate, legacy + 664);
    CopyField(card.ProgDate, legacy + 672);
    CopyField(card.ProgID, legacy + 680);
    CopyField(card.PrevProgID, legacy + 682);
    CopyField(card.UseSim, legacy + 684);
    CopyField(card.PUK2, legacy + 685);
    CopyField(card.Number2, legacy + 705);
    CopyField(card.SIM2_ID, legacy + 720);
    CopyField(card.Version, legacy + 745);
    CopyField(card.BalEnable, legacy + 748);
    // Keeps the card's index in the legacy file in the first bytes of ImageTail, in the machine's
    // byte order.
    std::memcpy(card.ImageTail, &slot, sizeof slot);
    return card;
}

SettingsEntry_v20 ConvertLegacyTemplate(const std::uint8_t* legacy) {
    SettingsEntry_v20 templ = EmptyCard();
    ConvertLegacySettings(legacy, templ);
    return templ;
}

// `size` must be the length of the whole stream, and the stream must stand at its start. Table
// slots beyond the cards read are left alone, and a failed read can leave the table partly filled,
// while `templ` changes only on success.
bool LoadCardStream(std::istream& in, std::uint64_t size, SettingsEntry_v20* table, int capacity,
                    SettingsEntry_v20& templ) {
    const std::uint64_t cap = capacity > 0 ? static_cast<std::uint64_t>(capacity) : 0;

    // The legacy test comes first: a size that fits both layouts is legacy.
    if (size >= kLegacyTemplateSize && (size - kLegacyTemplateSize) % kLegacyCardSize == 0) {
        const std::uint64_t n = (size - kLegacyTemplateSize) / kLegacyCardSize;
        // Also holds the template below, so the legacy template must not be longer than a legacy
        // card.
        std::uint8_t buf[kLegacyCardSize];
        for (std::uint64_t i = 0; i < std::min(n, cap); ++i) {
            if (!ReadExactly(in, buf, kLegacyCardSize)) return false;
            table[i] = ConvertLegacyCard(buf, static_cast<std::uint32_t>(i));
        }
        in.clear();
        // Skips cards beyond the capacity, since the template is found from the end of the file.
        in.seekg(static_cast<std::streamoff>(size - kLegacyTemplateSize));
        if (!ReadExactly(in, buf, kLegacyTemplateSize)) return false;
        templ = ConvertLegacyTemplate(buf);
        return true;
    }

    // A file of exactly one record is valid: n is 0 and the record is the template. An empty file
    // is rejected.
    if (size < kCardSize || size % kCardSize != 0) return false;
    const std::uint64_t n = size / kCardSize - 1;
    const std::uint64_t toRead = std::min(n, cap);
    if (toRead > 0 && !ReadExactly(in, table, toRead * kCardSize)) return false;
    if (n > cap) {
        in.clear();
        // With capacity 2 and five records, n is 4: two cards are read, two are skipped and the
        // fifth record is the template.
        in.seekg(static_cast<std::streamoff>(size - kCardSize));
    }
    SettingsEntry_v20 loaded;
    if (!ReadExactly(in, &loaded, kCardSize)) return false;
    templ = loaded;
    return true;
}

bool LoadCardFile(const fs::path& name, SettingsEntry_v20* table, int capacity,
                  SettingsEntry_v20& templ) {
    fs::path path = name;
    if (!fs::exists(path)) {
        // The fallback replaces the whole path, not just the file name. With neither file present
        // the result is false, while a file that exists but does not open throws.
        path = kLegacyDatabaseFileName;
        if (!fs::exists(path)) return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw CardFileError("Не удалось открыть файл \"" + path.string() + "\": " + ErrnoText(errno));
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        throw CardFileError("Не удалось прочитать файл \"" + path.string() + "\": " + ErrnoText(errno));
    }
    in.seekg(0);
    return LoadCardStream(in, static_cast<std::uint64_t>(size), table, capacity, templ);
}

bool SaveCardFile(const fs::path& name, const SettingsEntry_v20* table, int count,
                  const SettingsEntry_v20& templ, const ErrorReport& report) {
    // Shared failure exit. Callers pass -1 when no descriptor is open and an empty name when there
    // is no temporary file to remove.
    auto fail = [&](int fd, const std::string& tmp) {
        if (fd >= 0) ::close(fd);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        if (report) report(kErrorCaption, kDiskWriteError);
        return false;
    };

    // Write beside the real file, so a database kept behind a link stays a link.
    // A missing file is no link (is_symlink reports it through ec as well).
    std::error_code ec;
    fs::path target = name;
    if (fs::is_symlink(name, ec)) {
        target = fs::weakly_canonical(name, ec);
        if (ec) return fail(-1, {});
    }
    fs::path dir = target.parent_path();
    // mkstemp overwrites the six X's in this string, so from then on it holds the real name.
    // Staying in the target's directory keeps the later rename within one file system.
    std::string tmp = (dir / (target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(-1, {});

    // A new file gets the usual permissions; a replaced one keeps its own.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail(fd, tmp);

    const std::size_t cards = count > 0 ? static_cast<std::size_t>(count) : 0;
    // With no cards the template alone is written, which LoadCardStream accepts.
    if (!WriteAll(fd, table, cards * kCardSize) || !WriteAll(fd, &templ, kCardSize)) {
        return fail(fd, tmp);
    }
    // Has to precede the rename; otherwise a crash could leave the real name on incomplete data.
    if (::fsync(fd) != 0) return fail(fd, tmp);
    // A close can still report a write error. The descriptor is not to be closed again, hence the
    // -1.
    if (::close(fd) != 0) return fail(-1, tmp);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(-1, tmp);

    // Make the rename itself durable; the data is already safe either way.
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Failing here does not fail the save, because the new file already carries the real name.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
