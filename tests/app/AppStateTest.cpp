/*
 * Checks that a freshly built AppState holds the start-up defaults: slot addresses equal to their
 * slot numbers, 9600 baud with 8 data bits, no parity and one stop bit, the master role on RTU,
 * and every page set to the default view of 100 holding registers from register 1.
 */
#include <gtest/gtest.h>

#include "app/AppState.h"

namespace tarrabel {
namespace {

TEST(AppState, StartsWithTheStartUpValues) {
    const AppState s;
    // Slots are indexed from 1, so the array is read at 1..kAddressSlots.
    for (int slot = 1; slot <= kAddressSlots; ++slot) {
        EXPECT_EQ(s.SlaveAddresses[slot], slot);
    }
    EXPECT_EQ(s.CurrentSlot, 1);
    EXPECT_EQ(s.SlaveAddress, 1);
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_EQ(s.DataBits, 8);
    EXPECT_EQ(s.Parity, "N");
    EXPECT_EQ(s.StopBits, 1);
    EXPECT_EQ(s.IpPort, 502);
    EXPECT_FALSE(s.UseFunction6);
    EXPECT_TRUE(s.BroadcastToFirst);
    EXPECT_TRUE(s.MasterMode);
    EXPECT_EQ(s.Protocol, ProtocolRtu);
    EXPECT_EQ(s.PollPeriodMs, 1000);
    EXPECT_EQ(s.ResponseTimeMs, 400);
    EXPECT_EQ(s.StartReg, 1);
    EXPECT_EQ(s.DisplayLen, 100);
    EXPECT_EQ(s.ReadType, 0);
    EXPECT_EQ(s.RegType, RegTypeHoldingRegs);
    EXPECT_EQ(s.PageNo, 1);
    EXPECT_FALSE(s.PollingActive);
    EXPECT_EQ(s.PollCount, 0);
    EXPECT_EQ(s.WriteRequest, 0);
    EXPECT_EQ(s.WriteStart, 0);
    EXPECT_EQ(s.WriteCount, 0);
    for (std::int32_t v : s.WriteValues) {
        EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(s.ChunkStart, 0);
    EXPECT_FALSE(s.SerialActive);
    EXPECT_FALSE(s.TcpActive);
    EXPECT_FALSE(s.SendPending);
    EXPECT_TRUE(s.PendingFrame.empty());
}

TEST(AppState, EveryPageStartsAsTheDefaultView) {
    const AppState s;
    // SCOPED_TRACE names the page in any failure message.
    for (int page = 1; page <= kPages; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(s.PageStart[page], 1);
        EXPECT_EQ(s.PageLen[page], 100);
        EXPECT_EQ(s.PageReadType[page], 0);
        EXPECT_EQ(s.PageRegType[page], RegTypeHoldingRegs);
        EXPECT_EQ(s.PageAddrIndex[page], 0);
    }
}

} // namespace
} // namespace tarrabel
