/*
 * Reads and writes the database file as raw card bytes. LoadCardFile sorts out what kind of file
 * it has and measures it, then LoadCardStream picks the layout from the size: current cards are
 * read straight into the table, legacy ones pass through a buffer and the converters. A missing
 * file or unfit content gives false, while a file that cannot be opened throws. SaveCardFile
 * writes the current layout, so a legacy database becomes a current one when saved.
 */
#include "db/storage/card_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "db/platform/file_system.h"
#include "db/platform/system_error_text.h"

namespace fs = std::filesystem;

namespace {

// Legacy files fold the six loop types into three bitmask bytes.
void UnfoldLoopBits(const std::uint8_t* masks, std::uint8_t (&cord)[6]) {
    // Bit i of the three masks describes loop i, and the third mask counts when the first two are
    // clear. With a = 3, b = 2 and c = 4, cord becomes 1, 3, 4, 0, 0, 0. Bits 6 and 7 are ignored.
    const std::uint8_t a = masks[0], b = masks[1], c = masks[2];
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
        if ((a & bit) && (b & bit))
            cord[i] = 3;
        else if (a & bit)
            cord[i] = 1;
        else if (b & bit)
            cord[i] = 2;
        else if (c & bit)
            cord[i] = 4;
        else
            cord[i] = 0;
    }
}

// Copies by offset: a reference to a packed member could be misaligned.
#define COPY_FIELD(card, field, src)                                                                  \
    std::memcpy(reinterpret_cast<std::uint8_t*>(&(card)) + offsetof(SettingsEntry_v20, field), (src), \
                sizeof((card).field))

// Bytes 0..352 of a legacy card and the legacy template share one layout.
void ConvertLegacySettings(const std::uint8_t* legacy, SettingsEntry_v20& card) {
    // Relies on the first 289 bytes of SettingsEntry_v20 matching the legacy card; moving or
    // resizing a field there breaks the conversion. The three mask bytes follow, so Flags is at
    // 289 + 3 = 292.
    std::memcpy(&card, legacy, 289);  // GateIP1 .. KodUoo, unchanged
    UnfoldLoopBits(legacy + 289, card.Cord);
    // COPY_FIELD takes its length from the new card's field, not from the legacy layout. Widening
    // a field would therefore pull in the bytes of its legacy neighbour.
    COPY_FIELD(card, Flags, legacy + 292);
    COPY_FIELD(card, Relay, legacy + 293);
    COPY_FIELD(card, BalCritical, legacy + 295);
    COPY_FIELD(card, BalCodeSim1, legacy + 297);
    COPY_FIELD(card, BalCodeSim2, legacy + 309);
    COPY_FIELD(card, BalPhoneSim1, legacy + 321);
    COPY_FIELD(card, BalPhoneSim2, legacy + 333);
    COPY_FIELD(card, TimeEth, legacy + 345);
    COPY_FIELD(card, TimeGsm, legacy + 347);
}

bool ReadExactly(std::istream& in, void* dst, std::size_t n) {
    in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    // The stream's own state is not enough, as the caller needs the exact count; a short read also
    // leaves the stream failed until clear().
    return static_cast<std::size_t>(in.gcount()) == n;
}

}  // namespace

SettingsEntry_v20 ConvertLegacyCard(const std::uint8_t* legacy, std::uint32_t slot) {
    // Fields without a legacy counterpart keep the values of an empty card.
    SettingsEntry_v20 card = EmptyCard();
    ConvertLegacySettings(legacy, card);
    COPY_FIELD(card, NCard, legacy + 353);
    COPY_FIELD(card, Object, legacy + 364);
    COPY_FIELD(card, Address, legacy + 464);
    COPY_FIELD(card, Remark, legacy + 564);
    COPY_FIELD(card, PUK1, legacy + 604);
    COPY_FIELD(card, Number1, legacy + 624);
    COPY_FIELD(card, SIM1_ID, legacy + 639);
    COPY_FIELD(card, EditDate, legacy + 664);
    COPY_FIELD(card, ProgDate, legacy + 672);
    COPY_FIELD(card, ProgID, legacy + 680);
    COPY_FIELD(card, PrevProgID, legacy + 682);
    COPY_FIELD(card, UseSim, legacy + 684);
    COPY_FIELD(card, PUK2, legacy + 685);
    COPY_FIELD(card, Number2, legacy + 705);
    COPY_FIELD(card, SIM2_ID, legacy + 720);
    COPY_FIELD(card, Version, legacy + 745);
    COPY_FIELD(card, BalEnable, legacy + 748);
    // The slot number fills the first four bytes of ImageTail in the machine's byte order.
    std::memcpy(card.ImageTail, &slot, sizeof slot);
    return card;
}

SettingsEntry_v20 ConvertLegacyTemplate(const std::uint8_t* legacy) {
    // The legacy template ends after the shared settings, so the remaining fields stay as in an
    // empty card.
    SettingsEntry_v20 templ = EmptyCard();
    ConvertLegacySettings(legacy, templ);
    return templ;
}

bool IsLegacyLayoutSize(std::uint64_t size) {
    // The first test keeps the unsigned subtraction from wrapping. Sizes 353, 1137 and 1921 mean
    // no card, one card and two cards.
    return size >= kLegacyTemplateSize && (size - kLegacyTemplateSize) % kLegacyCardSize == 0;
}

bool LoadCardStream(std::istream& in, std::uint64_t size, SettingsEntry_v20* table, int capacity,
                    SettingsEntry_v20& templ) {
    // A negative capacity counts as zero: no card is stored, but the template is still read.
    const std::uint64_t cap = capacity > 0 ? static_cast<std::uint64_t>(capacity) : 0;

    // Tested first, because a size that fits both layouts must be read as legacy.
    if (IsLegacyLayoutSize(size)) {
        const std::uint64_t n = (size - kLegacyTemplateSize) / kLegacyCardSize;
        std::uint8_t buf[kLegacyCardSize];
        // Slots past the last card read keep their content, and a short read leaves the earlier
        // slots already filled.
        for (std::uint64_t i = 0; i < std::min(n, cap); ++i) {
            if (!ReadExactly(in, buf, kLegacyCardSize)) return false;
            table[i] = ConvertLegacyCard(buf, static_cast<std::uint32_t>(i));
        }
        // Jumps over cards beyond the capacity. Three cards make 3 * 784 + 353 = 2705 bytes, so
        // the template starts at 2352. The offset is absolute, so the stream must start with the
        // file's first byte.
        in.clear();
        in.seekg(static_cast<std::streamoff>(size - kLegacyTemplateSize));
        if (!ReadExactly(in, buf, kLegacyTemplateSize)) return false;
        templ = ConvertLegacyTemplate(buf);
        return true;
    }

    // At least the template must be present, and the last card-sized block is that template: four
    // blocks are three cards and a template.
    if (size < kCardSize || size % kCardSize != 0) return false;
    const std::uint64_t n = size / kCardSize - 1;
    const std::uint64_t toRead = std::min(n, cap);
    // Bytes land in the table unconverted, so the file format is the memory layout of
    // SettingsEntry_v20.
    if (toRead > 0 && !ReadExactly(in, table, toRead * kCardSize)) return false;
    if (n > cap) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(size - kCardSize));
    }
    // Read into a local first, so a short read leaves the caller's template untouched.
    SettingsEntry_v20 loaded;
    if (!ReadExactly(in, &loaded, kCardSize)) return false;
    templ = loaded;
    return true;
}

bool LoadCardFile(const fs::path& name, SettingsEntry_v20* table, int capacity, SettingsEntry_v20& templ) {
    switch (KindOfFile(name)) {
        case FileKind::Missing: return false;
        case FileKind::Other: {
            // A FIFO would block the read and a device never ends: neither is a database.
            std::error_code ec;
            const char* what = fs::is_directory(name, ec) ? "это папка" : "это не обычный файл";
            throw CardFileError("Не удалось открыть файл \"" + name.string() + "\": " + what);
        }
        case FileKind::Regular: break;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw CardFileError("Не удалось открыть файл \"" + name.string() + "\": " + SystemErrorText(errno));
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure; cast to unsigned, that would pass for a huge size.
    if (size < 0) {
        throw CardFileError("Не удалось прочитать файл \"" + name.string() + "\": " + SystemErrorText(errno));
    }
    in.seekg(0);
    return LoadCardStream(in, static_cast<std::uint64_t>(size), table, capacity, templ);
}

bool SaveCardFile(const fs::path& name, const SettingsEntry_v20* table, int count, const SettingsEntry_v20& templ,
                  const ErrorReport& report) {
    const std::size_t cards = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Both pieces go in one call, cards first and the template last, where LoadCardStream looks
    // for it. A count of zero or less writes the template alone.
    if (WriteFileSafely(name, {{table, cards * kCardSize}, {&templ, kCardSize}})) return true;
    if (report) report(kErrorCaption, kDiskWriteError);
    return false;
}
