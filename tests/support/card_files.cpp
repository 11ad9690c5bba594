#include "support/card_files.h"

#include "support/test_cards.h"

SettingsEntry_v20 CompanyTemplate() { return MakeTemplateCard(RealisticCard(0, 0)); }

std::vector<std::string> NewCardLines(int count, std::uint32_t firstCode) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string code = std::to_string(firstCode + static_cast<std::uint32_t>(i));
        const std::string n = std::to_string(i);
        lines.push_back(code + ";N" + code + ";\"Магазин №" + n + "; отдел продаж\";ул. Ленина, " + n + ";3;" +
                        std::to_string(1000 + i % 9000) + ";" + std::to_string(2000 + i % 8000) + ";8970101" + n +
                        ";8970102" + n);
    }
    return lines;
}

std::string NewCardsCsv(const std::vector<std::string>& lines) {
    std::string csv = "KodUoo;NCard;Object;Address;UseSim;Pin1;Pin2;SIM1_ID;SIM2_ID\r\n";
    for (const std::string& line : lines) csv += line + "\r\n";
    return csv;
}
