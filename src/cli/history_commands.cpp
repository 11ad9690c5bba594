/*
 * Shows a card's change history and compares the card with what was last programmed. Both commands
 * read the journal through ReadHistoryOf. RunHistory prints the entries as text or JSON and needs
 * no loaded database, while RunDiff loads the card, finds its latest programming and check
 * entries, and compares the card as programmed with the card as it is now. Secret values are
 * masked in both unless --show-secrets is given.
 */
#include "history_commands.h"

#include <QDateTime>
#include <iostream>
#include <string>

#include "cli_database.h"
#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/day_count.h"
#include "db/history/device_state.h"
#include "db/history/history_file.h"
#include "db/history/history_versions.h"
#include "db/card/text_escape.h"
#include "db/card/read_back_check.h"
#include "locale/date_text.h"

namespace {

// Strings lose their JSON quotes and null becomes empty. An ID is formatted only up to 0xFFFF, so
// the narrowing to 16 bits cannot cut it: 65536 is printed as a plain number instead.
std::string ValueText(const std::string& field, const HistoryJson& value) {
    if (value.is_string()) return EscapeControls(value.get_ref<const std::string&>());
    if (value.is_null()) return {};
    if (IsProgIdField(field) && value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFF)
        return ProgIdText(value.get<std::uint16_t>());
    return value.dump();
}

// The first match wins: an ID, then a file, then the entry restored from. An entry with none of
// them adds no column.
std::string EntryDetail(const HistoryEntry& entry) {
    if (entry.id) return "\tID " + ProgIdText(*entry.id);
    if (!entry.file.empty()) return "\tфайл " + EscapeControls(entry.file);
    if (!entry.restoredFrom.empty()) return "\tиз записи " + EscapeControls(entry.restoredFrom);
    return {};
}

// Journal text is escaped before printing, so that its contents cannot break the tab-separated
// heading or the indented lines under it.
std::string EntryText(const HistoryEntry& entry) {
    std::string out = EscapeControls(entry.stamp.time) + '\t' + EscapeControls(entry.action) + '\t' +
                      EscapeControls(entry.stamp.user + "@" + entry.stamp.host) + "\tслот " +
                      std::to_string(entry.slot) + EntryDetail(entry) + '\n';
    if (entry.action == HistoryActionKey(HistoryAction::Check))
        out += "  " + EscapeControls(CheckOutcomeText(entry, false)) + '\n';
    // A new card's values, or a removed one's, once under their heading; a change before and after.
    switch (entry.form) {
        case ChangeForm::Changed:
            for (const FieldChange& change : entry.changes) {
                out += "  " + EscapeControls(change.field) + ": " + ValueText(change.field, change.before) + " → " +
                       ValueText(change.field, change.after) + '\n';
            }
            break;
        case ChangeForm::Created:
        case ChangeForm::Removed: {
            // A created card has its values in after and a removed one in before, so only that
            // side is printed.
            const bool created = entry.form == ChangeForm::Created;
            out += created ? "  Создана:\n" : "  Удалена:\n";
            for (const FieldChange& change : entry.changes) {
                out += "    " + EscapeControls(change.field) + ": " +
                       ValueText(change.field, created ? change.after : change.before) + '\n';
            }
            break;
        }
    }
    return out;
}

CardHistory ReadHistoryOf(const std::filesystem::path& journal, std::uint32_t code) {
    CardHistory history = ReadCardHistory(journal, code);
    // Damaged lines are only counted and told on standard error; the entries that could be read
    // are still used.
    if (history.skipped > 0) std::cerr << "Пропущено повреждённых строк журнала изменений: " << history.skipped << '\n';
    return history;
}

// "При проверке 16.12.2026 11:02 прибор не совпал с карточкой: поля IPLoc": the check's time in this
// computer's time zone, as the printouts give dates.
std::string FailedCheckSentence(const DeviceCheck& check) {
    // A time that Qt cannot parse as ISO is shown as the journal has it, escaped, rather than
    // lost.
    const QDateTime t = QDateTime::fromString(QString::fromStdString(check.time), Qt::ISODate).toLocalTime();
    const std::string when =
        t.isValid() ? DocumentDateText(DayCountFromLocal({t.date().year(), t.date().month(), t.date().day(),
                                                          t.time().hour(), t.time().minute(), t.time().second(), 0}))
                          .toStdString()
                    : EscapeControls(check.time);
    return FailedCheckText(check, when, false);
}

std::string Shown(const SettingsEntry_v20& card, const CardField& field, bool showSecrets) {
    const std::string value = EscapeControls(FieldShown(card, field));
    // An empty secret is shown as empty, not masked, so the output still tells a secret that is
    // set from one that is not.
    return !showSecrets && IsSecretField(field) && !value.empty() ? std::string(kSecretMask) : value;
}

}  // namespace

int RunHistory(const CliArgs& args) {
    const std::uint32_t code = ParseCode(args.positional[0]);
    // The journal alone: a card deleted long ago still has its history.
    const CardHistory history = ReadHistoryOf(NamedCliDatabase(args)->HistoryPath(), code);
    const bool showSecrets = args.Flag("--show-secrets");
    if (args.Flag("--json")) {
        HistoryJson list = HistoryJson::array();
        for (const HistoryEntry& entry : history.entries) list.push_back(HistoryEntryJson(entry, showSecrets));
        // The list is one compact line with non-ASCII text left as it is. The replace handler
        // matters: by default dump throws on invalid UTF-8, and one bad string would stop the
        // whole output.
        std::cout << list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }
    std::string out;
    // Text entries are masked before formatting, because EntryText itself prints whatever values
    // it is given.
    for (const HistoryEntry& entry : history.entries) out += EntryText(showSecrets ? entry : MaskSecrets(entry));
    std::cout << out;
    return 0;
}

// Exit status 0 means no change since programming and no failed check; differences or a failed
// check give 1, as does a CommandFailure.
int RunDiff(const CliArgs& args) {
    const std::uint32_t code = ParseCode(args.positional[0]);
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args);
    const SettingsEntry_v20 card = CardWithCode(*db, code);
    const CardHistory history = ReadHistoryOf(db->HistoryPath(), code);
    const StateEntryRefs entries = StateEntriesOf(history.entries, code);
    const DeviceRecord record = DeviceRecordOf(entries.program, entries.check);
    // The device state's rule: a device that did not match its card when checked is no "nothing changed".
    const bool checkFailed = DeviceStatusOf(card, &record).state == DeviceState::VerifyFailed;
    // Printed before the checks below that may throw, so the failed check is told even when no
    // comparison is possible.
    if (checkFailed) std::cout << FailedCheckSentence(FailedCheckOf(record)) << '\n';
    const HistoryEntry* program = entries.program;
    if (program == nullptr) {
        throw CommandFailure{"В журнале изменений нет записи о программировании карточки с кодом УО " +
                             std::to_string(code)};
    }
    // A run the journal never saw leaves the comparison to the card's dates.
    if (!RecordsLastRun(card, program->id.value_or(0), program->stamp.time)) {
        throw CommandFailure{"Карточка с кодом УО " + std::to_string(code) + " запрограммирована (ID " +
                             ProgIdText(card.ProgID) +
                             ") позже последней записи о программировании в журнале изменений (ID " +
                             ProgIdText(program->id.value_or(0)) + ")"};
    }
    // The device is not read here: its side is rebuilt from the programming entry in the journal.
    const ReadBackCheck check = CheckSinceProgrammed(ProgrammedCard(*program), card);
    if (check.Equal()) {
        // Fields may be equal although the last check failed; the sentence already printed then
        // stands alone, without the "no changes" line, and the status is 1.
        if (checkFailed) return 1;
        std::cout << "Изменений после программирования нет\n";
        return 0;
    }
    const bool showSecrets = args.Flag("--show-secrets");
    std::string out;
    for (const CardField* field : check.fields) {
        // The device's side comes first and the card's second, the same order as in the Version
        // line. Two different secrets both appear as the mask, so the line shows that they differ
        // but not how.
        out += std::string(field->name) + ": " + Shown(check.device, *field, showSecrets) + " / " +
               Shown(check.expected, *field, showSecrets) + '\n';
    }
    // The generation is compared apart from the fields, so this line may be the only difference
    // printed.
    if (check.GenerationDiffers())
        out +=
            "Version: " + std::to_string(check.deviceGeneration) + " / " + std::to_string(check.cardGeneration) + '\n';
    std::cout << out;
    return 1;
}
