#include "cli_commands.h"

#include "db_commands.h"
#include "device_commands.h"

const std::vector<CliOption> kCliOptions = {
    {"--db", "FILE", "файл базы данных (по умолчанию ProgInfo_20.9KT в текущей папке)"},
    {"--port", "PATH", "последовательный порт, с которым работать как с кабелем"},
    {"--out", "FILE", "записать блок настроек (358 байт) в файл"},
    {"--json", nullptr, "вывод в JSON"},
    {"--help", nullptr, "эта справка; с командой — справка по команде", "-h"},
    {"--version", nullptr, "версия программы", "-v"},
};

const std::vector<CliCommand> kCliCommands = {
    {"list", {}, {"--json"}, "карточки в работе: слот, код, номер карточки, объект, даты", RunList},
    {"show", {"CODE"}, {"--json"}, "карточка с этим кодом УО", RunShow},
    {"csv", {"OUT"}, {}, "список карточек в работе в формате CSV", RunCsv},
    {"export", {"OUT"}, {}, "копия базы данных", RunExport},
    {"import", {"FILE"}, {}, "заменить базу данных файлом FILE (копия в DB_BACKUP.BAK)", RunImport},
    {"merge", {"FILE"}, {}, "слить FILE с базой по кодам УО (копия в DB_BACKUP.BAK)", RunMerge},
    {"program", {"CODE"}, {"--port"}, "запрограммировать карточку в прибор, вывести новый ID", RunProgram},
    {"read", {}, {"--port", "--out", "--json"}, "прочитать блок настроек из прибора", RunRead},
};

bool IsGlobalCliOption(const std::string& name) {
    return name == "--db" || name == "--help" || name == "--version";
}

const CliOption* FindCliOption(const std::string& name) {
    for (const CliOption& option : kCliOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

const CliCommand* FindCliCommand(const std::string& name) {
    for (const CliCommand& command : kCliCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}
