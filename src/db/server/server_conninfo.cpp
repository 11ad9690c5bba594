#include "db/server/server_conninfo.h"

#include <libpq-fe.h>

#include <memory>

namespace {

// libpq expands a string with "=" or a postgres:// URI; anything else is a database name.
bool IsExpanded(const std::string& conninfo) {
    return conninfo.find('=') != std::string::npos || conninfo.rfind("postgresql://", 0) == 0 ||
           conninfo.rfind("postgres://", 0) == 0;
}

struct FreeOptions {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

std::optional<std::string> ConninfoRefusal(const std::string& conninfo) {
    if (!IsExpanded(conninfo)) return std::nullopt;
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, FreeOptions> options(PQconninfoParse(conninfo.c_str(), &error));
    if (!options) {
        // The parser's message quotes the string, which may hold a password: it is not shown.
        PQfreemem(error);
        return std::string(
            "Строка подключения к серверу не разобрана (пример: \"host=/run/postgresql dbname=uoo9kt\" "
            "или postgresql://host/uoo9kt)");
    }
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr && option->val[0] != '\0')
            return std::string(kPasswordInConninfoText);
    }
    return std::nullopt;
}
