/*
 * Gathers the stamp from the clock, the effective user, the host and the build; a failed lookup
 * leaves a number or an empty text instead of raising an error.
 */
#include "history_stamp.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "version.h"

std::string LocalTimeWithOffset(std::time_t t) {
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return {};
    std::array<char, 40> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string out(text.data(), n);
    // %z gives "+0300"; ISO 8601's extended form wants "+03:00".
    if (out.size() >= 5) out.insert(out.size() - 2, ":");
    return out;
}

HistoryStamp CurrentHistoryStamp() {
    HistoryStamp stamp;
    stamp.time = LocalTimeWithOffset(std::time(nullptr));
    const uid_t uid = ::geteuid();
    const passwd* account = ::getpwuid(uid);
    // pw_name lies in storage the next account lookup may overwrite, so it is copied at once.
    stamp.user = account != nullptr && account->pw_name != nullptr ? account->pw_name : std::to_string(uid);
    // Zero-filled and passed one byte short, so even a truncated name ends in a zero.
    std::array<char, HOST_NAME_MAX + 1> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) stamp.host = host.data();
    stamp.version = UOO9KT_VERSION;
    return stamp;
}
