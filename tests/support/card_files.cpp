/*
 * Builds card test data from its arguments alone, so equal calls give equal text. Codes become CSV
 * lines without line ends; a separate step adds the header and CR LF.
 */
#include "support/card_files.h"

#include "support/test_cards.h"

SettingsEntry_v20 CompanyTemplate() { return MakeTemplateCard(RealisticCard(0, 0)); }

std::vector<std::string> NewCardLines(int count, std::uint32_t firstCode) {
    std::vector<std::uint32_t> codes;
    for (int i = 0; i < count; ++i) codes.push_back(firstCode + static_cast<std::uint32_t>(i));
    return NewCardLines(codes);
}

std::vector<std::string> NewCardLines(const std::vector<std::uint32_t>& codes) {
    std::vector<std::string> lines;
    lines.reserve(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string code = std::to_string(codes[i]);
        const std::string n = std::to_string(i);
        // The object is quoted because it contains the separator. The remainders keep both PINs at
        // four digits: i = 9000 gives Pin1 1000 again.
        lines.push_back(code + ";N" + code + ";\"Магазин №" + n + "; отдел продаж\";ул. Ленина, " + n + ";3;" +
                        std::to_string(1000 + i % 9000) + ";" + std::to_string(2000 + i % 8000) + ";8970101" + n +
                        ";8970102" + n);
    }
    return lines;
}

std::vector<std::uint32_t> ConsoleCodes(int count) {
    std::vector<std::uint32_t> codes;
    // Nine runs of 800 codes start 32000 apart, then the codes continue without gaps: i = 799
    // gives 799, 800 gives 32000, 7199 gives 256799 and 7200 gives 288000.
    for (std::uint32_t i = 0; codes.size() < static_cast<std::size_t>(count); ++i)
        codes.push_back(i < 9 * 800 ? 32000 * (i / 800) + i % 800 : 288000 + (i - 9 * 800));
    return codes;
}

std::string NewCardsCsv(const std::vector<std::string>& lines) {
    std::string csv = "KodUoo;NCard;Object;Address;UseSim;Pin1;Pin2;SIM1_ID;SIM2_ID\r\n";
    for (const std::string& line : lines) csv += line + "\r\n";
    return csv;
}
