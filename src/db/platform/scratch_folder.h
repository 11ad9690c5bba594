// A private folder (0700) in the system's temporary folder, removed with all
// it holds when its owner goes: where a copy read from a server lies while a
// command reads it as it reads files.
#pragma once

#include <filesystem>

class ScratchFolder {
public:
    // Throws std::filesystem::filesystem_error when no folder can be made.
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
