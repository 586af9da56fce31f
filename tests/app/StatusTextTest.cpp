/*
 * Tests the texts shown for status and mode. StatusLineText appends the message for a response
 * code to a prefix, or returns the previous line for a code it does not know. StatusRedrawsGrid
 * allows a redraw only for codes 0 and 1, and only while polling. ModeIndicatorText names the role
 * and the protocol.
 */
#include <gtest/gtest.h>

#include "app/AppState.h"
#include "app/StatusText.h"

namespace tarrabel {
namespace {

// One code, the prefix passed in and the line expected back.
struct StatusCase {
    int code;
    const char* prefix;
    const char* expected; // "previous" when the line must stay as it was
};

TEST(StatusLineText, TextForEachCode) {
    const std::string previous = "previous";
    // Code 0 returns the prefix alone, and codes 1..6 add a transport result. Codes 129..139 show
    // "EC" followed by the code minus 128, except 137. Codes 7, 127, 128, 137, 140 and up, and
    // negative codes keep the previous line.
    const StatusCase cases[] = {
        {0, "Poll 12", "Poll 12"},
        {1, "Poll 12", "Poll 12 Data OK"},
        {1, "Write - ", "Write -  Data OK"},
        {2, "Poll 12", "Poll 12 Checksum incorrect"},
        {3, "Poll 12", "Poll 12 Time Out occurred"},
        {4, "Poll 12", "Poll 12 Packet Too Long"},
        {5, "Poll 12", "Poll 12 Response Doesn't Parse"},
        {6, "Poll 12", "Poll 12 Unexpected Sequence Number"},
        {129, "Poll 12", "Poll 12 EC1 Illegal Function"},
        {130, "Poll 12", "Poll 12 EC2 Illegal Data Address"},
        {131, "P", "P EC3 Illegal Data Value"},
        {132, "P", "P EC4 Slave Device Failure"},
        {133, "P", "P EC5 Acknowlegde"},
        {134, "P", "P EC6 Slave Device Busy"},
        {135, "P", "P EC7 Negative Acknowledge"},
        {136, "P", "P EC8 Memory Parity Error"},
        {138, "P", "P EC10 Gateway Path Unavailable"},
        {139, "P", "P EC11 Target Device Failed to Respond"},
        {137, "P", "previous"},
        {140, "P", "previous"},
        {383, "P", "previous"},
        {7, "P", "previous"},
        {127, "P", "previous"},
        {128, "P", "previous"},
        {-1, "P", "previous"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusLineText(c.code, c.prefix, previous), c.expected) << c.code;
    }
}

TEST(StatusLineText, OnlyPlainAndDataOkRedrawAndOnlyWhilePolling) {
    EXPECT_TRUE(StatusRedrawsGrid(0, true));
    EXPECT_TRUE(StatusRedrawsGrid(1, true));
    EXPECT_FALSE(StatusRedrawsGrid(0, false));
    EXPECT_FALSE(StatusRedrawsGrid(1, false));
    for (int code : {2, 3, 4, 5, 6, 129, 137}) {
        EXPECT_FALSE(StatusRedrawsGrid(code, true)) << code;
    }
}

TEST(ModeIndicatorText, RoleAndProtocol) {
    EXPECT_EQ(ModeIndicatorText(true, ProtocolRtu), "Master - Binary");
    EXPECT_EQ(ModeIndicatorText(true, ProtocolAscii), "Master - ASCII");
    EXPECT_EQ(ModeIndicatorText(true, ProtocolTcp), "Master - TCP");
    EXPECT_EQ(ModeIndicatorText(false, ProtocolAscii), "Slave - ASCII");
    EXPECT_EQ(ModeIndicatorText(false, ProtocolRtu), "Slave - Binary");
    // A protocol value other than RTU or ASCII is shown as TCP.
    EXPECT_EQ(ModeIndicatorText(false, 7), "Slave - TCP");
    // Switching to slave mode clears the status line; master mode keeps it.
    EXPECT_TRUE(ModeClearsStatusLine(false));
    EXPECT_FALSE(ModeClearsStatusLine(true));
}

} // namespace
} // namespace tarrabel
