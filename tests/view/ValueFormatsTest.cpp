/*
 * Checks FormatValue, which renders one or two register values as text in a given format. Also
 * checks StringToRegisters, which parses typed text into registers, clamps it to the format's
 * range and rewrites the text to what was actually stored. Both take an optional decimal
 * separator. StringToRegisters reports a float outside the single-precision range as an error and
 * leaves everything unchanged.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "view/ValueFormats.h"

namespace tarrabel {
namespace {

struct RenderCase {
    int format;
    // x is the first register and y the second; one-register formats ignore y.
    std::int32_t x;
    std::int32_t y;
    const char* text;
};

TEST(FormatValue, EachFormatRendersAsTheGridShowsIt) {
    // Unsigned prints x as it is, even when negative. Signed reads the low 16 bits as two's
    // complement, so 32768 gives -32768. Hex uses at least four upper-case digits. Long puts x in
    // the high word, so 1 and 4464 give 65536 + 4464 = 70000, while the Reverse forms swap the
    // words. Float uses six significant digits and a three-digit exponent, and NaN and INF are
    // right-aligned to eight characters. Formats 9 and -1 render as empty text.
    const RenderCase cases[] = {
        {FormatUnsigned, 0, 0, "0"},
        {FormatUnsigned, 65535, 0, "65535"},
        {FormatUnsigned, -5, 0, "-5"}, // loaded from a file
        {FormatSigned, 32767, 0, "32767"},
        {FormatSigned, 32768, 0, "-32768"},
        {FormatSigned, 65535, 0, "-1"},
        {FormatHex, 255, 0, "00FF"},
        {FormatHex, 0, 0, "0000"},
        {FormatHex, 0x12345, 0, "12345"},
        {FormatHex, -1, 0, "FFFFFFFF"},
        {FormatLong, 0xFFFF, 0xFFFF, "-1"},
        {FormatLong, 1, 4464, "70000"},
        {FormatLongReverse, 1, 0, "1"},
        {FormatHexLong, 0x1234, 0x5678, "12345678"},
        {FormatHexLongReverse, 0x1234, 0x5678, "56781234"},
        {FormatFloat, 0x3F80, 0x0000, "1.00000E+000"},
        {FormatFloatReverse, 0x0000, 0x3F80, "1.00000E+000"},
        {FormatFloat, 0x42F6, 0xE979, "1.23456E+002"},
        {FormatFloat, 0xBF00, 0x0000, "-5.00000E-001"},
        {FormatFloat, 0x0000, 0x0000, "0.00000E+000"},
        {FormatFloat, 0x7F7F, 0xFFFF, "3.40282E+038"},
        {FormatFloat, 0x0000, 0x0001, "1.40130E-045"},
        {FormatFloat, 0x7FC0, 0x0000, "     NAN"},
        {FormatFloat, 0xFFC0, 0x0000, "    -NAN"},
        {FormatFloat, 0x7F80, 0x0001, "     NAN"},
        {FormatFloat, 0x7F80, 0x0000, "     INF"},
        {FormatFloat, 0xFF80, 0x0000, "    -INF"},
        {9, 1, 2, ""},
        {-1, 1, 2, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatValue(c.format, c.x, c.y), c.text)
            << "format " << c.format << " x " << c.x << " y " << c.y;
    }
    // The fourth argument replaces the decimal point in the output.
    EXPECT_EQ(FormatValue(FormatFloat, 0x3F80, 0, ','), "1,00000E+000");
}

struct ParseCase {
    int format;
    const char* typed;
    // The text as StringToRegisters rewrites it, which can differ from what was typed.
    const char* normalised;
    Registers values;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.format << " \"" << c.typed << '"';
}

class StringToRegistersTest : public testing::TestWithParam<ParseCase> {};

TEST_P(StringToRegistersTest, ParsesClampsAndNormalises) {
    const ParseCase& c = GetParam();
    std::string text = c.typed;
    Registers values;
    EXPECT_EQ(StringToRegisters(text, values, c.format), ParseResult::Ok);
    EXPECT_EQ(text, c.normalised);
    EXPECT_EQ(values, c.values);
}

// Bit stores 1 only for "1"; anything else stores 0. Unsigned clamps to 0..65535 and Signed to
// -32768..32767, stored in 16 bits, so -1 becomes 65535. A number beyond 32 bits is not clamped
// but gives 0. Hex clamps to 0..FFFF. Long clamps to 32 bits and splits into words, so 70000
// becomes 1 and 4464. For Float, the text is rewritten to the stored single-precision value with
// up to 15 significant digits, so "1.1" becomes 1.10000002384186. Text that is not a plain number
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, StringToRegistersTest,
    testing::Values(
        ParseCase{FormatBit, "1", "1", {1}}, ParseCase{FormatBit, "5", "0", {0}},
        ParseCase{FormatBit, " 1 ", "1", {1}}, ParseCase{FormatBit, "x", "0", {0}},
        ParseCase{FormatUnsigned, "123", "123", {123}},
        ParseCase{FormatUnsigned, "70000", "65535", {65535}},
        ParseCase{FormatUnsigned, "-4", "0", {0}},
        ParseCase{FormatUnsigned, "99999999999", "65535", {65535}},
        ParseCase{FormatUnsigned, "abc", "0", {0}}, ParseCase{FormatUnsigned, "", "0", {0}},
        ParseCase{FormatUnsigned, "  42  ", "42", {42}},
        ParseCase{FormatSigned, "40000", "32767", {32767}},
        ParseCase{FormatSigned, "-40000", "-32768", {0x8000}},
        ParseCase{FormatSigned, "-1", "-1", {65535}},
        ParseCase{FormatSigned, "99999999999", "0", {0}}, // beyond 32 bits: no integer
        ParseCase{FormatHex, "ff", "00FF", {255}}, ParseCase{FormatHex, "12345", "FFFF", {65535}},
        ParseCase{FormatHex, "-1", "0000", {0}}, ParseCase{FormatLong, "70000", "70000", {1, 4464}},
        ParseCase{FormatLongReverse, "70000", "70000", {4464, 1}},
        ParseCase{FormatLong, "-1", "-1", {0xFFFF, 0xFFFF}},
        ParseCase{FormatLong, "3000000000", "2147483647", {0x7FFF, 0xFFFF}},
        ParseCase{FormatLong, "-3000000000", "-2147483648", {0x8000, 0x0000}},
        ParseCase{FormatHexLong, "80000000", "80000000", {0x8000, 0x0000}},
        ParseCase{FormatHexLongReverse, "12345678", "12345678", {0x5678, 0x1234}},
        ParseCase{FormatFloat, "1", "1", {0x3F80, 0x0000}},
        ParseCase{FormatFloatReverse, "1", "1", {0x0000, 0x3F80}},
        ParseCase{FormatFloat, "1.1", "1.10000002384186", {0x3F8C, 0xCCCD}},
        ParseCase{FormatFloat, "0.5", "0.5", {0x3F00, 0x0000}},
        ParseCase{FormatFloat, "100", "100", {0x42C8, 0x0000}},
        ParseCase{FormatFloat, "1e20", "1.00000002004088E20", {0x60AD, 0x78EC}},
        ParseCase{FormatFloat, "1.5E-5", "1.49999996210681E-5", {0x377B, 0xA882}},
        ParseCase{FormatFloat, "-2.5", "-2.5", {0xC020, 0x0000}},
        ParseCase{FormatFloat, "abc", "0", {0, 0}}, ParseCase{FormatFloat, "inf", "0", {0, 0}},
        ParseCase{FormatFloat, "1.2.3", "0", {0, 0}}));

TEST(StringToRegisters, FloatBeyondTheSingleRangeIsAnErrorAndChangesNothing) {
    for (const char* typed : {"1e39", "-3.5e38", "1e999"}) {
        std::string text = typed;
        // Starting at {7} shows that a failed parse leaves the registers untouched.
        Registers values = {7};
        EXPECT_EQ(StringToRegisters(text, values, FormatFloat), ParseResult::FloatOutOfRange)
            << typed;
        EXPECT_EQ(text, typed);
        EXPECT_EQ(values, Registers{7});
    }
    // 3.4028235e38 rounds to the largest single-precision value, 0x7F7FFFFF, so it is accepted.
    std::string largest = "3.4028235e38"; // rounds to the largest single: still in range
    Registers values;
    EXPECT_EQ(StringToRegisters(largest, values, FormatFloat), ParseResult::Ok);
    EXPECT_EQ(values, (Registers{0x7F7F, 0xFFFF}));
}

TEST(StringToRegisters, LocaleDecimalSeparator) {
    std::string text = "1,5";
    Registers values;
    StringToRegisters(text, values, FormatFloat, ',');
    // 1.5 is 0x3FC00000, and the rewritten text keeps the comma.
    EXPECT_EQ(values, (Registers{0x3FC0, 0x0000}));
    EXPECT_EQ(text, "1,5");
}

TEST(StringToRegisters, UnknownFormatChangesNothing) {
    std::string text = "12";
    Registers values = {3};
    // Format 10 is not a known format, yet the call still returns Ok and changes neither the text
    // nor the values.
    EXPECT_EQ(StringToRegisters(text, values, 10), ParseResult::Ok);
    EXPECT_EQ(text, "12");
    EXPECT_EQ(values, Registers{3});
}

} // namespace
} // namespace tarrabel
