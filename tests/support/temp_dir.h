// A fresh temporary folder that is also the current directory for one test,
// since the database names resolve against the current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Gives each test its own folder: SetUp creates and enters it, TearDown returns to the former
// directory and deletes it. A derived fixture that overrides either must call it too.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, hence a string of our own.
        std::string pattern = (std::filesystem::temp_directory_path() / "uoo9kt-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Done before the deletion, so the process is not left in a removed directory.
        std::filesystem::current_path(previous_);
        // With an error code, a failed deletion does not throw.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static std::vector<char> ReadBytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::filesystem::path& p, const void* data, std::size_t n) {
        std::ofstream out(p, std::ios::binary);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
};
