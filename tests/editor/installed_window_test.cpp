// What the installed program relies on: both windows carry the program's icon,
// and the menu entry's data folder is made and entered.
#include <sys/stat.h>

#include <QIcon>
#include <cstdlib>
#include <fstream>

#include "editor/data_folder.h"
#include "editor/start_up.h"
#include "editor/tform2.h"
#include "tform1_fixture.h"

namespace fs = std::filesystem;

// The icon is set on each window itself, not inherited from the application,
// and it holds the small sizes a title bar and the large ones a task switcher take.
TEST_F(TForm1Test, BothWindowsCarryTheProgramIcon) {
    form = StartWindows(prompts);
    ASSERT_NE(form, nullptr);
    auto* readBack = form->findChild<TForm2*>();
    ASSERT_NE(readBack, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(readBack)}) {
        EXPECT_TRUE(window->testAttribute(Qt::WA_SetWindowIcon)) << window->objectName().toStdString();
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        for (int size : {16, 32, 48, 256})
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << window->objectName().toStdString() << " " << size;
        EXPECT_NE(window->windowIcon().pixmap(32).toImage().pixelColor(16, 28).alpha(), 0) << "the drawing is empty";
    }
}

class DataFolderTest : public TForm1Test {};

TEST_F(DataFolderTest, MissingFolderIsCreatedForTheUserAloneAndEntered) {
    const fs::path folder = fs::path(dir.path().toStdString()) / "home" / "uoo9kt";
    EnterDataFolder(folder);
    EXPECT_EQ(fs::current_path(), folder);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(DataFolderTest, ExistingFolderKeepsItsModeAndFiles) {
    const fs::path folder = fs::path(dir.path().toStdString()) / "shared";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
    std::ofstream(folder / "ProgInfo_20.9KT") << "x";
    EnterDataFolder(folder);
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all | fs::perms::group_all);
    EXPECT_TRUE(fs::exists("ProgInfo_20.9KT"));
}

TEST_F(DataFolderTest, FileInTheWayIsAnErrorAndTheCurrentFolderStays) {
    const fs::path before = fs::current_path();
    std::ofstream(before / "uoo9kt") << "not a folder";
    EXPECT_THROW(EnterDataFolder(before / "uoo9kt"), fs::filesystem_error);
    EXPECT_THROW(EnterDataFolder(before / "uoo9kt" / "inner"), fs::filesystem_error);
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(DataFolderTest, UserFolderIsTheVisibleUoo9ktFolderInHome) {
    const std::string previous = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    const fs::path folder = UserDataFolder();
    setenv("HOME", previous.c_str(), 1);
    EXPECT_EQ(folder, fs::path(dir.path().toStdString()) / "uoo9kt");
}
