// The folder the window keeps its database in when it is told to: the menu
// entry starts it in "uoo9kt" in the user's home, a visible folder an operator
// finds with a file manager.
#pragma once

#include <filesystem>

std::filesystem::path UserDataFolder();

// Makes `folder` the current directory, creating it first when it is missing.
// A folder created here is the user's alone (0700): the database holds PINs and
// passwords in clear. Throws std::filesystem::filesystem_error.
void EnterDataFolder(const std::filesystem::path& folder);
