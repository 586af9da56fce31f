/*
 * Checks the request side of the master. For each case, a world on port 7 runs a request helper,
 * and the test compares the single frame handed to the link with the expected bytes, together with
 * the function and response length the master then expects. RTU and TCP frames are kept in
 * RequestFrame and ASCII text in AsciiRequestFrame. Every request leaves AwaitingResponse set and
 * the receive count untouched. Separate tests pin the TCP transaction id to PollCount modulo
 * 65536, the 8-bit byte count of a long register write, the cap on values read for a write, and
 * the response deadline at the clock plus 400.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

#include "master/MasterWorld.h"

namespace tarrabel {
namespace {

using test::Hex;
using test::MasterWorld;
using test::Text;
using test::ToHex;

// expectedLength is the response length the master waits for; the ASCII cases give 0, and it is
// not checked for them.
struct RequestCase {
    const char* name;
    int protocol;
    std::function<void(MasterWorld&)> send;
    ByteString wire; // what reaches SendCommStr
    int function;
    int expectedLength;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class MasterPollPLC : public testing::TestWithParam<RequestCase> {};

TEST_P(MasterPollPLC, BuildsFramesAndExpectation) {
    const RequestCase& c = GetParam();
    auto w = std::make_unique<MasterWorld>();
    w->app.Protocol = c.protocol;
    w->app.ComPort = 7;
    w->master.RxCount = 3; // a request never touches the receive state
    c.send(*w);

    // Exactly one frame is sent, and it goes to the port set above.
    ASSERT_EQ(w->link.sent.size(), 1u);
    EXPECT_EQ(w->link.sent[0].first, 7);
    EXPECT_EQ(ToHex(w->link.sent[0].second), ToHex(c.wire));
    EXPECT_EQ(w->master.ExpectedFunction, c.function);
    if (c.protocol != ProtocolAscii) {
        EXPECT_EQ(w->master.ExpectedLength, c.expectedLength);
        EXPECT_EQ(w->master.RequestFrame, c.wire);
    } else {
        EXPECT_EQ(w->master.AsciiRequestFrame, c.wire);
    }
    EXPECT_TRUE(w->master.AwaitingResponse);
    EXPECT_EQ(w->master.RxCount, 3);
}

const auto kRtu = ProtocolRtu;
const auto kAscii = ProtocolAscii;
const auto kTcp = ProtocolTcp;

// RTU lengths are 3 + data + 2: 10 registers give 25, 37 coils round up to 5 bytes and give 10,
// and 100 coils give 13 bytes and 18. The TCP lengths here are 3 more than the RTU ones, 28
// against 25 and 13 against 10. Every write expects 8 in RTU and 11 in TCP. Numbers go out minus
// one, so coil 20 is 00 13.
INSTANTIATE_TEST_SUITE_P(
    Vectors, MasterPollPLC,
    testing::Values(
        RequestCase{"read_holding_rtu", kRtu, [](auto& w) { w.ReadHolding(1, 10); },
                    Hex("01 03 00 00 00 0A C5 CD"), 3, 25},
        RequestCase{"read_holding_ascii", kAscii, [](auto& w) { w.ReadHolding(1, 10); },
                    Text(":01030000000AF2\r\n"), 3, 0},
        RequestCase{"read_holding_tcp", kTcp,
                    [](auto& w) {
                        w.app.PollCount = 5;
                        w.ReadHolding(1, 10);
                    },
                    Hex("00 05 00 00 00 06 01 03 00 00 00 0A"), 3, 28},
        RequestCase{"read_coils_rtu", kRtu,
                    [](auto& w) {
                        w.app.SlaveAddress = 17;
                        w.ReadCoils(20, 37);
                    },
                    Hex("11 01 00 13 00 25 0E 84"), 1, 10},
        RequestCase{"read_coils_tcp", kTcp,
                    [](auto& w) {
                        w.app.SlaveAddress = 17;
                        w.ReadCoils(20, 37);
                    },
                    Hex("00 00 00 00 00 06 11 01 00 13 00 25"), 1, 13},
        RequestCase{"read_coils_8", kRtu, [](auto& w) { w.ReadCoils(1, 8); },
                    Hex("01 01 00 00 00 08 3D CC"), 1, 6},
        RequestCase{"read_coils_100", kRtu, [](auto& w) { w.ReadCoils(1, 100); },
                    Hex("01 01 00 00 00 64 3D E1"), 1, 18},
        RequestCase{"read_status", kRtu, [](auto& w) { w.ReadStatus(1, 8); },
                    Hex("01 02 00 00 00 08 79 CC"), 2, 6},
        RequestCase{"read_input_uses_chunk", kRtu,
                    [](auto& w) {
                        // Start 10 goes out as 00 09, and a count of 2 expects 3 + 4 + 2 = 9.
                        w.app.WriteRequest = 0;
                        w.app.RegType = RegTypeInputRegs;
                        w.app.StartReg = 1; // registers come from the chunk, not the view
                        w.app.ChunkStart = 10;
                        w.app.ChunkCount = 2;
                        w.Send();
                    },
                    Hex("01 04 00 09 00 02 A1 C9"), 4, 9},
        RequestCase{"write_coil_on", kRtu, [](auto& w) { w.WriteSingleCoil(20, true); },
                    Hex("01 05 00 13 FF 00 7D FF"), 5, 8},
        RequestCase{"write_coil_off", kRtu, [](auto& w) { w.WriteSingleCoil(20, false); },
                    Hex("01 05 00 13 00 00 3C 0F"), 5, 8},
        RequestCase{"write_coil_any_nonzero_is_on", kRtu,
                    [](auto& w) {
                        // The first send sets up the coil request. The second, after clearing the
                        // record, shows that -5 goes out as FF 00, just like 1.
                        w.WriteSingleCoil(20, true);
                        w.link.sent.clear();
                        w.app.WriteValues[0] = -5;
                        w.Send();
                    },
                    Hex("01 05 00 13 FF 00 7D FF"), 5, 8},
        RequestCase{"write_one_register_fc16", kRtu, [](auto& w) { w.WriteRegisters(2, {3}); },
                    Hex("01 10 00 01 00 01 02 00 03 E7 80"), 16, 8},
        RequestCase{"write_one_register_fc6", kRtu,
                    [](auto& w) {
                        // One register with UseFunction6 goes out as function 6, with the value
                        // where a count would be.
                        w.app.UseFunction6 = true;
                        w.WriteRegisters(2, {3});
                    },
                    Hex("01 06 00 01 00 03 98 0B"), 6, 8},
        RequestCase{"fc6_keeps_low_16_bits", kRtu,
                    [](auto& w) {
                        w.app.UseFunction6 = true;
                        // 0x12345 goes out as 23 45.
                        w.WriteRegisters(2, {0x12345});
                    },
                    Hex("01 06 00 01 23 45 00 C9"), 6, 8},
        RequestCase{"fc6_only_for_one_register", kRtu,
                    [](auto& w) {
                        // With three registers, function 16 is used even though UseFunction6 is
                        // set.
                        w.app.UseFunction6 = true;
                        w.WriteRegisters(1, {1, 2, 0x1234});
                    },
                    Hex("01 10 00 00 00 03 06 00 01 00 02 12 34 77 F7"), 16, 8},
        RequestCase{"write_registers_rtu", kRtu,
                    [](auto& w) {
                        w.WriteRegisters(1, {1, 2, 0x1234});
                    },
                    Hex("01 10 00 00 00 03 06 00 01 00 02 12 34 77 F7"), 16, 8},
        RequestCase{"write_registers_tcp", kTcp,
                    [](auto& w) {
                        w.WriteRegisters(1, {1, 2, 0x1234});
                    },
                    Hex("00 00 00 00 00 0D 01 10 00 00 00 03 06 00 01 00 02 12 34"), 16, 11},
        RequestCase{"write_registers_ascii", kAscii,
                    [](auto& w) {
                        w.WriteRegisters(1, {1, 2, 0x1234});
                    },
                    Text(":011000000003060001000212349D\r\n"), 16, 0},
        RequestCase{"write_coils_rtu", kRtu,
                    [](auto& w) {
                        // 10 coils packed in 2 bytes: quantity 00 0A, byte count 02.
                        w.WriteCoilBytes(20, 10, {0xCD, 0x01});
                    },
                    Hex("01 0F 00 13 00 0A 02 CD 01 72 CB"), 15, 8},
        RequestCase{"write_coils_low_8_bits", kRtu,
                    [](auto& w) {
                        // 0x7CD and 0x101 go out as CD and 01, giving the same frame as the case
                        // above.
                        w.WriteCoilBytes(20, 10, {0x7CD, 0x101});
                    },
                    Hex("01 0F 00 13 00 0A 02 CD 01 72 CB"), 15, 8},
        RequestCase{"write_coils_tcp", kTcp,
                    [](auto& w) {
                        w.WriteCoilBytes(20, 10, {0xCD, 0x01});
                    },
                    Hex("00 00 00 00 00 09 01 0F 00 13 00 0A 02 CD 01"), 15, 11},
        RequestCase{"transaction_id_wraps", kTcp,
                    [](auto& w) {
                        // 70000 - 65536 = 4464 = 0x1170, the frame's first two bytes.
                        w.app.PollCount = 70000;
                        w.ReadHolding(1, 1);
                    },
                    Hex("11 70 00 00 00 06 01 03 00 00 00 01"), 3, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// The id is PollCount modulo 65536: 65535 stays, 65536 becomes 0, and 70000 becomes 4464.
TEST(MasterPollPLCDetail, TransactionIdFollowsPollCount) {
    auto w = std::make_unique<MasterWorld>();
    w->app.PollCount = 70000;
    w->ReadHolding(1, 1);
    EXPECT_EQ(w->master.TransactionId, 4464);
    w->app.PollCount = 65535;
    w->ReadHolding(1, 1);
    EXPECT_EQ(w->master.TransactionId, 65535);
    w->app.PollCount = 65536;
    w->ReadHolding(1, 1);
    EXPECT_EQ(w->master.TransactionId, 0);
}

// 128 registers make 256 data bytes. The frame still carries all of them, but the byte count field
// keeps only the low 8 bits.
TEST(MasterPollPLCDetail, ByteCountOfLongRegisterWriteKeepsLow8Bits) {
    auto w = std::make_unique<MasterWorld>();
    w->app.WriteRequest = 1;
    w->app.RegType = RegTypeHoldingRegs;
    w->app.WriteStart = 1;
    w->app.WriteCount = 128;
    w->Send();
    const ByteString& f = w->master.RequestFrame;
    ASSERT_EQ(f.size(), 7u + 256u + 2u);
    EXPECT_EQ(f[4], 0x00);
    EXPECT_EQ(f[5], 0x80); // quantity 128
    EXPECT_EQ(f[6], 0x00); // byte count 256 cut to 8 bits
}

// With 300 registers asked, the frame carries 2 * kWriteValues data bytes and no more.
TEST(MasterPollPLCDetail, WriteCountBeyondTheValueTableReadsNoFurther) {
    auto w = std::make_unique<MasterWorld>();
    w->app.WriteRequest = 1;
    w->app.RegType = RegTypeHoldingRegs;
    w->app.WriteStart = 1;
    w->app.WriteCount = 300; // callers keep to 200; this one does not
    w->Send();
    EXPECT_EQ(w->master.RequestFrame.size(), 7u + 2u * kWriteValues + 2u);
}

// The expected deadline is the unsigned sum, so it wraps with the tick counter rather than
// stopping at the top.
TEST(MasterPollPLCDetail, ResponseTimerCountsFromTheClock) {
    auto w = std::make_unique<MasterWorld>();
    w->clock.now = 0xFFFFFF00u;
    w->ReadHolding(1, 1);
    EXPECT_EQ(w->master.ResponseDeadline, 0xFFFFFF00u + 400u);
}

} // namespace
} // namespace tarrabel
