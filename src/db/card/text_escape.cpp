/*
 * Copies UTF-8 text byte by byte, replacing control characters with printable escapes.
 */
#include "db/card/text_escape.h"

#include <cstdio>

namespace {

void AppendCodeEscape(std::string& out, unsigned code) {
    // Six characters and the NUL fit, as the codes passed here are at most 0x9F.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
}

}  // namespace

std::string EscapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for controls below
        // 0x20.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            AppendCodeEscape(out, c);
        else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080..U+009F, among them the one-byte CSI that terminals obey.
            AppendCodeEscape(out, static_cast<unsigned char>(utf8[++i]));
        } else
            out += static_cast<char>(c);
    }
    return out;
}
