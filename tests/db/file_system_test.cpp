#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "db/storage/card_database.h"
#include "db/storage/csv_file.h"
#include "db/platform/file_system.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

class FileSystemTest : public TempDirTest {
protected:
    void TearDown() override {
        SetSyncCallForTesting(nullptr);
        TempDirTest::TearDown();
    }
    static bool Write(const fs::path& name, const std::string& text) {
        return WriteFileSafely(name, {{text.data(), text.size()}});
    }
    static std::string Read(const fs::path& name) {
        const std::vector<char> bytes = ReadBytes(name);
        return {bytes.begin(), bytes.end()};
    }
    static struct stat Stat(const fs::path& name) {
        struct stat st {};
        EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
        return st;
    }
    static struct stat LinkStat(const fs::path& name) {
        struct stat st {};
        EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
        return st;
    }
    static std::size_t FilesIn(const fs::path& dir) {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
    }
};

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kFolderOwner = 65533;

TEST_F(FileSystemTest, NewFilesAreCreatedPrivate) {
    auto db = std::make_unique<CardDatabase>(kDatabaseFileName);
    db->cards[0] = MakeCard(1);
    ErrorReport none = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(db->Save(none));
    ASSERT_TRUE(db->Export("COPY.9KT", none));
    ASSERT_TRUE(WriteBackup(kBackupFileName, *db, none));
    ASSERT_TRUE(WriteCsvFile("list.csv", db->cards.data(), kCardSlots, none));
    ::umask(0);  // the mode must not depend on a lenient umask
    ASSERT_TRUE(Write("out.bin", "block"));
    ::umask(022);
    for (const char* name : {kDatabaseFileName, "COPY.9KT", kBackupFileName, "list.csv", "out.bin"}) {
        EXPECT_EQ(Stat(name).st_mode & 07777, 0600u) << name;
    }
}

TEST_F(FileSystemTest, ReplacedFileKeepsModeOwnerAndGroup) {
    ASSERT_TRUE(Write("shared.9KT", "old"));
    ASSERT_EQ(::chmod("shared.9KT", 0664), 0);
    ASSERT_EQ(::chown("shared.9KT", kOtherUser, kFolderOwner), 0);
    ASSERT_TRUE(Write("shared.9KT", "new"));
    const struct stat st = Stat("shared.9KT");
    EXPECT_EQ(Read("shared.9KT"), "new");
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_gid, kFolderOwner);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, kOtherUser);
    }
}

TEST_F(FileSystemTest, WriteProtectedTargetIsNotReplaced) {
    ASSERT_TRUE(Write("ro.9KT", "keep"));
    ASSERT_EQ(::chmod("ro.9KT", 0444), 0);
    EXPECT_FALSE(CanWriteFile("ro.9KT"));
    EXPECT_FALSE(Write("ro.9KT", "lost"));
    EXPECT_EQ(Read("ro.9KT"), "keep");
    EXPECT_EQ(FilesIn("."), 1u);
}

TEST_F(FileSystemTest, NotARegularFileIsRefused) {
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_directory("folder");
    for (const char* name : {"pipe", "folder"}) {
        EXPECT_EQ(KindOfFile(name), FileKind::Other) << name;
        EXPECT_FALSE(Write(name, "x")) << name;
        SettingsEntry_v20 templ{};
        auto table = std::make_unique<CardTables>();
        EXPECT_THROW(LoadCardFile(name, table->cards.data(), kCardSlots, templ), CardFileError) << name;
    }
    EXPECT_EQ(KindOfFile("/dev/null"), FileKind::Other);
    EXPECT_EQ(KindOfFile("absent"), FileKind::Missing);
}

// A failing sync before the rename must fail the save and leave the old file.
TEST_F(FileSystemTest, FailedSyncKeepsThePreviousFile) {
    ASSERT_TRUE(Write("db.9KT", "before"));
    static int calls = 0;
    calls = 0;
    SetSyncCallForTesting([](int) {
        ++calls;
        errno = EIO;
        return -1;
    });
    EXPECT_FALSE(Write("db.9KT", "after"));
    EXPECT_FALSE(Write("new.9KT", "after"));
    SetSyncCallForTesting(nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Read("db.9KT"), "before");
    EXPECT_FALSE(fs::exists("new.9KT"));
    EXPECT_EQ(FilesIn("."), 1u);  // no temporary file left behind
}

// A folder that takes no temporary file (here: the temporary name would be
// too long) still lets a writable database be written in place.
TEST_F(FileSystemTest, FolderWithoutRoomForATemporaryWritesInPlace) {
    const std::string name(250, 'd');
    EXPECT_FALSE(Write(name, "new"));  // a new file needs the temporary
    EXPECT_FALSE(fs::exists(name));
    { std::ofstream(name) << std::string(100, 'a'); }
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    const ino_t inode = Stat(name).st_ino;
    ASSERT_TRUE(Write(name, "short"));
    EXPECT_EQ(Read(name), "short");
    EXPECT_EQ(Stat(name).st_ino, inode);
    EXPECT_EQ(Stat(name).st_mode & 07777, 0640u);
}

// Chosen behaviour: a database with other hard links is written in place, so
// every name keeps showing the same cards.
TEST_F(FileSystemTest, HardLinkedFileStaysOneFile) {
    ASSERT_TRUE(Write("a.9KT", "one"));
    fs::create_hard_link("a.9KT", "b.9KT");
    ASSERT_TRUE(Write("a.9KT", "two"));
    EXPECT_EQ(Read("b.9KT"), "two");
    EXPECT_EQ(Stat("a.9KT").st_nlink, 2u);
}

TEST_F(FileSystemTest, OwnLinkIsFollowedAndStaysALink) {
    fs::create_directory("real");
    ASSERT_TRUE(Write("real/db.9KT", "old"));
    fs::create_symlink("real/db.9KT", "db.9KT");
    ASSERT_TRUE(Write("db.9KT", "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("db.9KT")));
    EXPECT_EQ(Read("real/db.9KT"), "new");
}

TEST_F(FileSystemTest, DanglingLinkCreatesItsTarget) {
    fs::create_directory("real");
    fs::create_symlink("real/db.9KT", "db.9KT");
    ASSERT_TRUE(Write("db.9KT", "first"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("db.9KT")));
    EXPECT_EQ(Read("real/db.9KT"), "first");
    EXPECT_EQ(Stat("real/db.9KT").st_mode & 07777, 0600u);
}

// Another user plants "DB_BACKUP.BAK" in a shared sticky folder as a link to
// a file of the operator's: no write goes through it.
TEST_F(FileSystemTest, PlantedLinkInAStickyFolderRedirectsNoWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give the link another owner";
    ASSERT_TRUE(Write("mine.txt", "operator's own"));
    fs::create_directory("shared");
    ASSERT_EQ(::chmod("shared", 01777), 0);
    ASSERT_EQ(::chown("shared", kFolderOwner, kFolderOwner), 0);
    const fs::path planted = fs::path("shared") / kBackupFileName;
    fs::create_symlink(fs::absolute("mine.txt"), planted);
    ASSERT_EQ(::lchown(planted.c_str(), kOtherUser, kOtherUser), 0);

    EXPECT_FALSE(WriteTarget(planted).has_value());
    EXPECT_FALSE(Write(planted, "redirected"));
    auto db = std::make_unique<CardDatabase>(fs::path("shared") / kDatabaseFileName);
    db->cards[0] = MakeCard(5);
    ASSERT_TRUE(db->Save([](const std::string&, const std::string&) {}));
    {
        auto incoming = std::make_unique<CardTables>();
        incoming->cards[0] = MakeCard(6);
        ASSERT_TRUE(SaveCardFile("in.9KT", incoming->cards.data(), kCardSlots, incoming->templ, nullptr));
    }
    EXPECT_EQ(db->Merge("in.9KT", nullptr).outcome, MergeOutcome::Merged);
    EXPECT_EQ(Read("mine.txt"), "operator's own");

    // The folder owner's own link is followed, as the kernel's rule does.
    ASSERT_EQ(::unlink(planted.c_str()), 0);
    fs::create_symlink(fs::absolute("mine.txt"), planted);
    ASSERT_EQ(::lchown(planted.c_str(), kFolderOwner, kFolderOwner), 0);
    EXPECT_TRUE(WriteTarget(planted).has_value());
}

bool Append(const fs::path& name, const std::string& text) { return AppendToFile(name, text); }

TEST_F(FileSystemTest, AppendCreatesAPrivateFileAndAddsWholeLines) {
    ::umask(0);  // the mode must not depend on a lenient umask
    ASSERT_TRUE(Append("journal", "one\n"));
    ::umask(0277);  // nor on a strict one that would leave the owner unable to append
    ASSERT_TRUE(Append("journal", "two\n"));
    ::umask(022);
    EXPECT_EQ(Stat("journal").st_mode & 07777, 0600u);
    ASSERT_TRUE(Append("journal", "three\n"));
    EXPECT_EQ(Read("journal"), "one\ntwo\nthree\n");
}

// A line cut short by a crash is closed first, so the next entry is whole.
TEST_F(FileSystemTest, AppendAfterATornLineStartsALineOfItsOwn) {
    { std::ofstream("journal") << "whole\n{\"cut"; }
    ASSERT_TRUE(Append("journal", "next\n"));
    EXPECT_EQ(Read("journal"), "whole\n{\"cut\nnext\n");
}

// Refused from the file's status alone: a write-protected file (for root
// too), a FIFO nobody reads (never waited on), a folder, a device.
TEST_F(FileSystemTest, AppendRefusesWhatTheDatabaseWouldNotReplace) {
    { std::ofstream("ro") << "keep\n"; }
    ASSERT_EQ(::chmod("ro", 0444), 0);
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_directory("folder");
    ::alarm(20);  // a blocking open would end the test here instead of hanging
    for (const char* name : {"ro", "pipe", "folder", "/dev/null"}) EXPECT_FALSE(Append(name, "x\n")) << name;
    ::alarm(0);
    EXPECT_EQ(Read("ro"), "keep\n");
    EXPECT_EQ(FilesIn("."), 3u);
}

TEST_F(FileSystemTest, AppendThroughAPlantedLinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give the link another owner";
    ASSERT_TRUE(Write("mine.txt", "operator's own\n"));
    fs::create_directory("shared");
    ASSERT_EQ(::chmod("shared", 01777), 0);
    ASSERT_EQ(::chown("shared", kFolderOwner, kFolderOwner), 0);
    const fs::path planted = fs::path("shared") / "ProgInfo_20.9KT.history";
    fs::create_symlink(fs::absolute("mine.txt"), planted);
    ASSERT_EQ(::lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(Append(planted, "redirected\n"));
    EXPECT_EQ(Read("mine.txt"), "operator's own\n");

    // The operator's own link is followed, and stays a link.
    fs::create_symlink(fs::absolute("mine.txt"), "own-link");
    ASSERT_TRUE(Append("own-link", "through\n"));
    EXPECT_EQ(Read("mine.txt"), "operator's own\nthrough\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("own-link")));
}

TEST_F(FileSystemTest, AFileStartsAfreshKeepingOneOlder) {
    ASSERT_TRUE(Append("journal", "aaaa\n"));
    ASSERT_TRUE(StartFileAfresh("journal", "kept\n"));
    ASSERT_TRUE(Append("journal", "bbbb\n"));
    ASSERT_TRUE(StartFileAfresh("journal", ""));
    EXPECT_EQ(Read("journal"), "");
    EXPECT_EQ(Read("journal.1"), "kept\nbbbb\n");
    EXPECT_FALSE(fs::exists("journal.2"));
    EXPECT_EQ(Stat("journal").st_mode & 07777, 0600u);
    EXPECT_EQ(FilesIn("."), 2u);  // no temporary file left beside them

    // Refused as an append is, and a missing file has nothing to move.
    ASSERT_EQ(::chmod("journal", 0444), 0);
    EXPECT_FALSE(StartFileAfresh("journal", "x\n"));
    EXPECT_FALSE(StartFileAfresh("missing", "x\n"));
    EXPECT_EQ(Read("journal.1"), "kept\nbbbb\n");
    EXPECT_EQ(FilesIn("."), 2u);
}

// Only a second name of the file itself counts; a symbolic link is a way to one name.
TEST_F(FileSystemTest, HardLinksAreToldFromSymbolicOnes) {
    ASSERT_TRUE(Write("db", "cards"));
    EXPECT_FALSE(HasOtherHardLinks("db"));
    fs::create_symlink("db", "soft");
    EXPECT_FALSE(HasOtherHardLinks("soft"));
    fs::create_hard_link("db", "hard");
    EXPECT_TRUE(HasOtherHardLinks("db"));
    EXPECT_TRUE(HasOtherHardLinks("soft"));
    EXPECT_FALSE(HasOtherHardLinks("missing"));
}

// A failed sync reports failure and leaves no part of the bytes behind.
TEST_F(FileSystemTest, FailedAppendLeavesTheFileAsItWas) {
    ASSERT_TRUE(Append("journal", "before\n"));
    SetSyncCallForTesting([](int) {
        errno = EIO;
        return -1;
    });
    EXPECT_FALSE(Append("journal", "lost\n"));
    SetSyncCallForTesting(nullptr);
    EXPECT_EQ(Read("journal"), "before\n");
}

// Processes appending at the same time never mix their bytes: every line
// comes out whole, each writer's in its own order.
TEST_F(FileSystemTest, ConcurrentAppendersNeverInterleave) {
    constexpr int kWriters = 4;
    constexpr int kLines = 60;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kLines; ++i) {
                // Lines from a few bytes to several pages.
                const std::string body(static_cast<std::size_t>((i * 997 + w * 131) % 20000),
                                       static_cast<char>('a' + w));
                ok = Append("journal", std::to_string(w) + " " + std::to_string(i) + " " + body + "\n") && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(Read("journal"));
    int next[kWriters] = {};
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        // A writer that looks at the end while another's bytes are still
        // arriving may close a line that needed no closing: an empty line.
        if (line.empty()) continue;
        ++count;
        std::istringstream words(line);
        int w = -1, i = -1;
        std::string body;
        words >> w >> i;
        ASSERT_TRUE(w >= 0 && w < kWriters) << "line " << count;
        std::getline(words, body);
        EXPECT_EQ(i, next[w]++);
        const std::size_t length = static_cast<std::size_t>((i * 997 + w * 131) % 20000);
        EXPECT_EQ(body, " " + std::string(length, static_cast<char>('a' + w))) << "writer " << w << " line " << i;
    }
    EXPECT_EQ(count, kWriters * kLines);
}

TEST_F(FileSystemTest, NumberedCopiesShiftAndTheOldestFallsOff) {
    for (int n = 0; n <= 3; ++n) ASSERT_TRUE(Write(n == 0 ? "b" : "b." + std::to_string(n), std::to_string(n)));
    ShiftNumberedCopies("b", 3);
    EXPECT_FALSE(fs::exists("b"));
    EXPECT_EQ(Read("b.1"), "0");
    EXPECT_EQ(Read("b.2"), "1");
    EXPECT_EQ(Read("b.3"), "2");
    EXPECT_FALSE(fs::exists("b.4"));
}

}  // namespace
