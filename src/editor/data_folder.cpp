/*
 * Names the user's data folder and enters it, so that relative paths resolve there afterwards.
 */
#include "editor/data_folder.h"

#include <QDir>

namespace fs = std::filesystem;

fs::path UserDataFolder() { return fs::path(QDir::homePath().toStdString()) / "uoo9kt"; }

void EnterDataFolder(const fs::path& folder) {
    // The call returns true just when it created the folder, so an existing one keeps its
    // permissions.
    if (fs::create_directories(folder)) fs::permissions(folder, fs::perms::owner_all);
    fs::current_path(folder);
}
