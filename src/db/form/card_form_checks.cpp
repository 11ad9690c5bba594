/*
 * Checks the card form before saving and words the operator's messages. CheckCardForm holds the
 * tests in a fixed order and passes each failure to a callback: CardFormProblem ends at the first,
 * CardFormProblems goes through them all. Because of the second use, a test can meet input that an
 * earlier one has already refused, so the number helpers take a fallback for text that does not
 * parse. Boxes are looked up by field name, and an absent field reads as an empty box. The
 * duplicate tests ask an OtherCards object, which TableScan implements over the card table.
 */
#include "db/form/card_form_checks.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "db/card/parse_number.h"

namespace {

const std::string kMissingFields = "Заполните ВСЕ необходимые поля перед сохранением!\nПропущенные поля:\n\n";
const std::string kWrongData = "Ошибочные данные в полях:\n\n";
// Repeats in words the ranges that DeviceCodeInRange tests, so the two have to change together.
const std::string kCodeRanges =
    "\n\nВ зависимости от того на какой закладке \"АТС\" в программе ПЦН отображается РК-350 доступны следующие "
    "диапазоны значений кода УО:\n\nАТС №0 (0 - 799); АТС №1(32000 - 32799); АТС №2(64000 - 64799); АТС "
    "№3(96000 - 96799); АТС №4(128000 - 128799); АТС №5(160000 - 160799); АТС №6(192000 - 192799); АТС "
    "№7(224000 - 224799); АТС №8(256000 - 256799); АТС №9(288000 - 319999);\n\nОткройте в базе ПЦН АСПИ "
    "\"Зарунда\" карточку объекта или ресурсы выделенного КЦ (РК-350) на нужной закладке АТС для уточнения "
    "правильного значения кода УО.";

// The fallback decides how unparsable text fares: callers pick a value that their own comparison
// refuses, or a neutral one where another test reports the problem.
std::int32_t Number(const FormBox& box, std::int32_t fallback) { return ParseNumberOr(box.text, fallback); }

// MAC boxes hold bare hexadecimal digits, so the prefix is added for the parser: "FF" gives 255.
std::int32_t HexNumber(const FormBox& box, std::int32_t fallback) { return ParseNumberOr("0x" + box.text, fallback); }

// Lengths count as the window counts them: UTF-16 code units.
std::size_t TypedLength(const std::string& utf8) {
    // A two-byte Cyrillic letter counts 1, and a four-byte character counts 2: one for its lead
    // byte and one more for being beyond the basic plane.
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
        if (c >= 0xF0) ++units;           // beyond the basic plane: a surrogate pair
    }
    return units;
}

// The names of the boxes a test found wrong, one per line. A name already
// within the list is not added again.
class NameList {
public:
    void Add(const std::string& name) { text_ += name + '\n'; }
    // The boxes of one address can share a hint, so several bad octets then give a single line.
    void AddOnce(const std::string& name) {
        if (text_.find(name) == std::string::npos) Add(name);
    }
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// These two live as long as the program, because the lookups return references and need something
// lasting to refer to when a field or box is absent.
const FormBox kNoBox{};
const std::vector<FormBox> kNoBoxes{};

// Box `i` of a field, or an empty one.
const FormBox& At(const std::vector<FormBox>& boxes, std::size_t i) { return i < boxes.size() ? boxes[i] : kNoBox; }

// Ethernet and GSM octets and ports are separate kinds because the GSM ones are tested only while
// their box is on.
enum class ListedKind { Octet, Mac, Port, GsmOctet, GsmPort, Pin, Text };

struct ListedBox {
    // Points into the form's own boxes, so a list must not outlive the form it was made from.
    const FormBox* box;
    ListedKind kind;
};

// The Ethernet group and the GSM page in the order the messages list their boxes.
constexpr std::pair<std::string_view, ListedKind> kEthernetOrder[] = {
    {"GateIP1", ListedKind::Octet}, {"GateIP2", ListedKind::Octet}, {"IPRem1", ListedKind::Octet},
    {"IPRem2", ListedKind::Octet},  {"Mac", ListedKind::Mac},       {"PortLoc", ListedKind::Port},
    {"PortRem1", ListedKind::Port}, {"PortRem2", ListedKind::Port}, {"IPLoc", ListedKind::Octet},
    {"Mask", ListedKind::Octet},
};
// The first SIM lists its port before the APN, the second its APN before the port. Tests 1 and 6
// print names in this order.
constexpr std::pair<std::string_view, ListedKind> kGsmOrder[] = {
    {"Pin1", ListedKind::Pin},  {"Ip1Gsm", ListedKind::GsmOctet},  {"Port1Gsm", ListedKind::GsmPort},
    {"APN1", ListedKind::Text}, {"Pin2", ListedKind::Pin},         {"Ip2Gsm", ListedKind::GsmOctet},
    {"APN2", ListedKind::Text}, {"Port2Gsm", ListedKind::GsmPort},
};

// Flattens the fields into single boxes: an address of four boxes gives four entries of the same
// kind, and a field without boxes gives none.
template <std::size_t N>
std::vector<ListedBox> Listed(const CardFormValues& f, const std::pair<std::string_view, ListedKind> (&order)[N]) {
    std::vector<ListedBox> list;
    for (const auto& [field, kind] : order)
        for (const FormBox& b : f.Boxes(field)) list.push_back({&b, kind});
    return list;
}

// Item 5 counts as well. Test 3 therefore leaves loop 1 out of its search, while test 16 includes
// it, so an entrance loop alone already needs the newer firmware.
bool IsPassThroughOrDelayed(int item) { return item > kControlLoopItem; }

// Runs the tests in order and hands each failure's message to `stop`, which
// says whether to end there.
void CheckCardForm(const CardFormValues& f, const OtherCards& others, int editedSlot,
                   const std::function<bool(std::string)>& stop) {
    // In each test below, `stop` is called only after a failure, and the function returns only if
    // it answers true; otherwise the next test runs.
    const std::vector<ListedBox> ethernet = Listed(f, kEthernetOrder);
    const std::vector<ListedBox> gsm = Listed(f, kGsmOrder);
    const FormBox& code = f.Box("KodUoo");

    // 1. Missing fields.
    {
        NameList list;
        if (f.Box("NCard").text.empty()) list.Add(f.Box("NCard").name);
        if (code.text.empty()) list.Add(code.name);
        // Ethernet boxes are required whatever their on state, whereas GSM boxes count only when
        // switched on.
        for (const ListedBox& b : ethernet)
            if (b.box->text.empty()) list.AddOnce(b.box->name);
        for (const ListedBox& b : gsm)
            if (b.box->on && b.box->text.empty()) list.AddOnce(b.box->name);
        if (!list.empty() && stop(kMissingFields + list.text())) return;
    }
    // 2. One control loop.
    if (std::count(f.Cord.begin(), f.Cord.end(), kControlLoopItem) > 1 &&
        stop("Разрешается использовать только один управляющий шлейф! Проверьте конфигурацию и убедитесь, что "
             "только один шлейф включен в положение УПР"))
        return;
    // 3. Pass-through loops only behind an entrance loop.
    if (std::any_of(f.Cord.begin() + 1, f.Cord.end(), IsPassThroughOrDelayed) && f.Cord[0] != kEntranceLoopItem &&
        stop("Использование проходных шлейфов допускается ТОЛЬКО если первый шлейф настроен как ВХОДНОЙ."))
        return;
    // 4. Critical balance.
    if (f.balEnable) {
        // An empty or unparsable balance becomes -1 and fails the lower limit.
        const std::int32_t v = Number(f.Box("BalCritical"), -1);
        if ((v < 10 || v > 500) &&
            stop("Задано неверное значение критического баланса SIM. Разрешается задавать значения от 10 до 500р"))
            return;
    }
    // 5. Address octets and MAC bytes.
    {
        NameList list;
        for (const ListedBox& b : ethernet) {
            if (b.kind == ListedKind::Port) continue;
            // The fallback 999 is above 255, so text that does not parse is listed together with
            // numbers that are too large.
            const bool wrong = b.kind == ListedKind::Mac ? HexNumber(*b.box, 999) > 255 : Number(*b.box, 999) > 255;
            if (wrong) list.AddOnce(b.box->name);
        }
        for (const ListedBox& b : gsm)
            if (b.kind == ListedKind::GsmOctet && b.box->on && Number(*b.box, 999) > 255) list.AddOnce(b.box->name);
        if (!list.empty() && stop("Ошибочные IP/MAC адреса:\n\n" + list.text())) return;
    }
    // 6. Ports and PINs.
    {
        NameList list;
        // Unparsable text becomes 70000 and fails the first comparison, so the second decides only
        // for real numbers. Ports 5000 and 65535 pass, 4999 and 65536 do not.
        auto badPort = [](const FormBox& box) { return Number(box, 70000) > 65535 || Number(box, 4999) < 5000; };
        for (const ListedBox& b : ethernet)
            if (b.kind == ListedKind::Port && badPort(*b.box)) list.AddOnce(b.box->name);
        for (const ListedBox& b : gsm) {
            if ((b.kind != ListedKind::GsmPort && b.kind != ListedKind::Pin) || !b.box->on) continue;
            // PINs and ports share the four-character minimum and the upper limit, but the 5000
            // minimum is for ports alone: "1234" passes as a PIN and fails as a port.
            if (TypedLength(b.box->text) < 4 || Number(*b.box, 70000) > 65535 ||
                (b.kind == ListedKind::GsmPort && Number(*b.box, 4999) < 5000))
                list.AddOnce(b.box->name);
        }
        if (!list.empty() && stop(kWrongData + list.text() +
                                  "\n\n*Номера портов должны быть от 5000 до 65535\n*PIN-коды должны быть 4х-значные"))
            return;
    }
    // 7. Device code: one range per exchange tab of the monitoring console.
    if (!DeviceCodeInRange(Number(code, -1)) && stop(kWrongData + "Код УО\n" + kCodeRanges)) return;
    // 8. Backup-channel registration interval.
    {
        // The fallback 0 lies below 10, so an empty interval is refused too.
        const std::int32_t v = Number(f.Box("RCControl"), 0);
        if ((v < 10 || v > 255) &&
            stop("Неверный интервал контроля резервного канала\nЗначение должно быть от 10 до 255 минут"))
            return;
    }
    // 9. Duplicate code among the other cards in use.
    const auto codeValue = static_cast<std::uint32_t>(Number(code, 10000));
    // An unparsable code is looked up as 10000, which is outside the ranges of test 7, so it
    // cannot match a card whose code is valid.
    if (others.HasCode(codeValue, editedSlot) && stop("Такой код УО уже есть в базе")) return;
    // 10. MAC entered (the first byte is always 0).
    std::array<std::uint8_t, 6> mac{};
    bool anyMac = false;
    const std::vector<FormBox>& macBoxes = f.Boxes("Mac");
    // Starts at the second box; mac[0] stays 0 whatever the first box says, and test 11 compares
    // all six bytes.
    for (std::size_t i = 1; i < 6; ++i) {
        // Unparsable bytes count as 0 here, since test 5 has already listed them.
        const std::int32_t v = HexNumber(At(macBoxes, i), 0);
        anyMac = anyMac || v != 0;
        mac[i] = static_cast<std::uint8_t>(v);
    }
    if (!anyMac && stop("MAC адрес не введен")) return;
    // 11. Duplicate MAC.
    if (others.HasMac(mac, editedSlot) && stop("Такой MAC-адрес уже есть в базе. Измените MAC-адрес.")) return;
    // 12. Reserved octet values, compared as texts: the first octets of every
    // address, then the last octets (the GSM ones of a SIM in use only).
    {
        constexpr std::string_view addresses[] = {"GateIP1", "GateIP2", "Mask",   "IPLoc",
                                                  "IPRem1",  "IPRem2",  "Ip1Gsm", "Ip2Gsm"};
        NameList list;
        // An empty text matches neither value, so a missing octet is left to test 1.
        auto zeroOr255 = [](const std::string& t) { return t == "0" || t == "255"; };
        for (std::string_view field : addresses) {
            const FormBox& first = At(f.Boxes(field), 0);
            if (field == "Mask" ? first.text == "0" : zeroOr255(first.text)) list.AddOnce(first.name);
        }
        // A separate pass, so that names with a bad first octet come before those with only a bad
        // last one.
        for (std::string_view field : addresses) {
            if (field == "Ip1Gsm" && !f.UseSim1) continue;
            if (field == "Ip2Gsm" && !f.UseSim2) continue;
            const FormBox& last = At(f.Boxes(field), 3);
            if (field == "Mask" ? last.text == "255" : zeroOr255(last.text)) list.AddOnce(last.name);
        }
        if (!list.empty() && stop("Неверно введены IP адреса :\n\n" + list.text())) return;
    }
    // 13. Return-to-main-channel intervals.
    {
        auto wrong = [](bool ticked, const FormBox& box) {
            // An interval whose priority is not ticked has no effect on the result, even when its
            // box is empty.
            if (!ticked) return false;
            const std::int32_t v = Number(box, -1);
            return v < 25 || v > 60;
        };
        if ((wrong(f.UseEthPriority, f.Box("TimeEth")) || wrong(f.UseGsmPriority, f.Box("TimeGsm"))) &&
            stop("Неверно введены интервалы перехода на основной канал. Допустимы значения от 25 до 60 минут."))
            return;
    }
    // 14. GSM login and password of the SIM cards in use.
    {
        // The names are fixed texts rather than box hints, and each can occur once, so plain Add
        // is enough.
        NameList list;
        if (f.UseSim1) {
            if (f.Box("LoginGsm1").text.empty()) list.Add("Логин 1");
            if (f.Box("PassGsm1").text.empty()) list.Add("Пароль 1");
        }
        if (f.UseSim2) {
            if (f.Box("LoginGsm2").text.empty()) list.Add("Логин 2");
            if (f.Box("PassGsm2").text.empty()) list.Add("Пароль 2");
        }
        if (!list.empty() &&
            stop(kMissingFields + list.text() +
                 "\nЕсли провайдер не требует ввода \"Логина\" и \"Пароля\", то введите любое слово латинскими "
                 "буквами или любую цифру, например 1"))
            return;
    }
    // 15. Balance SMS phones: empty, or eleven characters starting with 8.
    if (f.balEnable) {
        NameList list;
        for (const FormBox* phone : {&f.Box("BalPhoneSim1"), &f.Box("BalPhoneSim2")}) {
            const std::string& text = phone->text;
            // The length test runs before the first character is read. That character can be
            // compared as a byte because '8' is one byte in UTF-8.
            if (!text.empty() && !(TypedLength(text) == 11 && text[0] == '8')) list.Add(phone->name);
        }
        if (!list.empty() &&
            stop("Неверные данные в полях:\n\n" + list.text() +
                 "\nВсе используемые номера телефонов должны содержать 11 цифр и начинаться с 8. Чтобы НЕ "
                 "ИСПОЛЬЗОВАТЬ Телефон РК для дозвона тревог - оставьте поле пустым."))
            return;
    }
    // 16. Delayed loops need firmware 43.33.
    if (f.Version == 0 && std::any_of(f.Cord.begin(), f.Cord.end(), IsPassThroughOrDelayed) &&
        stop("Шлейфы с задержкой на вход доступны только для УОО версии 43.33 и старше"))
        return;
    // 17. Entrance delay.
    if (const FormBox& delay = f.Box("TimePass"); delay.on) {
        // Zero is a valid delay, so the fallback has to be negative for an empty box to fail.
        const std::int32_t v = Number(delay, -1);
        if ((v < 0 || v > 120) && stop("Задержка входного шлейфа должна бьть в интервале 0-120 сек.")) return;
    }
}

// The duplicate tests over the card table itself: each scans the slots in order.
class TableScan : public OtherCards {
public:
    // Keeps a reference, so the table must outlive the scan; CardFormProblem uses it as a
    // temporary for a single call.
    explicit TableScan(const CardTable& cards) : cards_(cards) {}
    bool HasCode(std::uint32_t code, int editedSlot) const override {
        for (int slot = 0; slot < kCardSlots; ++slot) {
            const SettingsEntry_v20& other = cards_[slot];
            // Skipping the edited slot keeps a card from being reported as its own duplicate.
            // Unused slots are passed over, as their leftover code means nothing.
            if (slot != editedSlot && IsSlotInUse(other) && other.KodUoo == code) return true;
        }
        return false;
    }
    bool HasMac(const std::array<std::uint8_t, 6>& mac, int editedSlot) const override {
        for (int slot = 0; slot < kCardSlots; ++slot) {
            const SettingsEntry_v20& other = cards_[slot];
            if (slot != editedSlot && IsSlotInUse(other) && std::equal(mac.begin(), mac.end(), other.Mac)) return true;
        }
        return false;
    }

private:
    const CardTable& cards_;
};

}  // namespace

const std::vector<FormBox>& CardFormValues::Boxes(std::string_view field) const {
    // The returned reference points into the form, or to the shared empty list, and stays good
    // while the form is not changed.
    const auto it = fields.find(field);
    return it != fields.end() ? it->second : kNoBoxes;
}

const FormBox& CardFormValues::Box(std::string_view field) const { return At(Boxes(field), 0); }

// Tab 0 covers 0 to 799, tab 1 covers 32000 to 32799 and tab 8 covers 256000 to 256799, while the
// last tab takes all of 288000 to 319999. Code 800 falls in a gap, and the -1 that stands for
// unparsable text is below every range.
bool DeviceCodeInRange(std::int32_t code) {
    for (int tab = 0; tab <= 8; ++tab)
        if (code >= 32000 * tab && code <= 32000 * tab + 799) return true;
    return code >= 288000 && code <= 319999;
}

std::string CardFormProblem(const CardFormValues& form, const OtherCards& others, int editedSlot) {
    std::string first;
    // Answering true ends the run at the first failure; if none occurs, `first` stays empty, which
    // means the card may be saved.
    CheckCardForm(form, others, editedSlot, [&first](std::string message) {
        first = std::move(message);
        return true;
    });
    return first;
}

std::string CardFormProblem(const CardFormValues& form, const CardTable& cards, int editedSlot) {
    return CardFormProblem(form, TableScan(cards), editedSlot);
}

std::vector<std::string> CardFormProblems(const CardFormValues& form, const OtherCards& others, int editedSlot) {
    std::vector<std::string> all;
    // Answering false keeps the run going, so the messages arrive in test order and one bad box
    // can appear in several of them.
    CheckCardForm(form, others, editedSlot, [&all](std::string message) {
        all.push_back(std::move(message));
        return false;
    });
    return all;
}
