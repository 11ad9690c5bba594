/*
 * Checks the table that describes the fields of a card record and the code working through it:
 * lookup by name, typed reading and writing, comparison of two cards and the choice of secret
 * fields. The reading and writing tests reach a field through the table and hold the result
 * against the record's own members. Sample supplies a filled card to change, and Names turns field
 * pointers into strings that gtest can compare and print. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "db/card/card_fields.h"
#include "support/test_cards.h"

namespace {

std::vector<std::string> Names(const std::vector<const CardField*>& fields) {
    std::vector<std::string> names;
    for (const CardField* f : fields) names.emplace_back(f->name);
    return names;
}

// The texts are set over the pattern so their ends are known: "internet" puts its NUL at index 8,
// which leaves APN1[20] in the unused rest of the field.
SettingsEntry_v20 Sample() {
    SettingsEntry_v20 c = PatternCard(1, 7, kCardSize);
    SetCardText(c.APN1, "internet");
    SetCardText(c.Pin1, "1234");
    return c;
}

TEST(CardFields, EveryFieldIsListedOnceUnderItsRecordName) {
    std::set<std::string_view> names;
    for (const CardField& f : AllCardFields()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_FALSE(f.title.empty()) << f.name;
    }
    EXPECT_EQ(AllCardFields().size(), 58u);
    EXPECT_EQ(SettingsFields().size(), 39u);
    EXPECT_EQ(SettingsFields().back().name, "ImageTail");
    EXPECT_EQ(FindCardField("APN1")->offset, 154u);
    EXPECT_EQ(FindCardField("SIM2_ID")->size, 25u);
    // Lookup is case-sensitive and gives null for an unknown name, so a misspelt name in these
    // tests would be a null dereference rather than a failed check.
    EXPECT_EQ(FindCardField("Apn1"), nullptr);
}

TEST(CardFields, ValuesReadByTheirKind) {
    SettingsEntry_v20 c = Sample();
    SetPort(c.PortLoc, 6001);
    c.KodUoo = 4294967295u;
    c.BalCritical = 1000;
    c.EditDate = 45000.25;
    std::memcpy(c.BalPhoneSim2, "+79037654321", 12);  // the whole width, no NUL
    EXPECT_EQ(FieldNumber(c, *FindCardField("PortLoc")), 6001u);
    EXPECT_EQ(FieldNumber(c, *FindCardField("KodUoo")), 4294967295u);
    EXPECT_EQ(FieldNumber(c, *FindCardField("BalCritical")), 1000u);
    EXPECT_EQ(FieldText(c, *FindCardField("APN1")), "internet");
    EXPECT_EQ(FieldText(c, *FindCardField("BalPhoneSim2")), "+79037654321");
    EXPECT_EQ(FieldDate(c, *FindCardField("EditDate")), 45000.25);
    // Comparing pointers, not contents, shows that the bytes are a view into the card itself; they
    // must not outlive it.
    EXPECT_EQ(FieldBytes(c, *FindCardField("Cord")).data(), c.Cord);
}

TEST(CompareSettings, NamesExactlyTheDeviceSettingsThatDiffer) {
    struct Case {
        const char* what;
        std::function<void(SettingsEntry_v20&)> change;
        std::vector<std::string> expected;
    };
    // Each change is an XOR with a non-zero mask or a new text, so it differs from the sample
    // whatever the pattern put there.
    const Case cases[] = {
        {"nothing", [](SettingsEntry_v20&) {}, {}},
        {"one octet", [](SettingsEntry_v20& c) { c.IPRem2[3] ^= 1; }, {"IPRem2"}},
        {"first field", [](SettingsEntry_v20& c) { c.GateIP1[0] ^= 1; }, {"GateIP1"}},
        {"last setting", [](SettingsEntry_v20& c) { c.TimePass ^= 1; }, {"TimePass"}},
        {"port low byte", [](SettingsEntry_v20& c) { c.PortRem1[1] ^= 1; }, {"PortRem1"}},
        {"text", [](SettingsEntry_v20& c) { SetCardText(c.APN1, "internet2"); }, {"APN1"}},
        {"code's high byte", [](SettingsEntry_v20& c) { c.KodUoo ^= 0x80000000u; }, {"KodUoo"}},
        {"three fields",
         [](SettingsEntry_v20& c) {
             // Changed in the order Cord, Flags, Pin1 but expected as Pin1, Cord, Flags: the
             // result follows the table, not the order of the edits.
             c.Cord[5] ^= 1;
             c.Flags ^= 0x10;
             SetCardText(c.Pin1, "");
         },
         {"Pin1", "Cord", "Flags"}},
        {"bytes after a text's NUL", [](SettingsEntry_v20& c) { c.APN1[20] ^= 1; }, {}},
        {"image tail", [](SettingsEntry_v20& c) { c.ImageTail[3] ^= 1; }, {}},
        {"bookkeeping",
         [](SettingsEntry_v20& c) {
             c.ProgID ^= 1;
             c.Version ^= 3;
             c.UseSim ^= 1;
         },
         {}},
    };
    const SettingsEntry_v20 card = Sample();
    for (const Case& k : cases) {
        SettingsEntry_v20 device = card;
        k.change(device);
        EXPECT_EQ(Names(CompareSettings(device, card)), k.expected) << k.what;
        // Swapping the arguments must give the same list, since a difference has no direction.
        EXPECT_EQ(Names(CompareSettings(card, device)), k.expected) << k.what;
    }
}

}  // namespace

namespace {

TEST(CardFields, SettersWriteWhatTheRecordsOwnHelpersWrite) {
    SettingsEntry_v20 byTable = EmptyCard(), byHand = EmptyCard();
    SetFieldNumber(byTable, *FindCardField("PortRem2"), 6002);
    SetPort(byHand.PortRem2, 6002);
    SetFieldNumber(byTable, *FindCardField("KodUoo"), 4000000001u);
    byHand.KodUoo = 4000000001u;
    SetFieldNumber(byTable, *FindCardField("TimePass"), 0x1FF);  // cut to its byte
    byHand.TimePass = 0xFF;
    SetFieldText(byTable, *FindCardField("Pin1"), "123456");  // cut to four characters and a NUL
    SetCardText(byHand.Pin1, "123456");
    // Comparing the whole record also catches a setter that writes past its own field.
    EXPECT_EQ(std::memcmp(&byTable, &byHand, kCardSize), 0);
    EXPECT_EQ(FieldText(byTable, *FindCardField("Pin1")), "1234");
}

}  // namespace

namespace {

TEST(CardFields, SecretsAreThePinsPuksAndPasswords) {
    std::vector<std::string_view> secret;
    for (const CardField& field : AllCardFields())
        if (IsSecretField(field)) secret.push_back(field.name);
    // The vector comparison fixes the order too, which is the order of the field table.
    EXPECT_EQ(secret,
              (std::vector<std::string_view>{"PPPPass", "Pin1", "Pin2", "PassGsm1", "PassGsm2", "PUK1", "PUK2"}));
}

}  // namespace
