// One connection to a PostgreSQL server through libpq: the connection and its
// results freed with their owners, statements with bound parameters only
// (text, or bytes sent in binary), and a transaction rolled back unless it
// was committed. libpq's own header stays in the source.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// A failure on the server or on the way to it, in the operator's words.
// `sqlstate` is the server's five-character code, empty when the server
// never answered (no connection, a connection lost).
struct ServerError {
    std::string sqlstate;
    std::string text;
    // The server wants a password and libpq found none (or refused the one
    // given): the window asks for it, naming the role and the server.
    bool needsPassword = false;
    std::string role{};
    std::string server{};
};

// A statement's parameter: a text (or NULL), or bytes sent in binary, as for
// bytea and binary arrays.
struct PgParam {
    enum class Kind { Null, Text, Binary };
    Kind kind = Kind::Null;
    std::string value;
    unsigned int type = 0;  // the type's oid for binary values; 0 lets the server infer it

    static PgParam Null() { return {}; }
    static PgParam Text(std::string text) { return {Kind::Text, std::move(text), 0}; }
    static PgParam Bytes(std::string bytes, unsigned int type) { return {Kind::Binary, std::move(bytes), type}; }
};

// Type oids of the binary parameters the program sends.
inline constexpr unsigned int kPgBool = 16;
inline constexpr unsigned int kPgBytea = 17;
inline constexpr unsigned int kPgInt4 = 23;
inline constexpr unsigned int kPgText = 25;
inline constexpr unsigned int kPgBoolArray = 1000;
inline constexpr unsigned int kPgByteaArray = 1001;
inline constexpr unsigned int kPgInt4Array = 1007;
inline constexpr unsigned int kPgTextArray = 1009;

// A one-dimensional array in the binary form PostgreSQL reads: `items` of the
// element type `elementType` (each already in that type's binary form;
// nothing for NULL).
PgParam BinaryArray(unsigned int arrayType, unsigned int elementType,
                    const std::vector<std::optional<std::string>>& items);
// A 4-byte integer and a boolean in their binary forms, for BinaryArray.
std::string BinaryInt4(std::int32_t value);
std::string BinaryBool(bool value);

// The rows a statement returned; every value as text, except that the
// statement may ask for bytes (`binary`), as for bytea columns.
class PgResult {
public:
    explicit PgResult(pg_result* result) : result_(result) {}

    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string_view Value(int row, int column) const;

private:
    struct Free {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Free> result_;
};

class PgConnection {
public:
    // Connects with the libpq connection string or URI `conninfo` (the PG*
    // variables and the password file work as libpq defines them), as the
    // application `applicationName` unless the string names another. Throws
    // ServerError with the operator's text: the server not reached, the login
    // refused, a password wanted and none found. A `password` the operator
    // typed goes to libpq only, never into a text.
    PgConnection(const std::string& conninfo, const std::string& applicationName, const std::string& password = {});

    // Runs one statement; every value is a parameter ($1, $2 …). With
    // `binaryResult` the values come as bytes. Throws ServerError; a refusal
    // for want of rights (42501) reads "Недостаточно прав на сервере: …".
    PgResult Exec(const std::string& sql, const std::vector<PgParam>& params = {}, bool binaryResult = false);

    // Runs the program's own statements, several at once, none with a value
    // from outside (the schema).
    void ExecScript(const std::string& sql);

    // The server as the operator knows it: "host/database".
    std::string ServerName() const;
    // The role the server authenticated.
    std::string User() const;

    // True once the connection is gone (the server stopped, the network cut).
    bool Lost() const;
    // Connects again as before, password included; throws ServerError.
    void Reset();
    // The socket to watch for notices; -1 when there is none.
    int Socket() const;
    // The payloads of the notices on `channel` that arrived, without
    // waiting; throws ServerError once the connection is lost.
    std::vector<std::string> TakeNotices(const std::string& channel);

private:
    // `raw` when it succeeded; otherwise throws its ServerError.
    PgResult Checked(pg_result* raw);

    struct Close {
        void operator()(pg_conn* conn) const;
    };
    std::unique_ptr<pg_conn, Close> conn_;
};

// BEGIN now; ROLLBACK when destroyed before Commit, so a failure part way
// leaves the server as it was.
class PgTransaction {
public:
    // `begin` may ask for an isolation level or a read-only transaction.
    explicit PgTransaction(PgConnection& connection, const char* begin = "BEGIN");
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    ~PgTransaction();

    void Commit();

private:
    PgConnection& connection_;
    bool open_ = true;
};
