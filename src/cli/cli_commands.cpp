/*
 * Holds the two tables that drive the command line, and the lookups by name over them. An option
 * typed by the user must first exist in kCliOptions to be parsed, and then be global or listed by
 * the command to be accepted; after that the entry's `run` can work with the parsed words. The
 * tables are built during static initialization in the order they stand here, so kRunOptions has
 * to stay above kCliCommands, whose entries read it through RunOptionsAnd.
 */
#include "cli_commands.h"

#include "apply_commands.h"
#include "db_commands.h"
#include "device_commands.h"
#include "history_commands.h"
#include "line_command.h"
#include "print_commands.h"
#include "server_commands.h"
#include "verify_commands.h"

// The values are positional: name, value name, help, short name. A nullptr value name makes a
// flag, which ParseCliArgs puts in `flags` instead of `values`, so changing it also changes
// whether a command must ask with Flag() or Value(). A new entry is recognized by the parser at
// once, but each command goes on refusing it until its own list or IsGlobalCliOption names it.
const std::vector<CliOption> kCliOptions = {
    {"--db", "FILE", "файл базы данных (по умолчанию ProgInfo_20.9KT в текущей папке)"},
    {"--data-folder", "DIR", "база данных в папке DIR, как у окна (папка создаётся при записи)"},
    {"--user-folder", nullptr, "база данных в папке ~/uoo9kt, как у окна из меню"},
    {"--server", "CONNINFO",
     "база данных на сервере PostgreSQL: строка подключения libpq или URI (пароль — только в ~/.pgpass)"},
    {"--port", "PATH", "последовательный порт, с которым работать как с кабелем"},
    {"--trace", "FILE", "записать обмен с кабелем в файл (доступ только владельцу)"},
    {"--timeout", "SECONDS", "предел времени работы с прибором, с (60; 0 — без предела)"},
    {"--out", "FILE", "записать блок настроек (358 байт) в файл"},
    {"--json", nullptr, "вывод в JSON"},
    {"--verify", nullptr, "после программирования считать прибор и сравнить с карточкой"},
    {"--check-device", nullptr, "перед записью считать прибор: прибор с кодом другой карточки не записывается"},
    {"--force-device", nullptr, "записывать и прибор, в котором код другой карточки"},
    {"--auto", nullptr, "ждать приборы без Enter: следующий — когда предыдущий перестанет отвечать"},
    {"--report", "FILE", "записать отчёт в CSV (UTF-8, «;»; доступ только владельцу)"},
    {"--dry-run", nullptr, "только показать, что будет сделано; ничего не записывать"},
    {"--template", "CODE",
     "новые карточки — по образцу карточки с этим кодом УО: её настройки, SIM в работе, проверка баланса, версия и "
     "режимы (без кода, PIN, MAC, текстов, дат и ID)"},
    {"--new-card", "NCARD", "добавить считанный прибор новой карточкой с номером NCARD"},
    {"--stale", nullptr,
     "только карточки, которые нужно запрограммировать (не программировались, не совпали при проверке или изменены "
     "после)"},
    {"--pdf", "FILE", "записать PDF в файл (доступ только владельцу)"},
    {"--show-secrets", nullptr, "показать PIN, PUK и пароли"},
    {"--replace", nullptr, "server push: заменить карточки, которые уже есть на сервере"},
    {"--undo", nullptr,
     "import: вернуть базу, какой она была до последнего import, merge или apply (из их резервной копии; повторный "
     "--undo возвращает изменения)"},
    {"--help", nullptr, "эта справка; с командой — справка по команде", "-h"},
    {"--version", nullptr, "версия программы", "-v"},
};

namespace {

// What every command that talks to the device takes besides its own options.
const std::vector<const char*> kRunOptions = {"--port", "--trace", "--timeout"};

// `own` is a copy, so it can be extended and returned. The shared options go in front: for `read`
// the result is --port, --trace, --timeout, --out, --json, --new-card. `line` does not use this
// helper; it lists --port and --trace itself and so refuses --timeout.
std::vector<const char*> RunOptionsAnd(std::vector<const char*> own) {
    own.insert(own.begin(), kRunOptions.begin(), kRunOptions.end());
    return own;
}

}  // namespace

// The values after `run` are repeatsLast, required and argumentsOptional, so `import` spells out
// false and {} just to reach the last. With that set, a bare `import` passes the word check, and
// telling FILE from --undo is left to RunImport. `server` names one argument but repeats it, which
// is how `server push FILE` gets through with two words. A required option must also be global or
// in the command's options, or giving it would be refused and leaving it out would be too.
const std::vector<CliCommand> kCliCommands = {
    {"list", {}, {"--json", "--stale"}, "карточки в работе: слот, код, номер карточки, объект, даты", RunList},
    {"show", {"CODE"}, {"--json"}, "карточка с этим кодом УО", RunShow},
    {"csv", {"OUT"}, {}, "список карточек в работе в формате CSV", RunCsv},
    {"export", {"OUT"}, {}, "копия базы данных", RunExport},
    {"import",
     {"FILE"},
     {"--undo"},
     "заменить базу данных файлом FILE (копия в DB_BACKUP.BAK); с --undo — вернуть её из этой копии",
     RunImport,
     false,
     {},
     true},
    {"merge", {"FILE"}, {"--dry-run"}, "слить FILE с базой по кодам УО (копия в DB_BACKUP.BAK)", RunMergeOrPreview},
    {"apply",
     {"FILE"},
     {"--template", "--dry-run", "--json"},
     "новые и изменённые карточки из файла CSV или JSON; ничего не записывается, пока есть ошибки",
     RunApply},
    {"program",
     {"CODE"},
     RunOptionsAnd({"--verify", "--check-device", "--force-device"}),
     "запрограммировать карточку в прибор, вывести новый ID",
     RunProgramAndVerify},
    {"read", {}, RunOptionsAnd({"--out", "--json", "--new-card"}), "прочитать блок настроек из прибора", RunRead},
    {"verify",
     {"CODE"},
     RunOptionsAnd({"--json"}),
     "сравнить прибор с карточкой этого кода; итог записывается в журнал изменений",
     RunVerify},
    {"line",
     {"CODE"},
     {"--stale", "--verify", "--auto", "--port", "--trace", "--force-device", "--report", "--json"},
     "программирование по списку: карточки с этими кодами (или --stale) в приборы, по прибору на карточку",
     RunLine,
     true,
     {},
     true},
    {"ports", {}, {}, "последовательные порты; отмечен кабель, с которым работала бы программа", RunPorts},
    {"history",
     {"CODE"},
     {"--json", "--show-secrets"},
     "журнал изменений карточки с этим кодом УО, новые записи первыми",
     RunHistory},
    {"diff",
     {"CODE"},
     {"--show-secrets"},
     "что изменилось в карточке после её программирования и не разошёлся ли с ней прибор при проверке",
     RunDiff},
    {"sheet",
     {"CODE"},
     {"--pdf", "--show-secrets"},
     "листы карточек с этими кодами УО в PDF, по странице на карточку",
     RunSheet,
     true,
     {"--pdf"}},
    {"visits", {}, {"--pdf"}, "список приборов для выезда (нужно программировать) в PDF", RunVisits, false, {"--pdf"}},
    {"server",
     {"ACTION"},
     {"--server", "--replace"},
     "база карточек на сервере: server init — создать или обновить схему и роли; server push FILE — загрузить "
     "файл БД с его журналом",
     RunServer,
     true,
     {"--server"}},
};

// These names skip the check against a command's own list. Others do not: `csv --json` is refused,
// because the entry of `csv` lists no options. A new global option needs its name here as well as
// an entry in kCliOptions.
bool IsGlobalCliOption(const std::string& name) {
    return name == "--db" || name == "--data-folder" || name == "--user-folder" || name == "--server" ||
           name == "--help" || name == "--version";
}

// Compares the text of the long name, dashes included, so "--help" is found while "-h" and "help"
// give nullptr. The pointer leads into the constant table and must not be freed.
const CliOption* FindCliOption(const std::string& name) {
    for (const CliOption& option : kCliOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Only an exact name matches, with no abbreviations and with case kept. ParseCliArgs turns the
// nullptr for an unknown name into a UsageError, so any other caller has to test for it too. If
// two entries shared a name, the first would win.
const CliCommand* FindCliCommand(const std::string& name) {
    for (const CliCommand& command : kCliCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}
