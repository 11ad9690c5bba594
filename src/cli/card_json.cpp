/*
 * Turns a card into an ordered list of names and ready JSON values, then joins that list into one
 * object or prints it a line per field. Both outputs go through CardFields, so they share names,
 * order and scope. Values are encoded when the list is built: CardToJson only has to join them,
 * while CardToText has to take the string quotes off again.
 */
#include "card_json.h"

#include <cstdio>

#include "locale/cp1251_text.h"
#include "locale/date_text.h"
#include "text_escape.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Dotted(const std::uint8_t (&ip)[4]) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return JsonString(buf);
}

std::string MacText(const std::uint8_t (&mac)[6]) {
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return JsonString(buf);
}

// The conversion to UTF-8 has to come before JsonString, which passes bytes from 0x80 up unchanged
// and would otherwise put raw CP1251 into the output.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return JsonString(FromCp1251(CardText(field)).toStdString());
}

std::string Date(double days) {
    // Written as a negated test so that NaN gives null as well, along with zero and negative
    // counts. The limit of 0.001 day is 86.4 seconds.
    if (!(days >= 0.001)) return "null";
    return JsonString(DayCountIso(days).toStdString());
}

template <std::size_t N>
std::string ByteArray(const std::uint8_t (&bytes)[N]) {
    std::string out = "[";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ",";
        // to_string promotes the byte to int, so {1, 0, 255} prints as [1,0,255] and not as
        // characters.
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

std::string Num(unsigned long long v) {
    return std::to_string(v);
}

}  // namespace

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    // The bytes are read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative, pass the `< 0x20` test and be escaped as control characters.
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

// The order of the pairs is the order of the output. A value goes into the JSON as it stands, so a
// new field needs the helper that fits its type; a bare string would break the document.
Fields CardFields(const SettingsEntry_v20& c, CardScope scope) {
    Fields f = {
        {"GateIP1", Dotted(c.GateIP1)},
        {"GateIP2", Dotted(c.GateIP2)},
        {"Mac", MacText(c.Mac)},
        {"Mask", Dotted(c.Mask)},
        {"IPLoc", Dotted(c.IPLoc)},
        {"PortLoc", Num(GetPort(c.PortLoc))},
        {"IPRem1", Dotted(c.IPRem1)},
        {"IPRem2", Dotted(c.IPRem2)},
        {"PortRem1", Num(GetPort(c.PortRem1))},
        {"PortRem2", Num(GetPort(c.PortRem2))},
        {"PPPLogin", Text(c.PPPLogin)},
        {"PPPPass", Text(c.PPPPass)},
        {"Pin1", Text(c.Pin1)},
        {"Pin2", Text(c.Pin2)},
        {"Ip1Gsm", Text(c.Ip1Gsm)},
        {"Ip2Gsm", Text(c.Ip2Gsm)},
        {"Port1Gsm", Text(c.Port1Gsm)},
        {"Port2Gsm", Text(c.Port2Gsm)},
        {"APN1", Text(c.APN1)},
        {"APN2", Text(c.APN2)},
        {"LoginGsm1", Text(c.LoginGsm1)},
        {"LoginGsm2", Text(c.LoginGsm2)},
        {"PassGsm1", Text(c.PassGsm1)},
        {"PassGsm2", Text(c.PassGsm2)},
        {"RCControl", Num(c.RCControl)},
        {"KodUoo", Num(c.KodUoo)},
        {"Cord", ByteArray(c.Cord)},
        {"Flags", Num(c.Flags)},
        {"Relay", ByteArray(c.Relay)},
        {"ZumProf", Num(c.ZumProf)},
        {"BalCritical", Num(c.BalCritical)},
        {"BalCodeSim1", Text(c.BalCodeSim1)},
        {"BalCodeSim2", Text(c.BalCodeSim2)},
        {"BalPhoneSim1", Text(c.BalPhoneSim1)},
        {"BalPhoneSim2", Text(c.BalPhoneSim2)},
        {"TimeEth", Num(c.TimeEth)},
        {"TimeGsm", Num(c.TimeGsm)},
        {"TimePass", Num(c.TimePass)},
        {"ImageTail", ByteArray(c.ImageTail)},
    };
    if (scope == CardScope::SettingsOnly) return f;
    Fields rest = {
        {"NCard", Text(c.NCard)},
        {"Object", Text(c.Object)},
        {"Address", Text(c.Address)},
        {"Remark", Text(c.Remark)},
        {"PUK1", Text(c.PUK1)},
        {"Number1", Text(c.Number1)},
        {"SIM1_ID", Text(c.SIM1_ID)},
        {"EditDate", Date(c.EditDate)},
        {"ProgDate", Date(c.ProgDate)},
        {"ProgID", Num(c.ProgID)},
        {"PrevProgID", Num(c.PrevProgID)},
        {"UseSim", Num(c.UseSim)},
        {"PUK2", Text(c.PUK2)},
        {"Number2", Text(c.Number2)},
        {"SIM2_ID", Text(c.SIM2_ID)},
        {"Version", Num(c.Version)},
        {"Reserved1", ByteArray(c.Reserved1)},
        {"BalEnable", Num(c.BalEnable)},
        {"Reserved2", ByteArray(c.Reserved2)},
    };
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

// The values in `extra` must already be JSON, since only names are escaped here. They follow the
// card's fields, and a name that repeats one of those appears twice.
std::string CardToJson(const SettingsEntry_v20& card, CardScope scope, const Fields& extra) {
    Fields fields = CardFields(card, scope);
    fields.insert(fields.end(), extra.begin(), extra.end());
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ", ";
        out += JsonString(fields[i].first) + ": " + fields[i].second;
    }
    return out + "}";
}

// Only values that start with a quote lose their first and last character: "1234" prints as 1234,
// an empty string as nothing after the colon, and numbers, arrays and null stay whole.
std::string CardToText(const SettingsEntry_v20& card, CardScope scope) {
    std::string out;
    for (const auto& [name, value] : CardFields(card, scope)) {
        // Strings print without their JSON quotes; escapes stay visible.
        std::string shown = value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
        out += name + ": " + EscapeControls(shown) + "\n";
    }
    return out;
}
