/*
 * Tests how ReadChunking splits a 100-register view into the requests that successive polls send,
 * depending on bit rate and protocol, and checks that bit tables and huge bit rates are handled
 * without a split or an overflow.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/ReadChunking.h"

namespace tarrabel {
namespace {

// One scenario: the expected first and last register of each poll, checked in order after
// successive calls on the same AppState.
struct ChunkingCase {
    const char* name;
    int baud;
    int protocol;
    int start;
    // First and last register of the request each successive poll sends.
    std::vector<std::pair<int, int>> polls;
};

TEST(ReadChunking, SuccessivePollsCoverTheViewInChunks) {
    // At 9600 baud, RTU and TCP read the whole view in one request, while ASCII alternates between
    // 64-register chunks. At 1200 baud, RTU steps through 16-register chunks from 17 and wraps
    // round to 1. Near the top of the table, the chunk starting at 65532 stops at 65535.
    const ChunkingCase cases[] = {
        {"9600_rtu", 9600, ProtocolRtu, 1, {{1, 100}, {1, 100}, {1, 100}}},
        {"9600_tcp", 9600, ProtocolTcp, 1, {{1, 100}, {1, 100}}},
        {"9600_ascii", 9600, ProtocolAscii, 1, {{65, 128}, {1, 64}, {65, 128}, {1, 64}}},
        {"1200_rtu",
         1200,
         ProtocolRtu,
         1,
         {{17, 32}, {33, 48}, {49, 64}, {65, 80}, {81, 96}, {97, 112}, {1, 16}, {17, 32}}},
        {"1200_rtu_at_65500",
         1200,
         ProtocolRtu,
         65500,
         {{65516, 65531}, {65532, 65535}, {65500, 65515}, {65516, 65531}}},
        {"115200_ascii", 115200, ProtocolAscii, 1, {{1, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState app;
        app.BaudRate = c.baud;
        app.Protocol = c.protocol;
        app.StartReg = c.start;
        app.DisplayLen = 100;
        for (const auto& [first, last] : c.polls) {
            ReadChunking(app, RegTypeHoldingRegs);
            EXPECT_EQ(app.ChunkStart, first);
            // The last register is derived from the start and count that the call left in
            // AppState.
            EXPECT_EQ(app.ChunkStart + app.ChunkCount - 1, last);
        }
    }
}

TEST(ReadChunking, CoilsAndStatusAreNeverSplit) {
    for (int regType : {RegTypeCoils, RegTypeStatus}) {
        AppState app;
        app.BaudRate = 1200;
        // A preset chunk is kept as it was for coils and status, while input registers at 1200
        // baud get a count of 16.
        app.ChunkStart = 7;
        app.ChunkCount = 3;
        ReadChunking(app, regType);
        EXPECT_EQ(app.ChunkStart, 7);
        EXPECT_EQ(app.ChunkCount, 3);
    }
    AppState app;
    app.BaudRate = 1200;
    ReadChunking(app, RegTypeInputRegs);
    EXPECT_EQ(app.ChunkCount, 16);
}

TEST(ReadChunking, HugeBitRateFromAFileDoesNotOverflow) {
    AppState app;
    // The largest int bit rate still gives one chunk covering the whole view.
    app.BaudRate = 2147483647;
    ReadChunking(app, RegTypeHoldingRegs);
    EXPECT_EQ(app.ChunkCount, 100);
    EXPECT_EQ(app.ChunkStart, 1);
}

} // namespace
} // namespace tarrabel
