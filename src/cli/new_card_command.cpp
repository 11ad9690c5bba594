/*
 * Turns the contents of a device into a new card and saves it. OpenForNewCard runs before the
 * device is read, AddCardFromDevice after it, on the same database. The latter builds the card,
 * normalises it, lists what changed and runs the save checks, all on copies; the database is
 * touched only once nothing can refuse the card any more.
 */
#include "new_card_command.h"

#include <algorithm>

#include "cli_database.h"
#include "db/bulk/apply_report.h"
#include "db/card/card_fields.h"
#include "db/form/card_form_values.h"
#include "db/form/saved_card.h"
#include "db/bulk/card_from_device.h"
#include "db/form/card_index.h"
#include "db/card/card_lookup.h"
#include "db/card/cp1251.h"
#include "db/card/day_count.h"
#include "db/card/message_line.h"
#include "interrupt_stop.h"

std::unique_ptr<CardDatabase> OpenForNewCard(const CliArgs& args) {
    std::unique_ptr<CardDatabase> db = OpenCliDatabase(args, DatabaseUse::Write);
    if (!db->CanSave()) throw CommandFailure{CannotSaveText(*db)};
    return db;
}

AddedCard AddCardFromDevice(CardDatabase& db, const ReadOutcome& outcome, const std::string& ncard) {
    SettingsEntry_v20 asked = CardFromDeviceSettings(outcome.ReadBack.data(), outcome.ReadGeneration);
    // Another name for asked, not a copy: the number and date set below are therefore part of what
    // is compared with stored.
    SettingsEntry_v20& card = asked;
    const std::uint32_t code = card.KodUoo;
    if (const SettingsEntry_v20* existing = FindCardInUse(db.cards, code)) {
        throw CommandFailure{"Карточка с кодом " + std::to_string(code) + " уже есть в базе (слот " +
                             std::to_string(existing - db.cards.data()) + "); read --new-card не заменяет карточки"};
    }
    const int slot = FirstFreeSlot(db.cards);
    if (slot < 0) throw CommandFailure{"В БД нет свободного слота: все " + std::to_string(kCardSlots) + " заняты"};
    const std::optional<std::string> number = Utf8ToCp1251(ncard);
    if (!number) throw CommandFailure{"В номере карточки есть символ, которого нет в кодировке Windows-1251: " + ncard};
    SetCardText(card.NCard, *number);
    FullTexts fullTexts;
    // A number that fills the field or exceeds it is also kept whole, so the checks below see the
    // full text and not just what the fixed array holds. The size is counted in Windows-1251, one
    // byte per character.
    if (number->size() >= sizeof card.NCard) fullTexts["NCard"] = *number;
    card.EditDate = DayCountNow();
    const SettingsEntry_v20 stored = CardAsSaved(asked);
    AddedCard added{slot, {}};
    for (const CardField& field : AllCardFields())
        if (field.kind == FieldKind::Text ? FieldText(asked, field) != FieldText(stored, field)
                                          : !std::ranges::equal(FieldBytes(asked, field), FieldBytes(stored, field)))
            added.adjustments.push_back(FieldChangeText(asked, stored, field));

    // The checks run on the normalised card, since that is what gets stored.
    const std::vector<std::string> problems = CardSaveProblems(stored, fullTexts, CardIndex(db.cards), slot);
    if (!problems.empty()) {
        std::string text = "Карточка с кодом " + std::to_string(code) + " не добавлена: она не проходит проверки:";
        for (const std::string& p : problems) text += "\n" + OneLine(p);
        throw CommandFailure{text};
    }
    // The last point where Ctrl+C can cancel. The object lives to the end of the function, so it
    // covers the save too.
    const WriteUnderway writing;
    // Copied before the slot is overwritten, because the history entry needs the earlier contents.
    const SettingsEntry_v20 before = db.cards[slot];
    db.cards[slot] = stored;
    db.templ = MakeTemplateCard(stored);
    db.NoteCardChange(HistoryAction::Save, slot, before);
    SaveCliDatabase(db);
    return added;
}
