/*
 * Runs the command-line program against card files in a scratch folder and checks its exit status,
 * both output streams and the files it leaves behind. A typical test fills `db_->cards`, writes
 * them with `SaveDb`, calls `Cli`, then reads the result back with `LoadDb` or `ReadBytes`. `db_`
 * keeps its cards between saves, so a test makes a second file by changing a slot and saving under
 * another name. Relative paths are resolved in the scratch folder, which is why the default
 * database, its backup and its lock file can be checked by bare name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "support/test_cards.h"
#include "cli_test.h"
#include "db/storage/card_database.h"
#include "db/storage/card_file.h"
#include "db/storage/database_ops.h"
#include "db/card/day_count.h"

namespace fs = std::filesystem;

namespace {

TEST_F(CliTest, ListPrintsCardsInUseInSlotOrder) {
    const double edit = DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0});
    // The largest 32-bit code, which a signed conversion would print as -1. The name is stored in
    // Windows-1251 bytes and expected in UTF-8 on output.
    db_->cards[3] = MakeCard(4294967295u, edit, "\xD1\xEA\xEB\xE0\xE4");  // "Склад"
    // Midnight exactly: the expected line shows the date without a time, while the edit date keeps
    // its 14:05:09.
    db_->cards[3].ProgDate = DayCountFromLocal({2012, 3, 26, 0, 0, 0, 0});
    db_->cards[0] = MakeCard(12, edit);
    SaveDb();
    ProcessResult r = Cli({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Slot, code, NCard, Object, edit date, programming date. Slot 3 was filled first but prints
    // second, the empty slots 1 and 2 print nothing, and an unset date leaves its field empty with
    // the tab before it kept.
    EXPECT_EQ(r.out,
              "0\t12\t12\t\t25.03.2012 14:05:09\t\n"
              "3\t4294967295\t4294967295\tСклад\t25.03.2012 14:05:09\t26.03.2012\n");
}

TEST_F(CliTest, ShowGivesTheCardAsJson) {
    SettingsEntry_v20& c = db_->cards[7];
    c = MakeCard(321, DayCountFromLocal({2020, 1, 2, 3, 4, 5, 0}), "Банк \"Север\"");
    // Replaces the text given to `MakeCard` with Windows-1251 bytes that contain quotes, so one
    // field exercises both the recoding to UTF-8 and the JSON escaping.
    SetCardText(c.Object, "\xC1\xE0\xED\xEA \"N\"");  // Банк "N"
    // The leading zero byte has to come out as "00", two digits like the others.
    const std::uint8_t mac[6] = {0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(c.Mac, mac, 6);
    c.IPLoc[0] = 192;
    c.IPLoc[1] = 168;
    c.IPLoc[2] = 1;
    c.IPLoc[3] = 10;
    // Above 32767 on purpose: read as a signed 16-bit number, 60000 would show as -5536.
    SetPort(c.PortLoc, 60000);
    SaveDb();
    ProcessResult r = Cli({"show", "321", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"KodUoo\": 321"), std::string::npos);
    EXPECT_NE(r.out.find("\"Object\": \"Банк \\\"N\\\"\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Mac\": \"00:1A:2B:3C:4D:5E\""), std::string::npos);
    EXPECT_NE(r.out.find("\"IPLoc\": \"192.168.1.10\""), std::string::npos);
    EXPECT_NE(r.out.find("\"PortLoc\": 60000"), std::string::npos);
    EXPECT_NE(r.out.find("\"EditDate\": \"2020-01-02T03:04:05\""), std::string::npos);
    // `MakeCard` was given no programming date, and an unset date is null in JSON, not an empty
    // string.
    EXPECT_NE(r.out.find("\"ProgDate\": null"), std::string::npos);

    ProcessResult text = Cli({"show", "321"});
    // The plain form escapes quotes just as JSON does but puts none around the value.
    EXPECT_NE(text.out.find("Object: Банк \\\"N\\\"\n"), std::string::npos) << text.out;
}

TEST_F(CliTest, ExitStatusesTellFailureFromUsage) {
    SaveDb();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 means the words themselves are wrong, 1 that a well-formed command failed.
    // 4294967296 is one more than a 32-bit code can hold, so it is a usage error, whereas 77 is a
    // valid code that no card has.
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"show"}, 2},
        {{"show", "-5"}, 2},
        {{"show", "4294967296"}, 2},
        {{"list", "--bogus"}, 2},
        {{"list", "--out", "x"}, 2},
        {{"csv"}, 2},
        {{"--db"}, 2},
        {{"show", "77"}, 1},
        {{"import", "missing.9KT"}, 1},
        {{"csv", "no-folder/x.csv"}, 1},
    };
    for (const Case& k : cases) {
        ProcessResult r = Cli(k.args);
        std::string joined;
        for (const auto& a : k.args) joined += a + " ";
        EXPECT_EQ(r.status, k.status) << joined << r.err;
        // Both kinds of failure must explain themselves on the error stream.
        EXPECT_FALSE(r.err.empty()) << joined;
    }
    EXPECT_EQ(Cli({"show", "77"}).err, "Карточка с кодом УО 77 не найдена\n");
    EXPECT_EQ(Cli({"import", "missing.9KT"}).err, "Файл не найден: missing.9KT\n");
    EXPECT_EQ(Cli({"csv", "no-folder/x.csv"}).err, "Ошибка записи на диск\n");
}

TEST_F(CliTest, DamagedDatabaseIsRefusedAndKeptButImportReplacesIt) {
    WriteBytes(kDatabaseFileName, "damaged", 7);
    db_->cards[0] = MakeCard(5);
    SaveDb("other.9KT");
    // `list` and `merge` need the cards already in the database, so an unreadable one stops them.
    // `import` below replaces the whole content and can go on.
    for (auto args : {std::vector<std::string>{"list"}, {"merge", "other.9KT"}}) {
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Ошибка загрузки файла БД"), std::string::npos);
    }
    EXPECT_EQ(fs::file_size(kDatabaseFileName), 7u);
    // The refusals must not move the damaged file aside; the ".bad" copy appears when an import
    // takes its place.
    EXPECT_FALSE(fs::exists(std::string(kDatabaseFileName) + ".bad"));

    ProcessResult r = Cli({"import", "other.9KT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(".bad"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(std::string(kDatabaseFileName) + ".bad"),
              std::vector<char>({'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
    // The unary plus passes a plain value to the macro instead of a reference to the field inside
    // the record.
    EXPECT_EQ(+LoadDb()->cards[0].KodUoo, 5u);
}

TEST_F(CliTest, ImportAndMergeWriteTheBackupBesideTheDatabase) {
    fs::create_directory("data");
    db_->cards[0] = MakeCard(1, 100);
    SaveDb("data/db.9KT");
    auto other = std::make_unique<CardTables>();
    // Same code as the card in the database but edited on day 200 against day 100, so the merge
    // has to take this one. Code 0 in the next slot checks that zero counts as a real code.
    other->cards[0] = MakeCard(1, 200, "newer");
    other->cards[1] = MakeCard(0);
    // Errors are not printed here; the return value of `SaveCardFile` is what the test checks.
    ErrorReport none = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(SaveCardFile("other.9KT", other->cards.data(), 2, other->templ, none));

    ProcessResult merge = Cli({"merge", "other.9KT", "--db", "data/db.9KT"});
    ASSERT_EQ(merge.status, 0) << merge.err;
    auto merged = LoadDb("data/db.9KT");
    // The merged table is in code order, 0 then 1, although the file brought in had 1 first. The
    // import further down keeps the file's own order, so there code 1 is back in slot 0.
    EXPECT_EQ(+merged->cards[0].KodUoo, 0u);
    EXPECT_EQ(CardText(merged->cards[1].Object), "newer");
    auto backup = LoadDb("data/DB_BACKUP.BAK");
    // Day 100 is the date before the merge, which proves the backup was taken from the old
    // content.
    EXPECT_DOUBLE_EQ(+backup->cards[0].EditDate, 100);

    ProcessResult import = Cli({"--db", "data/db.9KT", "import", "other.9KT"});
    ASSERT_EQ(import.status, 0) << import.err;
    auto imported = LoadDb("data/db.9KT");
    EXPECT_EQ(+imported->cards[0].KodUoo, 1u);
    // The imported file has two records; the slots after them must be left empty, not filled with
    // leftovers.
    EXPECT_FALSE(IsSlotInUse(imported->cards[2]));
    // The backup belongs to the database's folder, so none may appear in the current one.
    EXPECT_FALSE(fs::exists(kBackupFileName));
}

// The previous release must go on reading its file: no writing command
// rewrites a database in its layout, and a damaged one is named as such.
TEST_F(CliTest, TheLegacyFileIsNeverWritten) {
    // Two zeroed cards and a template, the exact size of a file in the old layout. Zeroed cards
    // count as empty slots: after the merge below, code 5 lands in slot 0.
    std::vector<char> legacy(kLegacyCardSize * 2 + kLegacyTemplateSize, 0);
    WriteBytes(kLegacyDatabaseFileName, legacy.data(), legacy.size());
    db_->cards[0] = MakeCard(5);
    SaveDb("n.9KT");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"import", "n.9KT"}, {"merge", "n.9KT"}, {"program", "5", "--port", "/dev/null"}}) {
        // With the two words put in front, the command name is at `args[2]`, which the failure
        // messages use.
        args.insert(args.begin(), {"--db", kLegacyDatabaseFileName});
        const ProcessResult r = Cli(args);
        EXPECT_EQ(r.status, 1) << args[2];
        EXPECT_NE(r.err.find("предыдущей версией программы"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("import"), std::string::npos) << r.err;
    }
    // Compared byte by byte, since a rewrite in the same layout could keep the size and still
    // change the content.
    EXPECT_EQ(ReadBytes(kLegacyDatabaseFileName), legacy);
    EXPECT_FALSE(fs::exists(kBackupFileName));
    // Nothing to lock, so no lock file either; a check is not recorded in it.
    const ProcessResult verify = Cli({"--db", kLegacyDatabaseFileName, "verify", "5", "--port", "/dev/null"});
    EXPECT_EQ(verify.status, 1);
    EXPECT_FALSE(fs::exists(std::string(kLegacyDatabaseFileName) + ".lock"));

    // Without a database file the window's fallback reads the legacy file; the
    // current layout is written beside it, the legacy file left as it was.
    ASSERT_EQ(Cli({"merge", "n.9KT"}).status, 0);
    EXPECT_EQ(ReadBytes(kLegacyDatabaseFileName), legacy);
    // The fallback gave an empty table, so the one card from "n.9KT" is all the new database
    // holds.
    EXPECT_EQ(+LoadDb()->cards[0].KodUoo, 5u);

    // With the current file gone, `list` falls back to the legacy name again, and the error has to
    // name the file that was really read.
    fs::remove(kDatabaseFileName);
    WriteBytes(kLegacyDatabaseFileName, "damaged", 7);
    const ProcessResult damaged = Cli({"list"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err, std::string(kLoadErrorText) + ": " + kLegacyDatabaseFileName + "\n");
}

// A writer that ends without a database, refused or failed, leaves no lock
// file; two writers racing to make the first database run one after the
// other, the second importing over the first (the backup holds it).
TEST_F(CliTest, TheLockFileStaysOnlyBesideADatabase) {
    const std::string lockFile = std::string(kDatabaseFileName) + ".lock";
    WriteBytes("damaged.9KT", "abc", 3);
    // There is no database at the start of each run, and each one must fail without creating it.
    // The `fs::exists` check on the database guards the one after it: a lock file is expected to
    // stay once a database exists.
    for (std::vector<std::string> args : {std::vector<std::string>{"import", "damaged.9KT"},
                                          {"merge", "damaged.9KT"},
                                          {"program", "5", "--port", "/dev/null"},
                                          {"apply", "damaged.9KT"}}) {
        EXPECT_EQ(Cli(args).status, 1) << args[0];
        EXPECT_FALSE(fs::exists(kDatabaseFileName)) << args[0];
        EXPECT_FALSE(fs::exists(lockFile)) << args[0];
    }

    db_->cards[0] = MakeCard(1);
    SaveDb("one.9KT");
    db_->cards[0] = MakeCard(2);
    SaveDb("two.9KT");
    // Which process gets ahead depends on timing, so the race is repeated, each round in a folder
    // that does not exist yet; creating the folder is part of the race.
    for (int round = 0; round < 5; ++round) {
        const fs::path folder = "race" + std::to_string(round);
        // Declared before the first run because it is filled from inside the callback, while the
        // first process may still be working.
        ProcessResult second;
        const ProcessResult first =
            RunProcess(UOO9KT_CLI, {"--data-folder", folder.string(), "import", "one.9KT"}, [&](pid_t) {
                second = Cli({"--data-folder", folder.string(), "import", "two.9KT"});
            });
        for (const ProcessResult& r : {first, second}) {
            // A loser may be turned away, but solely with the "already open" message; another
            // error here would mean the two writers disturbed each other.
            if (r.status != 0) {
                EXPECT_NE(r.err.find("уже открыта"), std::string::npos) << r.err;
            }
        }
        ASSERT_TRUE(first.status == 0 || second.status == 0) << first.err << second.err;
        // Codes 1 and 2 stand for the two files, so the code left in slot 0 tells which import
        // finished last.
        const std::uint32_t last = LoadDb(folder / kDatabaseFileName)->cards[0].KodUoo;
        EXPECT_TRUE(last == 1 || last == 2) << last;
        if (first.status == 0 && second.status == 0) {
            // The codes add up to 3, so `3 - last` is the other one: if 2 was written last, the
            // backup must hold 1.
            EXPECT_EQ(+LoadDb(folder / kBackupFileName)->cards[0].KodUoo, 3 - last);
        }
        EXPECT_TRUE(fs::exists(folder / lockFile));
    }
}

// The system's errors in the operator's words, the path kept: a data folder
// under a file, and one the user may not create.
TEST_F(CliTest, SystemErrorsAreToldInRussianWithThePath) {
    SaveDb("other.9KT");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command meets it.
    std::ofstream("plain") << "x";
    const ProcessResult underFile = Cli({"--data-folder", "plain/data", "import", "other.9KT"});
    EXPECT_EQ(underFile.status, 1);
    EXPECT_EQ(underFile.err, "Не удалось открыть папку данных \"plain/data\": Часть пути — не папка\n");

    // Root may write anywhere: the command runs as nobody then.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // The folder has no write bit, even for its owner, so "data" cannot be made inside it. The
    // scratch folder was opened to others above so that the unprivileged user can still reach
    // "other.9KT".
    fs::create_directory("locked");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string folder = (dir_ / "locked" / "data").string();
    std::vector<std::string> words = {UOO9KT_CLI, "--data-folder", folder, "import", "other.9KT"};
    // The options go before the program's path, because setpriv runs what follows them. Without
    // root the path is dropped from the list again with `words.begin() + 1`, as `RunProcess` gets
    // it separately.
    if (::geteuid() == 0) words.insert(words.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
    const ProcessResult denied = ::geteuid() == 0 ? RunProcess("/usr/bin/setpriv", words)
                                                  : RunProcess(UOO9KT_CLI, {words.begin() + 1, words.end()});
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.err, "Не удалось открыть папку данных \"" + folder + "\": Отказано в доступе\n");
}

// A database that cannot be written refuses an import or merge before the
// backup: no backup stands for a change that never happened.
TEST_F(CliTest, RefusedImportOrMergeWritesNoBackup) {
    db_->cards[0] = MakeCard(1);
    SaveDb();
    SaveDb("other.9KT");
    // Just the database file loses its write bits; the folder stays as it was, so a backup could
    // still be created there and its absence means something.
    fs::permissions(kDatabaseFileName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* command : {"import", "merge"}) {
        const ProcessResult r = Cli({command, "other.9KT"});
        EXPECT_EQ(r.status, 1) << command;
        // The message names the database, not the file being brought in.
        EXPECT_EQ(r.err, std::string(kDiskWriteError) + ": " + kDatabaseFileName + "\n") << command;
    }
    EXPECT_FALSE(fs::exists(kBackupFileName));
}

// Importing "DB_BACKUP.BAK" undoes the last import or merge, and the database
// it replaces becomes the backup.
TEST_F(CliTest, ImportingTheBackupRestoresIt) {
    db_->cards[0] = MakeCard(1);
    SaveDb();
    db_->cards[0] = MakeCard(2);
    SaveDb("other.9KT");
    ASSERT_EQ(Cli({"import", "other.9KT"}).status, 0);
    ASSERT_EQ(+LoadDb()->cards[0].KodUoo, 2u);
    // The source is also the name the new backup will take, so its content has to be read before
    // the backup is written; otherwise the import would bring back card 2.
    const ProcessResult undo = Cli({"import", kBackupFileName});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(+LoadDb()->cards[0].KodUoo, 1u);
    EXPECT_EQ(+LoadDb(kBackupFileName)->cards[0].KodUoo, 2u);
    // The earlier backup is not lost: it moves to ".1" with card 1 when the replaced database,
    // card 2, takes the backup name.
    EXPECT_EQ(+LoadDb(std::string(kBackupFileName) + ".1")->cards[0].KodUoo, 1u);
}

// One rule for a set date: 0.001 and more is a date in every output, less is none.
TEST_F(CliTest, ADateFromAThousandthOfADayIsADateEverywhere) {
    db_->cards[0] = MakeCard(1, 40000.0);
    // 0.001 of a day is 86.4 seconds, hence 00:01:26 after the zero day 30.12.1899. The 0.0009
    // below falls under the limit and prints as no date.
    db_->cards[0].ProgDate = 0.001;
    db_->cards[1] = MakeCard(2, 40000.0);
    db_->cards[1].ProgDate = 0.0009;
    SaveDb();
    const ProcessResult list = Cli({"list"});
    // Day 40000.0 is a midnight, so the edit date shows no time.
    EXPECT_NE(list.out.find("\t1\t1\t\t" + std::string("06.07.2009") + "\t30.12.1899 00:01:26\n"), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("\t2\t2\t\t06.07.2009\t\n"), std::string::npos) << list.out;
    EXPECT_NE(Cli({"show", "1", "--json"}).out.find("\"ProgDate\": \"1899-12-30T00:01:26\""), std::string::npos);
    EXPECT_NE(Cli({"show", "2", "--json"}).out.find("\"ProgDate\": null"), std::string::npos);
}

// The menu entry's database is reachable from the CLI: --user-folder and
// --data-folder DIR as the window reads them, legacy fallback included; --db
// wins when given.
TEST_F(CliTest, DataFolderOptionsReachTheWindowsDatabase) {
    const std::string home = (dir_ / "home").string();
    const char* previous = std::getenv("HOME");
    // Copied because the pointer from `getenv` may stop being valid once `setenv` changes the
    // variable.
    const std::string saved = previous ? previous : "";
    setenv("HOME", home.c_str(), 1);
    fs::create_directories(dir_ / "home" / "uoo9kt");
    db_->cards[0] = MakeCard(11);
    SaveDb(dir_ / "home" / "uoo9kt" / kDatabaseFileName);
    db_->cards[0] = MakeCard(22);
    SaveDb("here.9KT");
    // All three runs finish before the first assertion: an `ASSERT` leaves the function at once
    // and would skip restoring HOME for the tests that follow.
    const ProcessResult user = Cli({"--user-folder", "list"});
    const ProcessResult userAndDb = Cli({"--user-folder", "--db", "here.9KT", "list"});
    // Two options that each choose the folder contradict one another, which is a usage error,
    // status 2.
    const ProcessResult both = Cli({"--user-folder", "--data-folder", "x", "list"});
    if (previous)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    ASSERT_EQ(user.status, 0) << user.err;
    EXPECT_EQ(user.out.substr(0, 5), "0\t11\t") << user.out;
    EXPECT_EQ(userAndDb.out.substr(0, 5), "0\t22\t") << userAndDb.out;
    // Unlike --db, which overrides the folder, --data-folder does not override --user-folder.
    EXPECT_EQ(both.status, 2);

    // The legacy file of that folder, not of the current one, when its database is missing.
    fs::create_directory("old");
    // One card in the old layout, built by hand: the code is four little-endian bytes at offset
    // 285, 0x21 being 33, and the edit date a double at 664. `memcpy` is used because 285 is not
    // aligned for a 32-bit write.
    std::vector<char> legacy(kLegacyCardSize + kLegacyTemplateSize, 0);
    const double edit = 45000.5;
    std::memcpy(legacy.data() + 285, "\x21\x00\x00\x00", 4);  // code 33
    std::memcpy(legacy.data() + 664, &edit, sizeof edit);
    WriteBytes("old/ProgInfo_18.9KT", legacy.data(), legacy.size());
    const ProcessResult old = Cli({"--data-folder", "old", "show", "33"});
    EXPECT_EQ(old.status, 0) << old.err;

    // A writing command makes a missing folder, the user's alone, as the window does.
    const ProcessResult import = Cli({"--data-folder", "new/inner", "import", "here.9KT"});
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(+LoadDb("new/inner/ProgInfo_20.9KT")->cards[0].KodUoo, 22u);
    EXPECT_EQ(fs::status("new/inner").permissions(), fs::perms::owner_all);
    // A reading command treats a missing folder as an empty database and must not create it.
    const ProcessResult missing = Cli({"--data-folder", "nowhere", "list"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_FALSE(fs::exists("nowhere"));
}

TEST_F(CliTest, CsvAndExportWriteTheirFiles) {
    db_->cards[0] = MakeCard(1001);
    SaveDb();
    ASSERT_EQ(Cli({"csv", "out.csv"}).status, 0);
    auto csv = ReadBytes("out.csv");
    // Fields are separated by semicolons, lines end in CR LF, and an empty text is written as NA.
    EXPECT_EQ(std::string(csv.begin(), csv.end()), "KodUoo;NCard;Object;SIM1_ID;SIM2_ID\r\n1001;1001;NA;NA;NA\r\n");
    ASSERT_EQ(Cli({"export", "COPY.9KT"}).status, 0);
    // Export yields the same bytes as the database, not just the same cards.
    EXPECT_EQ(ReadBytes("COPY.9KT"), ReadBytes(kDatabaseFileName));
}

TEST_F(CliTest, MissingDatabaseIsEmptyAndSaysSo) {
    for (const char* command : {"list", "csv"}) {
        ProcessResult r = Cli({command, "out.csv"});
        // `list` is run again without the file name, and that second result is the one checked.
        if (std::string(command) == "list") r = Cli({"list"});
        EXPECT_EQ(r.status, 0) << command;
        // The notice goes to the error stream, so a script reading the output sees no cards rather
        // than a stray line.
        EXPECT_EQ(r.out, "") << command;
        EXPECT_NE(r.err.find(std::string("БД не найдена: ") + kDatabaseFileName), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(kDatabaseFileName));
}

TEST_F(CliTest, TenDigitCodesAreAccepted) {
    db_->cards[2] = MakeCard(4294967295u);
    SaveDb();
    ProcessResult r = Cli({"show", "4294967295", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"KodUoo\": 4294967295"), std::string::npos);
    EXPECT_EQ(Cli({"show", "1000000000"}).status, 1);  // ten digits, no such card: not a usage error
}

TEST_F(CliTest, FailedExportIsAFailure) {
    SaveDb();
    ProcessResult r = Cli({"export", "no-folder/COPY.9KT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Ошибка записи на диск\n");

    // The file exists but is read-only, a different failure from the missing folder above with the
    // same message. Its four bytes must survive both attempts.
    WriteBytes("ro.9KT", "keep", 4);
    fs::permissions("ro.9KT", fs::perms::owner_read);
    for (const char* command : {"export", "csv"}) {
        ProcessResult ro = Cli({command, "ro.9KT"});
        EXPECT_EQ(ro.status, 1) << command;
        EXPECT_EQ(ro.err, "Ошибка записи на диск\n") << command;
    }
    EXPECT_EQ(ReadBytes("ro.9KT"), std::vector<char>({'k', 'e', 'e', 'p'}));
}

TEST_F(CliTest, FilesToBringInMustExist) {
    db_->cards[0] = MakeCard(1);
    SaveDb();
    db_->cards[0] = MakeCard(2);
    // A readable file under the fallback name: if the fallback for a missing database also applied
    // to import and merge, the mistyped name would succeed and bring in card 2.
    SaveDb(kLegacyDatabaseFileName);  // never a stand-in for a mistyped name
    const auto before = ReadBytes(kDatabaseFileName);
    for (const char* command : {"import", "merge"}) {
        for (const std::string name : {"", "typo.9KT"}) {
            // The "--" makes the next word an argument whatever it looks like. An empty name is
            // reported like a wrong one, with nothing after the colon.
            ProcessResult r = Cli({command, "--", name});
            EXPECT_EQ(r.status, 1) << command << name;
            EXPECT_EQ(r.err, "Файл не найден: " + name + "\n") << command;
        }
    }
    EXPECT_EQ(ReadBytes(kDatabaseFileName), before);
    EXPECT_FALSE(fs::exists(kBackupFileName));
}

TEST_F(CliTest, DatabaseThatIsNotAFileIsRefused) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the
    // command has to look at the file type first or the test would hang.
    ASSERT_EQ(mkfifo("fifo.9KT", 0600), 0);
    fs::create_directory("folder.9KT");
    for (const char* db : {"fifo.9KT", "folder.9KT", "/dev/null"}) {
        for (const char* command : {"list", "merge"}) {
            ProcessResult r =
                command == std::string("list") ? Cli({"--db", db, "list"}) : Cli({"--db", db, "merge", "fifo.9KT"});
            EXPECT_EQ(r.status, 1) << db << command;
            // In the merge runs the file brought in is a FIFO too; finding `db` in the message
            // shows that the database was named.
            EXPECT_NE(r.err.find(db), std::string::npos) << r.err;
        }
    }
    // A lock file is named after the database, so refusing too late would leave one in /dev.
    EXPECT_FALSE(fs::exists("/dev/null.lock"));
}

// The same lock the window holds for its lifetime.
TEST_F(CliTest, WritersAreRefusedWhileTheDatabaseIsHeldAndReadersWork) {
    db_->cards[0] = MakeCard(1);
    SaveDb();
    SaveDb("other.9KT");
    const auto before = ReadBytes(kDatabaseFileName);
    {
        // The lock is held by this test process and released when the block ends; the merge after
        // the block succeeds because of that.
        CardDatabase holder(kDatabaseFileName);
        ASSERT_EQ(holder.Lock(), WriterLock::Status::Taken);
        for (const char* command : {"import", "merge"}) {
            ProcessResult r = Cli({command, "other.9KT"});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find(std::string("«") + kDatabaseFileName + "» уже открыта"), std::string::npos) << r.err;
        }
        EXPECT_EQ(Cli({"program", "1", "--port", "/nonexistent"}).status, 1);
        EXPECT_EQ(Cli({"list"}).status, 0);
        EXPECT_EQ(Cli({"show", "1"}).status, 0);
        // Export counts as a reader: it copies the database without needing its lock.
        EXPECT_EQ(Cli({"export", "COPY.9KT"}).status, 0);
    }
    EXPECT_EQ(ReadBytes(kDatabaseFileName), before);
    EXPECT_FALSE(fs::exists(kBackupFileName));
    EXPECT_EQ(Cli({"merge", "other.9KT"}).status, 0);
}

// A second hard name of the database would take a lock and a journal of its
// own, and a save would part the names: every writer refuses either name and
// says why; readers work, and a symbolic name is still one database.
TEST_F(CliTest, ADatabaseWithOtherHardLinksIsRefusedForWriting) {
    db_->cards[0] = MakeCard(1);
    SaveDb();
    SaveDb("other.9KT");
    // Both names now lead to the same file with a link count of 2, so the refusal must come
    // through the original name as well as the new one.
    fs::create_hard_link(kDatabaseFileName, "second.9KT");
    const auto before = ReadBytes(kDatabaseFileName);
    for (const char* name : {kDatabaseFileName, "second.9KT"}) {
        for (std::vector<std::string> command : {std::vector<std::string>{"import", "other.9KT"},
                                                 {"merge", "other.9KT"},
                                                 {"program", "1", "--port", "/nonexistent"}}) {
            // The command name moves to index 2, as the message below expects.
            command.insert(command.begin(), {"--db", name});
            const ProcessResult r = Cli(command);
            EXPECT_EQ(r.status, 1) << command[2];
            EXPECT_EQ(r.err, std::string("БД «") + name +
                                 "» не записывается: у файла есть другие жёсткие ссылки (имена), а сохранение "
                                 "заменило бы файл только под одним из них, и каждое имя брало бы свою блокировку и "
                                 "свой журнал изменений. Оставьте у файла одно имя (вместо жёсткой ссылки сделайте "
                                 "символическую: ln -s).\n");
        }
        EXPECT_EQ(Cli({"--db", name, "list"}).status, 0);
        EXPECT_EQ(Cli({"--db", name, "show", "1"}).status, 0);
    }
    EXPECT_EQ(ReadBytes(kDatabaseFileName), before);
    EXPECT_FALSE(fs::exists(kBackupFileName));
    EXPECT_FALSE(fs::exists("second.9KT.lock"));

    // Removing the second name brings the link count back to one. The symbolic link that takes its
    // place does not raise it, so writing is allowed again.
    fs::remove("second.9KT");
    fs::create_symlink(kDatabaseFileName, "second.9KT");
    EXPECT_EQ(Cli({"--db", "second.9KT", "merge", "other.9KT"}).status, 0);
}

TEST_F(CliTest, HostileCardTextsAndDatesStayOnOneLine) {
    SettingsEntry_v20& c = db_->cards[0];
    // 1e11 days is far past any year the calendar functions can show; like the infinity and the
    // largest double below, it has to print as an empty field and not fail the command.
    c = MakeCard(7, 1e11);
    // A raw tab or newline here would add a column or a row to the tab-separated list; the escape
    // character in the next text could change the terminal's colours.
    SetCardText(c.NCard, "a\tb\nc");
    SetCardText(c.Object, "\x1b[31mred\r\x7f");
    c.ProgDate = std::numeric_limits<double>::infinity();
    db_->cards[1] = MakeCard(8, DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0}));
    // A huge negative value is below the 0.001 limit, so it is simply no date.
    db_->cards[1].ProgDate = -1e300;
    db_->cards[2] = MakeCard(9, std::numeric_limits<double>::max());
    SaveDb();

    ProcessResult list = Cli({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "0\t7\ta\\tb\\nc\t\\u001b[31mred\\r\\u007f\t\t\n"
              "1\t8\t8\t\t25.03.2012 14:05:09\t\n"
              "2\t9\t9\t\t\t\n");

    ProcessResult show = Cli({"show", "7"});
    EXPECT_NE(show.out.find("Object: \\u001b[31mred\\r\\u007f\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("EditDate: \n"), std::string::npos) << show.out;
    ProcessResult json = Cli({"show", "7", "--json"});
    // An empty string differs from null: the card has a date value, but one that cannot be written
    // as a date. Null stands for a date that is not set.
    EXPECT_NE(json.out.find("\"EditDate\": \"\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"ProgDate\": \"\""), std::string::npos) << json.out;
}

TEST_F(CliTest, ListAsJsonIsOneArray) {
    // Nothing is saved yet, so this is the missing-database case: the output must still be a
    // valid, empty array.
    ProcessResult empty = Cli({"list", "--json"});
    EXPECT_EQ(empty.out, "[\n]\n");
    db_->cards[0] = MakeCard(5);
    // The newline in the text must come out as an escape; printed raw it would raise the count of
    // four line ends below to five.
    db_->cards[9] = MakeCard(6, 45000.5, "line\nbreak");
    SaveDb();
    ProcessResult r = Cli({"list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.out.size(), 4u);
    EXPECT_EQ(r.out.substr(0, 2), "[\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\n]\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);  // "[", one line per card, "]"
    EXPECT_NE(r.out.find("\"KodUoo\": 5"), std::string::npos);
    // The comma closes the line of the card before it, so each card's object starts its own line.
    EXPECT_NE(r.out.find("},\n{"), std::string::npos);
    EXPECT_NE(r.out.find("line\\nbreak"), std::string::npos);
}

// The cards whose device must be visited: never programmed, or changed since;
// the usual lines, and the state of every card in the JSON list.
TEST_F(CliTest, StaleListAndStatesInJson) {
    const double edit = DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0});
    db_->cards[0] = MakeCard(10, edit);  // never programmed
    db_->cards[1] = MakeCard(11, edit);
    // One day later than the edit, so this is the one card that needs no visit.
    db_->cards[1].ProgDate = edit + 1;  // programmed since its last change
    db_->cards[2] = MakeCard(12, edit + 2);
    db_->cards[2].ProgDate = edit + 1;  // changed after programming
    db_->cards[3] = MakeCard(13, edit);
    db_->cards[3].ProgDate = 0.0005;  // no date: never
    SaveDb();
    const ProcessResult all = Cli({"list"});
    const ProcessResult stale = Cli({"list", "--stale"});
    ASSERT_EQ(stale.status, 0) << stale.err;
    // Exactly the lines list prints for those cards.
    std::string expected;
    std::istringstream lines(all.out);
    // Lines start with the slot number, and `rfind` at position 0 tests just that start. Dropping
    // slot 1 leaves the lines for slots 0, 2 and 3.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("1\t", 0) != 0) expected += line + "\n";
    EXPECT_EQ(stale.out, expected);
    EXPECT_EQ(std::count(stale.out.begin(), stale.out.end(), '\n'), 3);

    const ProcessResult json = Cli({"list", "--json"});
    EXPECT_NE(json.out.find("\"KodUoo\": 10, "), std::string::npos);
    // In slot order; the search moves forward through the output, so the order of the cards is
    // checked along with their states.
    const char* states[] = {"never", "programmed", "changed", "never"};
    std::size_t at = 0;
    for (const char* state : states) {
        at = json.out.find("\"state\": ", at);
        ASSERT_NE(at, std::string::npos) << state;
        // 9 is the length of the key with its colon and space, and 2 covers the quotes around the
        // state: "never" compares 9 + 5 + 2 = 16 characters.
        EXPECT_EQ(json.out.substr(at, 9 + std::strlen(state) + 2), "\"state\": \"" + std::string(state) + "\"");
        // One step past the match, or the next search would find the same key again.
        ++at;
    }
    const ProcessResult staleJson = Cli({"list", "--stale", "--json"});
    EXPECT_EQ(staleJson.out.find("\"programmed\""), std::string::npos);
    // The two brackets and three cards, each on its own line.
    EXPECT_EQ(std::count(staleJson.out.begin(), staleJson.out.end(), '\n'), 5);
}

}  // namespace
