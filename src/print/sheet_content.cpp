/*
 * Turns one card and the print options into titled sections of label and value rows, with no
 * layout or drawing. CardSheetContent makes a SheetBuilder on both arguments, calls one method per
 * section and groups the results into bands. Plain field values go through Value, which masks
 * secrets and picks a format by the field's kind; other rows are worded in place from flags, codes
 * and choice lists. The section methods share only the constant card and options, so the order of
 * the calls matters only for the place on the sheet.
 */
#include "print/sheet_content.h"

#include <string_view>

#include "db/card/card_json.h"
#include "db/card/card_fields.h"
#include "db/card/choice_texts.h"
#include "db/history/device_state.h"
#include "locale/date_text.h"
#include "locale/utf8_text.h"
#include "print/printed_text.h"

namespace {

// A misspelt field name stops the build.
consteval std::size_t FieldAt(std::string_view name) {
    const std::size_t i = CardFieldIndex(name);
    // An index equal to the table size means that the name was not found. Reaching the throw
    // during constant evaluation is a compile error, so such an index never gets as far as reading
    // kCardFields.
    if (i == kCardFields.size()) throw "no card field of that name";
    return i;
}

constexpr std::string_view kNone = "—";

// An empty text prints as "—" on the sheet, where every field has its line.
QString CardTextShown(std::string_view cp1251) {
    const QString text = PrintedCardText(cp1251);
    return text.isEmpty() ? Utf8(kNone) : text;
}

// Holds references, so the card and the options must outlive it; CardSheetContent keeps it local
// to one call.
class SheetBuilder {
public:
    SheetBuilder(const SettingsEntry_v20& card, const PrintOptions& options) : card_(card), options_(options) {}

    // The secret test comes before the switch, so a filled secret becomes the mask whatever its
    // kind. Texts and dates then take the printout's own forms, and the other kinds print what
    // FieldShown gives.
    QString Value(const CardField& field) const {
        // An empty secret hides nothing: it prints as every empty text does.
        if (IsSecretField(field) && !options_.showSecrets && !FieldText(card_, field).empty()) return Utf8(kSecretMask);
        switch (field.kind) {
            case FieldKind::Text: return CardTextShown(FieldText(card_, field));
            case FieldKind::Date: return PrintedDate(FieldDate(card_, field));
            default: break;
        }
        return QString::fromStdString(FieldShown(card_, field));
    }

    // The field's own title and value.
    SheetRow Field(std::size_t index) const {
        // No range check is needed here as long as callers get the index from FieldAt, which has
        // proved it at compile time.
        const CardField& field = kCardFields[index];
        return {Utf8(field.title), Value(field)};
    }

    // For rows whose value is worded by the caller. Nothing is masked on this path, so a secret
    // belongs in Field.
    static SheetRow Row(std::string_view label, const QString& value) { return {Utf8(label), value}; }

    template <std::size_t N>
    static QString Choice(const std::array<std::string_view, N>& items, std::size_t value) {
        // An empty result means the list has no name for the value. The number is printed instead,
        // so a 9 without a name reads «значение 9» and stays visible on the sheet.
        const std::string_view text = ChoiceText(items, value);
        return text.empty() ? QStringLiteral("значение %1").arg(value) : Utf8(text);
    }

    SheetSection Object() const {
        return {QStringLiteral("Объект"),
                {Field(FieldAt("Object")), Field(FieldAt("Address")), Field(FieldAt("Remark"))}};
    }

    SheetSection Device() const {
        const std::size_t version = card_.Version;
        // Versions count from 1 and the names from 0, so version 1 reads entry 0. The range test
        // has to come first: for version 0 the unsigned subtraction would wrap round to a huge
        // index. Version 0 prints as «не задана (0)».
        const QString firmware = version >= 1 && version <= kFirmwareNames.size()
                                     ? Utf8(kFirmwareNames[version - 1])
                                     : QStringLiteral("не задана (%1)").arg(version);
        return {QStringLiteral("Прибор"),
                {Field(FieldAt("KodUoo")), Field(FieldAt("NCard")), Row("Версия прошивки", firmware)}};
    }

    // The IDs and the state have formatters of their own, hence Row instead of Field. The visit
    // list words the state through the same two calls, so both printouts agree.
    SheetSection Programming() const {
        return {QStringLiteral("Программирование"),
                {Field(FieldAt("EditDate")), Field(FieldAt("ProgDate")),
                 Row("Результат программирования (ID)", QString::fromStdString(ProgIdText(card_.ProgID))),
                 Row("Предыдущий результат (ID)", QString::fromStdString(ProgIdText(card_.PrevProgID))),
                 Row("Состояние прибора", QString::fromStdString(DeviceStatusText(PrintedStatus(card_, options_))))}};
    }

    SheetSection Ethernet() const {
        // The indexes are worked out at compile time, and their order here is the order of the
        // rows.
        static constexpr std::size_t kFields[] = {FieldAt("GateIP1"),  FieldAt("GateIP2"), FieldAt("Mask"),
                                                  FieldAt("IPLoc"),    FieldAt("PortLoc"), FieldAt("IPRem1"),
                                                  FieldAt("PortRem1"), FieldAt("IPRem2"),  FieldAt("PortRem2"),
                                                  FieldAt("Mac")};
        SheetSection s{QStringLiteral("Ethernet"), {}};
        for (std::size_t field : kFields) s.rows.push_back(Field(field));
        // The window hides the PPPoE boxes; a card that holds either still shows both.
        if (!CardText(card_.PPPLogin).empty() || !CardText(card_.PPPPass).empty()) {
            s.rows.push_back(Field(FieldAt("PPPLogin")));
            s.rows.push_back(Field(FieldAt("PPPPass")));
        }
        return s;
    }

    SheetSection Mode() const {
        // The first text answers a set bit. The two flags that switch something off therefore pass
        // the «off» wording first, while the balance row passes its «on» wording first.
        const auto onOff = [](bool on, const char* on_text, const char* off_text) {
            return QString::fromUtf8(on ? on_text : off_text);
        };
        // Minutes are printed only while the matching priority flag is set, so a number left in
        // the card is not taken for an active setting.
        const auto minutesIf = [](bool used, unsigned minutes) {
            return used ? QString::number(minutes) : QStringLiteral("не используется");
        };
        SheetSection s{QStringLiteral("Режим работы"), {}};
        s.rows.push_back(
            Row("Мигание индикатора СТМ", onOff(card_.Flags & kFlagIndicatorOff, "выключено", "включено")));
        s.rows.push_back(
            Row("Контроль заряда батареи", onOff(card_.Flags & kFlagBatteryControlOff, "выключен", "включен")));
        // The title comes from the field table, but the value hangs on a flag tested here, so
        // Field would not do.
        s.rows.push_back({Utf8(kCardFields[FieldAt("TimeEth")].title),
                          minutesIf(card_.Flags & kFlagEthPriority, std::uint16_t(card_.TimeEth))});
        s.rows.push_back({Utf8(kCardFields[FieldAt("TimeGsm")].title),
                          minutesIf(card_.Flags & kFlagGsmPriority, std::uint16_t(card_.TimeGsm))});
        s.rows.push_back(Field(FieldAt("RCControl")));
        // With the check off, its own row is printed and the details are dropped. Sim applies the
        // same test to the balance code, and the two should change together.
        const bool balance = card_.BalEnable != 0;
        s.rows.push_back(Row("Проверка баланса SIM карт", onOff(balance, "включена", "выключена")));
        if (balance) {
            s.rows.push_back(Field(FieldAt("BalCritical")));
            s.rows.push_back(Field(FieldAt("BalPhoneSim1")));
            s.rows.push_back(Field(FieldAt("BalPhoneSim2")));
        }
        return s;
    }

    SheetSection Sim(int sim) const {
        SheetSection s{QStringLiteral("GSM: SIM %1").arg(sim), {}};
        // UseSim 3 means both cards, 1 or 2 that one alone: with 2, Sim(1) returns a single row
        // and Sim(2) the full list. Any other value, such as 0, leaves both unused.
        const bool inUse = card_.UseSim == 3 || card_.UseSim == sim;
        if (!inUse) {
            // The section is returned rather than left out, so the band of the two SIMs keeps both
            // columns.
            s.rows.push_back({QString(), QStringLiteral("не используется")});
            return s;
        }
        // Row 0 is SIM 1 and row 1 is SIM 2, so sim must be 1 or 2. Both lists keep the same
        // order, which makes the columns match line by line. A new field goes before the last one,
        // and the counts 10 and 9 below grow with it.
        static constexpr std::size_t kFields[2][10] = {
            {FieldAt("Pin1"), FieldAt("APN1"), FieldAt("LoginGsm1"), FieldAt("PassGsm1"), FieldAt("Ip1Gsm"),
             FieldAt("Port1Gsm"), FieldAt("Number1"), FieldAt("SIM1_ID"), FieldAt("PUK1"), FieldAt("BalCodeSim1")},
            {FieldAt("Pin2"), FieldAt("APN2"), FieldAt("LoginGsm2"), FieldAt("PassGsm2"), FieldAt("Ip2Gsm"),
             FieldAt("Port2Gsm"), FieldAt("Number2"), FieldAt("SIM2_ID"), FieldAt("PUK2"), FieldAt("BalCodeSim2")},
        };
        // The balance code, last, counts only while the balance check is on.
        const std::size_t shown = card_.BalEnable != 0 ? 10 : 9;
        for (std::size_t i = 0; i < shown; ++i) s.rows.push_back(Field(kFields[sim - 1][i]));
        return s;
    }

    SheetSection Loops() const {
        SheetSection s{QStringLiteral("Шлейфы"), {}};
        for (std::size_t loop = 0; loop < 6; ++loop) {
            const std::size_t value = card_.Cord[loop];
            // On loops 2 to 6 this value bypasses kOtherLoopItems and prints as a number, in the
            // form Choice uses for a value without a name. Loop 1 has a list of its own and no
            // such exception.
            const bool separator = loop > 0 && value == kLoopSeparatorItem;
            s.rows.push_back({QStringLiteral("Шлейф %1").arg(loop + 1), loop == 0 ? Choice(kFirstLoopItems, value)
                                                                        : separator
                                                                            ? QStringLiteral("значение %1").arg(value)
                                                                            : Choice(kOtherLoopItems, value)});
        }
        // Only the newer firmware has the entrance delay and the OK output; the
        // delay counts only while loop 1 is the entrance loop.
        if (card_.Version == 2)
            s.rows.push_back(Row(kCardFields[FieldAt("TimePass")].title,
                                 card_.Cord[0] == kEntranceLoopItem ? QStringLiteral("%1 сек").arg(card_.TimePass)
                                                                    : QStringLiteral("не используется")));
        return s;
    }

    SheetSection Outputs() const {
        SheetSection s{QStringLiteral("Выходы"), {}};
        for (int out = 0; out < 2; ++out)
            s.rows.push_back({QStringLiteral("Out%1").arg(out + 1), Choice(kRelayProfileNames, card_.Relay[out])});
        // Depends on the same version test as the entrance delay in Loops.
        if (card_.Version == 2) s.rows.push_back(Row("Профиль выхода OK", Choice(kOkProfileNames, card_.ZumProf)));
        return s;
    }

    // What each output does, as the window describes its profile.
    SheetSection Profiles() const {
        SheetSection s{QStringLiteral("Профили выходов"), {}};
        for (int out = 0; out < 2; ++out) {
            const std::size_t profile = card_.Relay[out];
            const std::string_view description = ChoiceText(kRelayProfileDescriptions, profile);
            // The profile's name goes into the label and its description into the value. For a
            // profile that both lists lack, say 9, the row reads «Out1: значение 9» with a dash.
            s.rows.push_back({QStringLiteral("Out%1: %2").arg(out + 1).arg(Choice(kRelayProfileNames, profile)),
                              description.empty() ? Utf8(kNone) : Utf8(description)});
        }
        return s;
    }

private:
    const SettingsEntry_v20& card_;
    const PrintOptions& options_;
};

}  // namespace

SheetContent CardSheetContent(const SettingsEntry_v20& card, const PrintOptions& options) {
    const SheetBuilder b(card, options);
    SheetContent content;
    content.heading = QStringLiteral("Карточка прибора УОО 9KT");
    content.code = QStringLiteral("Код УО %1").arg(std::uint32_t(card.KodUoo));
    // Each entry is a band and each section in it a column: the object and the profiles get the
    // full width, the others stand in pairs.
    content.bands = {
        {{b.Object()}},         {{b.Device(), b.Programming()}}, {{b.Ethernet(), b.Mode()}},
        {{b.Sim(1), b.Sim(2)}}, {{b.Loops(), b.Outputs()}},      {{b.Profiles()}},
    };
    return content;
}
