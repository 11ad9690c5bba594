// The window's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "editor/app/display_check.h"
#include "editor/app/window_args.h"
#include "support/run_process.h"

namespace {

// ParseWindowArgs takes the program name as its first word. An option not given leaves its path
// empty, a value may follow as the next word or after an equals sign, and the order of options
// does not matter.
TEST(WindowArgs, PortHelpAndVersion) {
    EXPECT_EQ(ParseWindowArgs({"uoo9kt"}).portPath, "");
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--port", "/dev/pts/7"}).portPath, "/dev/pts/7");
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--port=/dev/pts/8"}).portPath, "/dev/pts/8");
    EXPECT_TRUE(ParseWindowArgs({"uoo9kt", "-h"}).help);
    EXPECT_TRUE(ParseWindowArgs({"uoo9kt", "--help"}).help);
    EXPECT_TRUE(ParseWindowArgs({"uoo9kt", "--version"}).version);
    EXPECT_FALSE(ParseWindowArgs({"uoo9kt", "--port", "p"}).help);
    EXPECT_EQ(ParseWindowArgs({"uoo9kt"}).tracePath, "");
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--trace", "t.txt", "--port", "p"}).tracePath, "t.txt");
}

TEST(WindowArgs, DataFolder) {
    const WindowArgs none = ParseWindowArgs({"uoo9kt"});
    EXPECT_EQ(none.dataFolder, "");
    EXPECT_FALSE(none.userFolder);
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--data-folder", "/tmp/try"}).dataFolder, "/tmp/try");
    // A value joined by an equals sign may itself begin with a dash.
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--data-folder=-x"}).dataFolder, "-x");
    const WindowArgs menu = ParseWindowArgs({"uoo9kt", "--user-folder", "--port", "/dev/pts/2"});
    EXPECT_TRUE(menu.userFolder);
    // --user-folder only sets its flag; the parser leaves the folder path empty.
    EXPECT_EQ(menu.dataFolder, "");
    EXPECT_EQ(menu.portPath, "/dev/pts/2");
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--server", "host=/run/postgresql dbname=uoo9kt"}).server,
              "host=/run/postgresql dbname=uoo9kt");
    EXPECT_EQ(none.server, "");
}

TEST(WindowArgs, UsageErrorsInRussian) {
    struct Case {
        QStringList words;
        std::string text;
    };
    // An empty value counts as a missing one. After a bare -- nothing is read as an option, so the
    // --port behind it is reported as an extra argument. Options that exclude each other are
    // refused in either order.
    const Case cases[] = {
        {{"uoo9kt", "--port"}, "после параметра --port нужно значение"},
        {{"uoo9kt", "--port", ""}, "после параметра --port нужно значение"},
        {{"uoo9kt", "-p", "x"}, "неизвестный параметр -p"},
        {{"uoo9kt", "file.9KT"}, "лишний аргумент file.9KT"},
        {{"uoo9kt", "--", "--port"}, "лишний аргумент --port"},
        {{"uoo9kt", "--port", "a", "--port", "b"}, "параметр --port задан дважды"},
        {{"uoo9kt", "--trace", ""}, "после параметра --trace нужно значение"},
        {{"uoo9kt", "--trace", "a", "--trace", "b"}, "параметр --trace задан дважды"},
        {{"uoo9kt", "--help=1"}, "параметр --help не принимает значения"},
        {{"uoo9kt", "--data-folder"}, "после параметра --data-folder нужно значение"},
        {{"uoo9kt", "--data-folder", ""}, "после параметра --data-folder нужно значение"},
        {{"uoo9kt", "--data-folder", "a", "--data-folder", "b"}, "параметр --data-folder задан дважды"},
        {{"uoo9kt", "--data-folder", "a", "--user-folder"}, "параметры --data-folder и --user-folder несовместимы"},
        {{"uoo9kt", "--user-folder=x"}, "параметр --user-folder не принимает значения"},
        {{"uoo9kt", "--server", ""}, "после параметра --server нужно значение"},
        {{"uoo9kt", "--server", "a", "--server", "b"}, "параметр --server задан дважды"},
        {{"uoo9kt", "--server", "a", "--user-folder"}, "параметр --server несовместим с --data-folder и --user-folder"},
        {{"uoo9kt", "--data-folder", "d", "--server", "a"},
         "параметр --server несовместим с --data-folder и --user-folder"},
    };
    for (const Case& k : cases) {
        try {
            ParseWindowArgs(k.words);
            // Reached only when no exception was thrown. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted: " << k.words.join(' ').toStdString();
        } catch (const WindowUsageError& e) {
            EXPECT_EQ(e.text, k.text) << k.words.join(' ').toStdString();
        }
    }
}

// Help and version answer without a display; Qt's own options still work.
TEST(WindowProgram, AnswersHelpVersionAndUsageErrors) {
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out;
        std::string err;
    };
    // Qt's own -platform pair may stand in front without being taken for an unknown option. Usage
    // errors exit with 2, leave standard output empty and end with a pointer to the help.
    const Case cases[] = {
        {{"--version"}, 0, "uoo9kt 2.15\n", ""},
        {{"-platform", "offscreen", "-v"}, 0, "uoo9kt 2.15\n", ""},
        {{"-platform", "offscreen", "--port"},
         2,
         "",
         "uoo9kt: после параметра --port нужно значение\n"
         "Справка: uoo9kt --help\n"},
        {{"--bogus"}, 2, "", "uoo9kt: неизвестный параметр --bogus\nСправка: uoo9kt --help\n"},
    };
    for (const Case& k : cases) {
        // Here the words leave out the program name, unlike those for ParseWindowArgs. The error
        // text is compared from its end: 100 bytes received against 30 expected start at byte 70.
        // If fewer bytes arrive than expected, std::min keeps the start at 0. A row that expects
        // no error text therefore compares two empty strings.
        const ProcessResult r = RunProcess(UOO9KT_WINDOW_PATH, k.words);
        EXPECT_EQ(r.status, k.status) << k.words[0];
        EXPECT_EQ(r.out, k.out) << k.words[0];
        // Qt may warn about the session first (XDG_RUNTIME_DIR); ours comes last.
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), k.err.size())), k.err) << k.words[0];
    }
    const ProcessResult help = RunProcess(UOO9KT_WINDOW_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means the help
    // begins with this usage line; the text after it is left open.
    EXPECT_EQ(help.out.rfind("Использование: uoo9kt [--port PATH] [--trace FILE] "
                             "[--data-folder DIR | --user-folder | --server CONNINFO]\n",
                             0),
              0u)
        << help.out;
}

}  // namespace

namespace {

// Started without a display the window says so in Russian, points to the
// command-line tool and exits 1, whether it knows before Qt starts or only Qt can tell.
TEST(WindowProgram, WithoutADisplayItSaysSoAndExitsOne) {
    // `environment` holds arguments for the env command: -u removes a variable, NAME=value sets
    // one.
    struct Case {
        std::vector<std::string> environment;
        std::string said;
    };
    // The first row leaves nothing that names a display or a platform, which can be noticed before
    // Qt starts. The second names both, so only Qt's attempt to connect can fail, and the message
    // has to quote the display.
    const Case cases[] = {
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"}, "дисплей не найден"},
        {{"-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", "DISPLAY=:987"}, "не удалось подключиться к дисплею «:987»"},
    };
    for (const Case& k : cases) {
        // env reads its own options and settings up to the first other word, so the program path
        // has to come last.
        std::vector<std::string> words = k.environment;
        words.push_back(UOO9KT_WINDOW_PATH);
        const ProcessResult r = RunProcess("/usr/bin/env", words);
        EXPECT_EQ(r.status, 1) << k.said << "\n" << r.err;
        EXPECT_NE(r.err.find(k.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("uoo9kt-cli --help"), std::string::npos) << r.err;
        // These words belong to Qt's own message about a platform plugin that failed to start,
        // which must not reach the user.
        EXPECT_EQ(r.err.find("Reinstalling the application"), std::string::npos) << r.err;
    }
}

// These functions have the shape of getenv, so each row can choose an environment without changing
// that of the test process.
const char* NoVariable(const char*) { return nullptr; }
const char* OnlyDisplay(const char* name) { return std::string_view(name) == "DISPLAY" ? ":0" : nullptr; }
const char* OnlyWayland(const char* name) {
    return std::string_view(name) == "WAYLAND_DISPLAY" ? "wayland-0" : nullptr;
}
const char* OnlyPlatform(const char* name) {
    return std::string_view(name) == "QT_QPA_PLATFORM" ? "offscreen" : nullptr;
}
// Set but empty, which has to count as no display at all.
const char* EmptyDisplay(const char* name) { return std::string_view(name) == "DISPLAY" ? "" : nullptr; }

// Only Qt's default platform needs a display; one named on the command line or
// in the environment is left to Qt.
TEST(WindowProgram, KnowsBeforeQtStartsWhenNoDisplayIsSet) {
    struct Case {
        std::vector<std::string> words;
        // A plain function pointer, so only functions or lambdas without captures fit.
        const char* (*environment)(const char*);
        bool missing;
    };
    // Any one of the three variables is enough to let the start go on, and so is a platform option
    // in either spelling. An unrelated option such as --port changes nothing.
    const Case cases[] = {
        {{}, NoVariable, true},
        {{}, EmptyDisplay, true},
        {{"--port", "/dev/pts/3"}, NoVariable, true},
        {{}, OnlyDisplay, false},
        {{}, OnlyWayland, false},
        {{}, OnlyPlatform, false},
        {{"-platform", "offscreen"}, NoVariable, false},
        {{"--platform=vnc"}, NoVariable, false},
    };
    for (const Case& k : cases) {
        const std::optional<std::string> message = MissingDisplayMessage(k.words, k.environment);
        // Several rows have no words, so the first one is read only after the check for empty.
        EXPECT_EQ(message.has_value(), k.missing) << (k.words.empty() ? "" : k.words[0]);
    }
}

}  // namespace
