// The journal on disk: reading one card's entries back, damaged journals,
// a kill mid-append, and the database's own recording of its changes.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>

#include "db/storage/card_database.h"
#include "db/history/history_file.h"
#include "db/history/history_versions.h"
#include "db/platform/file_system.h"
#include "support/temp_dir.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

// The time is kept as plain text, so the tests below can use short labels such as "t1" for it.
HistoryStamp Stamp(const std::string& time) { return {time, "ivanov", "pc-7", "2.15"}; }

// Both cards share code and edit date and differ at most in the object text, so an entry made here
// is about that one field.
HistoryEntry Saved(std::uint32_t code, const std::string& object, const std::string& time,
                   const std::string& before = "") {
    return CardChangeEntry(HistoryAction::Save, Stamp(time), 0, MakeCard(code, 45000, before),
                           MakeCard(code, 45000, object));
}

class HistoryFileTest : public TempDirTest {
protected:
    static std::string Read(const fs::path& name) {
        const std::vector<char> bytes = ReadBytes(name);
        return {bytes.begin(), bytes.end()};
    }
    // Goes round AppendHistory, so a test can leave damage or a line without its newline. The
    // stream is a temporary that closes at the end of the statement, so the bytes are in the file
    // before the next read; an empty text just creates the file.
    static void AppendRaw(const fs::path& name, const std::string& text) {
        std::ofstream(name, std::ios::app | std::ios::binary) << text;
    }
    static std::vector<std::string> Times(const CardHistory& history) {
        std::vector<std::string> times;
        for (const HistoryEntry& e : history.entries) times.push_back(e.stamp.time);
        return times;
    }
    // The same name the database derives for its default file, so the database tests can reach
    // their journal through this field too.
    const fs::path journal_ = "ProgInfo_20.9KT.history";
};

TEST_F(HistoryFileTest, OneCardsEntriesComeNewestFirstFromBothFiles) {
    // Moves a card from code 7 to code 8, so this one entry has to turn up in the history of both
    // codes.
    HistoryEntry rename = CardChangeEntry(HistoryAction::Save, Stamp("t5"), 0, MakeCard(7), MakeCard(8));
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "a", "t1"), Saved(9, "x", "t2")}));
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "b", "t3", "a")}));
    // Small enough that the next append moves the journal aside.
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "c", "t4", "b"), rename}, fs::file_size(journal_) + 10));
    // The limit passed above is ten bytes over the size the journal had, far less than two entries
    // need. Without this move the reads below would touch one file only.
    ASSERT_TRUE(fs::exists("ProgInfo_20.9KT.history.1"));

    // t5 and t4 stand in the new journal, t3 and t1 in the one moved aside; t2 belongs to code 9.
    EXPECT_EQ(Times(ReadCardHistory(journal_, 7)), (std::vector<std::string>{"t5", "t4", "t3", "t1"}));
    EXPECT_EQ(Times(ReadCardHistory(journal_, 8)), std::vector<std::string>{"t5"});
    EXPECT_EQ(Times(ReadCardHistory(journal_, 9)), std::vector<std::string>{"t2"});
    EXPECT_TRUE(ReadCardHistory(journal_, 10).entries.empty());
    EXPECT_EQ(ReadCardHistory(journal_, 7).skipped, 0);
}

// Lines written by hand or by another tool in another JSON layout still count.
TEST_F(HistoryFileTest, ALineInAnotherLayoutIsReadInFull) {
    AppendRaw(journal_, "{ \"time\": \"t1\", \"action\": \"save\", \"code\": 7, \"changes\": [] }\n");
    const CardHistory history = ReadCardHistory(journal_, 7);
    EXPECT_EQ(Times(history), std::vector<std::string>{"t1"});
    EXPECT_EQ(history.skipped, 0);
}

TEST_F(HistoryFileTest, DamagedLinesAreSkippedAndCounted) {
    // A journal of garbage.
    AppendRaw(journal_, "\x01\x02 not json\n{\"half\":\n\n[]\n}{\n");
    EXPECT_TRUE(ReadCardHistory(journal_, 7).entries.empty());
    // Four of the five lines count: the control characters, the half object, the "[]" and the
    // "}{". The empty line is passed over without being counted.
    EXPECT_EQ(ReadCardHistory(journal_, 7).skipped, 4);

    // Whole entries around a damaged one, and a torn last line.
    fs::remove(journal_);
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "a", "t1")}));
    // Names code 7 and starts like a real entry, but "[{]" breaks the JSON: the line has to parse
    // as a whole, finding the code in it is not enough.
    AppendRaw(journal_, "{\"action\":\"save\",\"time\":\"t2\",\"code\":7,\"changes\":[{]}\n");
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "b", "t3", "a")}));
    // HistoryLine ends its text with a newline, so cutting 20 characters takes away both that
    // newline and the end of the JSON.
    const std::string torn = HistoryLine(Saved(7, "c", "t4", "b"));
    AppendRaw(journal_, torn.substr(0, torn.size() - 20));
    const CardHistory history = ReadCardHistory(journal_, 7);
    EXPECT_EQ(Times(history), (std::vector<std::string>{"t3", "t1"}));
    // The broken t2 and the torn t4.
    EXPECT_EQ(history.skipped, 2);

    // The next entry closes the torn line and stands whole after it.
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "d", "t5", "b")}));
    // t4 stays lost. Had t5 been written straight behind it, the two would form one unreadable
    // line and t5 would be gone as well.
    EXPECT_EQ(Times(ReadCardHistory(journal_, 7)), (std::vector<std::string>{"t5", "t3", "t1"}));
}

TEST_F(HistoryFileTest, WhatIsNoJournalHasNoEntries) {
    EXPECT_TRUE(ReadCardHistory(journal_, 7).entries.empty());  // missing
    ASSERT_EQ(::mkfifo(journal_.c_str(), 0600), 0);
    ::alarm(20);  // reading a FIFO nobody writes would wait forever
    // If the read did block, SIGALRM would end the test program instead of leaving it hanging; the
    // alarm is cancelled right after, so it cannot strike a later test.
    const CardHistory fromFifo = ReadCardHistory(journal_, 7);
    ::alarm(0);
    EXPECT_TRUE(fromFifo.entries.empty());
    EXPECT_EQ(fromFifo.skipped, 0);
}

// A kill while an entry is being written leaves every complete entry and at
// most one torn last line, which the next append closes.
TEST_F(HistoryFileTest, KillMidAppendLeavesEveryCompleteEntry) {
    // Entries of a megabyte each: the kill lands inside a write most times.
    HistoryEntry big = Saved(7, "x", "t");
    big.file = std::string(1 << 20, 'f');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not leave this loop: it would go on into the parent's half of the test and
    // back into gtest. The SIGKILL below ends it.
    if (child == 0) {
        for (int i = 0;; ++i) {
            // The running count serves as the time, so that the order can be checked afterwards.
            // The limit of 2^40 bytes keeps the journal from rotating, which would take entries
            // out of the file counted below.
            big.stamp.time = std::to_string(i);
            AppendHistory(journal_, {big}, std::uint64_t{1} << 40);
        }
    }
    // The size of a missing file is an error, hence the check for existence first. An entry is a
    // little over 1 MiB, so 5 MiB means at least four whole ones before the kill.
    while (!fs::exists(journal_) || fs::file_size(journal_) < (std::uint64_t{5} << 20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Once the child is reaped it can write nothing more, so the bytes read next and the history
    // read after them come from the same state of the file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const std::string bytes = Read(journal_);
    // A complete entry ends in a newline and holds no other, so the newlines give the number of
    // entries to expect without using the reader under test.
    const std::size_t whole = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const CardHistory history = ReadCardHistory(journal_, 7);
    EXPECT_EQ(history.entries.size(), whole);
    EXPECT_LE(history.skipped, 1);
    EXPECT_EQ(history.skipped, bytes.back() == '\n' ? 0 : 1);
    // Newest first, so with five whole entries the times run "4", "3", "2", "1", "0"; a gap or a
    // swap shows at its index.
    for (std::size_t i = 0; i < history.entries.size(); ++i)
        EXPECT_EQ(history.entries[i].stamp.time, std::to_string(whole - 1 - i));

    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "after", "last")}));
    const CardHistory after = ReadCardHistory(journal_, 7);
    EXPECT_EQ(after.entries.size(), whole + 1);
    EXPECT_EQ(after.entries.front().stamp.time, "last");
}

// Passes the same card as before and after: the tests that use this look at the run and its id,
// not at changed settings.
HistoryEntry Programmed(std::uint32_t code, std::uint16_t id, const std::string& time) {
    SettingsEntry_v20 card = RealisticCard(code, 1);
    card.ProgID = id;
    return ProgramEntry(Stamp(time), 0, card, card);
}

// getline drops the newline, and a newline at the very end of the text gives no extra empty line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A rotation starts the new journal with the newest run of every code, in the
// order they were written: what each device holds outlives any number of
// rotations, and each run shows once, where its own line stands.
TEST_F(HistoryFileTest, RotationKeepsTheNewestRunOfEveryCode) {
    ASSERT_TRUE(AppendHistory(journal_, {Programmed(5, 0x1111, "t1"), Saved(5, "a", "t2"), Programmed(6, 0x2222, "t3"),
                                         Programmed(5, 0x3333, "t4"), Saved(5, "b", "t5", "a")}));
    const std::uint64_t tiny = fs::file_size(journal_) + 10;
    ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "x", "t6")}, tiny));
    // Of code 5 only t4 is carried over, as it is newer than t1, and the saves t2 and t5 are not
    // carried at all. t3 comes before t4 because it was written first, although its code is
    // higher.
    EXPECT_EQ(Read(journal_), HistoryLine(Programmed(6, 0x2222, "t3")) + HistoryLine(Programmed(5, 0x3333, "t4")) +
                                  HistoryLine(Saved(7, "x", "t6")));
    // t4 now stands in both files but is listed once, and below t5: its place is that of the
    // original line in the older file, not that of the copy in the new journal.
    EXPECT_EQ(Times(ReadCardHistory(journal_, 5)), (std::vector<std::string>{"t5", "t4", "t2", "t1"}));

    // Twice more: the older file the runs first stood in is gone.
    for (const char* time : {"t7", "t8"})
        ASSERT_TRUE(AppendHistory(journal_, {Saved(7, "y", time, "x")}, fs::file_size(journal_) + 10));
    // After the third rotation the older file holds t3, t4, t7 and the journal t3, t4, t8. So the
    // saves of code 5 are gone, and so is t6 of code 7, while the runs live on through their
    // copies.
    EXPECT_EQ(Times(ReadCardHistory(journal_, 5)), std::vector<std::string>{"t4"});
    EXPECT_EQ(Times(ReadCardHistory(journal_, 6)), std::vector<std::string>{"t3"});
    EXPECT_EQ(Times(ReadCardHistory(journal_, 7)), (std::vector<std::string>{"t8", "t7"}));
    // Code 7 was saved but never programmed, so it has no place here and two codes remain.
    const auto last = DeviceStateEntries(journal_);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last.at(5).program->id, 0x3333);
    EXPECT_EQ(last.at(6).program->id, 0x2222);
    EXPECT_EQ(ReadCardHistory(journal_, 5).skipped, 0);
}

// The size the journal really moves aside at, through a database's own save:
// a journal a line short of 64 MiB, its only run at the very start.
TEST_F(HistoryFileTest, TheJournalRotatesAtItsRealSizeKeepingTheRuns) {
    const std::string run = HistoryLine(Programmed(42, 0xBEEF, "t0"));
    const std::string filler = HistoryLine(Saved(7, std::string(900, 'x'), "t1"));
    {
        // Filling stops before the size would come within 100 bytes of the limit, so the file
        // stays below it and the entry of the save is what crosses it. The block frees this large
        // string before the database is opened.
        std::string bytes = run;
        while (bytes.size() + filler.size() <= kHistoryRotateBytes - 100) bytes += filler;
        std::ofstream(journal_, std::ios::binary) << bytes;
    }
    const std::uintmax_t full = fs::file_size(journal_);
    auto db = std::make_unique<CardDatabase>(kDatabaseFileName);
    db->cards[0] = MakeCard(9, 45000, std::string(99, 'y'));
    // The slot is given its new card first; the note is handed the old one, here an empty card,
    // since the slot held nothing.
    db->NoteCardChange(HistoryAction::Save, 0, EmptyCard());
    ASSERT_TRUE(db->Save([](const std::string&, const std::string&) {}));

    ASSERT_EQ(fs::file_size(fs::path(journal_).concat(".1")), full);
    const std::vector<std::string> lines = LinesOf(Read(journal_));
    // The carried run and the new save; none of the many filler saves comes along.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0] + '\n', run);
    EXPECT_EQ(ParseHistoryLine(lines[1])->code, 9u);
    // The run is in both files by now and must still be listed once.
    const CardHistory history = ReadCardHistory(journal_, 42);
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.entries[0].id, 0xBEEF);
}

TEST(HistoryVersions, AVersionUndoesEveryNewerEntryOfTheCard) {
    SettingsEntry_v20 v1 = RealisticCard(100, 1);
    SettingsEntry_v20 v2 = v1;
    SetCardText(v2.Object, "second");
    SettingsEntry_v20 v3 = v2;
    v3.IPLoc[3] = 99;
    SetCardText(v3.Pin1, "7777");
    SettingsEntry_v20 current = v3;
    current.ProgID = 0x3F2A;
    current.PrevProgID = 0x1111;
    current.ProgDate = 46000;
    current.EditDate = 46001;

    // Index 2 is about another card, 555, and has to be passed over when card 100 is taken back.
    // Were it undone too, the object would come out empty instead of "second".
    const std::vector<HistoryEntry> newestFirst = {
        ProgramEntry(Stamp("t4"), 0, v3, current),
        CardChangeEntry(HistoryAction::Save, Stamp("t3"), 0, v2, v3),
        CardChangeEntry(HistoryAction::Save, Stamp("t2"), 3, MakeCard(555), MakeCard(555, 45000, "other")),
        CardChangeEntry(HistoryAction::Save, Stamp("t1"), 0, v1, v2),
        CardChangeEntry(HistoryAction::Delete, Stamp("t0"), 0, v1, EmptyCard()),
    };
    auto same = [](const SettingsEntry_v20& a, const SettingsEntry_v20& b) {
        // Compares whole cards byte by byte, so bytes left behind the end of a shorter text would
        // count as a difference too.
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    EXPECT_TRUE(same(CardVersion(newestFirst, 0, current), current));
    // The state just after entry 3: the edit at index 1 is undone, so the address and the pin go
    // back to those of v2. The program ids and both dates stay as they are now, because going back
    // to older settings does not change what was last written to the device.
    SettingsEntry_v20 expected = v2;
    expected.ProgID = current.ProgID;
    expected.PrevProgID = current.PrevProgID;
    expected.ProgDate = current.ProgDate;
    expected.EditDate = current.EditDate;
    EXPECT_TRUE(same(CardVersion(newestFirst, 3, current), expected));
    // A delete entry gives back the card it removed.
    std::memcpy(expected.Object, v1.Object, sizeof expected.Object);
    EXPECT_TRUE(same(CardVersion(newestFirst, 4, current), expected));

    // The result points into the list passed in, so that list has to outlive it; a code without a
    // run gives null.
    EXPECT_EQ(StateEntriesOf(newestFirst, 100).program, &newestFirst[0]);
    EXPECT_EQ(StateEntriesOf(newestFirst, 555).program, nullptr);
    // Built from the entry alone, with no current card at hand, so it can hold only what the entry
    // recorded.
    const SettingsEntry_v20 programmed = ProgrammedCard(newestFirst[0]);
    EXPECT_EQ(programmed.IPLoc[3], 99);
    EXPECT_EQ(programmed.Version, 2);
    EXPECT_EQ(std::string(CardText(programmed.Pin1)), "7777");
    EXPECT_EQ(std::string(CardText(programmed.Object)), "");  // not a setting
}

// Runs the same journal through CardDatabase: a test changes a slot, notes the change and saves,
// then reads the journal back from disk. Warnings are collected and not shown, so a test can count
// them.
class DatabaseHistoryTest : public HistoryFileTest {
protected:
    std::unique_ptr<CardDatabase> Open(const fs::path& file = kDatabaseFileName) {
        auto db = std::make_unique<CardDatabase>(file);
        db->SetHistoryWarning([this](const std::string& text) { warnings_.push_back(text); });
        return db;
    }
    // Changes the slot in place and returns the card as it was, which is what NoteCardChange needs
    // as its old side.
    static SettingsEntry_v20 Edit(SettingsEntry_v20& slot, const std::string& object) {
        const SettingsEntry_v20 before = slot;
        SetCardText(slot.Object, object);
        slot.EditDate += 1;
        return before;
    }
    ErrorReport report_ = [](const std::string&, const std::string&) {};
    std::vector<std::string> warnings_;
};

TEST_F(DatabaseHistoryTest, SaveWritesWhatWasNotedWithUserAndHost) {
    auto db = Open();
    db->cards[3] = MakeCard(42, 45000, "first");
    db->NoteCardChange(HistoryAction::Save, 3, EmptyCard());
    EXPECT_FALSE(fs::exists(db->HistoryPath()));  // not before the database file is written
    ASSERT_TRUE(db->Save(report_));
    const SettingsEntry_v20 before = Edit(db->cards[3], "second");
    db->NoteCardChange(HistoryAction::Restore, 3, before, "2026-01-02T03:04:05+03:00");
    ASSERT_TRUE(db->Save(report_));

    EXPECT_EQ(db->HistoryPath(), fs::path("ProgInfo_20.9KT.history"));
    struct stat st {};
    ASSERT_EQ(::stat(db->HistoryPath().c_str(), &st), 0);
    // Only the owner may read or write the journal; the mask also rules out the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const CardHistory history = ReadCardHistory(db->HistoryPath(), 42);
    ASSERT_EQ(history.entries.size(), 2u);
    const HistoryEntry& restore = history.entries[0];
    EXPECT_EQ(restore.action, "restore");
    EXPECT_EQ(restore.restoredFrom, "2026-01-02T03:04:05+03:00");
    EXPECT_EQ(restore.slot, 3);
    // Edit moved the edit date as well, yet only the object is listed: a new date alone is not a
    // change of the card.
    ASSERT_EQ(restore.changes.size(), 1u);
    EXPECT_EQ(restore.changes[0].before, "first");
    EXPECT_EQ(restore.changes[0].after, "second");
    EXPECT_EQ(restore.stamp.user, ::getpwuid(::geteuid())->pw_name);
    // One byte is held back from the call below, so the name ends in a zero even if it had to be
    // cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(restore.stamp.host, host);
    EXPECT_EQ(restore.stamp.version, "2.15");
    // Local time with its offset: 2026-12-16T10:20:30+03:00.
    EXPECT_EQ(restore.stamp.time.size(), 25u);
    // 10 characters of date, the T at index 10, 8 of time and 6 of offset make 25, with the colon
    // of the offset at index 22. A time ending in "Z" would be shorter and fail.
    EXPECT_EQ(restore.stamp.time[10], 'T');
    EXPECT_EQ(restore.stamp.time[22], ':');
    EXPECT_EQ(history.entries[1].action, "save");
    EXPECT_TRUE(warnings_.empty());
}

// The database file could not be written: the entries wait for the save that works.
TEST_F(DatabaseHistoryTest, EntriesFollowTheDatabaseFileNotTheAttempt) {
    auto db = Open();
    db->cards[0] = MakeCard(42, 45000, "first");
    db->NoteCardChange(HistoryAction::Save, 0, EmptyCard());
    // A file cannot take the place of a directory, so the save fails without any change of
    // permissions.
    fs::create_directory(kDatabaseFileName);  // in the way of the database file
    EXPECT_FALSE(db->Save(report_));
    EXPECT_FALSE(fs::exists(db->HistoryPath()));
    fs::remove(kDatabaseFileName);
    ASSERT_TRUE(db->Save(report_));
    // Exactly one: the failed save neither lost the entry nor left a second copy for the next.
    EXPECT_EQ(ReadCardHistory(db->HistoryPath(), 42).entries.size(), 1u);
}

// A journal that cannot be written holds up no save; the operator hears it once.
TEST_F(DatabaseHistoryTest, UnwritableJournalIsToldOnceAndBlocksNoSave) {
    AppendRaw(journal_, "");
    ASSERT_EQ(::chmod(journal_.c_str(), 0444), 0);
    auto db = Open();
    // Each of the three saves has an entry to write and meets the read-only journal, and
    // StampProgrammed below makes a fourth attempt; one warning has to cover them all.
    for (int i = 0; i < 3; ++i) {
        const SettingsEntry_v20 before = Edit(db->cards[0], "v" + std::to_string(i));
        db->NoteCardChange(HistoryAction::Save, 0, before);
        ASSERT_TRUE(db->Save(report_));
    }
    db->StampProgrammed(0, 0xABCD, 46000);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0],
              "Журнал изменений «ProgInfo_20.9KT.history» не удалось записать; изменения карточек "
              "сохраняются в БД, но в журнал не попадают.");
    EXPECT_EQ(fs::file_size(journal_), 0u);
    // Loaded afresh from disk, since the cards in memory would hold "v2" even if the saves had
    // written nothing.
    auto file = std::make_unique<CardTables>();
    ASSERT_TRUE(LoadCardFile(kDatabaseFileName, file->cards.data(), kCardSlots, file->templ));
    EXPECT_EQ(std::string(CardText(file->cards[0].Object)), "v2");
}

TEST_F(DatabaseHistoryTest, ProgrammingIsWrittenAtOnceWithTheSettings) {
    auto db = Open();
    db->cards[5] = RealisticCard(42, 1);
    db->cards[5].ProgID = 0x1111;
    db->StampProgrammed(5, 0x3F2A, 46000.5);
    EXPECT_EQ(+db->cards[5].ProgID, 0x3F2Au);
    EXPECT_EQ(+db->cards[5].PrevProgID, 0x1111u);
    // Stamping writes the journal but not the database file: the device already holds the
    // settings, whether or not the operator saves later.
    EXPECT_FALSE(fs::exists(kDatabaseFileName));
    const CardHistory history = ReadCardHistory(db->HistoryPath(), 42);
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.entries[0].action, "program");
    EXPECT_EQ(history.entries[0].id, 0x3F2A);
    EXPECT_EQ(history.entries[0].slot, 5);
    ASSERT_TRUE(history.entries[0].written);
    EXPECT_EQ(history.entries[0].written->IPLoc[3], 50);
}

TEST_F(DatabaseHistoryTest, ImportAndMergeNoteOnlyTheCardsThatChanged) {
    auto db = Open();
    db->cards[0] = MakeCard(1, 45000, "kept");
    db->cards[1] = MakeCard(2, 45000, "old");
    // These cards were put in without a note, so this save gives them no entries and the counts
    // below start from zero.
    ASSERT_TRUE(db->Save(report_));
    auto other = std::make_unique<CardTables>();
    other->cards[0] = MakeCard(1, 45000, "kept");
    other->cards[1] = MakeCard(2, 46000, "new");
    other->cards[2] = MakeCard(3, 46000, "added");
    ASSERT_TRUE(SaveCardFile("in.9KT", other->cards.data(), kCardSlots, other->templ, report_));

    ASSERT_EQ(db->Merge("in.9KT", report_).outcome, MergeOutcome::Merged);
    ASSERT_TRUE(db->Save(report_));
    EXPECT_TRUE(ReadCardHistory(db->HistoryPath(), 1).entries.empty());
    const CardHistory two = ReadCardHistory(db->HistoryPath(), 2);
    ASSERT_EQ(two.entries.size(), 1u);
    EXPECT_EQ(two.entries[0].action, "merge");
    // The merge was given a bare file name; the entry keeps the full path.
    EXPECT_EQ(two.entries[0].file, (dir_ / "in.9KT").string());
    EXPECT_EQ(ReadCardHistory(db->HistoryPath(), 3).entries.size(), 1u);

    // The same file again changes nothing: no entry.
    ASSERT_EQ(db->Import("in.9KT", report_), ImportOutcome::Imported);
    ASSERT_TRUE(db->Save(report_));
    // After the merge the database already holds the same three cards as the file, so the import
    // finds nothing to note and the counts stay at one.
    EXPECT_EQ(ReadCardHistory(db->HistoryPath(), 2).entries.size(), 1u);
    EXPECT_EQ(ReadCardHistory(db->HistoryPath(), 3).entries.size(), 1u);
}

// Every name of a database shares its journal; a copy elsewhere has none.
TEST_F(DatabaseHistoryTest, TheJournalBelongsToTheFileNotToTheName) {
    fs::create_directory("real");
    // The link points at a file that does not exist yet; the first save creates it, and the
    // journal has to land beside it in "real", not beside the link.
    fs::create_symlink("real/db.9KT", "link.9KT");
    auto db = Open("link.9KT");
    db->cards[0] = MakeCard(42);
    db->NoteCardChange(HistoryAction::Save, 0, EmptyCard());
    ASSERT_TRUE(db->Save(report_));
    EXPECT_EQ(db->HistoryPath().lexically_normal(), fs::path("real/db.9KT.history"));
    EXPECT_EQ(ReadCardHistory(Open("real/db.9KT")->HistoryPath(), 42).entries.size(), 1u);

    fs::create_directory("elsewhere");
    fs::copy_file("real/db.9KT", "elsewhere/db.9KT");
    auto copy = Open("elsewhere/db.9KT");
    ASSERT_EQ(copy->Load(), CardDatabase::LoadResult::Loaded);
    // Only the database file was copied, so the copy begins with no history although it holds the
    // card.
    EXPECT_TRUE(ReadCardHistory(copy->HistoryPath(), 42).entries.empty());
    const SettingsEntry_v20 before = Edit(copy->cards[0], "edited");
    copy->NoteCardChange(HistoryAction::Save, 0, before);
    ASSERT_TRUE(copy->Save(report_));
    EXPECT_EQ(ReadCardHistory(copy->HistoryPath(), 42).entries.size(), 1u);
    // The edit of the copy went to its own journal and left this one as it was.
    EXPECT_EQ(ReadCardHistory("real/db.9KT.history", 42).entries.size(), 1u);
}

}  // namespace
