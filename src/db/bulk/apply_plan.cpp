#include "db/bulk/apply_plan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "db/card/card_fields.h"
#include "db/form/card_form_values.h"
#include "db/form/card_index.h"
#include "db/card/field_limits.h"
#include "db/card/field_value.h"
#include "db/card/new_mac.h"

namespace {

// Bookkeeping the program keeps itself: a file may name it (show --json
// prints it), its value is read and left.
constexpr std::string_view kKeptFields[] = {"EditDate", "ProgDate", "ProgID", "PrevProgID"};

bool IsKeptField(const CardField& field) {
    return std::find(std::begin(kKeptFields), std::end(kKeptFields), field.name) != std::end(kKeptFields);
}

FieldValue ParseCell(const CardField& field, const CellValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return ParseFieldText(field, *text);
    return ParseFieldJson(field, std::get<nlohmann::json>(value));
}

std::string Named(const CardField& field, const std::string& text) { return std::string(field.name) + ": " + text; }

// A new card as the window starts one in an empty slot: the template card as
// a generation-2 card without option bits; its balance phones stay empty, as
// the template's balance check is off.
SettingsEntry_v20 NewCard(const SettingsEntry_v20& templ) {
    SettingsEntry_v20 card = templ;
    card.Version = 2;
    card.Flags = 0;
    SetCardText(card.BalPhoneSim1, "");
    SetCardText(card.BalPhoneSim2, "");
    return card;
}

// What planning a row needs beside its ApplyRow: the code as written, the texts
// too long for the card, whether the row names a MAC.
struct Draft {
    std::string codeText;
    FullTexts fullTexts;
    bool macGiven = false;
};

class Planner {
public:
    Planner(const CardTables& db, const SettingsEntry_v20& templ, double now, std::mt19937& random)
        : db_(db), templ_(templ), now_(now), random_(random) {
        // The first card in slot order stands for a code, as everywhere else.
        for (int slot = kCardSlots - 1; slot >= 0; --slot) {
            const std::uint32_t code = db.cards[slot].KodUoo;
            if (IsSlotInUse(db.cards[slot])) slotOfCode_[code] = slot;
        }
        for (std::string_view name : kLimitedFields) limited_.push_back(FindCardField(name));
    }

    ApplyPlan Plan(const InputRows& input) {
        plan_.problems = input.problems;
        // The rows are planned in place; reserved, so the cards placed below stay where they are.
        plan_.rows.reserve(input.rows.size());
        drafts_.reserve(input.rows.size());
        for (const InputRow& row : input.rows) Read(row);
        if (PlaceNewCards()) {
            DrawMacs();
            Validate();
        }
        std::stable_sort(plan_.problems.begin(), plan_.problems.end(),
                         [](const InputProblem& a, const InputProblem& b) { return a.row < b.row; });
        return std::move(plan_);
    }

private:
    void Problem(int row, const std::string& code, std::string text) {
        plan_.problems.push_back({row, code, std::move(text)});
    }

    void Read(const InputRow& input) {
        const auto codeCell = std::find_if(input.cells.begin(), input.cells.end(),
                                           [](const InputCell& c) { return c.field->name == "KodUoo"; });
        if (codeCell == input.cells.end()) {
            Problem(input.row, {}, "нет KodUoo: по нему узнаётся карточка");
            return;
        }
        const std::string codeText = CellText(codeCell->value);
        const FieldValue code = ParseCell(*codeCell->field, codeCell->value);
        if (code.status != FieldValue::Status::Value) {
            Problem(input.row, codeText,
                    code.status == FieldValue::Status::Wrong ? Named(*codeCell->field, code.error)
                                                             : "не указан KodUoo: по нему узнаётся карточка");
            return;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, code.bytes.data(), sizeof value);
        if (const auto seen = rowOfCode_.find(value); seen != rowOfCode_.end()) {
            Problem(input.row, codeText, "код " + codeText + " уже есть в строке " + std::to_string(seen->second));
            return;
        }
        rowOfCode_[value] = input.row;

        ApplyRow& row = plan_.rows.emplace_back();
        Draft& draft = drafts_.emplace_back();
        draft.codeText = codeText;
        row.row = input.row;
        row.code = value;
        if (const auto it = slotOfCode_.find(value); it != slotOfCode_.end()) {
            row.slot = it->second;
            row.before = row.after = db_.cards[it->second];
            row.action = ApplyAction::Unchanged;
        } else {
            row.before = EmptyCard();
            row.after = NewCard(templ_);
            row.after.KodUoo = value;
            row.action = ApplyAction::New;
        }

        for (const InputCell& cell : input.cells) {
            const CardField& field = *cell.field;
            if (field.name == "KodUoo") continue;
            const FieldValue parsed = ParseCell(field, cell.value);
            if (parsed.status == FieldValue::Status::Wrong) Problem(input.row, codeText, Named(field, parsed.error));
            if (parsed.status != FieldValue::Status::Value || IsKeptField(field)) continue;
            draft.macGiven = draft.macGiven || field.name == "Mac";
            Put(row.after, draft.fullTexts, field, parsed.bytes);
        }
        if (row.action == ApplyAction::New) {
            for (const CardField* field : limited_)
                if (auto wrong = OutsideFormLimits(row.after, *field))
                    Problem(input.row, codeText, Named(*field, *wrong));
        } else {
            for (const CardField& field : AllCardFields())
                if (FieldDiffers(row.before, row.after, field, draft.fullTexts)) row.changed.push_back(&field);
            for (const CardField* field : row.changed)
                if (auto wrong = OutsideFormLimits(row.after, *field))
                    Problem(input.row, codeText, Named(*field, *wrong));
            if (!row.changed.empty()) row.action = ApplyAction::Changed;
        }
        if (row.action != ApplyAction::Unchanged) row.after.EditDate = now_;
    }

    // Stores a value, keeping a text whole beside the card when the field cannot hold it.
    static void Put(SettingsEntry_v20& card, FullTexts& fullTexts, const CardField& field, const std::string& bytes) {
        if (field.kind == FieldKind::Text) {
            if (bytes == FieldText(card, field)) return;
            SetFieldText(card, field, bytes);
            if (bytes.size() > field.size - 1) fullTexts[field.name] = bytes;
            return;
        }
        SetFieldBytes(card, field, bytes);
    }

    static bool FieldDiffers(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const CardField& field,
                             const FullTexts& fullTexts) {
        if (IsKeptField(field)) return false;
        if (field.kind == FieldKind::Text)
            return fullTexts.count(field.name) || FieldText(a, field) != FieldText(b, field);
        return std::memcmp(FieldBytes(a, field).data(), FieldBytes(b, field).data(), field.size) != 0;
    }

    // The new cards into the first free slots, in row order; false when they do not fit.
    bool PlaceNewCards() {
        int inUse = 0;
        for (const SettingsEntry_v20& card : db_.cards) inUse += IsSlotInUse(card) ? 1 : 0;
        plan_.cardsAfter = inUse + plan_.Count(ApplyAction::New);
        if (plan_.TooManyCards()) return false;
        int next = 0;
        for (ApplyRow& row : plan_.rows) {
            if (row.action != ApplyAction::New) continue;
            while (IsSlotInUse(db_.cards[next])) ++next;
            row.slot = next++;
        }
        placed_.assign(kCardSlots, nullptr);
        for (const ApplyRow& row : plan_.rows) placed_[row.slot] = &row.after;
        return true;
    }

    // The card a slot would hold once applied.
    const SettingsEntry_v20& Resulting(int slot) const { return placed_[slot] ? *placed_[slot] : db_.cards[slot]; }

    // A new card without a MAC in its row gets one no other card holds.
    void DrawMacs() {
        std::unordered_set<std::uint64_t> taken;
        for (int slot = 0; slot < kCardSlots; ++slot) {
            const SettingsEntry_v20& card = Resulting(slot);
            if (IsSlotInUse(card)) taken.insert(MacKey(card.Mac));
        }
        for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
            ApplyRow& row = plan_.rows[i];
            if (row.action != ApplyAction::New || drafts_[i].macGiven) continue;
            std::array<std::uint8_t, 6> mac{};
            do {
                mac = NewMacAddress(random_);
            } while (MacKey(mac.data()) == 0 || taken.count(MacKey(mac.data())));
            taken.insert(MacKey(mac.data()));
            std::copy(mac.begin(), mac.end(), row.after.Mac);
        }
    }

    void Validate() {
        CardIndex others;
        for (int slot = 0; slot < kCardSlots; ++slot)
            if (IsSlotInUse(Resulting(slot))) others.Add(Resulting(slot), slot);
        CardSaveCheck check;
        for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
            const ApplyRow& row = plan_.rows[i];
            if (row.action == ApplyAction::Unchanged) continue;
            for (std::string& message : check.Problems(row.after, drafts_[i].fullTexts, others, row.slot))
                Problem(row.row, drafts_[i].codeText, std::move(message));
        }
    }

    const CardTables& db_;
    const SettingsEntry_v20& templ_;
    double now_;
    std::mt19937& random_;
    std::unordered_map<std::uint32_t, int> slotOfCode_;
    std::unordered_map<std::uint32_t, int> rowOfCode_;
    std::vector<Draft> drafts_;  // one for each of the plan's rows
    std::vector<const CardField*> limited_;
    std::vector<const SettingsEntry_v20*> placed_;  // the planned card of each slot a row names
    ApplyPlan plan_;
};

}  // namespace

int ApplyPlan::Count(ApplyAction action) const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [action](const ApplyRow& r) { return r.action == action; }));
}

ApplyPlan PlanApply(const InputRows& input, const CardTables& db, const SettingsEntry_v20& templ, double now,
                    std::mt19937& random) {
    return Planner(db, templ, now, random).Plan(input);
}

std::string ApplyTooLargeText(int cardCount) {
    return "Карточки не загружены: вместе с новыми в БД было бы " + std::to_string(cardCount) +
           " записей, а помещается не более " + std::to_string(kCardSlots) + ".\n\nТекущая БД не изменена.";
}

const char* ApplyActionKey(ApplyAction action) {
    switch (action) {
        case ApplyAction::New: return "new";
        case ApplyAction::Changed: return "changed";
        case ApplyAction::Unchanged: return "unchanged";
    }
    return "";
}

const char* ApplyActionTitle(ApplyAction action) {
    switch (action) {
        case ApplyAction::New: return "новая";
        case ApplyAction::Changed: return "изменена";
        case ApplyAction::Unchanged: return "без изменений";
    }
    return "";
}
