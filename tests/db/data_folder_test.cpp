// The menu entry's data folder, and any named by --data-folder: made for the
// user alone when missing, and entered.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "db/storage/data_folder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DataFolderTest : public TempDirTest {};

TEST_F(DataFolderTest, MissingFolderIsCreatedForTheUserAloneAndEntered) {
    // The parent folder is missing too, so the whole path has to be created.
    const fs::path folder = dir_ / "home" / "uoo9kt";
    EnterDataFolder(folder);
    EXPECT_EQ(fs::current_path(), folder);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask also covers the setuid, setgid and sticky bits, so none of them may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(DataFolderTest, ExistingFolderKeepsItsModeAndFiles) {
    const fs::path folder = dir_ / "shared";
    fs::create_directory(folder);
    // Set explicitly because the mode given by create_directory depends on the umask. Group access
    // must survive, or a shared folder would lock out its other users.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
    std::ofstream(folder / "ProgInfo_20.9KT") << "x";
    EnterDataFolder(folder);
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all | fs::perms::group_all);
    // The relative name is found only if the folder was really entered.
    EXPECT_TRUE(fs::exists("ProgInfo_20.9KT"));
}

TEST_F(DataFolderTest, FileInTheWayIsAnErrorAndTheCurrentFolderStays) {
    const fs::path before = fs::current_path();
    std::ofstream(before / "uoo9kt") << "not a folder";
    EXPECT_THROW(EnterDataFolder(before / "uoo9kt"), fs::filesystem_error);
    // Here the file stands in place of a parent folder, so creating the path fails one level
    // higher.
    EXPECT_THROW(EnterDataFolder(before / "uoo9kt" / "inner"), fs::filesystem_error);
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(DataFolderTest, UserFolderIsTheVisibleUoo9ktFolderInHome) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string previous = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir_.c_str(), 1);
    const fs::path folder = UserDataFolder();
    setenv("HOME", previous.c_str(), 1);
    EXPECT_EQ(folder, dir_ / "uoo9kt");
}

}  // namespace
