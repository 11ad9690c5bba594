/*
 * Each function asks the C library once and copies the answer into a value of its own; a failed
 * lookup gives nothing, an empty string or, for the login name, the user's number.
 */
#include "db/platform/local_system.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>

std::optional<LocalTime> LocalTimeOf(std::time_t t) {
    LocalTime local;
    if (::localtime_r(&t, &local.parts) == nullptr) return std::nullopt;
    local.offsetSeconds = local.parts.tm_gmtoff;
    return local;
}

std::string AccountUserName() {
    const uid_t uid = ::geteuid();
    // The record lies in storage a later getpwuid call may overwrite, so only a copy of the name
    // leaves here.
    const passwd* account = ::getpwuid(uid);
    return account != nullptr && account->pw_name != nullptr ? account->pw_name : std::to_string(uid);
}

std::optional<std::string> AccountHomeFolder() {
    const passwd* account = ::getpwuid(::geteuid());
    if (account == nullptr || account->pw_dir == nullptr) return std::nullopt;
    return std::string(account->pw_dir);
}

std::string HostName() {
    std::array<char, HOST_NAME_MAX + 1> host{};
    // The last byte of the zero-filled array is not offered, so a name cut short still ends in a
    // zero.
    if (::gethostname(host.data(), host.size() - 1) != 0) return {};
    return host.data();
}
