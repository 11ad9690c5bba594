/*
 * Turns card fields into JSON text, JSON values or plain lines, choosing the form by the field's
 * kind. FieldJson is the base of the text forms: CardToJson joins its results into an object, and
 * FieldShown strips the quotes from them for CardToText. FieldJsonValue makes the same choices
 * separately, without going through text. Stored texts are converted from Windows-1251 to UTF-8
 * before any escaping.
 */
#include "db/card/card_json.h"

#include <cstdio>

#include "db/card/card_fields.h"
#include "db/card/cp1251.h"
#include "db/card/day_count.h"
#include "db/card/text_escape.h"

namespace {

std::string Dotted(std::span<const std::uint8_t> ip) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return buf;
}

std::string MacText(std::span<const std::uint8_t> mac) {
    // Six pairs of digits, five colons and the NUL make 18.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

// Written as a negated comparison so that NaN, for which every comparison is false, also counts as
// never.
bool IsNever(double days) { return !(days >= 0.001); }

std::string ByteArray(std::span<const std::uint8_t> bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

std::span<const CardField> Fields(CardScope scope) {
    return scope == CardScope::SettingsOnly ? SettingsFields() : AllCardFields();
}

}  // namespace

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    // Taken as unsigned: with a signed char the UTF-8 bytes from 0x80 up would be negative and
    // fall under the control character test below. As it is, they pass through unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Octets, Mac, Text and set dates come out as quoted strings, Bytes as an array, an unset date as
// null and the rest as a bare number. FieldShown relies on only strings starting with a quote.
std::string FieldJson(const SettingsEntry_v20& card, const CardField& field) {
    switch (field.kind) {
        case FieldKind::Octets: return JsonString(Dotted(FieldBytes(card, field)));
        case FieldKind::Mac: return JsonString(MacText(FieldBytes(card, field)));
        case FieldKind::Text: return JsonString(Cp1251ToUtf8(FieldText(card, field)));
        case FieldKind::Bytes: return ByteArray(FieldBytes(card, field));
        case FieldKind::Date: {
            const double days = FieldDate(card, field);
            return IsNever(days) ? "null" : JsonString(DayCountIso(days));
        }
        case FieldKind::Port:
        case FieldKind::Number:
        case FieldKind::FlagBits: break;
    }
    return std::to_string(FieldNumber(card, field));
}

// Must keep to the same choice per kind as FieldJson, so a change to one needs the same change in
// the other. Strings go in unescaped here, because the library escapes them when it writes them
// out.
nlohmann::ordered_json FieldJsonValue(const SettingsEntry_v20& card, const CardField& field) {
    switch (field.kind) {
        case FieldKind::Octets: return Dotted(FieldBytes(card, field));
        case FieldKind::Mac: return MacText(FieldBytes(card, field));
        case FieldKind::Text: return Cp1251ToUtf8(FieldText(card, field));
        case FieldKind::Bytes: {
            nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
            for (std::uint8_t b : FieldBytes(card, field)) bytes.push_back(b);
            return bytes;
        }
        case FieldKind::Date: {
            const double days = FieldDate(card, field);
            // A default-constructed JSON value is null.
            return IsNever(days) ? nlohmann::ordered_json() : nlohmann::ordered_json(DayCountIso(days));
        }
        case FieldKind::Port:
        case FieldKind::Number:
        case FieldKind::FlagBits: break;
    }
    return FieldNumber(card, field);
}

std::string FieldShown(const SettingsEntry_v20& card, const CardField& field) {
    // Strings print without their JSON quotes; escapes stay visible.
    const std::string value = FieldJson(card, field);
    // Only the outer pair of quotes goes: "a\"b" is shown as a\"b. Numbers, arrays and null do not
    // start with a quote and stay whole.
    return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

std::string CardToJson(const SettingsEntry_v20& card, CardScope scope,
                       const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string out = "{";
    // Empty before the first pair and a comma after it, so no comma leads or trails. It is shared
    // by both loops, and an empty `extra` leaves nothing behind.
    const char* separator = "";
    for (const CardField& field : Fields(scope)) {
        out += separator + JsonString(std::string(field.name)) + ": " + FieldJson(card, field);
        separator = ", ";
    }
    for (const auto& [name, value] : extra) {
        // The name is escaped but the value is inserted as it is, so a plain string must go
        // through JsonString first. Names are not checked against those of the fields.
        out += separator + JsonString(name) + ": " + value;
        separator = ", ";
    }
    return out + "}";
}

std::string CardToText(const SettingsEntry_v20& card, CardScope scope) {
    std::string out;
    for (const CardField& field : Fields(scope)) {
        out += std::string(field.name) + ": " + EscapeControls(FieldShown(card, field)) + "\n";
    }
    return out;
}
