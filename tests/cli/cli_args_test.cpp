// uoo9kt-cli's parser on the command table.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "cli_args.h"
#include "cli_commands.h"
#include "cli_usage.h"

namespace {

using Words = std::vector<std::string>;

// Where the second column starts, in characters, on each row of the block
// under `header` (up to the blank line). A first column too wide for the
// layout stands alone; its second column starts the next line.
std::vector<std::size_t> TextColumns(const std::string& text, const std::string& header) {
    // The result has one entry per row whose second column was found, and is empty when the header
    // is missing, so a caller has to check its size as well as its values.
    std::vector<std::size_t> columns;
    std::size_t line = text.find("\n" + header + "\n");
    if (line == std::string::npos) return columns;
    // `line` sat on the newline before the header, so the search from `line + 1` finds the newline
    // that ends the header; one more is the first row.
    line = text.find('\n', line + 1) + 1;
    // An empty row, where `end` equals `line`, closes the block.
    for (std::size_t end; (end = text.find('\n', line)) != std::string::npos && end > line; line = end + 1) {
        const std::string row = text.substr(line, end - line);
        // The search starts at 2 to step over the indent: in "  list  text" the gap is at 6 and
        // the text at 8. For a description alone on its line the leading spaces are themselves the
        // gap, so its column is measured the same way.
        const std::size_t gap = row.find("  ", 2);
        if (gap == std::string::npos) continue;
        const std::size_t second = row.find_first_not_of(' ', gap);
        std::size_t width = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and add nothing, so a two-byte
        // Cyrillic letter counts as one. Byte offsets would make aligned rows look uneven.
        for (std::size_t i = 0; i < second; ++i) width += (row[i] & 0xC0) != 0x80;
        columns.push_back(width);
    }
    return columns;
}

TEST(CliArgs, OptionsGoAnywhereAndDoubleDashEndsThem) {
    // "read" is the command although it comes third, because the word before it is the value of
    // --db. A value may be the next word or follow "=".
    const CliArgs a = ParseCliArgs({"--db", "x.9KT", "read", "--json", "--out=o.bin", "--port", "/dev/pts/4"});
    EXPECT_EQ(a.command, "read");
    EXPECT_TRUE(a.positional.empty());
    EXPECT_EQ(a.Value("--db"), "x.9KT");
    EXPECT_EQ(a.Value("--out"), "o.bin");
    EXPECT_EQ(a.Value("--port"), "/dev/pts/4");
    EXPECT_TRUE(a.Flag("--json"));

    const CliArgs b = ParseCliArgs({"export", "--", "-copy.9KT"});
    EXPECT_EQ(b.positional, Words{"-copy.9KT"});
    // An option that needs a value takes the next word even if it starts with dashes, so
    // "--weird.9KT" is a file name here and not an unknown option.
    const CliArgs c = ParseCliArgs({"merge", "--db", "--weird.9KT", "--", "--json"});
    EXPECT_EQ(c.Value("--db"), "--weird.9KT");
    EXPECT_EQ(c.positional, Words{"--json"});
    EXPECT_FALSE(c.Flag("--json"));
}

TEST(CliArgs, WordsComeBackByteForByte) {
    const std::string cp1251Name = "\xD1\xEA\xEB\xE0\xE4.9KT";  // not UTF-8
    const CliArgs a = ParseCliArgs({"import", cp1251Name, "--db", "\xFF\xFE.9KT"});
    EXPECT_EQ(a.positional, Words{cp1251Name});
    EXPECT_EQ(a.Value("--db"), "\xFF\xFE.9KT");
}

TEST(CliArgs, HelpAndVersionSkipTheCommandsWords) {
    // "show --help" has no CODE, which is an error without --help; asking for help has to lift
    // that check.
    for (const Words& words : {Words{"--help"}, Words{"-h"}, Words{"show", "--help"}, Words{"read", "-h", "x"},
                               Words{"list", "--json", "--help"}}) {
        const CliArgs a = ParseCliArgs(words);
        EXPECT_TRUE(a.Flag("--help")) << words[0];
    }
    EXPECT_EQ(ParseCliArgs({"show", "--help"}).command, "show");
    // The short spelling is looked up under the long name, so callers test one name for both.
    EXPECT_TRUE(ParseCliArgs({"-v"}).Flag("--version"));
    EXPECT_TRUE(ParseCliArgs({"--version"}).command.empty());
}

// A command whose last argument repeats takes one or more words for it.
TEST(CliArgs, RepeatedLastArgumentTakesEveryWord) {
    const CliArgs a = ParseCliArgs({"sheet", "1", "--pdf", "out.pdf", "2", "3", "--show-secrets"});
    EXPECT_EQ(a.positional, (Words{"1", "2", "3"}));
    EXPECT_EQ(a.Value("--pdf"), "out.pdf");
    EXPECT_TRUE(a.Flag("--show-secrets"));
}

TEST(CliArgs, UsageErrorsInRussian) {
    struct Case {
        Words words;
        std::string text;
        std::string command;  // whose usage follows
    };
    // The third field is empty while the words themselves cannot be read, even after a known
    // command: "show -5" fails on the option. It names the command once the words are checked
    // against that command's own arguments and options.
    const Case cases[] = {
        {{}, "не задана команда", ""},
        {{"frobnicate"}, "неизвестная команда frobnicate", ""},
        {{"frobnicate", "--help"}, "неизвестная команда frobnicate", ""},
        {{"list", "--bogus"}, "неизвестный параметр --bogus", ""},
        {{"show", "-5"}, "неизвестный параметр -5", ""},
        {{"--db"}, "после параметра --db нужно значение", ""},
        {{"show", "1", "--json=yes"}, "параметр --json не принимает значения", ""},
        {{"--db", "a", "list", "--db", "b"}, "параметр --db задан дважды", ""},
        {{"list", "--out", "x"}, "команда list не принимает параметр --out", "list"},
        {{"program", "5", "--out", "x"}, "команда program не принимает параметр --out", "program"},
        {{"show"}, "команде show не хватает аргумента CODE", "show"},
        {{"csv", "a", "b"}, "лишний аргумент b", "csv"},
        {{"sheet", "--pdf", "x"}, "команде sheet не хватает аргумента CODE", "sheet"},
        {{"sheet", "1", "2"}, "команде sheet не хватает параметра --pdf", "sheet"},
        {{"visits", "1", "--pdf", "x"}, "лишний аргумент 1", "visits"},
    };
    for (const Case& k : cases) {
        std::string joined;
        for (const std::string& w : k.words) joined += w + " ";
        try {
            ParseCliArgs(k.words);
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.text, k.text) << joined;
            EXPECT_EQ(e.command, k.command) << joined;
        }
    }
}

// Every command and option of the table reaches the help, in columns.
TEST(CliUsage, ListsTheTableAligned) {
    const std::string usage = CliUsage();
    for (const CliCommand& command : kCliCommands) {
        // The newline and indent tie the name to the start of a row; a mention inside some
        // description would not match.
        EXPECT_NE(usage.find(std::string("\n  ") + command.name), std::string::npos) << command.name;
        EXPECT_NE(usage.find(command.help), std::string::npos) << command.name;
        const std::string help = CliCommandHelp(command);
        for (const char* option : command.options) {
            EXPECT_NE(help.find(option), std::string::npos) << command.name << " " << option;
        }
    }
    for (const CliOption& option : kCliOptions) EXPECT_NE(usage.find(option.help), std::string::npos);

    for (const auto& [header, count] :
         {std::pair{"Команды:", kCliCommands.size()}, {"Параметры:", kCliOptions.size()}}) {
        const std::vector<std::size_t> columns = TextColumns(usage, header);
        // The count catches a row without a description or a description wrapped onto a further
        // line; the set below then has one element when the columns agree.
        EXPECT_EQ(columns.size(), count) << header;
        EXPECT_EQ(std::set<std::size_t>(columns.begin(), columns.end()).size(), 1u) << header;
    }
}

}  // namespace
