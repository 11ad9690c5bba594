/*
 * Builds the help texts from the kCliCommands and kCliOptions tables, so a command or option added
 * there appears without a change here. Small helpers turn one table row into text, and the three
 * public functions combine them into full help, a usage line and one command's help.
 * CliCommandHelp begins with the line CliCommandUsageLine makes.
 */
#include "cli_usage.h"

#include <algorithm>
#include <string_view>

#include "cli_commands.h"
#include "locale/command_line.h"

namespace {

std::string OptionWithValue(const CliOption& option) {
    std::string text = option.name;
    if (option.valueName) text += std::string(" ") + option.valueName;
    return text;
}

// Gives "-x, --name VALUE"; a null shortName or valueName drops its part together with the
// separator.
std::string OptionColumn(const CliOption& option) {
    return (option.shortName ? std::string(option.shortName) + ", " : std::string()) + OptionWithValue(option);
}

// The table holds C strings, so a string_view is compared: == on the pointers would compare
// addresses, not names.
bool IsRequired(const CliCommand& command, const char* option) {
    return std::find_if(command.required.begin(), command.required.end(), [option](const char* name) {
               return std::string_view(name) == option;
           }) != command.required.end();
}

// The words a command cannot go without: its arguments ("CODE..." when the
// last repeats) and its required options with their values.
std::string CommandWithArguments(const CliCommand& command) {
    std::string arguments;
    for (const char* argument : command.arguments) arguments += std::string(" ") + argument;
    if (command.repeatsLast) arguments += "...";
    // substr(1) drops the leading space so that " FILE" becomes " [FILE]". The emptiness test is
    // needed because substr(1) throws on an empty string.
    if (command.argumentsOptional && !arguments.empty()) arguments = " [" + arguments.substr(1) + "]";
    std::string text = command.name + arguments;
    // The result of FindCliOption is dereferenced unchecked, so each name in a command's lists
    // must exist among the options.
    for (const char* name : command.required) text += " " + OptionWithValue(*FindCliOption(name));
    return text;
}

bool IsListed(const CliCommand& command, const char* option) {
    return std::find_if(command.options.begin(), command.options.end(), [option](const char* name) {
               return std::string_view(name) == option;
           }) != command.options.end();
}

// Comparing sizes is enough only while every required option is also listed in options: three
// options with one required leave two optional.
bool HasOptionalOptions(const CliCommand& command) { return command.options.size() > command.required.size(); }

}  // namespace

std::string CliUsage() {
    std::vector<std::pair<std::string, std::string>> commands;
    commands.reserve(kCliCommands.size());
    for (const CliCommand& command : kCliCommands) {
        commands.emplace_back(CommandWithArguments(command) + (HasOptionalOptions(command) ? " [ПАРАМЕТРЫ]" : ""),
                              command.help);
    }
    std::vector<std::pair<std::string, std::string>> options;
    options.reserve(kCliOptions.size());
    for (const CliOption& option : kCliOptions) options.emplace_back(OptionColumn(option), option.help);
    return "Использование: uoo9kt-cli [--db FILE | --data-folder DIR | --user-folder] КОМАНДА [АРГУМЕНТЫ] [ПАРАМЕТРЫ]\n"
           "Базы карточек УОО 9KT и программирование прибора из сценариев.\n"
           "\nКоманды:\n" +
           AlignedRows(commands) + "\nПараметры:\n" + AlignedRows(options) +
           "\nСправка по команде: uoo9kt-cli КОМАНДА --help. Имя файла, начинающееся с «-», "
           "пишите после «--».\n"
           "Код выхода: 0 — успех, 1 — ошибка, 2 — неверная командная строка.\n";
}

std::string CliCommandUsageLine(const CliCommand& command) {
    std::string line = "Использование: uoo9kt-cli [--db FILE] " + CommandWithArguments(command);
    // Required options already stand in CommandWithArguments, so just the others are added, in
    // brackets.
    for (const char* name : command.options)
        if (!IsRequired(command, name)) line += " [" + OptionWithValue(*FindCliOption(name)) + "]";
    return line + "\n";
}

std::string CliCommandHelp(const CliCommand& command) {
    std::vector<std::pair<std::string, std::string>> options;
    options.reserve(kCliOptions.size());
    for (const char* name : command.options) {
        const CliOption& option = *FindCliOption(name);
        options.emplace_back(OptionColumn(option), option.help);
    }
    // Global options follow the command's own; one the command already lists is skipped, so it
    // isn't shown twice.
    for (const CliOption& option : kCliOptions) {
        if (IsGlobalCliOption(option.name) && !IsListed(command, option.name))
            options.emplace_back(OptionColumn(option), option.help);
    }
    return CliCommandUsageLine(command) + command.help + "\n\nПараметры:\n" + AlignedRows(options);
}
