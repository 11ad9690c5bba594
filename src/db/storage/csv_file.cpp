/*
 * Formats the whole table in memory first and hands it to WriteFileSafely in one call, so no file
 * is touched until every row is ready.
 */
#include "db/storage/csv_file.h"

#include <string>

#include "db/platform/file_system.h"

namespace {

// Puts the separator in front of the value, so rows need no trailing semicolon removed.
void AppendOrNA(std::string& line, std::string_view text) {
    line += ';';
    if (text.empty())
        line += "NA";
    else
        line += text;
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
        // NCard is appended as it is: an empty one leaves an empty column, where the three texts
        // after it would show NA.
        text += CardText(card.NCard);
        AppendOrNA(text, CardText(card.Object));
        AppendOrNA(text, CardText(card.SIM1_ID));
        AppendOrNA(text, CardText(card.SIM2_ID));
        text += "\r\n";
    }

    if (WriteFileSafely(name, {{text.data(), text.size()}})) return true;
    if (report) report(kErrorCaption, kDiskWriteError);
    return false;
}
