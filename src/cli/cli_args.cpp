/*
 * Turns the command words into a CliArgs in two steps. Qt's parser, loaded with the whole of
 * kCliOptions, splits the words into options and positional words; the command's own entry then
 * decides which of them it accepts. Misuse leaves as UsageError, so a CliArgs that is returned has
 * passed the checks that apply to it.
 */
#include "cli_args.h"

#include <QCommandLineParser>
#include <algorithm>

#include "cli_commands.h"
#include "locale/command_line.h"

namespace {

// Qt takes names without dashes, so two characters are cut from the long name and one from the
// short: "--help" with "-h" gives {"h", "help"}. Table names must therefore carry exactly those
// dashes.
QStringList OptionNames(const CliOption& option) {
    QStringList names{QString::fromLatin1(option.name + 2)};
    if (option.shortName) names.prepend(QString::fromLatin1(option.shortName + 1));
    return names;
}

void CheckCommandWords(const CliArgs& args, const CliCommand& command) {
    std::vector<std::string> given(args.flags.begin(), args.flags.end());
    for (const auto& [option, value] : args.values) given.push_back(option);
    for (const std::string& option : given) {
        if (!IsGlobalCliOption(option) &&
            std::find(command.options.begin(), command.options.end(), option) == command.options.end()) {
            throw UsageError{"команда " + args.command + " не принимает параметр " + option, args.command};
        }
    }
    const std::size_t expected = command.arguments.size();
    // argumentsOptional excuses only a complete absence of words. The index is the first word not
    // given, so `show` alone is told that CODE is missing.
    if (args.positional.size() < expected && !(command.argumentsOptional && args.positional.empty())) {
        throw UsageError{"команде " + args.command + " не хватает аргумента " +
                             command.arguments[args.positional.size()],
                         args.command};
    }
    // With repeatsLast there is no upper limit: `line` takes one code or twenty.
    if (args.positional.size() > expected && !command.repeatsLast) {
        throw UsageError{"лишний аргумент " + args.positional[expected], args.command};
    }
    for (const char* option : command.required) {
        if (!args.Value(option) && !args.Flag(option)) {
            throw UsageError{"команде " + args.command + " не хватает параметра " + std::string(option), args.command};
        }
    }
}

}  // namespace

std::optional<std::string> CliArgs::Value(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

CliArgs ParseCliArgs(const std::vector<std::string>& words) {
    QCommandLineParser parser;
    QList<QCommandLineOption> options;
    QStringList valueOptions;
    for (const CliOption& option : kCliOptions) {
        QCommandLineOption qtOption(OptionNames(option));
        // The value name is what makes Qt expect a value after the option; without it the option
        // is a flag.
        if (option.valueName) {
            qtOption.setValueName(QString::fromLatin1(option.valueName));
            valueOptions << QString::fromLatin1(option.name + 2);
        }
        options << qtOption;
    }
    parser.addOptions(options);

    // QCommandLineParser takes the first word for the program name and skips it, so one is put in
    // front.
    std::vector<std::string> programAndWords{"uoo9kt-cli"};
    programAndWords.insert(programAndWords.end(), words.begin(), words.end());
    const QStringList arguments = ArgumentsFromBytes(programAndWords);
    if (!parser.parse(arguments)) throw UsageError{ParseFailureText(parser, arguments, options), {}};
    // value() would quietly return the last of several values, so repeats are refused before any
    // is read. Repeated flags do no harm: they land in a set.
    if (const std::string repeated = RepeatedOption(parser, valueOptions); !repeated.empty()) {
        throw UsageError{"параметр " + repeated + " задан дважды", {}};
    }

    CliArgs args;
    for (const CliOption& option : kCliOptions) {
        const QString name = QString::fromLatin1(option.name + 2);
        if (!parser.isSet(name)) continue;
        if (option.valueName) {
            // Keyed by the long name with its dashes, whichever form was typed, so later lookups
            // use "--db" and the like.
            args.values[option.name] = ArgumentBytes(parser.value(name));
        } else {
            args.flags.insert(option.name);
        }
    }
    for (const QString& word : parser.positionalArguments()) args.positional.push_back(ArgumentBytes(word));

    if (args.Value("--data-folder") && args.Flag("--user-folder")) {
        throw UsageError{"параметры --data-folder и --user-folder несовместимы", {}};
    }
    for (const char* local : {"--db", "--data-folder", "--user-folder"}) {
        if (args.Value("--server") && (args.Value(local) || args.Flag(local)))
            throw UsageError{std::string("параметры --server и ") + local + " несовместимы", {}};
    }
    const bool helpOrVersion = args.Flag("--help") || args.Flag("--version");
    if (args.positional.empty()) {
        if (helpOrVersion) return args;
        throw UsageError{"не задана команда", {}};
    }
    args.command = args.positional.front();
    // The command leaves the list so that the remaining positions line up with `arguments` in its
    // entry.
    args.positional.erase(args.positional.begin());
    const CliCommand* command = FindCliCommand(args.command);
    if (!command) throw UsageError{"неизвестная команда " + args.command, {}};
    if (!helpOrVersion) CheckCommandWords(args, *command);
    return args;
}
