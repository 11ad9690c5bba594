/*
 * Runs ParseNumberOr over a table of texts, each with the number it must give, or the fallback
 * when the text as a whole is not a number that fits.
 */
#include <gtest/gtest.h>

#include "db/card/parse_number.h"

namespace {

struct Case {
    const char* text;
    std::int32_t expected;
};

class ParseNumberCases : public ::testing::TestWithParam<Case> {};

TEST_P(ParseNumberCases, ReadsWholeTextOrFallsBack) {
    // No valid case expects -777, so a fallback cannot pass for a number that was read.
    EXPECT_EQ(ParseNumberOr(GetParam().text, -777), GetParam().expected) << '"' << GetParam().text << '"';
}

// Blanks are accepted in front but not behind. A decimal past 32 signed bits falls back, while
// eight hexadecimal digits are taken as a bit pattern: 0xFFFFFFFF gives -1.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseNumberCases,
    ::testing::Values(Case{"0", 0}, Case{"255", 255}, Case{"007", 7}, Case{"+12", 12}, Case{"-1", -1},
                      Case{"   42", 42}, Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
                      Case{"2147483648", -777}, Case{"-2147483649", -777}, Case{"99999999999999999999", -777},
                      // hexadecimal after each prefix, either case
                      Case{"$1A", 26}, Case{"x1a", 26}, Case{"X1A", 26}, Case{"0x1A", 26}, Case{"0XfF", 255},
                      Case{"0x00", 0}, Case{"0xFFFFFFFF", -1}, Case{"0x80000000", INT32_MIN}, Case{"-0x10", -16},
                      Case{"0x123456789", -777},  // nine digits
                      // fallbacks
                      Case{"", -777}, Case{"   ", -777}, Case{"-", -777}, Case{"0x", -777}, Case{"$", -777},
                      Case{"12 ", -777}, Case{"1.5", -777}, Case{"abc", -777}, Case{"0xGG", -777}, Case{"--1", -777},
                      Case{"1e3", -777}, Case{"0x1A ", -777}));

}  // namespace
