#include <gtest/gtest.h>

#include "db/card/day_count.h"
#include "db/card/cp1251.h"
#include "locale/cp1251_text.h"
#include "locale/date_text.h"

namespace {

TEST(DateText, RegionalFormWithoutTimeAtMidnight) {
    QLocale ru("ru_RU");
    EXPECT_EQ(DayCountText(DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0}), ru), "25.03.2012 14:05:09");
    EXPECT_EQ(DayCountText(DayCountFromLocal({2012, 3, 26, 0, 0, 0, 0}), ru), "26.03.2012");
    EXPECT_EQ(DayCountText(DayCountFromLocal({2012, 3, 26, 0, 0, 1, 0}), ru), "26.03.2012 00:00:01");
    EXPECT_EQ(DayCountIso(DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0})), "2012-03-25T14:05:09");
    EXPECT_EQ(DayCountIso(1e300), "");
}

TEST(DateText, LongTimeLosesItsZoneInEveryLocale) {
    for (const char* name : {"en_US", "de_DE", "C"}) {
        QString text = DayCountText(DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0}), QLocale(name));
        EXPECT_FALSE(text.endsWith(' ')) << name;
        EXPECT_TRUE(text.contains("05:09")) << name << text.toStdString();
        EXPECT_FALSE(text.contains("UTC")) << name;
    }
}

TEST(DateText, DocumentsReadTheRussianFormInEveryLocale) {
    const QLocale before;
    for (const char* name : {"en_US", "de_DE", "C", "ru_RU"}) {
        QLocale::setDefault(QLocale(name));
        EXPECT_EQ(DocumentDateText(DayCountFromLocal({2026, 12, 16, 11, 2, 32, 0})), "16.12.2026 11:02") << name;
        EXPECT_EQ(DocumentDateText(DayCountFromLocal({2026, 1, 5, 0, 0, 0, 0})), "05.01.2026") << name;
        EXPECT_EQ(DocumentDateText(DayCountFromLocal({2026, 1, 5, 0, 0, 30, 0})), "05.01.2026 00:00") << name;
    }
    QLocale::setDefault(before);
    EXPECT_EQ(DocumentDateText(1e300), "");
}

TEST(Cp1251Text, RoundTripAndRefusals) {
    const QString russian = QString::fromUtf8("Привет, Ёж № 5 €");
    std::string bytes = ToCp1251(russian);
    EXPECT_EQ(bytes.substr(0, 6), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(FromCp1251(bytes), russian);
    EXPECT_TRUE(FitsCp1251(russian));
    EXPECT_FALSE(FitsCp1251(QString::fromUtf8("日本")));
    EXPECT_FALSE(FitsCp1251(QString::fromUtf8("ä✓")));
    EXPECT_FALSE(FitsCp1251(QString(QChar(0))));  // a NUL would end the stored text
}

// The Qt-free codec of the history and bulk files must read every byte as the
// window does, or a card would differ between the screen and its history.
TEST(Cp1251Text, QtFreeCodecAgreesWithTheWindowsDecoder) {
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Cp1251ToUtf8(byte);
        EXPECT_EQ(QString::fromStdString(utf8), FromCp1251(byte)) << b;
        EXPECT_EQ(Utf8ToCp1251(utf8), std::optional<std::string>(byte)) << b;
        EXPECT_EQ(ToCp1251(QString::fromStdString(utf8)), byte) << b;
    }
}

TEST(Cp1251Text, QtFreeCodecRefusesWhatACardCannotHold) {
    EXPECT_EQ(Utf8ToCp1251("Ёж № 5 €"), std::optional<std::string>("\xA8\xE6 \xB9 5 \x88"));
    const char* refused[] = {"日本", "ä", "\xD0", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xF0\x9F\x98\x80"};
    for (const char* text : refused) EXPECT_EQ(Utf8ToCp1251(text), std::nullopt) << text;
    EXPECT_EQ(Utf8ToCp1251(std::string_view("a\0b", 3)), std::nullopt);
}

}  // namespace
