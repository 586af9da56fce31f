/*
 * Checks RegisterBits, which gives the width of each display format. Also checks
 * CastTwoIntegersToFloat, which puts hi in the top 16 bits and lo in the bottom 16 and reads the
 * result as a single-precision float. Results are compared as bit patterns through std::bit_cast,
 * because a NaN never equals itself.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "view/RegisterValues.h"

namespace tarrabel {
namespace {

TEST(RegisterBits, WidthOfEachFormat) {
    // In these cases, formats 0..2 and the unknown 10 and -1 give 16 bits, formats 3, 5 and 8 give
    // 32 bits, and format 9 gives 1 bit.
    const std::pair<int, int> cases[] = {{0, 16}, {1, 16}, {2, 16},  {3, 32}, {5, 32},
                                         {8, 32}, {9, 1},  {10, 16}, {-1, 16}};
    for (auto [format, bits] : cases) {
        EXPECT_EQ(RegisterBits(format), bits) << format;
    }
}

struct FloatCase {
    std::int32_t hi;
    std::int32_t lo;
    std::uint32_t bits; // bit pattern of the result
};

TEST(CastTwoIntegersToFloat, BuildsTheSinglePrecisionPattern) {
    const FloatCase cases[] = {
        {0x3F80, 0x0000, 0x3F800000},                               // 1.0
        {0x42F6, 0xE979, 0x42F6E979},                               // 123.456
        {0x7F80, 0x0000, 0x7F800000},                               // +inf
        {0xFF80, 0x0000, 0xFF800000},                               // -inf
        {0x7F80, 0x0001, 0x7FC00001},                               // signalling NaN made quiet
        {0xFF80, 0x0001, 0xFFC00001}, {0x7FC0, 0x0000, 0x7FC00000}, // quiet NaN unchanged
        {0x0000, 0x0001, 0x00000001},                               // denormal unchanged
    };
    for (const auto& c : cases) {
        const float value = CastTwoIntegersToFloat(c.hi, c.lo);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), c.bits) << std::hex << c.hi << " " << c.lo;
    }
    EXPECT_EQ(CastTwoIntegersToFloat(0x3F80, 0), 1.0f);
    EXPECT_FLOAT_EQ(CastTwoIntegersToFloat(0x42F6, 0xE979), 123.456f);
    EXPECT_TRUE(std::isinf(CastTwoIntegersToFloat(0xFF80, 0)));
    // Values outside 0..65535 wrap in 32 bits: -1 as Lo borrows from Hi.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(CastTwoIntegersToFloat(0x3F80, -1)), 0x3F7FFFFFu);
}

} // namespace
} // namespace tarrabel
