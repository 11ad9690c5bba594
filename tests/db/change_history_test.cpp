// Entries of the change history: which fields count, their values, the line
// form, masking, and the entries of a whole-table change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

#include "db/card/card.h"
#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/history/change_history.h"
#include "support/test_cards.h"

namespace {

// Time, user, host and program version, in the order the line form prints them. Fixed values let
// whole lines be compared as text.
const HistoryStamp kStamp{"2026-12-16T10:20:30+03:00", "ivanov", "pc-7", "2.15"};

// Keeps the order of the list, so comparing the result also checks the order in which changes are
// reported.
std::vector<std::string> FieldNames(const std::vector<FieldChange>& changes) {
    std::vector<std::string> names;
    for (const FieldChange& c : changes) names.push_back(c.field);
    return names;
}

TEST(ChangeHistory, ChangesAreTheFieldsThatDifferWithoutTheBookkeepingStamps) {
    SettingsEntry_v20 before = RealisticCard(100, 1);
    SettingsEntry_v20 after = before;
    after.EditDate += 1;  // every save stamps it
    after.ProgDate = 45000;
    // ImageTail belongs to the settings fields, yet a difference in it alone must not produce a
    // change either.
    after.ImageTail[0] = 9;
    EXPECT_TRUE(CardChanges(before, after).empty());

    // The card stores Windows-1251 bytes, while the reported value is expected in UTF-8.
    SetCardText(after.Object, "\xD1\xEA\xEB\xE0\xE4");  // "Склад"
    after.IPLoc[3] = 77;
    after.ProgID = 0xBEEF;
    std::memcpy(before.Remark + 2, "junk", 4);  // after the NUL: not part of the text
    const std::vector<FieldChange> changes = CardChanges(before, after);
    // Object was set first but IPLoc is listed first: changes follow the field table, not the
    // order of the edits. Remark is missing because texts are compared up to their NUL, not byte
    // by byte.
    ASSERT_EQ(FieldNames(changes), (std::vector<std::string>{"IPLoc", "Object", "ProgID"}));
    EXPECT_EQ(changes[0].title, "IP адрес УО");
    EXPECT_EQ(changes[0].before, "192.168.1.50");
    EXPECT_EQ(changes[0].after, "192.168.1.77");
    EXPECT_EQ(changes[1].before, "Магазин №100");
    EXPECT_EQ(changes[1].after, "Склад");
    // Numeric fields are kept as JSON numbers, here 48879, not as the hex text used for an ID.
    EXPECT_EQ(changes[2].after, 0xBEEF);
}

TEST(ChangeHistory, CardEntryNamesTheCodeOfANewADeletedAndARenamedCard) {
    const SettingsEntry_v20 empty = EmptyCard();
    const SettingsEntry_v20 card = RealisticCard(100, 1);
    SettingsEntry_v20 renamed = card;
    renamed.KodUoo = 200;

    // An empty card before means a new card, so the code comes from the card after. There is no
    // earlier code to name, and previousCode stays unset.
    const HistoryEntry created = CardChangeEntry(HistoryAction::Save, kStamp, 4, empty, card);
    EXPECT_EQ(created.action, "save");
    EXPECT_EQ(created.code, 100u);
    EXPECT_EQ(created.slot, 4);
    EXPECT_FALSE(created.previousCode);
    const std::vector<std::string> names = FieldNames(created.changes);
    for (const char* field : {"GateIP1", "KodUoo", "Object", "Version"})
        EXPECT_NE(std::find(names.begin(), names.end(), field), names.end()) << field;
    // EditDate differs but is never listed. The other two hold the same value in both cards, so
    // they are no change.
    for (const char* field : {"EditDate", "PPPLogin", "ProgID"})
        EXPECT_EQ(std::find(names.begin(), names.end(), field), names.end()) << field;
    // With an empty card after, the code has to come from the card before; otherwise a deletion
    // would be recorded under no usable code.
    EXPECT_EQ(CardChangeEntry(HistoryAction::Delete, kStamp, 4, card, empty).code, 100u);
    // When both cards are in use and their codes differ, the entry is filed under the new code 200
    // and keeps 100 as previousCode, which links it to the card's earlier entries.
    const HistoryEntry rename = CardChangeEntry(HistoryAction::Save, kStamp, 4, card, renamed);
    EXPECT_EQ(rename.code, 200u);
    EXPECT_EQ(rename.previousCode, 100u);
    EXPECT_EQ(FieldNames(rename.changes), std::vector<std::string>{"KodUoo"});
}

TEST(ChangeHistory, ProgramEntryHoldsTheNewIdAndTheSettingsWritten) {
    SettingsEntry_v20 before = RealisticCard(100, 1);
    before.ProgID = 0x1111;
    SettingsEntry_v20 programmed = before;
    programmed.PrevProgID = 0x1111;
    programmed.ProgID = 0x3F2A;
    programmed.ProgDate = 46000.5;
    const HistoryEntry entry = ProgramEntry(kStamp, 0, before, programmed);
    EXPECT_EQ(entry.action, "program");
    EXPECT_EQ(entry.id, 0x3F2A);
    // ProgDate changed as well but is left out, as it is for any other entry.
    EXPECT_EQ(FieldNames(entry.changes), (std::vector<std::string>{"ProgID", "PrevProgID"}));
    // The device settings (no image tail) and the fields that shape the image,
    // each as show --json prints it.
    ASSERT_TRUE(entry.written);
    const HistoryJson settings = HistoryEntryJson(entry, true)["settings"];
    ASSERT_TRUE(settings.is_object());
    // One is taken off for ImageTail, and three are added for Version, UseSim and BalEnable, which
    // lie outside the settings block but are recorded with it.
    EXPECT_EQ(settings.size(), kSettingsFieldCount - 1 + 3);
    EXPECT_FALSE(settings.contains("ImageTail"));
    EXPECT_FALSE(settings.contains("NCard"));
    for (const CardField& field : SettingsFields()) {
        if (field.name == "ImageTail") continue;
        // Compares the JSON text rather than parsed values, so a number printed as a string would
        // fail here.
        EXPECT_EQ(settings[std::string(field.name)].dump(), FieldJson(programmed, field)) << field.name;
    }
    EXPECT_EQ(settings["Version"], 2);
    EXPECT_EQ(settings["UseSim"], 3);
    EXPECT_EQ(settings["BalEnable"], 1);
    // Kept as the bytes written: a text the code page cannot show comes back whole.
    SetCardText(programmed.APN1, "\x98\x01");
    // The line still carries its newline here, which the parser has to accept as trailing white
    // space.
    const std::optional<HistoryEntry> back = ParseHistoryLine(HistoryLine(ProgramEntry(kStamp, 0, before, programmed)));
    ASSERT_TRUE(back && back->written);
    EXPECT_EQ(CardText(back->written->APN1), "\x98\x01");
    // Compares the settings block as raw bytes, since a comparison through text would hide what
    // the code page cannot express.
    EXPECT_EQ(std::memcmp(&*back->written, &programmed, kDeviceSettingsSize), 0);
    // NCard is not among the fields written to the device, so it comes back empty instead of being
    // taken from the card.
    EXPECT_EQ(back->written->NCard[0], '\0');
}

TEST(ChangeHistory, LineRoundTripsEveryPartOfAnEntry) {
    // This card's code is 4000000001, above the signed 32-bit maximum of 2147483647, so a signed
    // conversion on either side of the round trip would show.
    SettingsEntry_v20 programmed = DistinctCard();
    HistoryEntry entry = ProgramEntry(kStamp, 8999, EmptyCard(), programmed);
    // ProgramEntry has no reason to set these three parts here, so they are filled by hand to have
    // every optional key in the line.
    entry.previousCode = 7;
    entry.file = "/srv/из офиса.9KT";
    entry.restoredFrom = "2026-01-02T03:04:05+03:00";
    const std::string line = HistoryLine(entry);
    ASSERT_EQ(line.back(), '\n');
    // The only newline is the last character. The journal is read line by line, so one inside an
    // entry would split it in two.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It fixes the order of the keys, not just their values.
    EXPECT_EQ(line.rfind("{\"action\":\"program\",\"time\":\"2026-12-16T10:20:30+03:00\",\"user\":\"ivanov\","
                         "\"host\":\"pc-7\",\"version\":\"2.15\",\"code\":4000000001,\"previous_code\":7,"
                         "\"slot\":8999,\"id\":\"B783\",",
                         0),
              0u)
        << line;

    const std::optional<HistoryEntry> back = ParseHistoryLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    // Printing the parsed entry again compares all its parts at once: one lost or altered in
    // reading would change the line.
    EXPECT_EQ(HistoryLine(*back), line);
}

TEST(ChangeHistory, DamagedLinesAreNoEntries) {
    const std::string whole = HistoryLine(CardChangeEntry(HistoryAction::Save, kStamp, 0, EmptyCard(), MakeCard(5)));
    // Views do not own their text, so the full line stays in a named string that outlives the
    // loop. Its first half stands for a line whose writing was cut short. The code 4294967296 is 2
    // to the power 32, one more than a 32-bit code can hold.
    const std::string_view cases[] = {
        "",
        "garbage",
        "[1,2]",
        std::string_view(whole).substr(0, whole.size() / 2),
        R"({"time":"t","code":5})",                    // no action
        R"({"action":"save","code":5})",               // no time
        R"({"action":"save","time":"t"})",             // no code
        R"({"action":"save","time":"t","code":-5})",   // not a code
        R"({"action":"save","time":"t","code":5.5})",  //
        R"({"action":"save","time":"t","code":4294967296})",
        R"({"action":"save","time":"t","code":5,"changes":[{"before":1}]})",  // a change without its field
        R"({"action":"program","time":"t","code":5,"id":"XYZ"})",
        R"({"action":"save","time":"t","code":5,"changed":{"A":[1]}})",  // a change without both sides
        R"({"action":"save","time":"t","code":5,"created":[1]})",
        R"({"action":"program","time":"t","code":5,"written":{"settings":"00","UseSim":1,"BalEnable":0,"Version":2}})",
    };
    for (std::string_view line : cases) EXPECT_FALSE(ParseHistoryLine(line)) << line;
    // Action, time and code are enough for an entry, which shows that the cases above fail for the
    // defect they carry and not for the parts they omit.
    EXPECT_TRUE(ParseHistoryLine(R"({"action":"save","time":"t","code":5})"));
}

TEST(ChangeHistory, SecretsAreMaskedExceptWhenEmpty) {
    SettingsEntry_v20 before = RealisticCard(100, 1);
    SettingsEntry_v20 after = before;
    SetCardText(after.Pin1, "9999");
    SetCardText(after.PassGsm2, "");
    SetCardText(after.APN1, "new.apn");
    HistoryEntry entry = ProgramEntry(kStamp, 0, before, after);
    // Masking works on a copy. The entry keeps its real values, and the last check of this test
    // relies on that.
    const HistoryEntry masked = MaskSecrets(entry);
    ASSERT_EQ(FieldNames(masked.changes), (std::vector<std::string>{"Pin1", "APN1", "PassGsm2"}));
    // Both sides look alike once masked, yet the change stays in the list: the reader learns that
    // the PIN changed but not its value.
    EXPECT_EQ(masked.changes[0].before, "••••");
    EXPECT_EQ(masked.changes[0].after, "••••");
    EXPECT_EQ(masked.changes[1].after, "new.apn");
    EXPECT_EQ(masked.changes[2].before, "••••");
    // An empty secret stays empty, so a reader can tell a removed password from a replaced one.
    EXPECT_EQ(masked.changes[2].after, "");
    const HistoryJson shown = HistoryEntryJson(entry, false);
    EXPECT_EQ(shown["changes"][0]["after"], "••••");
    EXPECT_EQ(shown["settings"]["Pin2"], "••••");
    EXPECT_EQ(shown["settings"]["PPPPass"], "");
    EXPECT_EQ(shown["settings"]["APN2"], "internet.beeline.ru");
    // Searches the whole output, so a secret leaking through any key is caught. The next check
    // finds the same digits with masking off, which proves they were there to hide.
    EXPECT_EQ(shown.dump().find("4321"), std::string::npos);
    EXPECT_NE(HistoryEntryJson(entry, true).dump().find("4321"), std::string::npos);
}

// Lines printed straight from the cards are those of the entries, to the byte,
// whatever the cards hold: any bytes, texts with quotes, escapes and controls,
// new, removed, renamed and unchanged cards.
TEST(ChangeHistory, LinesFromTheCardsAreTheEntriesLines) {
    // The fixed seed makes the cards the same on every run with the same library, so a failing
    // round can be repeated.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    auto randomCard = [&] {
        SettingsEntry_v20 card = EmptyCard();
        auto* bytes = reinterpret_cast<std::uint8_t*>(&card);
        for (std::size_t i = 0; i < kCardSize; ++i) bytes[i] = static_cast<std::uint8_t>(byte(random));
        // Random bytes could form a date below the in-use threshold or a NaN. A real date keeps
        // the card in use, so the pairs below are truly changed, new and removed.
        card.EditDate = 45000 + byte(random);
        card.ProgDate = byte(random) % 2 ? 0.0 : 44000.0;
        return card;
    };
    // Holds a quote, a backslash, a control character, a tab and the byte 0xFF, which never occurs
    // in valid UTF-8, so the stamp needs the same escaping as the card texts.
    const HistoryStamp odd{"2026-12-16T10:20:30+03:00", "i\"v\\a\x01n\xFF", "pc\t7", "2.15"};
    for (int round = 0; round < 200; ++round) {
        SettingsEntry_v20 a = randomCard();
        // Every fourth round compares a card with its own copy, which gives an entry without
        // changes. Rounds 1, 4, 7 and so on share a code, while the others are nearly all renames.
        SettingsEntry_v20 b = round % 4 == 0 ? a : randomCard();
        if (round % 3 == 1) b.KodUoo = a.KodUoo;
        // Each round covers an edit, a new card and a removed one, so 200 rounds compare 600
        // lines.
        for (const auto& [before, after] : {std::pair{a, b}, std::pair{EmptyCard(), a}, std::pair{a, EmptyCard()}}) {
            HistoryEntry entry = CardChangeEntry(HistoryAction::Restore, odd, round, before, after);
            entry.restoredFrom = "2026-01-02T03:04:05+03:00";
            EXPECT_EQ(CardChangeLine(HistoryAction::Restore, odd, round, before, after, entry.restoredFrom),
                      HistoryLine(entry))
                << round;
        }
    }
}

// A new card's values are written once and a removed card's likewise; every
// form reads back into the same changes, titles from the field table.
TEST(ChangeHistory, NewAndRemovedCardsListTheirValuesOnce) {
    const SettingsEntry_v20 card = RealisticCard(100, 1);
    const HistoryEntry created = CardChangeEntry(HistoryAction::Apply, kStamp, 4, EmptyCard(), card);
    const HistoryEntry removed = CardChangeEntry(HistoryAction::Delete, kStamp, 4, card, EmptyCard());
    SettingsEntry_v20 edited = card;
    edited.IPLoc[3] = 99;
    const HistoryEntry changed = CardChangeEntry(HistoryAction::Save, kStamp, 4, card, edited);
    // The form follows from which side is empty: before gives Created, after gives Removed,
    // neither gives Changed.
    EXPECT_EQ(created.form, ChangeForm::Created);
    EXPECT_EQ(removed.form, ChangeForm::Removed);
    EXPECT_EQ(changed.form, ChangeForm::Changed);

    const std::string line = HistoryLine(created);
    EXPECT_NE(line.find(",\"created\":{\"GateIP1\":\"192.168.1.1\","), std::string::npos) << line;
    EXPECT_EQ(line.find("0.0.0.0"), std::string::npos);
    EXPECT_EQ(line.find("title"), std::string::npos);
    EXPECT_NE(HistoryLine(removed).find(",\"removed\":{\"GateIP1\":\"192.168.1.1\","), std::string::npos);
    // An edit needs both sides, written as a pair with the value before first.
    EXPECT_NE(HistoryLine(changed).find(",\"changed\":{\"IPLoc\":[\"192.168.1.50\",\"192.168.1.99\"]}"),
              std::string::npos);

    // The line holds neither titles nor the empty side, so reading must restore them: titles from
    // the field table and the missing side from the values of an empty card.
    for (const HistoryEntry* entry : {&created, &removed, &changed}) {
        const std::optional<HistoryEntry> back = ParseHistoryLine(HistoryLine(*entry));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->form, entry->form);
        ASSERT_EQ(back->changes.size(), entry->changes.size());
        for (std::size_t i = 0; i < back->changes.size(); ++i) {
            EXPECT_EQ(back->changes[i].field, entry->changes[i].field);
            EXPECT_EQ(back->changes[i].title, entry->changes[i].title);
            EXPECT_EQ(back->changes[i].before, entry->changes[i].before) << entry->changes[i].field;
            EXPECT_EQ(back->changes[i].after, entry->changes[i].after) << entry->changes[i].field;
        }
    }
    // history --json prints every form as before and after.
    const HistoryJson shown = HistoryEntryJson(created, true);
    // The compact form belongs to the journal alone. Here the side left out of the line is filled
    // in again, so users of this output handle a single shape.
    EXPECT_EQ(shown["changes"][0], (HistoryJson{{"field", "GateIP1"},
                                                {"title", std::string(FindCardField("GateIP1")->title)},
                                                {"before", "0.0.0.0"},
                                                {"after", "192.168.1.1"}}));
    EXPECT_FALSE(shown.contains("created"));
}

// A programming run's line as the writer prints it is read without the JSON
// library: into the entry the library reads (a space after the brace leaves the
// line to it), and a line that differs anywhere from the writer's form is the
// library's to judge.
TEST(ChangeHistory, AProgramLineReadsAsTheLibraryReadsIt) {
    SettingsEntry_v20 before = RealisticCard(4000000001u, 1);
    SettingsEntry_v20 programmed = before;
    programmed.ProgID = 0xDC3B;
    programmed.PrevProgID = 0x0102;
    HistoryEntry entry = ProgramEntry(kStamp, 8999, before, programmed);
    // Adds the optional keys that a plain programming run does not have, and the next entry adds
    // text outside ASCII, so both appear in lines as the writer prints them.
    HistoryEntry renamed = entry;
    renamed.previousCode = 7;
    renamed.file = "/srv/x.9KT";
    renamed.restoredFrom = "t";
    HistoryEntry cyrillic = entry;
    cyrillic.stamp.user = "иванов";
    std::vector<std::string> lines;
    for (const HistoryEntry* e : {&entry, &renamed, &cyrillic}) lines.push_back(HistoryLine(*e));
    const std::string line = lines[0].substr(0, lines[0].size() - 1);
    // Swaps the first occurrence. If the text is not in the line, find returns npos and replace
    // throws, so a change in the writer's form fails the test instead of leaving a variant
    // unaltered.
    auto replaced = [&](std::string_view what, std::string_view with) {
        std::string changed = line;
        changed.replace(changed.find(what), what.size(), with);
        return changed;
    };
    // Some variants are still valid JSON, such as 3.0, lower-case hex or an escaped v in the user
    // name; others are not, such as 08999 or a second closing brace. UseSim 300 does not fit a
    // byte. The settings begin with c0 because the first octet of GateIP1 is 192.
    for (const std::string& variant :
         {replaced("\"UseSim\":3", "\"UseSim\":300"), replaced("\"UseSim\":3", "\"UseSim\":3.0"),
          replaced("\"id\":\"DC3B\"", "\"id\":\"dc3b\""), replaced("\"slot\":8999", "\"slot\":-1"),
          replaced("\"slot\":8999", "\"slot\":08999"), replaced("\"changed\":{", "\"changed\":{\"Object\":[1,2],"),
          replaced("\"changed\":{", "\"changed\":{\"ProgID\":[1,2],"), replaced("\"ProgID\":[", "\"ProgID\":[-"),
          replaced("\"written\":{\"settings\":\"c0", "\"written\":{\"settings\":\"C0"),
          replaced("\"written\":{\"settings\":\"c0", "\"written\":{\"settings\":\"x0"),
          replaced("\"user\":\"ivanov\"", "\"user\":\"i\\u0076anov\""), line + " ", line + "}",
          replaced("\"code\":4000000001", "\"code\":4294967296")})
        lines.push_back(variant);
    for (const std::string& text : lines) {
        // Only the lines printed by HistoryLine end in a newline; the variants were built without
        // one, and this brings both to the same shape.
        const std::string_view plain = std::string_view(text).substr(0, text.find_last_not_of('\n') + 1);
        const std::optional<HistoryEntry> read = ParseHistoryLine(plain);
        // The added space changes nothing in the JSON but moves the line off the writer's exact
        // form, so the library gives the reference answer.
        const std::optional<HistoryEntry> library = ParseHistoryLine("{ " + std::string(plain.substr(1)));
        // Both readers must agree on refusal too. This has to be an assertion that stops the test,
        // because the library's result is dereferenced next.
        ASSERT_EQ(read.has_value(), library.has_value()) << text;
        if (read) {
            EXPECT_EQ(HistoryLine(*read), HistoryLine(*library)) << text;
            EXPECT_EQ(read->changes.size(), library->changes.size()) << text;
        }
    }
    EXPECT_EQ(HistoryLine(*ParseHistoryLine(line)), lines[0]);
}

// Journals written before the compact form read as they always did.
TEST(ChangeHistory, EarlierLinesStillRead) {
    const std::string line =
        R"({"action":"program","time":"2026-12-16T10:20:30+03:00","user":"u","host":"h","version":"2.15",)"
        R"("code":7,"slot":3,"id":"DC3B","changes":[{"field":"ProgID","title":"Результат","before":0,)"
        R"("after":56379},{"field":"Old","title":"Поле прошлых версий","before":1,"after":2}],)"
        R"("settings":{"GateIP1":"10.0.0.1","Pin1":"1234","UseSim":1,"BalEnable":0,"Version":1}})";
    const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->form, ChangeForm::Changed);
    ASSERT_EQ(entry->changes.size(), 2u);
    // The line says otherwise, but a field still in the table takes its current title. Only a
    // field the table no longer knows keeps the title stored with it.
    EXPECT_EQ(entry->changes[0].title, FindCardField("ProgID")->title);
    // 56379 is 0xDC3B, the same number as the entry's id.
    EXPECT_EQ(entry->changes[0].after, 56379);
    EXPECT_EQ(entry->changes[1].title, "Поле прошлых версий");
    ASSERT_TRUE(entry->written);
    // The older form stores settings by name as text, so the address has to be parsed back into
    // its four bytes.
    EXPECT_EQ(entry->written->GateIP1[0], 10);
    EXPECT_EQ(CardText(entry->written->Pin1), "1234");
    EXPECT_EQ(entry->written->UseSim, 1);
    EXPECT_EQ(entry->written->Version, 1);
}

// Import and merge: one entry per card that changed, none for one that did
// not, or only moved to another slot.
TEST(ChangeHistory, TableChangesGiveOneEntryPerChangedCard) {
    // A table is over 6 MB, 9000 slots of at least 687 bytes, so both are kept on the heap.
    auto before = std::make_unique<CardTable>();
    auto after = std::make_unique<CardTable>();
    before->fill(EmptyCard());
    after->fill(EmptyCard());
    (*before)[0] = MakeCard(10, 45000, "same");
    (*before)[1] = MakeCard(20, 45000, "old");
    (*before)[2] = MakeCard(30, 45000, "removed");
    (*before)[3] = MakeCard(40, 45000, "twin a");
    (*before)[4] = MakeCard(40, 45000, "twin b");
    (*after)[5] = MakeCard(10, 46000, "same");  // moved, and only its change date is newer
    (*after)[1] = MakeCard(20, 46000, "new");
    (*after)[2] = MakeCard(50, 46000, "added");
    (*after)[3] = MakeCard(40, 45000, "twin a");
    (*after)[7] = MakeCard(40, 45000, "twin B");

    std::vector<HistoryEntry> entries;
    // The result is one string with a line per entry; each is parsed back so the checks work on
    // fields instead of text.
    std::istringstream lines(TableChangeLines(HistoryAction::Merge, kStamp, *before, *after, "/data/in.9KT"));
    for (std::string line; std::getline(lines, line);) {
        std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        ASSERT_TRUE(entry) << line;
        entries.push_back(std::move(*entry));
    }
    struct Expected {
        std::uint32_t code;
        int slot;
        std::vector<std::string> fields;
    };
    // Ordered by code, not by slot. Code 10 is absent because only its slot and EditDate differ.
    // Of the two cards with code 40, the unchanged twin is matched with itself, leaving one edit
    // at its new slot 7. The removed card 30 reports the slot it had, and 50 the same slot, which
    // it now fills.
    const Expected expected[] = {
        {20, 1, {"Object"}},
        {30, 2, {"KodUoo", "NCard", "Object"}},
        {40, 7, {"Object"}},
        {50, 2, {"KodUoo", "NCard", "Object"}},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].action, "merge");
        EXPECT_EQ(entries[i].file, "/data/in.9KT");
        EXPECT_EQ(entries[i].code, expected[i].code);
        EXPECT_EQ(entries[i].slot, expected[i].slot);
        EXPECT_EQ(FieldNames(entries[i].changes), expected[i].fields) << entries[i].code;
    }
    // Index 2 is Object, the last of the three fields listed for this card.
    EXPECT_EQ(entries[1].changes[2].after, "");   // removed: every field back to empty
    EXPECT_EQ(entries[3].changes[2].before, "");  // added: from empty
}

}  // namespace
