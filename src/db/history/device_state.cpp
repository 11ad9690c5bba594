#include "db/history/device_state.h"

#include <cstdio>

#include "db/card/day_count.h"
#include "db/card/read_back_check.h"
#include "db/history/history_file.h"

namespace {

// The card's own dates: never programmed, changed after it, or programmed.
DeviceState StateByDates(const SettingsEntry_v20& card) {
    const double progDate = card.ProgDate;
    const double editDate = card.EditDate;
    if (!IsDateSet(progDate)) return DeviceState::Never;
    // An edit date that is no date (NaN) cannot be later: the card counts as programmed.
    return editDate > progDate ? DeviceState::Changed : DeviceState::Programmed;
}

// The wall-clock time of a journal entry, as the computer that wrote it read
// its clock, as a day count; nothing for a time not in the journal's form.
std::optional<double> EntryDayCount(std::string_view time) {
    LocalDateTime t;
    const std::string text(time.substr(0, 19));
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                    &tail) != 6)
        return std::nullopt;
    const double days = DayCountFromLocal(t);
    if (!LocalFromDayCount(days)) return std::nullopt;
    return days;
}

LastProgramming FromEntry(const HistoryEntry& program) {
    return {program.written.value_or(EmptyCard()), program.id.value_or(0), program.stamp.time};
}

}  // namespace

bool IsDateSet(double days) { return days >= 0.001 && LocalFromDayCount(days).has_value(); }

ProgrammedDevices ProgrammedDevices::FromJournal(const std::filesystem::path& journal) {
    ProgrammedDevices devices;
    for (const auto& [code, entry] : LastProgramEntries(journal)) devices.byCode_.emplace(code, FromEntry(entry));
    return devices;
}

void ProgrammedDevices::Note(const HistoryEntry& program) { byCode_[program.code] = FromEntry(program); }

const LastProgramming* ProgrammedDevices::Find(std::uint32_t code) const {
    const auto it = byCode_.find(code);
    return it == byCode_.end() ? nullptr : &it->second;
}

bool RecordsLastRun(const SettingsEntry_v20& card, std::uint16_t id, std::string_view time) {
    if (card.ProgID == id || !IsDateSet(card.ProgDate)) return true;
    const std::optional<double> entryDays = EntryDayCount(time);
    // A run's card stamp and its entry's time lie within a second or two of each other.
    constexpr double kSameRun = 5.0 / 86400;
    return !entryDays || card.ProgDate <= *entryDays + kSameRun;
}

DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const LastProgramming* last) {
    const DeviceState byDates = StateByDates(card);
    if (last == nullptr || !RecordsLastRun(card, last->id, last->time)) return {byDates, false};
    if (!CheckSinceProgrammed(last->written, card).Equal()) return {DeviceState::Changed, false};
    return {DeviceState::Programmed, byDates != DeviceState::Programmed};
}

DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const ProgrammedDevices& devices) {
    return DeviceStatusOf(card, devices.Find(card.KodUoo));
}

bool NeedsProgramming(DeviceState state) { return state != DeviceState::Programmed; }

std::string_view DeviceStateTitle(DeviceState state) {
    switch (state) {
        case DeviceState::Never: return "Не программировалась";
        case DeviceState::Changed: return "Изменена после программирования";
        case DeviceState::Programmed: break;
    }
    return "Запрограммирована";
}

std::string DeviceStatusText(const DeviceStatus& status) {
    std::string text(DeviceStateTitle(status.state));
    if (status.onlyDataChanged) text.append(" (").append(kOnlyDataChangedText).append(")");
    return text;
}

std::string_view DeviceStateKey(DeviceState state) {
    switch (state) {
        case DeviceState::Never: return "never";
        case DeviceState::Changed: return "changed";
        case DeviceState::Programmed: break;
    }
    return "programmed";
}
