#pragma once

#include <filesystem>
#include <memory>

#include "editor/main_window/tform1.h"

class Prompts;

// Creates the main window and then the hidden read-back window. An error
// escaping either is reported (caption "Ошибка") and gives no window: the
// program ends without showing one.
std::unique_ptr<TForm1> StartWindows(Prompts& prompts);
// The same on the cards of a server.
std::unique_ptr<TForm1> StartServerWindows(Prompts& prompts, ServerSession session);

// Makes `folder` (created when missing) the current directory, as the data
// folder options ask; when that fails the operator is told why, the folder
// named, and the answer is false.
bool EnterDataFolderOrTell(const std::filesystem::path& folder, Prompts& prompts);
