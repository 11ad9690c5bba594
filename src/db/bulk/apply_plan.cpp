#include "db/bulk/apply_plan.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "db/card/card_fields.h"
#include "db/form/card_form_values.h"
#include "db/form/card_index.h"
#include "db/card/field_limits.h"
#include "db/card/field_value.h"
#include "db/card/new_mac.h"
#include "db/form/saved_card.h"

namespace {

constexpr std::size_t Index(std::string_view name) { return CardFieldIndex(name); }
std::size_t IndexOf(const CardField& field) { return static_cast<std::size_t>(&field - kCardFields.data()); }

constexpr std::size_t kCode = Index("KodUoo");

// Bookkeeping the program keeps itself: a file may name it (show --json
// prints it), its value is read and left.
constexpr std::size_t kKeptFields[] = {Index("EditDate"), Index("ProgDate"), Index("ProgID"), Index("PrevProgID")};

bool IsKeptField(const CardField& field) {
    return std::find(std::begin(kKeptFields), std::end(kKeptFields), IndexOf(field)) != std::end(kKeptFields);
}

// The texts a SIM in use, or the balance check, lets into the device's image.
constexpr std::size_t kPins[] = {Index("Pin1"), Index("Pin2")};
constexpr std::size_t kBalanceTexts[] = {Index("BalCodeSim1"), Index("BalCodeSim2"), Index("BalPhoneSim1"),
                                         Index("BalPhoneSim2")};

// Which fields a row gives a value for.
using GivenFields = std::bitset<kCardFields.size()>;

FieldValue ParseCell(const CardField& field, const CellValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return ParseFieldText(field, *text);
    return ParseFieldJson(field, std::get<nlohmann::json>(value));
}

std::string Named(const CardField& field, const std::string& text) { return std::string(field.name) + ": " + text; }

bool SimInUse(std::uint8_t useSim, int sim) { return useSim == 3 || useSim == sim; }

// Settings any card passes the save tests with: the checks of rows that leave
// them to a template card lacking them judge everything else.
SettingsEntry_v20 StandInSettings() {
    SettingsEntry_v20 card = EmptyCard();
    const std::uint8_t gate1[4] = {10, 0, 0, 1}, gate2[4] = {10, 0, 0, 2}, mask[4] = {255, 255, 255, 0},
                       local[4] = {10, 0, 0, 10}, rem1[4] = {10, 0, 0, 20}, rem2[4] = {10, 0, 0, 21};
    std::copy(gate1, gate1 + 4, card.GateIP1);
    std::copy(gate2, gate2 + 4, card.GateIP2);
    std::copy(mask, mask + 4, card.Mask);
    std::copy(local, local + 4, card.IPLoc);
    std::copy(rem1, rem1 + 4, card.IPRem1);
    std::copy(rem2, rem2 + 4, card.IPRem2);
    SetPort(card.PortLoc, 6001);
    SetPort(card.PortRem1, 6001);
    SetPort(card.PortRem2, 6002);
    for (auto [ip, port, apn, login, password] :
         {std::tuple(card.Ip1Gsm, card.Port1Gsm, card.APN1, card.LoginGsm1, card.PassGsm1),
          std::tuple(card.Ip2Gsm, card.Port2Gsm, card.APN2, card.LoginGsm2, card.PassGsm2)}) {
        std::strcpy(ip, "10.0.0.30");
        std::strcpy(port, "6003");
        std::strcpy(apn, "internet");
        std::strcpy(login, "user");
        std::strcpy(password, "user");
    }
    return card;
}

// What planning a row needs beside its ApplyRow: the code as written, the texts
// too long for the card, what the row gives.
struct Draft {
    std::string codeText;
    FullTexts fullTexts;
    GivenFields given;
    std::array<bool, kTemplateGaps> gaps{};  // settings a new card would take from a template card lacking them
};

class Planner {
public:
    Planner(const CardTables& db, const NewCardModel& model, double now, std::mt19937& random)
        : db_(db), now_(now), random_(random) {
        // The first card in slot order stands for a code, as everywhere else.
        for (int slot = kCardSlots - 1; slot >= 0; --slot) {
            const std::uint32_t code = db.cards[slot].KodUoo;
            if (IsSlotInUse(db.cards[slot])) slotOfCode_[code] = slot;
        }
        for (std::string_view name : kLimitedFields) limited_.push_back(FindCardField(name));
        // The model as the window shows it in an empty slot; a slot never
        // held a card, so it has no dates or IDs.
        base_ = CardAsSaved(model.card);
        base_.EditDate = base_.ProgDate = 0;
        base_.ProgID = base_.PrevProgID = 0;
        for (std::size_t gap = 0; gap < kTemplateGaps; ++gap) {
            templateLacks_[gap] = model.databaseTemplate && Lacks(model.card, static_cast<TemplateGap>(gap));
            for (std::string_view name : GapFields(static_cast<TemplateGap>(gap)))
                gapFields_[gap].push_back(Index(name));
        }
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
                                           [](const InputCell& c) { return IndexOf(*c.field) == kCode; });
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
        SettingsEntry_v20& asked = asked_;
        if (const auto it = slotOfCode_.find(value); it != slotOfCode_.end()) {
            row.slot = it->second;
            row.before = asked = db_.cards[it->second];
            row.action = ApplyAction::Changed;
        } else {
            asked = base_;
            asked.KodUoo = value;
            row.action = ApplyAction::New;
        }

        for (const InputCell& cell : input.cells) {
            const CardField& field = *cell.field;
            if (IndexOf(field) == kCode) continue;
            const FieldValue parsed = ParseCell(field, cell.value);
            if (parsed.status == FieldValue::Status::Wrong) Problem(input.row, codeText, Named(field, parsed.error));
            if (parsed.status != FieldValue::Status::Value || IsKeptField(field)) continue;
            draft.given.set(IndexOf(field));
            Put(asked, draft.fullTexts, field, parsed.bytes);
        }
        const bool isNew = row.action == ApplyAction::New;
        for (const CardField* field : limited_) {
            if (!isNew && !FieldDiffers(row.before, asked, *field, draft.fullTexts)) continue;
            if (auto wrong = OutsideFormLimits(asked, *field)) Problem(input.row, codeText, Named(*field, *wrong));
        }
        if (isNew) row.before = asked;
        KeepGivenTextsInUse(asked, draft, input.row);
        if (isNew) NoteTemplateGaps(asked, draft);
        // A row that names only what the card holds leaves it as it is, even
        // where the window would store it otherwise.
        if (!isNew && !CardDiffers(row.before, asked, draft.fullTexts)) return Unchanged(row);
        row.after = CardAsSaved(asked);
        for (const CardField& field : AllCardFields())
            if (FieldDiffers(row.before, row.after, field, isNew ? kNoFullTexts : draft.fullTexts))
                row.changed.push_back(&field);
        if (!isNew && row.changed.empty()) return Unchanged(row);
        row.after.EditDate = now_;
    }

    static void Unchanged(ApplyRow& row) {
        row.action = ApplyAction::Unchanged;
        row.after = row.before;
    }

    static bool CardDiffers(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const FullTexts& fullTexts) {
        const std::span<const CardField> fields = AllCardFields();
        return std::any_of(fields.begin(), fields.end(),
                           [&](const CardField& field) { return FieldDiffers(a, b, field, fullTexts); });
    }

    // A PIN or balance text the row gives reaches the image only with its SIM
    // in use or the balance check on: the row switches them on, unless it says
    // itself how they stand.
    void KeepGivenTextsInUse(SettingsEntry_v20& card, const Draft& draft, int row) {
        const bool simGiven = draft.given[Index("UseSim")];
        for (int sim = 1; sim <= 2; ++sim) {
            const CardField& pin = kCardFields[kPins[sim - 1]];
            if (!draft.given[kPins[sim - 1]] || FieldText(card, pin).empty() || SimInUse(card.UseSim, sim)) continue;
            if (simGiven) {
                Problem(row, draft.codeText,
                        std::string(pin.title) + " задан, а SIM " + std::to_string(sim) + " не используется (UseSim " +
                            std::to_string(card.UseSim) + ")");
                continue;
            }
            const int inUse = (SimInUse(card.UseSim, 1) ? 1 : 0) | (SimInUse(card.UseSim, 2) ? 2 : 0);
            card.UseSim = static_cast<std::uint8_t>(inUse | sim);
        }
        const bool balanceGiven = draft.given[Index("BalEnable")];
        for (std::size_t index : kBalanceTexts) {
            const CardField& text = kCardFields[index];
            if (!draft.given[index] || FieldText(card, text).empty() || card.BalEnable != 0) continue;
            if (balanceGiven)
                Problem(row, draft.codeText,
                        std::string(text.title) + " задан, а проверка баланса выключена (BalEnable 0)");
            else
                card.BalEnable = 1;
        }
    }

    // Which settings the new card would take from a template card lacking them:
    // the Ethernet settings, and those of each SIM it puts in use.
    void NoteTemplateGaps(const SettingsEntry_v20& card, Draft& draft) {
        for (std::size_t gap = 0; gap < kTemplateGaps; ++gap) {
            const auto which = static_cast<TemplateGap>(gap);
            if (!templateLacks_[gap]) continue;
            if (which == TemplateGap::Sim1 && !SimInUse(card.UseSim, 1)) continue;
            if (which == TemplateGap::Sim2 && !SimInUse(card.UseSim, 2)) continue;
            draft.gaps[gap] = std::any_of(gapFields_[gap].begin(), gapFields_[gap].end(),
                                          [&draft](std::size_t field) { return !draft.given[field]; });
            plan_.templateGaps[gap] = plan_.templateGaps[gap] || draft.gaps[gap];
        }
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
            return (!fullTexts.empty() && fullTexts.count(field.name)) || FieldText(a, field) != FieldText(b, field);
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
        const std::size_t mac = Index("Mac");
        for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
            ApplyRow& row = plan_.rows[i];
            if (row.action != ApplyAction::New || drafts_[i].given[mac]) continue;
            std::array<std::uint8_t, 6> drawn{};
            do {
                drawn = NewMacAddress(random_);
            } while (MacKey(drawn.data()) == 0 || taken.count(MacKey(drawn.data())));
            taken.insert(MacKey(drawn.data()));
            std::copy(drawn.begin(), drawn.end(), row.before.Mac);
            std::copy(drawn.begin(), drawn.end(), row.after.Mac);
        }
    }

    void Validate() {
        CardIndex others;
        for (int slot = 0; slot < kCardSlots; ++slot)
            if (IsSlotInUse(Resulting(slot))) others.Add(Resulting(slot), slot);
        CardSaveCheck check;
        const SettingsEntry_v20 standIn = StandInSettings();
        for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
            const ApplyRow& row = plan_.rows[i];
            const Draft& draft = drafts_[i];
            if (row.action == ApplyAction::Unchanged) continue;
            const SettingsEntry_v20* checked = &row.after;
            if (std::find(draft.gaps.begin(), draft.gaps.end(), true) != draft.gaps.end()) {
                asked_ = row.after;
                for (std::size_t gap = 0; gap < kTemplateGaps; ++gap) {
                    if (!draft.gaps[gap]) continue;
                    for (std::size_t field : gapFields_[gap])
                        if (!draft.given[field])
                            SetFieldBytes(asked_, kCardFields[field], AsBytes(FieldBytes(standIn, kCardFields[field])));
                }
                checked = &asked_;
            }
            for (std::string& message : check.Problems(*checked, draft.fullTexts, others, row.slot))
                Problem(row.row, draft.codeText, std::move(message));
        }
    }

    static std::string_view AsBytes(std::span<const std::uint8_t> bytes) {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    inline static const FullTexts kNoFullTexts{};

    const CardTables& db_;
    double now_;
    std::mt19937& random_;
    SettingsEntry_v20 base_{};                         // what a new row starts from
    SettingsEntry_v20 asked_{};                        // the row being read, as it asks
    std::array<bool, kTemplateGaps> templateLacks_{};  // what the model lacks, of the database's template card
    std::array<std::vector<std::size_t>, kTemplateGaps> gapFields_;  // the fields of each gap, by index
    std::unordered_map<std::uint32_t, int> slotOfCode_;
    std::unordered_map<std::uint32_t, int> rowOfCode_;
    std::vector<Draft> drafts_;  // one for each of the plan's rows
    std::vector<const CardField*> limited_;
    std::vector<const SettingsEntry_v20*> placed_;  // the planned card of each slot a row names
    ApplyPlan plan_;
};

}  // namespace

bool ApplyPlan::TemplateFallsShort() const {
    return std::find(templateGaps.begin(), templateGaps.end(), true) != templateGaps.end();
}

int ApplyPlan::Count(ApplyAction action) const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [action](const ApplyRow& r) { return r.action == action; }));
}

ApplyPlan PlanApply(const InputRows& input, const CardTables& db, const NewCardModel& model, double now,
                    std::mt19937& random) {
    return Planner(db, model, now, random).Plan(input);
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
