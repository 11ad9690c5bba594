/*
 * Turns the command line into WindowArgs, or throws WindowUsageError with a text for the operator.
 * Parsing goes from general to particular: unknown or malformed options, repeated ones, stray
 * words, then each option's value and the combinations that exclude one another. Nothing is
 * printed or acted on here, so the caller may parse the same words twice.
 */
#include "editor/app/window_args.h"

#include <QCommandLineParser>

#include "locale/command_line.h"

std::string WindowUsage() {
    return "Использование: uoo9kt [--port PATH] [--trace FILE] [--data-folder DIR | --user-folder | --server "
           "CONNINFO]\n"
           "Базы карточек УОО 9KT и программирование прибора. База — файл ProgInfo_20.9KT\n"
           "в папке, из которой запущена программа.\n"
           "\nПараметры:\n" +
           AlignedRows({{"--port PATH", "последовательный порт, с которым работать как с кабелем"},
                        {"--data-folder DIR", "база в папке DIR (папка создаётся, если её нет)"},
                        {"--user-folder", "база в папке ~/uoo9kt; так программу запускает меню"},
                        {"--server CONNINFO", "база на сервере PostgreSQL (строка подключения libpq или URI)"},
                        {"--trace FILE", "записать обмен с кабелем в файл (доступ только владельцу)"},
                        {"-h, --help", "эта справка"},
                        {"-v, --version", "версия программы"}});
}

WindowArgs ParseWindowArgs(const QStringList& arguments) {
    const QCommandLineOption port("port", {}, "PATH"), trace("trace", {}, "FILE"), dataFolder("data-folder", {}, "DIR"),
        userFolder("user-folder"), server("server", {}, "CONNINFO"), help(QStringList{"h", "help"}),
        version(QStringList{"v", "version"});
    const QList<QCommandLineOption> options{port, trace, dataFolder, userFolder, server, help, version};
    QCommandLineParser parser;
    parser.addOptions(options);
    if (!parser.parse(arguments)) throw WindowUsageError{ParseFailureText(parser, arguments, options)};
    // Only options that carry a value are checked, since two values would leave it unclear which
    // one counts; a repeated switch such as --user-folder changes nothing.
    if (const std::string repeated = RepeatedOption(parser, {"port", "trace", "data-folder", "server"});
        !repeated.empty()) {
        throw WindowUsageError{"параметр " + repeated + " задан дважды"};
    }
    if (!parser.positionalArguments().isEmpty()) {
        throw WindowUsageError{"лишний аргумент " + ArgumentBytes(parser.positionalArguments().first())};
    }
    WindowArgs args;
    // Help and version are only recorded, after the checks above: "--help extra" is still a usage
    // error.
    args.help = parser.isSet(help);
    args.version = parser.isSet(version);
    if (parser.isSet(port)) {
        args.portPath = ArgumentBytes(parser.value(port));
        // An empty string in WindowArgs means the option was not given, so an explicit empty
        // value, as in "--port=", has to be refused here or it would pass for an absent option.
        if (args.portPath.empty()) throw WindowUsageError{"после параметра --port нужно значение"};
    }
    if (parser.isSet(dataFolder)) {
        args.dataFolder = ArgumentBytes(parser.value(dataFolder));
        if (args.dataFolder.empty()) throw WindowUsageError{"после параметра --data-folder нужно значение"};
        if (parser.isSet(userFolder)) throw WindowUsageError{"параметры --data-folder и --user-folder несовместимы"};
    }
    args.userFolder = parser.isSet(userFolder);
    if (parser.isSet(server)) {
        args.server = ArgumentBytes(parser.value(server));
        if (args.server.empty()) throw WindowUsageError{"после параметра --server нужно значение"};
        // Reads the two folder fields filled above, so this check must stay below them:
        // "--user-folder --server X" ends here whatever the order of the words.
        if (!args.dataFolder.empty() || args.userFolder)
            throw WindowUsageError{"параметр --server несовместим с --data-folder и --user-folder"};
    }
    if (parser.isSet(trace)) {
        args.tracePath = ArgumentBytes(parser.value(trace));
        if (args.tracePath.empty()) throw WindowUsageError{"после параметра --trace нужно значение"};
    }
    return args;
}
