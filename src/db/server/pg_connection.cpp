/*
 * Wraps libpq so that a failure comes out as a ServerError and every handle has an owner.
 * Statements go through Exec or ExecScript to Checked, which takes the raw result, hands it on
 * when it succeeded and otherwise picks the text from the server's fields or the connection's
 * message. PgTransaction runs its BEGIN, COMMIT and ROLLBACK through the same Exec, so it must not
 * outlive its connection.
 */
#include "db/server/pg_connection.h"

#include <libpq-fe.h>

#include <array>
#include <cstring>

namespace {

// libpq's messages end in a line feed and may run over several lines.
// libpq's message on one line: its line breaks and the tabs that indent its
// hints become single spaces.
std::string Trimmed(const char* message) {
    // A run of blanks adds one space, and none at the start: "a\n\tb\n" grows to "a b " and loses
    // the last space below. Null reads as empty.
    std::string text;
    bool blank = false;
    for (const char* c = message ? message : ""; *c != '\0'; ++c) {
        const bool space = *c == '\n' || *c == '\t' || *c == ' ';
        if (space && !blank && !text.empty()) text.push_back(' ');
        if (!space) text.push_back(*c);
        blank = space;
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Why a connection was lost, as the operator reads it: the server's own
// reason or libpq's first line, without the severity, the statement's
// context or libpq's hint about an abnormal end.
std::string LostText(const char* primary, const char* libpq) {
    std::string reason = primary != nullptr && *primary != '\0' ? primary : (libpq != nullptr ? libpq : "");
    // The cut comes before Trimmed, which would turn the line feeds into spaces and leave no first
    // line to find.
    reason = reason.substr(0, reason.find('\n'));
    // libpq's message starts with the severity, the server's primary field does not: "FATAL:
    // terminating connection" becomes "terminating connection" once Trimmed drops the leading
    // spaces.
    for (const char* severity : {"FATAL:", "ERROR:"})
        if (reason.rfind(severity, 0) == 0) reason.erase(0, std::strlen(severity));
    reason = Trimmed(reason.c_str());
    return reason.empty() ? "Соединение с сервером потеряно" : "Соединение с сервером потеряно: " + reason;
}

void AppendBigEndian(std::string& out, std::uint32_t value) {
    // The highest byte goes first, as the server reads integers: 23 becomes 00 00 00 17 in hex.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string DisplayName(const PGconn* conn) {
    const char* host = PQhost(conn);
    const char* db = PQdb(conn);
    return std::string(host ? host : "") + "/" + (db ? db : "");
}

// Why the login failed, in the operator's words. The server's own reason is
// in its language, so the kind is told from what libpq knows.
std::string ConnectFailureText(const PGconn* conn) {
    const std::string server = "«" + DisplayName(conn) + "»";
    const std::string reason = Trimmed(PQerrorMessage(conn));
    const char* user = PQuser(conn);
    const std::string role = "«" + std::string(user ? user : "") + "»";
    // This is asked first: here no password was at hand, while the next test means one was sent
    // and the login still failed.
    if (PQconnectionNeedsPassword(conn)) {
        return "Сервер " + server + " требует пароль роли " + role +
               ": задайте его в ~/.pgpass (или в файле PGPASSFILE)";
    }
    if (PQconnectionUsedPassword(conn)) return "Сервер " + server + " не принял вход роли " + role + ": " + reason;
    // The file's name stays the same in a translated message, so it marks a refusal by the
    // server's access rules in any language.
    if (reason.find("pg_hba.conf") != std::string::npos)
        return "Сервер " + server + " не принял вход роли " + role + ": " + reason;
    return "Не удалось подключиться к серверу " + server + ": " + reason;
}

}  // namespace

PgParam BinaryArray(unsigned int arrayType, unsigned int elementType,
                    const std::vector<std::optional<std::string>>& items) {
    // The layout is five 4-byte header fields (dimensions, NULL flag, element type, count, lower
    // bound), then a length and the bytes for each item. Two int4 items, 7 and NULL, take 20 + 8 +
    // 4 = 32 bytes.
    std::string out;
    bool hasNull = false;
    for (const auto& item : items) hasNull = hasNull || !item;
    AppendBigEndian(out, 1);
    AppendBigEndian(out, hasNull ? 1 : 0);
    AppendBigEndian(out, elementType);
    AppendBigEndian(out, static_cast<std::uint32_t>(items.size()));
    AppendBigEndian(out, 1);  // the lower bound
    for (const auto& item : items) {
        if (!item) {
            // A length of -1 marks NULL and no bytes follow; an empty item has length 0 instead.
            AppendBigEndian(out, 0xFFFFFFFFu);
            continue;
        }
        AppendBigEndian(out, static_cast<std::uint32_t>(item->size()));
        out += *item;
    }
    return PgParam::Bytes(std::move(out), arrayType);
}

std::string BinaryInt4(std::int32_t value) {
    std::string out;
    AppendBigEndian(out, static_cast<std::uint32_t>(value));
    return out;
}

// The count constructor keeps the zero byte; a string made from the literal "\0" would be empty.
std::string BinaryBool(bool value) { return std::string(1, value ? '\1' : '\0'); }

void PgResult::Free::operator()(pg_result* result) const { PQclear(result); }

int PgResult::Rows() const { return PQntuples(result_.get()); }

bool PgResult::IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

std::string_view PgResult::Value(int row, int column) const {
    // The view points into the result's memory and is valid only while the PgResult lives. The
    // length is taken from libpq because binary values may hold zero bytes.
    return {PQgetvalue(result_.get(), row, column), static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

void PgConnection::Close::operator()(pg_conn* conn) const { PQfinish(conn); }

PgConnection::PgConnection(const std::string& conninfo, const std::string& applicationName,
                           const std::string& password) {
    // The string is expanded in the place of dbname; the name the program
    // gives itself is a fallback, so the string's own wins. The program's
    // texts are UTF-8 whatever the server's locale. A password typed in comes
    // last, so it wins over the password file.
    std::array<const char*, 5> keywords{"fallback_application_name", "dbname", "client_encoding", nullptr, nullptr};
    // The two arrays run in parallel and a null keyword ends them: slot 3 stays null or takes the
    // password, and slot 4 is still the end.
    std::array<const char*, 5> values{applicationName.c_str(), conninfo.c_str(), "UTF8", nullptr, nullptr};
    if (!password.empty()) {
        keywords[3] = "password";
        values[3] = password.c_str();
    }
    // The final 1 lets libpq expand a connection string given as dbname; with 0 it would be taken
    // for a plain database name.
    conn_.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (!conn_) throw ServerError{{}, "Не удалось подключиться к серверу: нет памяти"};
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        ServerError error{{}, ConnectFailureText(conn_.get())};
        // A typed password that was refused asks for another. One refused from the password file
        // does not set this, as `password` is empty then.
        error.needsPassword = PQconnectionNeedsPassword(conn_.get()) != 0 ||
                              (!password.empty() && PQconnectionUsedPassword(conn_.get()) != 0);
        const char* user = PQuser(conn_.get());
        error.role = user ? user : "";
        error.server = DisplayName(conn_.get());
        throw error;
    }
}

PgResult PgConnection::Exec(const std::string& sql, const std::vector<PgParam>& params, bool binaryResult) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    for (const PgParam& param : params) {
        // The pointers lead into `params`, which outlives the call. A null pointer is how libpq is
        // told NULL, so an empty text keeps its own non-null pointer.
        values.push_back(param.kind == PgParam::Kind::Null ? nullptr : param.value.data());
        lengths.push_back(static_cast<int>(param.value.size()));
        formats.push_back(param.kind == PgParam::Kind::Binary ? 1 : 0);
        types.push_back(param.type);
    }
    return Checked(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()), types.data(), values.data(),
                                lengths.data(), formats.data(), binaryResult ? 1 : 0));
}

void PgConnection::ExecScript(const std::string& sql) { Checked(PQexec(conn_.get(), sql.c_str())); }

PgResult PgConnection::Checked(pg_result* raw) {
    // Ownership is taken before any check, so the throw below frees a failed result too; state and
    // primary point into it and are copied into the error first.
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return result;
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = raw ? PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    ServerError error{state ? state : "", Trimmed(primary)};
    // Without a result, or with one that has no primary message, the connection's own message is
    // all there is.
    if (error.text.empty()) error.text = Trimmed(PQerrorMessage(conn_.get()));
    // A lost connection outranks the statement's error, since the same statement may work after
    // Reset.
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        error.text = LostText(primary, PQerrorMessage(conn_.get()));
    } else if (error.sqlstate == "42501") {
        error.text = "Недостаточно прав на сервере: " + error.text;
    }
    throw error;
}

std::string PgConnection::ServerName() const { return DisplayName(conn_.get()); }

std::string PgConnection::User() const {
    const char* user = PQuser(conn_.get());
    return user ? user : "";
}

// This is the state libpq noted at its last traffic; nothing is sent to find out.
bool PgConnection::Lost() const { return PQstatus(conn_.get()) != CONNECTION_OK; }

void PgConnection::Reset() {
    // The server sees a new session: a LISTEN or an open transaction of the old one is gone, and
    // Socket must be asked again.
    PQreset(conn_.get());
    if (Lost()) throw ServerError{{}, ConnectFailureText(conn_.get())};
}

int PgConnection::Socket() const { return PQsocket(conn_.get()); }

std::vector<std::string> PgConnection::TakeNotices(const std::string& channel) {
    // libpq hands out only notices it has already read, so the waiting input is taken in first.
    if (PQconsumeInput(conn_.get()) == 0 || Lost())
        throw ServerError{{}, LostText(nullptr, PQerrorMessage(conn_.get()))};
    std::vector<std::string> payloads;
    while (PGnotify* notice = PQnotifies(conn_.get())) {
        // Notices on other channels are freed and dropped, not kept for a later call. The payload
        // is copied before its memory goes.
        if (channel == notice->relname) payloads.emplace_back(notice->extra);
        PQfreemem(notice);
    }
    return payloads;
}

PgTransaction::PgTransaction(PgConnection& connection, const char* begin) : connection_(connection) {
    // If this throws, the object was never built and its destructor does not run, so no ROLLBACK
    // is sent.
    connection_.Exec(begin);
}

PgTransaction::~PgTransaction() {
    if (!open_) return;
    try {
        connection_.Exec("ROLLBACK");
    } catch (const ServerError&) {
        // A connection lost on the way: the server rolls the transaction back itself.
    }
}

void PgTransaction::Commit() {
    connection_.Exec("COMMIT");
    // Reached only when COMMIT did not throw; after a failure open_ stays true and the destructor
    // still sends ROLLBACK.
    open_ = false;
}
