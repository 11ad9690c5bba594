/*
 * Exports the cards in use as semicolon-separated rows, building the whole text in memory before
 * the file is opened.
 */
#include "csv_file.h"

#include <cstdio>
#include <string>

namespace {

// Adds the separator before the value, so a row needs none at its end.
void AppendOrNA(std::string& line, std::string_view text) {
    line += ';';
    if (text.empty()) line += "NA";
    else line += text;
}

}  // namespace

bool WriteCsvFile(const std::filesystem::path& name, const SettingsEntry_v20* cards, int count,
                  const ErrorReport& report) {
    std::string text = "KodUoo;NCard;Object;SIM1_ID;SIM2_ID\r\n";
    for (int i = 0; i < count; ++i) {
        const SettingsEntry_v20& card = cards[i];
        if (!IsSlotInUse(card)) continue;
        text += std::to_string(card.KodUoo);
        text += ';';
        text += CardText(card.NCard);
        AppendOrNA(text, CardText(card.Object));
        AppendOrNA(text, CardText(card.SIM1_ID));
        AppendOrNA(text, CardText(card.SIM2_ID));
        text += "\r\n";
    }

    std::FILE* f = std::fopen(name.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes what is still buffered, so its failure means the file is incomplete and
    // counts as a write error.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok && report) report(kErrorCaption, kDiskWriteError);
    return ok;
}
