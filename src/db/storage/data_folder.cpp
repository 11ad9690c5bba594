/*
 * Works out where the database folder is, creates it when needed and makes it the current
 * directory, against which relative file names then resolve.
 */
#include "db/storage/data_folder.h"

#include <cstdlib>

#include "db/platform/local_system.h"

namespace fs = std::filesystem;

fs::path UserDataFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; joined as it is, it would give a path relative to the current
    // directory.
    if (home != nullptr && *home != '\0') return fs::path(home) / "uoo9kt";
    return fs::path(AccountHomeFolder().value_or("/")) / "uoo9kt";
}

void MakeDataFolder(const fs::path& folder) {
    // create_directories gives true only when it made the folder, which is how an existing one
    // escapes the mode change.
    if (fs::create_directories(folder)) fs::permissions(folder, fs::perms::owner_all);
}

void EnterDataFolder(const fs::path& folder) {
    MakeDataFolder(folder);
    fs::current_path(folder);
}
