#include "db/storage/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

fs::path UserDataFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* account = ::getpwuid(::geteuid());
        home = account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "/";
    }
    return fs::path(home) / "uoo9kt";
}

void MakeDataFolder(const fs::path& folder) {
    if (fs::create_directories(folder)) fs::permissions(folder, fs::perms::owner_all);
}

void EnterDataFolder(const fs::path& folder) {
    MakeDataFolder(folder);
    fs::current_path(folder);
}
