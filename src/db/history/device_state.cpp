/*
 * Decides a device's state from two sources, the card's own dates and the newest run and check the
 * journal holds of its code. FromJournal loads the records; Note and NoteCheck then keep them in
 * step with entries just written, a run before its check. DeviceStatusOf compares settings only
 * when RecordsLastRun finds the journal's run to be the card's last; otherwise the dates decide.
 * The functions at the end put the result into words.
 */
#include "db/history/device_state.h"

#include <cstdio>

#include "db/card/card_fields.h"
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

// The card's last run as its `program` entry records it.
LastProgramming RunOf(const HistoryEntry& program) {
    // A missing check is not Pending, so only a run that announced one can fail for want of it. An
    // entry without settings is compared as an empty card.
    return {program.written.value_or(EmptyCard()), program.id.value_or(0), program.stamp.time,
            program.check == CheckResult::Pending};
}

DeviceCheck CheckOf(const HistoryEntry& check) {
    return {check.check.value_or(CheckResult::Unread), check.stamp.time, check.checkFields};
}

// A run's card stamp and its entry's time lie within a second or two of each other.
constexpr double kSameRun = 5.0 / 86400;

// A check that came before the card's programming date was a check of an earlier run.
bool OlderThanProgramming(const DeviceCheck& check, const SettingsEntry_v20& card) {
    // A time that cannot be read never makes a check older, so its failure still stands. With a
    // programming date of 11:02:10, a check at 11:02:06 counts and one at 11:02:04 is too old.
    const std::optional<double> days = EntryDayCount(check.time);
    return days && *days + kSameRun < card.ProgDate;
}

}  // namespace

bool IsDateSet(double days) { return days >= 0.001 && LocalFromDayCount(days).has_value(); }

std::optional<double> EntryDayCount(std::string_view time) {
    LocalDateTime t;
    // The first 19 characters end at the seconds and leave out the offset. A one-digit second, as
    // in 2026-12-16T11:02:5+03:00, lets the + reach tail, which makes seven items and refuses the
    // time.
    const std::string text(time.substr(0, 19));
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                    &tail) != 6)
        return std::nullopt;
    const double days = DayCountFromLocal(t);
    if (!LocalFromDayCount(days)) return std::nullopt;
    return days;
}

DeviceRecord DeviceRecordOf(const HistoryEntry* program, const HistoryEntry* check) {
    DeviceRecord record;
    if (program != nullptr) record.run = RunOf(*program);
    if (check != nullptr) record.check = CheckOf(*check);
    return record;
}

ProgrammedDevices ProgrammedDevices::FromJournal(const std::filesystem::path& journal) {
    ProgrammedDevices devices;
    for (const auto& [code, entries] : DeviceStateEntries(journal)) {
        devices.byCode_.emplace(code, DeviceRecordOf(entries.program ? &*entries.program : nullptr,
                                                     entries.check ? &*entries.check : nullptr));
    }
    return devices;
}

// Replaces the whole record, so a check of an earlier run is dropped; NoteCheck replaces the check
// alone and keeps the run.
void ProgrammedDevices::Note(const HistoryEntry& program) { byCode_[program.code] = DeviceRecordOf(&program, nullptr); }

void ProgrammedDevices::NoteCheck(const HistoryEntry& check) { byCode_[check.code].check = CheckOf(check); }

const DeviceRecord* ProgrammedDevices::Find(std::uint32_t code) const {
    const auto it = byCode_.find(code);
    return it == byCode_.end() ? nullptr : &it->second;
}

bool RecordsLastRun(const SettingsEntry_v20& card, std::uint16_t id, std::string_view time) {
    // Equal IDs settle it without the dates. For an entry at 11:02:00, a card with another ID
    // dated 11:02:04 still counts as the same run, one dated 11:02:06 does not. An unreadable
    // entry time leaves the journal's run in force.
    if (card.ProgID == id || !IsDateSet(card.ProgDate)) return true;
    const std::optional<double> entryDays = EntryDayCount(time);
    return !entryDays || card.ProgDate <= *entryDays + kSameRun;
}

DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const DeviceRecord* record) {
    const DeviceState byDates = StateByDates(card);
    const LastProgramming* run = record != nullptr && record->run ? &*record->run : nullptr;
    const DeviceCheck* check = record != nullptr && record->check ? &*record->check : nullptr;
    const bool failed = check != nullptr && check->Failed();
    if (run == nullptr || !RecordsLastRun(card, run->id, run->time)) {
        // Never stands even against a failed check.
        if (failed && byDates != DeviceState::Never && !OlderThanProgramming(*check, card))
            return {DeviceState::VerifyFailed, false};
        return {byDates, false};
    }
    // This comes before the settings are compared, since equal settings say nothing of a device
    // that failed its check. A later check that passed answers a pending run.
    if (failed || (run->checkPending && check == nullptr)) return {DeviceState::VerifyFailed, false};
    if (!CheckSinceProgrammed(run->written, card).Equal()) return {DeviceState::Changed, false};
    // The settings match here, so dates that do not say Programmed only add the note.
    return {DeviceState::Programmed, byDates != DeviceState::Programmed};
}

DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const ProgrammedDevices& devices) {
    return DeviceStatusOf(card, devices.Find(card.KodUoo));
}

DeviceCheck FailedCheckOf(const DeviceRecord& record) {
    if (record.check && record.check->Failed()) return *record.check;
    // Meant for a run whose check never came. A passing check would also end here, so ask only for
    // a VerifyFailed card.
    return {CheckResult::Unread, record.run ? record.run->time : std::string(), {}};
}

std::string FailedCheckText(const DeviceCheck& check, std::string_view when, bool titles) {
    std::string text = "При проверке ";
    text.append(when).append(" прибор не совпал с карточкой");
    if (check.result != CheckResult::Differed) return text + ": его не удалось считать";
    // The heading is the first separator, so an empty list of fields adds nothing to the text.
    const char* separator = ": поля ";
    for (const std::string& name : check.fields) {
        const CardField* field = titles ? FindCardField(name) : nullptr;
        text.append(separator).append(field != nullptr ? std::string(field->title) : name);
        separator = ", ";
    }
    return text;
}

bool NeedsProgramming(DeviceState state) { return state != DeviceState::Programmed; }

std::string_view DeviceStateTitle(DeviceState state) {
    switch (state) {
        case DeviceState::Never: return "Не программировалась";
        case DeviceState::VerifyFailed: return "Не совпал при проверке";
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
        case DeviceState::VerifyFailed: return "verify_failed";
        case DeviceState::Changed: return "changed";
        case DeviceState::Programmed: break;
    }
    return "programmed";
}
