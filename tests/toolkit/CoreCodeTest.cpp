/*
 * Tests TCore's helpers: CRC16 against fixed values and against a bit-by-bit reference, the LRC,
 * ASCII framing and decoding, hex-digit values, lenient hex parsing, and trimming. The
 * parameterised suites use PrintTo and a name generator so that a failing case is reported by its
 * name.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <random>

#include "support/TestSupport.h"
#include "toolkit/CoreCode.h"

namespace tarrabel {
namespace {

using test::Hex;
using test::Text;

// Bit-by-bit CRC-16/MODBUS, returned with the byte sent first in the high half, as CRC16 does.
std::uint32_t ReferenceCrc(const ByteString& data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    // The bytes are swapped, because the low byte of the register is sent first. For "123456789"
    // the register ends as 0x4B37 and the function returns 0x374B.
    return static_cast<std::uint32_t>((crc & 0xFF) << 8 | (crc >> 8));
}

struct CrcCase {
    const char* name;
    ByteString data;
    // Only the first count bytes of data go into the CRC. This lets one case leave out everything
    // and another ignore trailing bytes.
    std::size_t count;
    std::uint32_t expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const CrcCase& c, std::ostream* os) {
    *os << c.name;
}

class Crc16 : public testing::TestWithParam<CrcCase> {};

TEST_P(Crc16, MatchesKnownValue) {
    const CrcCase& c = GetParam();
    EXPECT_EQ(TCore::CRC16(c.data, c.count), c.expected);
}

// count_zero returns the untouched start value 0xFFFF. covers_only_count has two extra FF bytes
// yet gives the same value as read_holding_request.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Crc16,
    testing::Values(CrcCase{"check_string", Text("123456789"), 9, 0x374B},
                    CrcCase{"read_holding_request", Hex("01 03 00 00 00 0A"), 6, 0xC5CD},
                    CrcCase{"count_zero", Hex("01 03"), 0, 0xFFFF},
                    CrcCase{"covers_only_count", Hex("01 03 00 00 00 0A FF FF"), 6, 0xC5CD},
                    CrcCase{"write_coil_on", Hex("01 05 00 13 FF 00"), 6, 0x7DFF},
                    CrcCase{"write_regs", Hex("01 10 00 00 00 03 06 00 01 00 02 12 34"), 13,
                            0x77F7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Crc16Table, AgreesWithBitwiseCrcOnEveryByteAndOnRandomFrames) {
    // First checks every single-byte input against the bitwise CRC.
    for (int b = 0; b < 256; ++b) {
        const ByteString one{static_cast<std::uint8_t>(b)};
        ASSERT_EQ(TCore::CRC16(one, 1), ReferenceCrc(one)) << "byte " << b;
    }
    // A fixed seed makes a failing random frame the same on every run.
    std::mt19937 rng(42);
    for (int n = 0; n < 200; ++n) {
        // Lengths run from 0 to 299, so an empty frame can also come up.
        ByteString frame(rng() % 300);
        for (auto& b : frame) {
            b = static_cast<std::uint8_t>(rng());
        }
        ASSERT_EQ(TCore::CRC16(frame, frame.size()), ReferenceCrc(frame));
    }
}

TEST(Lrc, IsTwosComplementOfByteSum) {
    const ByteString request = Hex("01 03 00 00 00 0A");
    // 01 + 03 + 0A = 0x0E, and 0x100 - 0x0E = 0xF2.
    EXPECT_EQ(TCore::Lrc(request.data(), request.size()), 0xF2);
    EXPECT_EQ(TCore::Lrc(nullptr, 0), 0x00);
    const ByteString wraps = Hex("FF FF 02"); // sum 0x200 -> 0
    // FF + FF + 02 = 0x200, whose low byte is 0, so the LRC is 0.
    EXPECT_EQ(TCore::Lrc(wraps.data(), wraps.size()), 0x00);
    const ByteString one = Hex("01");
    EXPECT_EQ(TCore::Lrc(one.data(), one.size()), 0xFF);
}

TEST(AsciiFrame, EncodesColonHexLrcCrLf) {
    const ByteString text = TCore::AsciiFrame(Hex("01 03 00 00 00 0A"));
    // A colon, two upper-case hex digits per byte, the LRC as two digits, then CR LF. For 6 bytes
    // that is 1 + 12 + 2 + 2 = 17 characters.
    EXPECT_EQ(text, Text(":01030000000AF2\r\n"));
    EXPECT_EQ(text.size(), 17u);
    // AB + CD + EF = 0x267, whose low byte is 0x67, and 0x100 - 0x67 = 0x99.
    EXPECT_EQ(TCore::AsciiFrame(Hex("AB CD EF")), Text(":ABCDEF99\r\n"));
    // An empty body still gets its LRC, which is 00.
    EXPECT_EQ(TCore::AsciiFrame({}), Text(":00\r\n"));
}

struct DecodeCase {
    const char* name;
    std::string text;
    ByteString bytes;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class AsciiDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(AsciiDecode, TakesPairsAfterTheColon) {
    const DecodeCase& c = GetParam();
    const ByteString text = Text(c.text);
    // The colon is skipped and each digit pair becomes a byte. The LRC pair is decoded like any
    // other pair.
    EXPECT_EQ(TCore::DecodeAsciiPairs(text.data(), text.size()), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, AsciiDecode,
    testing::Values(DecodeCase{"request", ":01030000000AF2", Hex("01 03 00 00 00 0A F2")},
                    DecodeCase{"unpaired_last_char_ignored", ":01030", Hex("01 03")},
                    DecodeCase{"colon_only", ":", {}}, DecodeCase{"empty", "", {}},
                    // lower case is not a digit here: 'a' counts 0, so "0a" decodes to 00
                    DecodeCase{"lower_case_is_no_digit", ":0a1F", Hex("00 1F")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AsciiDecode, RoundTripsWithTheLrcPassing) {
    const ByteString sent = TCore::AsciiFrame(Hex("11 0F 00 13 00 0A 02 CD 01"));
    // Drop CR LF as the receivers do, then check the LRC like they do.
    const ByteString bytes = TCore::DecodeAsciiPairs(sent.data(), sent.size() - 2);
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes.back(), TCore::Lrc(bytes.data(), bytes.size() - 1));
    // Only the last digit differs from the valid frame, where it is F2, so the decoded LRC no
    // longer matches the sum.
    const ByteString wrong = Text(":01030000000AF3");
    const ByteString bad = TCore::DecodeAsciiPairs(wrong.data(), wrong.size());
    EXPECT_NE(bad.back(), TCore::Lrc(bad.data(), bad.size() - 1));
}

TEST(GetAsciiValue, DigitsAndUpperCaseLettersOnly) {
    EXPECT_EQ(TCore::GetAsciiValue('7'), 7);
    EXPECT_EQ(TCore::GetAsciiValue('C'), 12);
    EXPECT_EQ(TCore::GetAsciiValue('0'), 0);
    EXPECT_EQ(TCore::GetAsciiValue('9'), 9);
    EXPECT_EQ(TCore::GetAsciiValue('A'), 10);
    EXPECT_EQ(TCore::GetAsciiValue('F'), 15);
    // '/', ':', '@' and 'G' sit just outside the ranges '0'..'9' and 'A'..'F'. Together with lower
    // case, 0 and 255, they all give 0.
    for (int ch : {int{'G'}, int{'a'}, int{'f'}, int{':'}, int{'/'}, int{'@'}, 0, 255}) {
        EXPECT_EQ(TCore::GetAsciiValue(static_cast<std::uint8_t>(ch)), 0) << ch;
    }
}

struct HexCase {
    const char* text;
    std::int32_t value;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexStrToInt : public testing::TestWithParam<HexCase> {};

TEST_P(HexStrToInt, ReadsLeniently) {
    EXPECT_EQ(TCore::HexStrToInt(GetParam().text), GetParam().value) << GetParam().text;
}

// Characters other than hex digits and '-' are skipped, as "0x10" and "$ 1A H" show. Each '-'
// flips the sign of the whole result: "1-2" gives -0x12 = -18 and "--5" gives 5. The value is kept
// in 32 bits, so 0x123456789 becomes 0x23456789 = 591751049 and FFFFFFFF gives -1.
INSTANTIATE_TEST_SUITE_P(Vectors, HexStrToInt,
                         testing::Values(HexCase{"ff", 255}, HexCase{"FF", 255},
                                         HexCase{"-1A", -26}, HexCase{"1-2", -18},
                                         HexCase{"--5", 5}, HexCase{"0x10", 16}, HexCase{"", 0},
                                         HexCase{"$ 1A H", 26}, HexCase{"123456789", 591751049},
                                         HexCase{"FFFFFFFF", -1}, HexCase{"7FFFFFFF", 2147483647},
                                         HexCase{"-80000000", INT32_MIN}, HexCase{"xyz", 0}));

struct TrimCase {
    std::string in;
    std::string out;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << '"' << c.in << '"';
}

class LTrim : public testing::TestWithParam<TrimCase> {};
class RTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(LTrim, SkipsTabsAndSpacesAndCutsTo255) {
    EXPECT_EQ(TCore::LTrim(GetParam().in), GetParam().out);
}
TEST_P(RTrim, DropsTrailingWhiteSpace) {
    EXPECT_EQ(TCore::RTrim(GetParam().in), GetParam().out);
}

// Only spaces and tabs are skipped, so a leading newline stays. The result is cut to 255
// characters, and the cut applies after the skip too.
INSTANTIATE_TEST_SUITE_P(Vectors, LTrim,
                         testing::Values(TrimCase{"  \tabc ", "abc "}, TrimCase{"   \t ", ""},
                                         TrimCase{"", ""}, TrimCase{"\nabc", "\nabc"},
                                         TrimCase{std::string(300, 'x'), std::string(255, 'x')},
                                         TrimCase{"  " + std::string(300, 'y'),
                                                  std::string(255, 'y')}));

// Trailing space, CR, LF, tab, form feed and 0xA0 are dropped, but a vertical tab stops the trim.
// So "abc\v " loses only the space.
INSTANTIATE_TEST_SUITE_P(Vectors, RTrim,
                         testing::Values(TrimCase{"abc \r\n", "abc"}, TrimCase{"abc\xA0", "abc"},
                                         TrimCase{"abc\t\f", "abc"}, TrimCase{"abc\v", "abc\v"},
                                         TrimCase{"abc\v ", "abc\v"}, TrimCase{" \r\n", ""},
                                         TrimCase{"", ""}, TrimCase{" a b ", " a b"}));

} // namespace
} // namespace tarrabel
