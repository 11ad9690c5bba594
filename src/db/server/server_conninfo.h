// The string that names a server (--server): a libpq connection string, a
// URI, or a bare database name. A password never travels in it: it lives in
// the password file, where libpq looks for it.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kPasswordInConninfoText =
    "Пароль в строке подключения не принимается: задайте его в ~/.pgpass (или в файле PGPASSFILE)";

// Why `conninfo` is refused before any connection: it holds a password, or it
// does not parse. Nothing when it may be used.
std::optional<std::string> ConninfoRefusal(const std::string& conninfo);
