// --help, --version, per-command help and usage errors of uoo9kt-cli and
// uoo9kt-sim, as scripts see them.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/run_process.h"

namespace {

using Words = std::vector<std::string>;

// Runs both programs as separate processes and checks what a calling script sees. Two tests walk
// tables of command lines: a request for help or the version answers on stdout with status 0 and a
// silent stderr, while a usage error answers on stderr with status 2 and an empty stdout. The last
// test works in a temporary folder and exports to file names that are hard to pass on a command
// line.
TEST(ProgramHelp, HelpAndVersionGoToStandardOutput) {
    struct Case {
        const char* program;
        Words words;
        std::string startsWith;
    };
    // Only the start of the output is compared, so help texts may grow below it. Where the
    // expected text ends in a line break, its last line is fixed to the end.
    const Case cases[] = {
        {UOO9KT_CLI, {"--help"}, "Использование: uoo9kt-cli [--db FILE | --data-folder DIR | --user-folder] КОМАНДА"},
        {UOO9KT_CLI, {"-h"}, "Использование: uoo9kt-cli [--db FILE | --data-folder DIR | --user-folder] КОМАНДА"},
        {UOO9KT_CLI, {"list", "--help"}, "Использование: uoo9kt-cli [--db FILE] list [--json] [--stale]\n"},
        {UOO9KT_CLI,
         {"read", "--help"},
         "Использование: uoo9kt-cli [--db FILE] read [--port PATH] [--trace FILE] [--timeout SECONDS] [--out FILE] "
         "[--json]\n"},
        {UOO9KT_CLI, {"show", "-h"}, "Использование: uoo9kt-cli [--db FILE] show CODE [--json]\n"},
        {UOO9KT_CLI, {"--version"}, "uoo9kt-cli 2.15\n"},
        {UOO9KT_CLI, {"-v"}, "uoo9kt-cli 2.15\n"},
        {UOO9KT_SIM, {"--help"}, "Использование: uoo9kt-sim [ПАРАМЕТРЫ]\n"},
        {UOO9KT_SIM, {"--version"}, "uoo9kt-sim 2.15\n"},
    };
    for (const Case& k : cases) {
        const ProcessResult r = RunProcess(k.program, k.words);
        EXPECT_EQ(r.status, 0) << k.program << " " << k.words[0] << r.err;
        EXPECT_EQ(r.out.substr(0, k.startsWith.size()), k.startsWith) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(ProgramHelp, UsageErrorsExitTwoWithAHint) {
    struct Case {
        const char* program;
        Words words;
        std::string err;
    };
    // The whole of stderr is compared. A missing argument adds the command's usage line and points
    // to that command's own help; the other errors point to the program's help.
    const Case cases[] = {
        {UOO9KT_CLI, {"list", "--bogus"}, "uoo9kt-cli: неизвестный параметр --bogus\nСправка: uoo9kt-cli --help\n"},
        {UOO9KT_CLI,
         {"show"},
         "uoo9kt-cli: команде show не хватает аргумента CODE\n"
         "Использование: uoo9kt-cli [--db FILE] show CODE [--json]\nСправка: uoo9kt-cli show --help\n"},
        {UOO9KT_CLI,
         {"show", "x1"},
         "uoo9kt-cli: код УО должен быть числом от 0 до 4294967295: x1\nСправка: uoo9kt-cli --help\n"},
        {UOO9KT_SIM, {"--fault", "nope"}, "uoo9kt-sim: неизвестный сбой nope\nСправка: uoo9kt-sim --help\n"},
        {UOO9KT_SIM,
         {"--ready-gap"},
         "uoo9kt-sim: после параметра --ready-gap нужно значение\nСправка: uoo9kt-sim --help\n"},
        {UOO9KT_SIM, {"pts"}, "uoo9kt-sim: лишний аргумент pts\nСправка: uoo9kt-sim --help\n"},
    };
    for (const Case& k : cases) {
        const ProcessResult r = RunProcess(k.program, k.words);
        EXPECT_EQ(r.status, 2) << k.program << " " << k.words[0];
        EXPECT_EQ(r.err, k.err);
        EXPECT_EQ(r.out, "");
    }
}

class FileNames : public TempDirTest {};

// A file name that starts with "-" follows "--"; one that is not UTF-8 is
// used byte for byte.
TEST_F(FileNames, ReachTheCommandUnchanged) {
    ASSERT_EQ(RunProcess(UOO9KT_CLI, {"export", "plain.9KT"}).status, 0);
    // The second name is not valid UTF-8: the byte D1 would need a continuation byte from 80 to BF
    // after it, and EA is not one.
    for (const std::string& name : {std::string("-copy.9KT"), std::string("\xD1\xEA\xEB\xE0\xE4.9KT")}) {
        const ProcessResult r = RunProcess(UOO9KT_CLI, {"export", "--", name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(name), ReadBytes("plain.9KT"));
    }
    // Three entries are the reference export and the two copies, so the exports leave no further
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 3);
}

}  // namespace
