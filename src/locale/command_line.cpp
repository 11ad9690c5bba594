/*
 * Carries command-line words through QCommandLineParser without changing a byte, words its
 * failures in Russian and lays out help rows. A word goes in as Latin-1 characters, and each text
 * built here from an option name turns it back into bytes first.
 */
#include "locale/command_line.h"

#include <algorithm>

namespace {

// Help columns start here at most; wider first columns wrap.
constexpr std::size_t kWidestFirstColumn = 28;

// Counts the bytes that do not continue a UTF-8 character, so "Код", six bytes long, has width 3.
std::size_t DisplayWidth(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

// Latin-1 pairs each of the 256 byte values with one character, so no word can fail to convert and
// ArgumentBytes can reverse it. A Cyrillic letter in UTF-8 is two characters here, not one.
QStringList ArgumentsFromBytes(const std::vector<std::string>& words) {
    QStringList arguments;
    for (const std::string& word : words) {
        arguments << QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
    }
    return arguments;
}

std::string ArgumentBytes(const QString& argument) { return argument.toLatin1().toStdString(); }

std::string OptionWord(const QString& name) { return (name.size() == 1 ? "-" : "--") + ArgumentBytes(name); }

std::string ParseFailureText(const QCommandLineParser& parser, const QStringList& arguments,
                             const QList<QCommandLineOption>& options) {
    if (!parser.unknownOptionNames().isEmpty()) {
        return "неизвестный параметр " + OptionWord(parser.unknownOptionNames().first());
    }
    // The parser stops at the first fault; find it the same way.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // For "--port=x" the equals sign is at 6, so the name is the 4 characters from index 2.
        // Without one, the length -1 takes the rest of the word.
        const QString& word = arguments[i];
        if (word == QLatin1String("--")) break;
        if (!word.startsWith(QLatin1String("--"))) continue;
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const QCommandLineOption& o) { return o.names().contains(name); });
        if (option == options.end()) continue;
        const bool takesValue = !option->valueName().isEmpty();
        if (!takesValue && equals >= 0) return "параметр --" + ArgumentBytes(name) + " не принимает значения";
        if (takesValue && equals < 0) {
            if (i + 1 == arguments.size()) return "после параметра --" + ArgumentBytes(name) + " нужно значение";
            // Steps over the option's value, so that a value beginning with "--" is not examined
            // as an option.
            ++i;
        }
    }
    return parser.errorText().toStdString();
}

std::string RepeatedOption(const QCommandLineParser& parser, const QStringList& names) {
    for (const QString& name : names) {
        // Counts the values collected under a name; the answer follows the order of `names`, not
        // of the command line.
        if (parser.values(name).size() > 1) return "--" + ArgumentBytes(name);
    }
    return {};
}

std::string AlignedRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t column = 0;
    for (const auto& [first, second] : rows) {
        if (DisplayWidth(first) <= kWidestFirstColumn) column = std::max(column, DisplayWidth(first));
    }
    const std::string indent = "  ";
    std::string text;
    for (const auto& [first, second] : rows) {
        text += indent + first;
        const std::size_t width = DisplayWidth(first);
        // Only a first column over the 28 limit can exceed `column`. With widths 6, 10 and 40 the
        // column is 10: the first row gets 4 spaces of padding, and the third puts its text on a
        // new line behind 2 + 10 + 2 spaces.
        if (width > column) {
            text += "\n" + indent + std::string(column, ' ');
        } else {
            text += std::string(column - width, ' ');
        }
        text += "  " + second + "\n";
    }
    return text;
}
