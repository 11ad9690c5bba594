// What the three programs share on their command lines: words taken byte for
// byte, Russian texts for QCommandLineParser's failures, aligned help columns.
#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

// The words as QCommandLineParser reads them. Each byte becomes one character,
// so a file name in any encoding comes back unchanged from ArgumentBytes.
QStringList ArgumentsFromBytes(const std::vector<std::string>& words);
std::string ArgumentBytes(const QString& argument);

// The reason `parser.parse(arguments)` failed, in Russian: an unknown option,
// an option without its value, a flag given a value. `options` are the ones
// the parser was given.
std::string ParseFailureText(const QCommandLineParser& parser, const QStringList& arguments,
                             const QList<QCommandLineOption>& options);

// The option as the operator typed it: "-h" or "--help".
std::string OptionWord(const QString& name);

// The first option among `names` that was given more than once, or "".
std::string RepeatedOption(const QCommandLineParser& parser, const QStringList& names);

// Two columns, the second starting at one column for every row; a first column
// too wide for that puts its text on the next line.
std::string AlignedRows(const std::vector<std::pair<std::string, std::string>>& rows);
