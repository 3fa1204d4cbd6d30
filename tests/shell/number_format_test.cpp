#include "shell/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/program_error.h"

namespace {

struct RealCase {
    float value;
    const char* screen;  // the screen placement: leading blank or "-", trailing blank
};

TEST(FormatNumber, RealsOnTheScreen) {
    const RealCase cases[] = {
        {0.0f, " 0 "},
        {-0.0f, " 0 "},
        {0.5f, " .5 "},
        {-0.5f, "-.5 "},
        {100.0f, " 100 "},
        {3.0f, " 3 "},
        {12.5f, " 12.5 "},
        {0.05f, " .05 "},
        {1500.0f, " 1500 "},
        {1234567.0f, " 1234567 "},
        {12345678.0f, " 1.234568E+07 "},
        {0.1f, " .1 "},  // 0.100000001490116... keeps one digit
        {1.0f / 3.0f, " .3333333 "},
        {2.0f / 3.0f, " .6666667 "},
        {9.9999996f, " 10 "},  // the carry adds a digit
        // Seven digits either side of the point stay plain; the eighth goes exponential.
        {9999999.0f, " 9999999 "},
        {10000000.0f, " 1E+07 "},
        {1e-7f, " .0000001 "},
        {1.2e-7f, " 1.2E-07 "},
        {0.0000123f, " .0000123 "},
        {0.00001234f, " 1.234E-05 "},
        {123.4567f, " 123.4567 "},
        {-1.5e-12f, "-1.5E-12 "},
        {FLT_MAX, " 3.402823E+38 "},
        {FLT_TRUE_MIN, " 1.401298E-45 "},
        {1e30f, " 1E+30 "},
    };
    for (const RealCase& c : cases) EXPECT_EQ(formatNumber(c.value, Placement::Screen), c.screen) << c.value;
}

TEST(FormatNumber, RoundsHalfUpOnTheExactExpansion) {
    // 12345685 is exact in single precision: the dropped digit is a 5 followed by zeros,
    // where a round-half-even conversion would keep ...568.
    EXPECT_EQ(formatNumber(12345685.0f, Placement::RecordFile), "1.234569E+07");
    EXPECT_EQ(formatNumber(12345675.0f, Placement::RecordFile), "1.234568E+07");
    // 0.3f is 0.300000011920928955078125: nothing to round up.
    EXPECT_EQ(formatNumber(0.3f, Placement::RecordFile), ".3");
    // 16777215 rounds up through a carry into the sixth digit.
    EXPECT_EQ(formatNumber(16777215.0f, Placement::RecordFile), "1.677722E+07");
}

TEST(FormatNumber, HardCasesOfTheSeventhDigit) {
    // Floats just below, on and just above a 7-digit half, carries that add a digit, and
    // the edges of the plain range. Expected texts come from an exact decimal expansion.
    const RealCase cases[] = {
        {1234566.5f, " 1234567 "},   // exact tie: up, where half-even keeps ...566
        {-1234566.5f, "-1234567 "},  // the magnitude rounds, not the signed value
        {1.0000005f, " 1 "},         // 1.00000047683...: just below the half
        {std::nextafter(1.0000005f, 2.0f), " 1.000001 "},  // 1.00000059604...
        {1.2345675f, " 1.234568 "},  // 1.23456752300...: just above
        {std::nextafter(1.2345675f, 0.0f), " 1.234567 "},
        {-9.9999996f, "-10 "},
        {0.99999994f, " .9999999 "},
        {9999999.5f, " 1E+07 "},  // the float is ten million
        {std::nextafter(1e7f, 2e7f), " 1E+07 "},
        {99999992.0f, " 9.999999E+07 "},
        {std::nextafter(1e-7f, 0.0f), " 9.999999E-08 "},
        {1.0000001e-7f, " .0000001 "},
        {-1.0000005e-30f, "-1E-30 "},
        {4.5e-44f, " 4.484155E-44 "},  // a denormal keeps its exact digits
    };
    for (const RealCase& c : cases) EXPECT_EQ(formatNumber(c.value, Placement::Screen), c.screen) << c.value;
}

TEST(FormatNumber, Placements) {
    EXPECT_EQ(formatNumber(7, Placement::String), " 7");
    EXPECT_EQ(formatNumber(7, Placement::Screen), " 7 ");
    EXPECT_EQ(formatNumber(7, Placement::RecordFile), "7");
    EXPECT_EQ(formatNumber(0, Placement::Screen), " 0 ");
    EXPECT_EQ(formatNumber(-2, Placement::RecordFile), "-2");
    EXPECT_EQ(formatNumber(-32768, Placement::String), "-32768");
    EXPECT_EQ(formatNumber(0.5f, Placement::RecordFile), ".5");
    EXPECT_EQ(formatNumber(-2.0f, Placement::RecordFile), "-2");
    EXPECT_EQ(formatNumber(-0.25f, Placement::RecordFile), "-.25");
    EXPECT_EQ(formatNumber(1.5e-7f, Placement::RecordFile), "1.5E-07");
    EXPECT_EQ(formatNumber(-0.5f, Placement::String), "-.5");
    EXPECT_EQ(formatNumber(12345678.0f, Placement::String), " 1.234568E+07");
}

TEST(FormatNumber, MoreDigitsWidenThePlainRange) {
    EXPECT_EQ(formatRealWithDigits(0.123456789f, Placement::RecordFile, 9), ".123456791");
    EXPECT_EQ(formatRealWithDigits(0.123456789f, Placement::RecordFile, 7), ".1234568");
    EXPECT_EQ(formatRealWithDigits(123456792.0f, Placement::RecordFile, 9), "123456792");
    EXPECT_EQ(formatRealWithDigits(1.1754944e-38f, Placement::RecordFile, 9), "1.17549435E-38");
}

TEST(FormatNumber, NineDigitsReadBackExactlyAndSevenMatchPrintf) {
    // A spread of bit patterns over the whole finite range, denormals included.
    uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        std::string nine = formatRealWithDigits(v, Placement::RecordFile, 9);
        ASSERT_EQ(std::strtof(nine.c_str(), nullptr), v) << nine;
        // Away from exact ties, half-up and printf's rounding agree.
        char exact[160];
        std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(std::fabs(v)));
        std::string tail = std::string(exact).substr(8, 113);  // digits 8.. of d.dddddd|d...
        if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5') continue;
        char reference[64];
        std::snprintf(reference, sizeof reference, "%.6e", static_cast<double>(v));
        float printed = std::strtof(formatNumber(v, Placement::RecordFile).c_str(), nullptr);
        ASSERT_EQ(printed, std::strtof(reference, nullptr)) << reference;
    }
}

struct TemplateCase {
    const char* pictureTemplate;
    float value;
    const char* text;
};

TEST(FormatWithTemplate, NumericFields) {
    const TemplateCase cases[] = {
        {"####.###", 12.5f, "  12.500"},
        {"####.###", -0.25f, "  -0.250"},
        {"####.###", 0.0f, "   0.000"},
        {"####.###", 12345.6f, "%12345.600"},
        {"##", 7.0f, " 7"},
        {"##", 123.0f, "%123"},
        {"###.#", 40.04f, " 40.0"},
        {"#.##", 0.125f, "0.13"},      // half away from zero on the exact value
        {"#.##", -0.125f, "-.13"},     // the sign takes the only position
        {"###.##", 2.675f, "  2.67"},  // 2.67499995...: the exact expansion decides
        {"#.###", 9.9995f, "%10.000"},  // rounding adds a digit
        {"##", -12.0f, "%-12"},         // digits fit but the sign does not
        {"###", -12.0f, "-12"},
        {"##", 123456.0f, "%123456"},  // four positions over: still in full
        {"##", 1234567.0f, "% 1E+06"},  // five over: exponential
        {"####.###", 123456789.0f, "% 123.457E+06"},
        {"####.###", -123456789.0f, "%-123.457E+06"},
        {"####.###", 1e20f, "% 100.000E+18"},
        {".##", 0.5f, ".50"},
        {".##", -0.5f, "%-.50"},
        {"###", 2.5f, "  3"},  // no point: rounded to a whole number
        {"###", 0.4f, "  0"},
        {"##.#", 99.96f, "%100.0"},
        // The decimals round on the float's exact value, not on its shortest text.
        {"####.###", 0.0005f, "   0.001"},    // 0.000500000023...
        {"####.###", 0.0025f, "   0.002"},    // 0.00249999994...
        {"####.###", -0.0025f, "  -0.002"},
        {"####.###", 1.0005f, "   1.000"},    // 1.00049996...
        {"####.###", 999.9995f, "1000.000"},  // 999.99951171875: the carry fills the field
        {"#.##", 0.015f, "0.01"},             // 0.0149999997...
        {"#.##", -0.995f, "%-1.00"},          // rounds to a digit that leaves no room for the sign
        {"##", -9.5f, "%-10"},
        {"##", -0.49999997f, "-0"},
        {".##", 123456.0f, "% .12E+06"},  // no position before the point: still two digits
        {"#", 123456.0f, "% 1E+05"},
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(formatWithTemplate(c.pictureTemplate, {c.value}), c.text) << c.pictureTemplate << " " << c.value;
}

TEST(FormatWithTemplate, IntegersStringsAndLiterals) {
    EXPECT_EQ(formatWithTemplate("Bus ## (\\   \\) ###.##", {3, "NORTH", 1.5f}), "Bus  3 (NORTH)   1.50");
    EXPECT_EQ(formatWithTemplate("\\  \\|", {"ABCDEF"}), "ABCD|");
    EXPECT_EQ(formatWithTemplate("\\  \\|", {"AB"}), "AB  |");
    EXPECT_EQ(formatWithTemplate("\\\\", {"XYZ"}), "XY");
    EXPECT_EQ(formatWithTemplate("#####", {-32768}), "%-32768");
    EXPECT_EQ(formatWithTemplate("No. ## kV", {12}), "No. 12 kV");
    EXPECT_EQ(formatWithTemplate("a\\b", {}), "a\\b");  // an unclosed backslash is literal
}

TEST(FormatWithTemplate, ItemsAndFieldsOutOfStep) {
    EXPECT_EQ(formatWithTemplate("## and ##;", {1}), " 1 and ");
    EXPECT_EQ(formatWithTemplate("##", {1, 2}), " 1 2");
    EXPECT_EQ(formatWithTemplate("plain text", {}), "plain text");
    EXPECT_EQ(formatWithTemplate("plain text", {1}), "plain text");
    try {
        formatWithTemplate("##", {"X"});
        FAIL() << "text in a numeric field";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.number, errnum::typeMismatch);
    }
    EXPECT_THROW(formatWithTemplate("\\ \\", {1.0f}), ProgramError);
}

}  // namespace
