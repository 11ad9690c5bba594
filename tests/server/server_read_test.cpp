// The reading commands on a server say what they say on the file the server
// was filled from: the same output, the same exit status, the change journal
// (and its older copy) included.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "db/card/card_fields.h"
#include "db/history/history_file.h"
#include "db/storage/card_database.h"
#include "server_test.h"
#include "support/pdf_text.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

const ErrorReport kQuiet = [](const std::string&, const std::string&) {};

using ServerReadTest = ServerTest;

TEST_F(ServerReadTest, ReadingCommandsAnswerAsOnTheFile) {
    // Cards in every device state, a gap between them, a journal moved aside
    // once (its older copy) with a damaged line, and entries after it.
    SaveCard(0, RealisticCard(100, 1));
    SaveCard(2, RealisticCard(102, 2));
    SaveCard(3, RealisticCard(103, 3));
    {
        auto db = Loaded();
        db->StampProgrammed(0, 0x1100, 46000);
        db->StampProgrammed(2, 0x1102, 46000, true);
        db->RecordCheck(2, 0x1102, CheckResult::Differed, {"IPLoc", "Pin1"});
        ASSERT_TRUE(db->Save(kQuiet));
    }
    const fs::path journal = HistoryFileOf(kDatabaseFileName);
    fs::path older = journal;
    older += ".1";
    fs::rename(journal, older);
    // A line cut short, in the middle of a letter: kept byte for byte, counted as damaged.
    { std::ofstream(older, std::ios::app) << "{\"action\":\"save\",\"object\":\"\xD0\n"; }
    SettingsEntry_v20 changed = Loaded()->cards[0];
    SetCardText(changed.Pin1, "9999");
    changed.EditDate = 46000.5;
    SaveCard(0, changed);
    SaveCard(5, RealisticCard(105, 5));

    Init();
    // The journal a command read from the server lies in the temporary folder only while it runs.
    fs::create_directory("tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    const ProcessResult pushed = ServerCli({"server", "push", kDatabaseFileName});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    // The server's copy alone answers from now on.
    fs::rename(kDatabaseFileName, "pushed.9KT");
    fs::rename(journal, "pushed.9KT.history");
    fs::rename(older, "pushed.9KT.history.1");

    const std::vector<std::vector<std::string>> commands = {
        {"list"},
        {"list", "--json"},
        {"list", "--stale"},
        {"show", "102"},
        {"show", "102", "--json"},
        {"show", "999"},
        {"history", "100"},
        {"history", "102", "--json"},
        {"history", "100", "--show-secrets"},
        {"history", "999"},
        {"diff", "100"},
        {"diff", "100", "--show-secrets"},
        {"diff", "102"},
        {"diff", "103"},
        {"diff", "999"},
        {"csv", "out.csv"},
        {"export", "out.9KT"},
    };
    std::map<std::string, ProcessResult> onTheFile;
    for (const std::vector<std::string>& words : commands) {
        std::vector<std::string> onFile = {"--db", "pushed.9KT"};
        onFile.insert(onFile.end(), words.begin(), words.end());
        const ProcessResult file = Cli(onFile);
        std::vector<char> fileOutput;
        if (words[0] == "csv" || words[0] == "export") fileOutput = ReadBytes(words[1]);
        std::string key;
        for (const std::string& word : words) key += (key.empty() ? "" : " ") + word;
        onTheFile[key] = file;
        const ProcessResult server = ServerCli(words);
        EXPECT_EQ(server.status, file.status) << words[0] << " " << words.back() << server.err;
        EXPECT_EQ(server.out, file.out) << words[0] << " " << words.back();
        EXPECT_EQ(server.err, file.err) << words[0] << " " << words.back();
        if (words[0] == "csv" || words[0] == "export") {
            EXPECT_TRUE(ReadBytes(words[1]) == fileOutput) << words[0];
        }
    }
    // What was compared is there to compare: the cards, both journals, the
    // damaged line counted, a change since the run, a failed check.
    EXPECT_EQ(std::count(onTheFile["list"].out.begin(), onTheFile["list"].out.end(), '\n'), 4);
    EXPECT_NE(onTheFile["history 100"].out.find("\tprogram\t"), std::string::npos);
    EXPECT_NE(onTheFile["history 100"].out.find("Pin1: •••• → ••••"), std::string::npos);
    EXPECT_EQ(onTheFile["history 100"].err, "Пропущено повреждённых строк журнала изменений: 1\n");
    EXPECT_EQ(onTheFile["diff 100"].out, "Pin1: •••• / ••••\n");
    EXPECT_EQ(onTheFile["diff 102"].status, 1);
    EXPECT_NE(onTheFile["diff 102"].out.find("не совпал с карточкой: поля IPLoc, Pin1"), std::string::npos);

    // The printouts: the same pages, read as text.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"sheet", "100", "102", "--pdf"}, std::vector<std::string>{"visits", "--pdf"}}) {
        std::vector<std::string> onFile = {"--db", "pushed.9KT"};
        onFile.insert(onFile.end(), words.begin(), words.end());
        onFile.push_back("file.pdf");
        std::vector<std::string> onServer = words;
        onServer.push_back("server.pdf");
        ASSERT_EQ(Cli(onFile).status, 0) << words[0];
        const ProcessResult server = ServerCli(onServer);
        ASSERT_EQ(server.status, 0) << words[0] << server.err;
        EXPECT_EQ(PdfText("server.pdf", true), PdfText("file.pdf", true)) << words[0];
    }
    for (const fs::directory_entry& left : fs::directory_iterator("tmp")) {
        // Qt's runtime folder, which the printouts make on the file too, is no copy of the server's.
        EXPECT_EQ(left.path().filename().string().rfind("uoo9kt-", 0), std::string::npos) << left.path();
    }
    const ProcessResult unknown = ServerCli({"sheet", "999", "--pdf", "none.pdf"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Карточка с кодом УО 999 не найдена\n");
    EXPECT_FALSE(fs::exists("none.pdf"));
}

// An empty server is an empty database: no cards, and no "БД не найдена".
TEST_F(ServerReadTest, AnEmptyServerHasNoCards) {
    Init();
    const ProcessResult list = ServerCli({"list", "--json"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "[\n]\n");
    EXPECT_EQ(list.err, "");
    ASSERT_EQ(ServerCli({"export", "empty.9KT"}).status, 0);
    ASSERT_EQ(Cli({"--db", "none.9KT", "export", "none-exported.9KT"}).status, 0);
    EXPECT_TRUE(ReadBytes("empty.9KT") == ReadBytes("none-exported.9KT"));
}

}  // namespace
