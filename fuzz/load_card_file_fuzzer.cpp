// LoadCardFile on arbitrary file contents and sizes: the first byte picks the
// table capacity, the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "db/storage/card_file.h"

// Puts the input after its first byte into an in-memory file, loads that by its /proc/self/fd
// path, and traps when the loader's verdict differs from what the size alone predicts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static SettingsEntry_v20 table[16];
    SettingsEntry_v20 templ = EmptyCard();
    const int capacity = data[0] % 17;

    int fd = memfd_create("card-file", 0);
    if (fd < 0) return 0;
    if (::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    bool ok = false;
    try {
        ok = LoadCardFile(path, table, capacity, templ);
    } catch (const CardFileError&) {}
    ::close(fd);

    const std::size_t n = size - 1;
    // 353, 1137 (353 + 784) and 789 must load; an empty file must not.
    const bool legacy = n >= 353 && (n - 353) % 784 == 0;
    const bool current = n >= 789 && n % 789 == 0;
    if (ok != (legacy || current)) __builtin_trap();
    return 0;
}
