#include "cli_database.h"

#include <iostream>

#include "cli_args.h"
#include "cli_server.h"
#include "db/storage/data_folder.h"
#include "db/storage/database_ops.h"
#include "db/platform/file_system.h"
#include "db/platform/system_error_text.h"
#include "interrupt_stop.h"

namespace fs = std::filesystem;

namespace {

// --db FILE wins; otherwise the database of the data folder, as the window
// has it (the legacy file read in that folder too), or of the current one.
std::unique_ptr<CardDatabase> DatabaseOf(const CliArgs& args, DatabaseUse use) {
    if (const auto file = args.Value("--db")) return std::make_unique<CardDatabase>(*file);
    fs::path folder;
    if (const auto given = args.Value("--data-folder")) {
        folder = *given;
    } else if (args.Flag("--user-folder")) {
        folder = UserDataFolder();
    } else {
        return std::make_unique<CardDatabase>(kDatabaseFileName);
    }
    if (use != DatabaseUse::Read) {
        try {
            MakeDataFolder(folder);
        } catch (const fs::filesystem_error& e) {
            throw CommandFailure{"Не удалось открыть папку данных \"" + folder.string() +
                                 "\": " + SystemErrorText(e.code())};
        }
    }
    return std::make_unique<CardDatabase>(folder / kDatabaseFileName, folder / kLegacyDatabaseFileName);
}

std::string LegacyLayoutText(const CardDatabase& db) {
    return "БД «" + db.path().string() +
           "» записана предыдущей версией программы (формат ProgInfo_18.9KT) и не "
           "перезаписывается. Загрузите её в текущую БД: uoo9kt-cli --db ProgInfo_20.9KT import " +
           db.path().string();
}

// Loads `db` for `use`; a file that does not load as `use` needs ends the command.
void LoadCliDatabase(CardDatabase& db, DatabaseUse use) {
    CardDatabase::LoadResult result;
    try {
        result = db.Load();
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    switch (result) {
        case CardDatabase::LoadResult::Loaded: break;
        case CardDatabase::LoadResult::Missing:
            if (use == DatabaseUse::Read) std::cerr << "БД не найдена: " << db.path().string() << '\n';
            break;
        case CardDatabase::LoadResult::Damaged:
            // The file that failed, which is the legacy one when the database file is missing.
            if (use != DatabaseUse::Replace)
                throw CommandFailure{std::string(kLoadErrorText) + ": " + db.LoadedFrom().string()};
            EndIfInterrupted();
            if (const auto error = db.KeepDamagedCopy()) {
                throw CommandFailure{std::string(kLoadErrorText) + ": " + db.LoadedFrom().string() +
                                     "; сохранить его копию не удалось (" + *error + ")"};
            }
            std::cerr << kLoadErrorText << ": " << db.LoadedFrom().string() << "; он сохранён как "
                      << db.DamagedCopyPath().string() << '\n';
            break;
    }
}

}  // namespace

std::unique_ptr<CardDatabase> OpenCliDatabase(const CliArgs& args, DatabaseUse use) {
    // A writer's save is never cut off by Ctrl+C.
    if (use != DatabaseUse::Read) DeferInterrupts();
    if (args.Value("--server")) return ReadCliServerDatabase(args, use != DatabaseUse::Read);
    auto db = DatabaseOf(args, use);
    db->SetHistoryWarning([](const std::string& text) { std::cerr << text << '\n'; });
    if (use != DatabaseUse::Read) {
        if (const std::optional<std::string> refused = db->WriteRefusedText()) throw CommandFailure{*refused};
        // The previous release must still read its file: it is never written, so never locked either.
        if (db->InLegacyLayout()) throw CommandFailure{LegacyLayoutText(*db)};
    }
    // A writer's lock comes before the load, so no other writer changes the file under it.
    if (use != DatabaseUse::Read && db->Lock() == WriterLock::Status::HeldElsewhere) {
        throw CommandFailure{db->LockedText()};
    }
    LoadCliDatabase(*db, use);
    return db;
}

RecordingDatabase OpenCliDatabaseToRecord(const CliArgs& args) {
    // The server takes each entry as it comes: no lock to wait for.
    if (args.Value("--server")) return {ReadCliServerDatabase(args, true), std::nullopt};
    RecordingDatabase opened{DatabaseOf(args, DatabaseUse::Read), std::nullopt};
    CardDatabase& db = *opened.db;
    // As a writer's: the lock before the load. A database not made yet gets no lock file beside it.
    if (KindOfFile(db.path()) == FileKind::Missing) {
        opened.notRecorded = "БД «" + db.path().string() + "» ещё не создана";
    } else if (std::optional<std::string> refused = db.WriteRefusedText()) {
        opened.notRecorded = std::move(refused);
    } else if (db.InLegacyLayout()) {
        opened.notRecorded = LegacyLayoutText(db);
    } else if (const WriterLock::Status lock = db.Lock(); lock != WriterLock::Status::Taken) {
        opened.notRecorded = lock == WriterLock::Status::HeldElsewhere
                                 ? db.LockedText()
                                 : "блокировку записи БД «" + db.path().string() + "» взять не удалось";
    }
    LoadCliDatabase(db, DatabaseUse::Read);
    return opened;
}

std::unique_ptr<CardDatabase> NamedCliDatabase(const CliArgs& args) {
    if (args.Value("--server")) return ReadCliServerDatabase(args);
    return DatabaseOf(args, DatabaseUse::Read);
}

std::string CannotSaveText(const CardDatabase& db) { return std::string(kDiskWriteError) + ": " + db.path().string(); }

void SaveCliDatabase(CardDatabase& db) {
    if (!db.Save(StderrReport())) throw CommandFailure{};
}

fs::path ExistingInputFile(const std::string& name) {
    if (name.empty() || KindOfFile(name) == FileKind::Missing) throw CommandFailure{"Файл не найден: " + name};
    return name;
}

SettingsEntry_v20& CardWithCode(CardTables& db, std::uint32_t code) {
    for (SettingsEntry_v20& card : db.cards) {
        if (IsSlotInUse(card) && card.KodUoo == code) return card;
    }
    throw CommandFailure{"Карточка с кодом УО " + std::to_string(code) + " не найдена"};
}

ErrorReport StderrReport() {
    return [](const std::string&, const std::string& text) { std::cerr << text << '\n'; };
}

std::uint32_t ParseCode(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError{"код УО должен быть числом от 0 до 4294967295: " + text, {}};
    }
    unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) throw UsageError{"код УО больше 4294967295: " + text, {}};
    return static_cast<std::uint32_t>(value);
}
