/*
 * Keeps the cards in memory in step with their file, its backup and its journal. Load fills the
 * cards, and the import, merge and stamping methods change them in memory, leaving the save to the
 * caller. Journal lines gather in noted_ and are written after a successful store; a programming
 * run sends them out at once, and a check entry bypasses noted_. The virtual Store, KeepBackup,
 * AppendJournal, Stamp and ProgrammedNoted let a derived class keep this flow with another kind of
 * storage.
 */
#include "db/storage/card_database.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "db/history/history_file.h"

namespace fs = std::filesystem;

CardDatabase::CardDatabase(fs::path file, fs::path legacyFile)
    : path_(std::move(file)), legacy_(std::move(legacyFile)) {}

fs::path CardDatabase::BackupPath() const { return path_.parent_path() / kBackupFileName; }

fs::path CardDatabase::DamagedCopyPath() const {
    // Named after the file that was really read, so a damaged legacy file gets its copy beside
    // itself. The suffix is added to the full name: ProgInfo_20.9KT becomes ProgInfo_20.9KT.bad.
    fs::path bad = loadedFrom_.empty() ? path_ : loadedFrom_;
    bad += ".bad";
    return bad;
}

CardDatabase::LoadResult CardDatabase::Load() {
    // The legacy file is the database's own fallback, never that of a file being brought in.
    fs::path source = path_;
    // The fallback applies when path_ is missing, not when it is damaged: a damaged main file is
    // reported rather than hidden behind older cards.
    if (KindOfFile(source) == FileKind::Missing) source = legacy_;
    loadedFrom_.clear();
    if (KindOfFile(source) == FileKind::Missing) return LoadResult::Missing;
    // Set before the read, so that DamagedCopyPath and KeepDamagedCopy still know the file when
    // the read fails.
    loadedFrom_ = source;
    if (LoadCardFile(source, cards.data(), kCardSlots, templ)) return LoadResult::Loaded;
    // A short read may already have filled some slots, so the cards and the template are reset
    // together.
    cards.fill(EmptyCard());
    templ = EmptyCard();
    return LoadResult::Damaged;
}

std::optional<std::string> CardDatabase::KeepDamagedCopy() const {
    std::ifstream in(loadedFrom_.empty() ? path_ : loadedFrom_, std::ios::binary);
    if (!in) return std::string("не удалось прочитать файл");
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!WriteFileSafely(DamagedCopyPath(), {{bytes.data(), bytes.size()}})) return std::string(kDiskWriteError);
    return std::nullopt;
}

bool CardDatabase::Save(const ErrorReport& report) {
    // Checked before Store, so the refusal also covers a derived class that overrides Store.
    if (const std::optional<std::string> refused = WriteRefusedText()) {
        if (report) report(kErrorCaption, *refused);
        return false;
    }
    return Store(report);
}

bool CardDatabase::Store(const ErrorReport& report) {
    // Cards go first: if they cannot be written, the noted lines stay in noted_ for the next
    // attempt, and the journal does not report changes the file lacks.
    if (!SaveCardFile(path_, cards.data(), kCardSlots, templ, report)) return false;
    WriteNotedChanges();
    return true;
}

void CardDatabase::KeepBackup(const CardTables& current, const ErrorReport& report) {
    WriteBackup(BackupPath(), current, report);
}

bool CardDatabase::Export(const fs::path& file, const ErrorReport& report) const {
    return ExportDatabase(file, *this, report);
}

bool CardDatabase::InLegacyLayout() const {
    // Looks at path_ and not at loadedFrom_: cards that came from the legacy fallback do not make
    // this true.
    if (KindOfFile(path_) != FileKind::Regular) return false;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path_, ec);
    return !ec && IsLegacyLayoutSize(size);
}

ImportOutcome CardDatabase::Import(const fs::path& file, const ErrorReport& report,
                                   const BeforeWriting& beforeWriting) {
    if (!CanSave()) return ImportOutcome::CannotSave;
    // Copied before ImportDatabase replaces the cards, because NoteTableChanges finds the changed
    // cards by comparing the two tables. The copy lives on the heap, which spares the stack a
    // whole card table.
    const auto before = std::make_unique<CardTable>(cards);
    // Calls the virtual KeepBackup, so a derived class's backup is used here too.
    const BackupStep keepBackup = [this, &report](const CardTables& current) { KeepBackup(current, report); };
    if (!ImportDatabase(file, *this, keepBackup, beforeWriting)) return ImportOutcome::LoadFailed;
    NoteTableChanges(HistoryAction::Import, *before, file);
    return ImportOutcome::Imported;
}

MergeResult CardDatabase::Merge(const fs::path& file, const ErrorReport& report, const BeforeWriting& beforeWriting) {
    if (!CanSave()) return {MergeOutcome::CannotSave, 0};
    const auto before = std::make_unique<CardTable>(cards);
    const BackupStep keepBackup = [this, &report](const CardTables& current) { KeepBackup(current, report); };
    const MergeResult result = MergeDatabase(file, *this, keepBackup, beforeWriting);
    // Other outcomes note nothing; the caller learns of them from the result.
    if (result.outcome == MergeOutcome::Merged) NoteTableChanges(HistoryAction::Merge, *before, file);
    return result;
}

ImportOutcome CardDatabase::ImportBackup(const ErrorReport& report, const BeforeWriting& beforeWriting) {
    // Going through Import brings the same CanSave check and journals the undo as an import from
    // the backup path.
    return Import(BackupPath(), report, beforeWriting);
}

fs::path CardDatabase::HistoryPath() const { return HistoryFileOf(path_); }

void CardDatabase::NoteCardChange(HistoryAction action, int slot, const SettingsEntry_v20& before,
                                  const std::string& restoredFrom) {
    // The slot must already hold the new card, since the line is built from `before` and the
    // slot's present content.
    noted_ += CardChangeLine(action, Stamp(), slot, before, cards[slot], restoredFrom);
}

void CardDatabase::NoteTableChanges(HistoryAction action, const CardTable& before, const fs::path& file) {
    // The file as the operator can find it again; a plan read from memory names none.
    std::error_code error;
    // Made absolute and tidied, so /a/b/../c is noted as /a/c. If the absolute path cannot be
    // found, the name is noted as given.
    const fs::path named = file.empty() ? fs::path() : fs::absolute(file, error).lexically_normal();
    noted_ += TableChangeLines(action, Stamp(), before, cards, (error ? file : named).string());
}

HistoryEntry CardDatabase::StampProgrammed(int slot, std::uint16_t newProgId, double now, bool checkFollows) {
    // Copied before stamping, since the entry needs the card on both sides of the change.
    const SettingsEntry_v20 before = cards[slot];
    StampProgrammedCard(cards[slot], newProgId, now);
    HistoryEntry entry = ProgramEntry(Stamp(), slot, before, cards[slot]);
    // Must precede HistoryLine, so that the journal line and the returned entry both say the check
    // is pending.
    if (checkFollows) entry.check = CheckResult::Pending;
    noted_ += HistoryLine(entry);
    // The base version writes the whole of noted_, so lines still waiting for a save go out ahead
    // of this entry, in their order.
    ProgrammedNoted(slot);
    return entry;
}

std::optional<std::string> CardDatabase::HoldForProgramming(int) { return std::nullopt; }

void CardDatabase::ProgrammedNoted(int) { WriteNotedChanges(); }

HistoryEntry CardDatabase::RecordCheck(int slot, std::uint16_t id, CheckResult result,
                                       std::vector<std::string> fields) {
    HistoryEntry entry = CheckEntry(Stamp(), slot, cards[slot].KodUoo, id, result, std::move(fields));
    // Written directly: lines waiting in noted_ stay there for their save.
    WriteJournalLines(HistoryLine(entry));
    return entry;
}

HistoryStamp CardDatabase::Stamp() const { return CurrentHistoryStamp(); }

bool CardDatabase::AppendJournal(const std::string& lines) { return AppendHistoryLines(HistoryPath(), lines); }

void CardDatabase::WriteNotedChanges() {
    if (noted_.empty()) return;
    WriteJournalLines(noted_);
    // Cleared even when the write failed, so a later save does not repeat these lines.
    noted_.clear();
}

// The journal never holds up the database: a failed write is told once and
// its entries are let go.
void CardDatabase::WriteJournalLines(const std::string& lines) {
    const bool written = AppendJournal(lines);
    if (written || historyWarned_) return;
    // Set even when no warning callback is installed, so one installed after the first failure
    // stays silent.
    historyWarned_ = true;
    if (historyWarning_) historyWarning_(HistoryWriteFailedText(HistoryPath()));
}

WriterLock::Status CardDatabase::Lock() {
    // A FIFO, a device or a folder is no database: Load says so, and no lock file lands beside it.
    if (KindOfFile(path_) == FileKind::Other) return WriterLock::Status::Failed;
    // The lock file sits beside the real file, so every name of one database shares it.
    const fs::path target = WriteTarget(path_).value_or(path_);
    fs::path lockFile = target;
    lockFile += ".lock";
    return lock_.Take(lockFile, target);
}

std::string CardDatabase::LockedText() const {
    return "БД «" + path_.string() + "» уже открыта другой программой (окном или командой); повторите позже.";
}

std::optional<std::string> CardDatabase::WriteRefusedText() const {
    if (!HasOtherHardLinks(path_)) return std::nullopt;
    return "БД «" + path_.string() +
           "» не записывается: у файла есть другие жёсткие ссылки (имена), а сохранение заменило бы файл только под "
           "одним из них, и каждое имя брало бы свою блокировку и свой журнал изменений. Оставьте у файла одно имя "
           "(вместо жёсткой ссылки сделайте символическую: ln -s).";
}

bool CardDatabase::CanSave() const { return !WriteRefusedText() && CanWriteFile(path_); }

void StampProgrammedCard(SettingsEntry_v20& card, std::uint16_t newProgId, double now) {
    card.ProgDate = now;
    // The old ID must be kept before it is overwritten: with ProgID 7 and PrevProgID 5, a new ID 8
    // leaves 8 and 7, and 5 is dropped.
    card.PrevProgID = card.ProgID;
    card.ProgID = newProgId;
}

std::string HistoryWriteFailedText(const fs::path& journal) {
    return "Журнал изменений «" + journal.string() +
           "» не удалось записать; изменения карточек сохраняются в БД, но в журнал не попадают.";
}
