/*
 * Checks the two byte renderings used for display: RenderHex writes each byte as two uppercase hex
 * digits in brackets, and RenderAscii turns bytes into text a display can show.
 */
#include <gtest/gtest.h>

#include "monitors/ByteRendering.h"
#include "support/TestSupport.h"

namespace tarrabel {
namespace {

using test::Hex;

TEST(ByteRendering, HexadecimalInBrackets) {
    EXPECT_EQ(RenderHex(Hex("01 03 00 00 00 0A C5 CD")), "[01][03][00][00][00][0A][C5][CD]");
    EXPECT_EQ(RenderHex(Hex("0A FF")), "[0A][FF]");
    EXPECT_EQ(RenderHex({}), "");
}

// Every kind of line ending becomes one newline, control bytes become Unicode control pictures, E9
// shows as é and 85 as the replacement character.
TEST(ByteRendering, AsciiShowsWhatATextAreaCannot) {
    const std::pair<ByteString, std::string> cases[] = {
        {test::Text(":01030000000AF2\r\n"), ":01030000000AF2\n"},
        {test::Text("a\rb\nc\r\nd"), "a\nb\nc\nd"},
        {Hex("00"), "\u2400"},
        {Hex("01 1F"), "\u2401\u241F"},
        {Hex("7F"), "\u2421"},
        {Hex("41 20 7E"), "A ~"},
        {Hex("E9"), "\u00E9"},
        {Hex("85"), "\uFFFD"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(RenderAscii(bytes), text) << test::ToHex(bytes);
    }
}

} // namespace
} // namespace tarrabel
