// The folder that holds the database when the window or the command-line
// tool is told to use one: the menu entry's "uoo9kt" in the user's home, a
// visible folder an operator finds with a file manager, or one named by
// --data-folder.
#pragma once

#include <filesystem>

// "uoo9kt" in the home folder ($HOME, else the account's home).
std::filesystem::path UserDataFolder();

// Creates `folder` when it is missing: the user's alone (0700), since the
// database holds PINs and passwords in clear. An existing folder keeps its
// mode. Throws std::filesystem::filesystem_error.
void MakeDataFolder(const std::filesystem::path& folder);

// MakeDataFolder, then makes it the current directory.
void EnterDataFolder(const std::filesystem::path& folder);
