// Reading a file of cards: the CSV records, the choice of encoding and
// format, the columns and keys, and one field's value by its kind.
#include <gtest/gtest.h>

#include <cstring>

#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/bulk/csv_reader.h"
#include "db/card/field_value.h"
#include "db/bulk/input_rows.h"
#include "support/test_cards.h"

namespace {

using namespace std::string_literals;
using Fields = std::vector<std::string>;

// Follows a file of cards from raw bytes to the bytes of a card field. ReadCsv splits text into
// records; ReadInputRows settles encoding and format, matches columns or keys to card fields and
// gathers problems; ParseFieldText and ParseFieldJson convert one value, and SetFieldFromJson puts
// one into a card. Bad input comes back as data, with a row number or a Russian message that the
// tests compare word for word. Cells and Texts flatten results into strings for that.
TEST(CsvReader, QuotedFieldsHoldSeparatorsQuotesAndLineBreaks) {
    const CsvContent csv = ReadCsv("a;b;c\r\n1;\"x;y\";\"say \"\"hi\"\"\r\nnext\"\r\n\r\n2;;\n", 10);
    ASSERT_FALSE(csv.error);
    EXPECT_EQ(csv.separator, ';');
    ASSERT_EQ(csv.records.size(), 3u);
    EXPECT_EQ(csv.records[1].fields, (Fields{"1", "x;y", "say \"hi\"\r\nnext"}));
    EXPECT_EQ(csv.records[1].row, 2);
    // The blank line is left out but counted, as a spreadsheet counts its rows.
    EXPECT_EQ(csv.records[2].fields, (Fields{"2", "", ""}));
    // The quoted field of the second record spans two physical lines but counts as one row, so the
    // blank line is row 3 and this record row 4.
    EXPECT_EQ(csv.records[2].row, 4);
}

TEST(CsvReader, TheSeparatorIsTheFirstOneOutsideQuotes) {
    // The semicolon comes first but lies inside quotes, so the comma is chosen. A file with no
    // separator at all, as in the third case, gets the semicolon.
    EXPECT_EQ(ReadCsv("\"a;b\",c\n", 10).separator, ',');
    EXPECT_EQ(ReadCsv("KodUoo,Object\n1,\"x,y\"\n", 10).records[1].fields, (Fields{"1", "x,y"}));
    EXPECT_EQ(ReadCsv("KodUoo\n1\n", 10).separator, ';');
    // Lines end in CR LF, LF or CR alone; the last one may have none.
    EXPECT_EQ(ReadCsv("a\rb\nc", 10).records.size(), 3u);
}

TEST(CsvReader, MalformedQuotesStopAtTheirRecord) {
    const CsvContent open = ReadCsv("a;b\n1;\"never closed\n2;3\n", 10);
    ASSERT_TRUE(open.error);
    // The error carries the row where the broken record starts, not the end of the file where the
    // search for the closing quote gave up.
    EXPECT_EQ(open.error->row, 2);
    EXPECT_EQ(open.error->text, "кавычка не закрыта до конца файла");
    const CsvContent trailing = ReadCsv("a;b\n1;\"x\"y\n", 10);
    ASSERT_TRUE(trailing.error);
    EXPECT_EQ(trailing.error->row, 2);
    // The limit counts the header too: a, 1, 2 and 3 make four records against a limit of 3.
    EXPECT_EQ(ReadCsv("a\n1\n2\n3\n", 3).error->text, "в файле больше 3 строк");
}

// The rows' cells, each as the field and its text.
std::vector<std::pair<std::string, std::string>> Cells(const InputRow& row) {
    std::vector<std::pair<std::string, std::string>> cells;
    for (const InputCell& c : row.cells) cells.emplace_back(c.field->name, CellText(c.value));
    return cells;
}

// Each problem becomes "row|code|text". Row 0 means the file as a whole, and the code is empty
// where no card can be named: "2|1|…" is row 2, card 1.
std::vector<std::string> Texts(const InputRows& rows) {
    std::vector<std::string> texts;
    for (const InputProblem& p : rows.problems) texts.push_back(std::to_string(p.row) + "|" + p.code + "|" + p.text);
    return texts;
}

TEST(InputRows, EncodingsAreToldApartWithoutAsking) {
    const std::string utf8 = "KodUoo;Object\n1;Склад\n";
    const std::string bom = "\xEF\xBB\xBF" + utf8;
    const std::string cp1251 = "KodUoo;Object\n1;\xD1\xEA\xEB\xE0\xE4\n";
    // The same row in three encodings has to give the same cells. The Windows-1251 bytes cannot
    // pass for UTF-8, since D1 is followed by EA, which is no continuation byte.
    for (const std::string& bytes : {utf8, bom, cp1251}) {
        const InputRows rows = ReadInputRows(bytes);
        ASSERT_TRUE(rows.problems.empty()) << Texts(rows)[0];
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(Cells(rows.rows[0]),
                  (std::vector<std::pair<std::string, std::string>>{{"KodUoo", "1"}, {"Object", "Склад"}}));
    }
}

TEST(InputRows, TheProgramsOwnCsvExportReadsBackWithEmptyTextsForNA) {
    // With this header NA in Object and SIM1_ID reads as an empty text, while NCard keeps it. The
    // lone byte D1 is the Cyrillic letter С in Windows-1251, so the file is decoded as such.
    const InputRows rows = ReadInputRows("KodUoo;NCard;Object;SIM1_ID;SIM2_ID\r\n1001;NA;NA;NA;\xD1\r\n");
    ASSERT_TRUE(rows.problems.empty());
    EXPECT_EQ(Cells(rows.rows[0]),
              (std::vector<std::pair<std::string, std::string>>{
                  {"KodUoo", "1001"}, {"NCard", "NA"}, {"Object", ""}, {"SIM1_ID", ""}, {"SIM2_ID", "С"}}));
    // In another file "NA" is a text like any other.
    EXPECT_EQ(CellText(ReadInputRows("KodUoo;Object\n1;NA\n").rows[0].cells[1].value), "NA");
}

TEST(InputRows, EveryFileAndRowProblemIsNamed) {
    struct Case {
        std::string bytes;
        std::vector<std::string> problems;
        std::size_t rows;
    };
    const Case cases[] = {
        {"", {"0||файл пуст"}, 0},
        {" \r\n\r\n", {"0||файл пуст"}, 0},
        {"KodUoo;Object\r\n", {"0||в файле нет строк с карточками"}, 0},
        {"\xFF\xFEK\0o\0", {"0||файл в кодировке UTF-16; сохраните его в UTF-8 или Windows-1251"}, 0},
        {std::string("KodUoo\n1\0\x01\x02", 10), {"0||файл не текстовый (в нём есть нулевые байты)"}, 0},
        {"Object;Remark\n1;2\n", {"1||нет столбца KodUoo: по нему узнаётся карточка"}, 0},
        {"KodUoo;Colour;Object;Object\n1;red;x;y\n",
         {"1||неизвестный столбец «Colour»", "1||столбец «Object» повторяется"},
         1},
        {"KodUoo;Object\n1;a;b\n2\n3;c\n",
         {"2|1|в строке 3 полей, а в заголовке 2", "3|2|в строке 1 полей, а в заголовке 2"},
         1},
        {"[1, {\"KodUoo\": 5, \"Colour\": 1}]",
         {"1||ожидается объект карточки {…}, а не number", "2|5|неизвестное поле «Colour»"},
         1},
        {"{\"KodUoo\": 5}", {"0||в JSON-файле ожидается массив карточек: [{\"KodUoo\": …}, …]"}, 0},
        {"[]", {"0||в файле нет карточек"}, 0},
        {"[{\"KodUoo\": 1e999}]", {"0||файл не читается как JSON: в нём есть число вне всякого диапазона"}, 0},
        {"[\n {\"KodUoo\": 5},\n {\"KodUoo\": }\n]",
         {"0||файл не читается как JSON: ошибка (строка 3 файла, символ 13)"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const InputRows rows = ReadInputRows(c.bytes);
        EXPECT_EQ(Texts(rows), c.problems);
        EXPECT_EQ(rows.rows.size(), c.rows);
    }
}

// Every field of these cards, printed as show --json prints it, reads back as
// the bytes the card holds: as a JSON value and as the text of a CSV cell.
TEST(FieldValue, ReadsBackWhatShowJsonPrints) {
    SettingsEntry_v20 distinct = DistinctCard();
    distinct.EditDate = 44000.25;  // whole seconds: the printed date has no milliseconds
    // A zero date covers the null case handled below.
    distinct.ProgDate = 0;
    for (const SettingsEntry_v20& card : {distinct, RealisticCard(123, 0x45)}) {
        for (const CardField& field : AllCardFields()) {
            SCOPED_TRACE(field.name);
            const std::string printed = FieldJson(card, field);
            const FieldValue fromJson = ParseFieldJson(field, nlohmann::json::parse(printed));
            ASSERT_EQ(fromJson.status, FieldValue::Status::Value) << fromJson.error;
            const FieldValue fromText = ParseFieldText(field, FieldShown(card, field));
            // In JSON null is a proper value for a date and has passed the check above; the same
            // word in a cell is refused, so there are no bytes to compare.
            if (field.kind == FieldKind::Date && printed == "null") {
                EXPECT_EQ(fromText.status, FieldValue::Status::Wrong);  // "null" is no date in a cell
                continue;
            }
            ASSERT_EQ(fromText.status, FieldValue::Status::Value) << fromText.error;
            // A text is compared without any padding of its field. Other kinds are compared as raw
            // bytes with an explicit size, because a number or an address may contain zero bytes
            // that would end a C string.
            const std::string held =
                field.kind == FieldKind::Text
                    ? std::string(FieldText(card, field))
                    : std::string(reinterpret_cast<const char*>(FieldBytes(card, field).data()), field.size);
            // A cell holds the text itself; the printer escapes quotes, backslashes and controls.
            if (FieldShown(card, field).find('\\') == std::string::npos) {
                EXPECT_EQ(fromText.bytes, held);
            }
            EXPECT_EQ(fromJson.bytes, held);
        }
    }
}

TEST(FieldValue, WrongKindsAndRangesNameWhatIsWanted) {
    struct Case {
        const char* field;
        std::string json;  // a JSON value, or "" to read `text` as a CSV cell
        std::string text;
        std::string error;
    };
    // The message quotes the value as it was written, so a JSON string keeps its quotes: the
    // number field refuses "12" in quotes though a cell may hold 12. A long text is cut in the
    // message: of 60 letters and one foreign character, 40 letters and an ellipsis remain.
    const Case cases[] = {
        {"RCControl", "", "256", "ожидается целое число от 0 до 255, а не «256»"},
        {"RCControl", "", "-1", "ожидается целое число от 0 до 255, а не «-1»"},
        {"PortLoc", "", "65536", "ожидается целое число от 0 до 65535, а не «65536»"},
        {"KodUoo", "", "4294967296", "ожидается целое число от 0 до 4294967295, а не «4294967296»"},
        {"KodUoo", "12.5", "", "ожидается целое число от 0 до 4294967295, а не «12.5»"},
        {"KodUoo", "\"12\"", "", "ожидается целое число от 0 до 4294967295, а не «\"12\"»"},
        {"GateIP1", "", "192.168.1", "ожидается IP-адрес вида 192.168.1.10, а не «192.168.1»"},
        {"GateIP1", "", "192.168.1.256", "ожидается IP-адрес вида 192.168.1.10, а не «192.168.1.256»"},
        {"Mac", "", "00:1A:2B:3C:4D", "ожидается MAC-адрес вида 00:1A:2B:3C:4D:5E, а не «00:1A:2B:3C:4D»"},
        {"Cord", "[1,2,3]", "", "ожидается массив из 6 чисел от 0 до 255 вида [0,1,…], а не «[1,2,3]»"},
        {"Relay", "", "[1,300]", "ожидается массив из 2 чисел от 0 до 255 вида [0,1,…], а не «[1,300]»"},
        {"Object", "5", "", "ожидается текст в кавычках, а не «5»"},
        {"Object", "", "中文", "в тексте «中文» есть символ, которого нет в кодировке Windows-1251"},
        {"EditDate", "", "2023-02-30T10:00:00",
         "ожидается дата вида 2012-03-25T14:05:09 или null, а не «2023-02-30T10:00:00»"},
        {"Remark", "", std::string(60, 'x') + "中",
         "в тексте «" + std::string(40, 'x') + "…» есть символ, которого нет в кодировке Windows-1251"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.json + c.text);
        // The pointer is used unchecked, so a field name in the table has to be an existing one.
        const CardField& field = *FindCardField(c.field);
        const FieldValue v =
            c.json.empty() ? ParseFieldText(field, c.text) : ParseFieldJson(field, nlohmann::json::parse(c.json));
        EXPECT_EQ(v.status, FieldValue::Status::Wrong);
        EXPECT_EQ(v.error, c.error);
    }
}

TEST(FieldValue, ALongTextIsReadWholeItsLengthJudgedWithTheCard) {
    // Parsing neither cuts nor refuses the 60 characters. SetFieldFromJson is stricter: a later
    // test has it turn down six characters for Pin1.
    const FieldValue v = ParseFieldText(*FindCardField("Remark"), std::string(60, 'x'));
    EXPECT_EQ(v.status, FieldValue::Status::Value);
    EXPECT_EQ(v.bytes.size(), 60u);
}

TEST(FieldValue, AnEmptyCellLeavesAllButTextsAsTheyAre) {
    // A cell with nothing but a blank counts as empty, and LeftOut tells the caller to keep what
    // the card has. For a text, an empty cell is a value instead, so it clears the field.
    EXPECT_EQ(ParseFieldText(*FindCardField("PortLoc"), " ").status, FieldValue::Status::LeftOut);
    EXPECT_EQ(ParseFieldText(*FindCardField("Mac"), "").status, FieldValue::Status::LeftOut);
    const FieldValue text = ParseFieldText(*FindCardField("Remark"), "");
    EXPECT_EQ(text.status, FieldValue::Status::Value);
    EXPECT_EQ(text.bytes, "");
    // In JSON a key is left out by leaving it out.
    EXPECT_EQ(ParseFieldJson(*FindCardField("GateIP1"), "").status, FieldValue::Status::Wrong);
    EXPECT_EQ(ParseFieldJson(*FindCardField("ProgDate"), nullptr).status, FieldValue::Status::Value);
    // Blanks around numbers, addresses and MACs from a spreadsheet are no error; lower-case hex neither.
    EXPECT_EQ(ParseFieldText(*FindCardField("PortLoc"), " 6001 ").bytes, std::string("\x17\x71", 2));
    // The s suffix keeps all six bytes; as a plain literal the expected value would end at its
    // leading zero byte. The input also shows dashes accepted in place of colons.
    EXPECT_EQ(ParseFieldText(*FindCardField("Mac"), "00-1a-2B-3c-4D-5e").bytes, "\x00\x1A\x2B\x3C\x4D\x5E"s);
}

TEST(FieldFromJson, EveryFieldButTheDatesComesBackFromItsJson) {
    const SettingsEntry_v20 source = DistinctCard();
    for (const CardField& field : AllCardFields()) {
        // SetFieldFromJson refuses dates, as the table of the next test shows with EditDate, so
        // they cannot make this round trip.
        if (field.kind == FieldKind::Date) continue;
        // Starting from an empty card for each field means a value matching the source can come
        // from the JSON, not from a field set earlier.
        SettingsEntry_v20 card = EmptyCard();
        ASSERT_TRUE(SetFieldFromJson(card, field, nlohmann::json::parse(FieldJson(source, field)))) << field.name;
        EXPECT_EQ(FieldJson(card, field), FieldJson(source, field)) << field.name;
    }
}

TEST(FieldFromJson, ValuesThatDoNotFitChangeNothing) {
    struct Case {
        const char* field;
        const char* json;
    };
    // Several values are wrong in one respect alone. "000:1A:2B:3C:4D:5" has the 17 characters of
    // a proper MAC, so a check of the length would let it through. The Cord array ending in 256
    // has the right count and five good numbers before the bad one, which would expose a setter
    // that writes as it goes.
    const Case cases[] = {
        {"GateIP1", R"("192.168.1.256")"},
        {"GateIP1", R"("192.168.1")"},
        {"GateIP1", R"("1.2.3.4.5")"},
        {"GateIP1", R"("1.2.3.0004")"},
        {"GateIP1", "17"},
        {"Mac", R"("00:1A:2B:3C:4D")"},
        {"Mac", R"("00:1A:2B:3C:4D:5G")"},
        {"Mac", R"("000:1A:2B:3C:4D:5")"},
        {"PortLoc", "65536"},
        {"PortLoc", "-1"},
        {"PortLoc", R"("6001")"},
        {"RCControl", "256"},
        {"KodUoo", "4294967296"},
        {"KodUoo", "1.5"},
        {"Pin1", R"("123456")"},
        {"Object", R"("日本")"},
        {"Object", "null"},
        {"Cord", "[1,2,3,4,5]"},
        {"Cord", "[1,2,3,4,5,256]"},
        {"EditDate", R"("2012-03-25T14:05:09")"},
    };
    for (const Case& c : cases) {
        SettingsEntry_v20 card = DistinctCard();
        EXPECT_FALSE(SetFieldFromJson(card, *FindCardField(c.field), nlohmann::json::parse(c.json)))
            << c.field << " " << c.json;
        const SettingsEntry_v20 untouched = DistinctCard();
        // The whole card is compared, not just the named field, so a write that spills into a
        // neighbour is noticed as well.
        EXPECT_EQ(std::memcmp(&card, &untouched, sizeof card), 0) << c.field << " " << c.json;
    }
}

}  // namespace
