// The window's work on a server: the cards read from it, and a second
// connection that hears other clients' changes. Opening it asks the operator
// for what libpq could not find (a password) and, when the server cannot be
// reached, whether to try again or to open a database file instead.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/server/pg_connection.h"
#include "db/server/server_database.h"

class Prompts;

struct ServerSession {
    std::string conninfo;
    std::unique_ptr<ServerCardDatabase> db;
    std::unique_ptr<PgConnection> listener;  // LISTENs on the channel uoo9kt
};

// What the operator ended with: a session, a database file chosen instead
// ("Открыть файл базы..."), or neither (gave up).
struct ServerOpening {
    std::optional<ServerSession> session;
    QString databaseFile;
};

// Connects to `conninfo` twice (the cards, the notices) and reads its cards.
ServerOpening OpenServerSession(const std::string& conninfo, Prompts& prompts);

// Tells the operator of the stamps kept on this computer that went to the server now.
void TellSentStamps(const std::vector<std::uint32_t>& codes, Prompts& prompts);

// The server the operator connected to last, for "Подключение к серверу...";
// kept in the user's settings file, group [server], key last.
QString RememberedServer();
void RememberServer(const QString& conninfo);

inline constexpr const char* kServerCaption = "Подключение к серверу";
