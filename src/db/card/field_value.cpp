/*
 * Turns a value read from a file, as cell text or as JSON, into the bytes a card field stores, or
 * into an error message quoting the input. Both entry points choose a reader by the field's kind;
 * JSON strings go on to the same readers as cell text, while JSON numbers are checked by their
 * type. The readers work without a card; only SetFieldFromJson writes to one, once the status and
 * the size have been tested.
 */
#include "db/card/field_value.h"

#include <cstdint>
#include <cstring>

#include "db/card/card_fields.h"
#include "db/card/cp1251.h"
#include "db/card/day_count.h"
#include "db/card/parse_number.h"

namespace {

using Status = FieldValue::Status;

FieldValue Value(std::string bytes) { return {Status::Value, std::move(bytes), {}}; }
FieldValue Wrong(std::string error) { return {Status::Wrong, {}, std::move(error)}; }

// A value quoted in a message: long ones are cut, on a character boundary.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) return "«" + std::string(text) + "»";
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut in front of one would
    // split it. With a two-byte letter at 39 and 40 the cut moves back to 39.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "«" + std::string(text.substr(0, cut)) + "…»";
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Unsigned decimal digits only, up to `max`.
bool Decimal(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    // Ten digits are enough for 4294967295, the largest limit MaxOf gives, and cannot overflow 64
    // bits. Leading zeros count toward the ten.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= max;
}

// The largest number a field takes: a 1-byte field gives (1 << 8) - 1 = 255. Fields of 4 bytes and
// more stop at 32 bits, which also keeps the shift below 64, where it would be undefined.
std::uint64_t MaxOf(const CardField& field) {
    if (field.kind == FieldKind::Port) return 0xFFFF;
    return field.size >= 4 ? 0xFFFFFFFFull : (std::uint64_t{1} << (8 * field.size)) - 1;
}

std::string NumberBytes(const CardField& field, std::uint64_t value) {
    std::string bytes(field.size, '\0');
    // A port is stored high byte first, every other number low byte first: 8080 (0x1F90) becomes
    // 1F 90 as a port and 90 1F as a two-byte number.
    if (field.kind == FieldKind::Port) {
        bytes[0] = static_cast<char>(value >> 8);
        bytes[1] = static_cast<char>(value);
        return bytes;
    }
    for (std::size_t i = 0; i < field.size; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string NumberWanted(const CardField& field) {
    return "ожидается целое число от 0 до " + std::to_string(MaxOf(field));
}

FieldValue Number(const CardField& field, std::string_view text) {
    std::uint64_t value = 0;
    if (!Decimal(TrimBlanks(text), MaxOf(field), value)) return Wrong(NumberWanted(field) + ", а не " + Quoted(text));
    return Value(NumberBytes(field, value));
}

FieldValue Octets(std::string_view text) {
    std::string bytes;
    std::string_view rest = TrimBlanks(text);
    for (int i = 0; i < 4; ++i) {
        // The fourth part runs to the end of the text, so anything extra stays in it and fails as
        // a number: for 1.2.3.4.5 it is "4.5".
        const std::size_t dot = i < 3 ? rest.find('.') : rest.size();
        std::uint64_t value = 0;
        // At most three digits a part; an empty part is refused by Decimal.
        if (dot == std::string_view::npos || dot > 3 || !Decimal(rest.substr(0, dot), 255, value))
            return Wrong("ожидается IP-адрес вида 192.168.1.10, а не " + Quoted(text));
        bytes += static_cast<char>(value);
        rest = i < 3 ? rest.substr(dot + 1) : std::string_view();
    }
    return Value(bytes);
}

FieldValue Mac(std::string_view text) {
    const std::string_view mac = TrimBlanks(text);
    std::string bytes;
    // Six pairs and five separators make 17 characters. The loop indexes without further checks,
    // so it must not run for any other length.
    bool wellFormed = mac.size() == 17;
    for (std::size_t i = 0; wellFormed && i < 6; ++i) {
        const int high = HexDigitValue(mac[3 * i]), low = HexDigitValue(mac[3 * i + 1]);
        // The test of i comes first because for the last pair 3 * i + 2 is 17, one past the end.
        const bool separated = i == 5 || mac[3 * i + 2] == ':' || mac[3 * i + 2] == '-';
        wellFormed = high >= 0 && low >= 0 && separated;
        bytes += static_cast<char>(high * 16 + low);
    }
    if (!wellFormed) return Wrong("ожидается MAC-адрес вида 00:1A:2B:3C:4D:5E, а не " + Quoted(text));
    return Value(bytes);
}

FieldValue Text(std::string_view utf8) {
    // The text is not trimmed, unlike the other kinds: its blanks belong to the value.
    std::optional<std::string> bytes = Utf8ToCp1251(utf8);
    if (!bytes) return Wrong("в тексте " + Quoted(utf8) + " есть символ, которого нет в кодировке Windows-1251");
    return Value(std::move(*bytes));
}

FieldValue Date(std::string_view text) {
    LocalDateTime t;
    const std::string iso(TrimBlanks(text));
    // Within these widths sscanf also takes signs, blanks and shorter numbers, so six fields read
    // prove little; the comparison with the printed form decides.
    const bool read = iso.size() == 19 && std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.year, &t.month, &t.day,
                                                      &t.hour, &t.minute, &t.second) == 6;
    const double days = read ? DayCountFromLocal(t) : 0;
    // Only a date that prints back the same is a real one: no 31 April, no hour 25.
    if (!read || DayCountIso(days) != iso)
        return Wrong("ожидается дата вида 2012-03-25T14:05:09 или null, а не " + Quoted(text));
    // The field holds the double's own bytes, in the machine's order.
    std::string bytes(sizeof days, '\0');
    std::memcpy(bytes.data(), &days, sizeof days);
    return Value(bytes);
}

// `shown` is the value as the file wrote it, for the message.
FieldValue Bytes(const CardField& field, const nlohmann::json& value, std::string_view shown) {
    std::string bytes;
    if (value.is_array() && value.size() == field.size) {
        for (const nlohmann::json& item : value) {
            // Negative numbers, fractions and strings are not unsigned. Leaving the loop early
            // keeps bytes short, and the length test below reports it: [1,300,0] for a 3-byte
            // field stops after one byte.
            if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) break;
            bytes += static_cast<char>(item.get<std::uint64_t>());
        }
    }
    if (bytes.size() != field.size)
        return Wrong("ожидается массив из " + std::to_string(field.size) + " чисел от 0 до 255 вида [0,1,…], а не " +
                     Quoted(shown));
    return Value(bytes);
}

// Any text the file wrote for the field, the empty one included.
FieldValue FromText(const CardField& field, std::string_view text) {
    switch (field.kind) {
        case FieldKind::Text: return Text(text);
        case FieldKind::Octets: return Octets(text);
        case FieldKind::Mac: return Mac(text);
        case FieldKind::Date: return Date(text);
        // With exceptions off, malformed JSON parses to a discarded value; that is no array, so
        // Bytes refuses it and quotes the cell.
        case FieldKind::Bytes: return Bytes(field, nlohmann::json::parse(text, nullptr, false), text);
        case FieldKind::Port:
        case FieldKind::Number:
        case FieldKind::FlagBits: break;
    }
    return Number(field, text);
}

}  // namespace

FieldValue ParseFieldText(const CardField& field, std::string_view text) {
    // The default FieldValue has the status LeftOut. A text goes on even when blank, because an
    // empty text is a value too.
    if (field.kind != FieldKind::Text && TrimBlanks(text).empty()) return {};
    return FromText(field, text);
}

FieldValue ParseFieldJson(const CardField& field, const nlohmann::json& value) {
    switch (field.kind) {
        case FieldKind::Octets:
        case FieldKind::Mac:
        case FieldKind::Text:
        case FieldKind::Date:
            // Eight zero bytes are the day count 0. This has to come before the dump below, which
            // would make null a text that Date refuses.
            if (field.kind == FieldKind::Date && value.is_null()) return Value(std::string(sizeof(double), '\0'));
            if (field.kind == FieldKind::Text && !value.is_string())
                return Wrong("ожидается текст в кавычках, а не " + Quoted(value.dump()));
            // No number, array or other non-string is spelled like an address, a MAC or a date, so
            // this ends in the reader's own error with the value quoted.
            if (!value.is_string()) return FromText(field, value.dump());
            return FromText(field, value.get<std::string>());
        case FieldKind::Bytes: return Bytes(field, value, value.dump());
        case FieldKind::Port:
        case FieldKind::Number:
        case FieldKind::FlagBits: break;
    }
    // Quoted digits are refused here, though a cell with the same digits is read.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > MaxOf(field))
        return Wrong(NumberWanted(field) + ", а не " + Quoted(value.dump()));
    return Value(NumberBytes(field, value.get<std::uint64_t>()));
}

bool SetFieldFromJson(SettingsEntry_v20& card, const CardField& field, const nlohmann::json& value) {
    if (field.kind == FieldKind::Date) return false;
    const FieldValue parsed = ParseFieldJson(field, value);
    // A text comes back at any length, so its size must be tested before the card is touched.
    if (parsed.status != Status::Value || parsed.bytes.size() > field.size) return false;
    SetFieldBytes(card, field, parsed.bytes);
    return true;
}
