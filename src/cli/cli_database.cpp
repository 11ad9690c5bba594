#include "cli_database.h"

#include <iostream>

#include "cli_args.h"
#include "db/database_ops.h"

namespace fs = std::filesystem;

void CliDatabase::Load() {
    const bool exists = fs::exists(path) || fs::exists(kLegacyDatabaseFileName);
    try {
        if (!LoadCardFile(path, db->cards.data(), kCardSlots, db->templ) && exists) {
            throw CommandFailure{std::string(kLoadErrorText) + ": " + path.string()};
        }
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
}

void CliDatabase::Save() const {
    if (!SaveCardFile(path, db->cards.data(), kCardSlots, db->templ, StderrReport())) {
        throw CommandFailure{};
    }
}

fs::path CliDatabase::BackupPath() const {
    return path.parent_path() / kBackupFileName;
}

CliDatabase OpenCliDatabase(const CliArgs& args) {
    CliDatabase db;
    db.path = args.Value("--db").value_or(kDatabaseFileName);
    db.Load();
    return db;
}

SettingsEntry_v20& CardWithCode(CardDatabase& db, std::uint32_t code) {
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
