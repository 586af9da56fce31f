/*
 * Drives a SlaveWorld with received byte chunks and checks which requests it answers and with what
 * bytes. The parameterized suites for RTU, ASCII and TCP set the clock before each chunk, record
 * the running reply count after it, and compare the final replies in hex. Further tests cover the
 * TCP status line, the largest RTU register write, empty receive events and a change of framing
 * while a partial frame is pending.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

#include "slave/SlaveWorld.h"
#include "toolkit/CoreCode.h"

namespace tarrabel {
namespace {

using test::Cat;
using test::Hex;
using test::SlaveWorld;
using test::Text;
using test::ToHex;
using T = RegisterStore;

// One receive event. at defaults to 0, so untimed cases deliver every chunk at clock 0.
struct Chunk {
    ByteString bytes;
    std::uint32_t at = 0; // clock when it arrives
};

// A case runs Values first, then setup, then its chunks in order; repliesAfter needs one entry per
// chunk.
struct ReceiveCase {
    const char* name;
    int protocol;
    std::function<void(SlaveWorld&)> setup;
    std::vector<Chunk> chunks;
    std::vector<int> repliesAfter; // replies sent so far, after each chunk
    std::vector<ByteString> replies;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

class SlaveReceive : public testing::TestWithParam<ReceiveCase> {};

// Slot 1 holds 0x1234, 0x0005 in holding registers 1 and 2; slot 4 holds 0x4444.
void Values(SlaveWorld& w) {
    // Every parameterized case starts from these values, so the data bytes 12 34 00 05 in kReply,
    // kAsciiReply and kTcpReply are registers 1 and 2 of slot 1.
    w.store.SetReg(T::HoldingRegTable, 1, 1, 0x1234);
    w.store.SetReg(T::HoldingRegTable, 1, 2, 0x0005);
    w.store.SetReg(T::HoldingRegTable, 4, 1, 0x4444);
}

TEST_P(SlaveReceive, AnswersExactlyTheRequestsItServes) {
    const ReceiveCase& c = GetParam();
    auto w = std::make_unique<SlaveWorld>();
    w->app.Protocol = c.protocol;
    Values(*w);
    if (c.setup) {
        c.setup(*w);
    }
    std::vector<int> counts;
    for (const Chunk& chunk : c.chunks) {
        w->clock.now = chunk.at;
        // Receive must report success for each chunk, including bytes that get no reply.
        EXPECT_TRUE(w->Receive(chunk.bytes));
        counts.push_back(static_cast<int>(w->Replies().size()));
    }
    EXPECT_EQ(counts, c.repliesAfter);
    const auto replies = w->Replies();
    ASSERT_EQ(replies.size(), c.replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(ToHex(replies[i]), ToHex(c.replies[i])) << "reply " << i;
    }
}

// Address 1, function 3, start 0, quantity 2, then the CRC; the reply carries byte count 4 and the
// two register values.
const ByteString kRequest = Hex("01 03 00 00 00 02 C4 0B");
const ByteString kReply = Hex("01 03 04 12 34 00 05 7E 86");
// With BroadcastToFirst on, slot 1 serves an address-0 request. With it off, only a slot holding
// address 0 serves it, as the three broadcast cases show.
const auto kBroadcastOff = [](SlaveWorld& w) { w.app.BroadcastToFirst = false; };

// split_2_3_3 is answered only when the eighth byte arrives. wrong_crc differs from kRequest only
// in its last byte and gets no reply, yet the good request right after it is answered. Waiting
// 3001 ms between the first and last byte loses a frame, but exactly 3000 ms is still served.
// 0xFFFFFC00 is 1024 below 2^32, so adding 3000 wraps the clock to 1976 while the frame's age
// stays 3000.
INSTANTIATE_TEST_SUITE_P(
    Rtu, SlaveReceive,
    testing::Values(
        ReceiveCase{"whole", ProtocolRtu, nullptr, {{kRequest}}, {1}, {kReply}},
        ReceiveCase{"split_2_3_3",
                    ProtocolRtu,
                    nullptr,
                    {{Hex("01 03")}, {Hex("00 00 00")}, {Hex("02 C4 0B")}},
                    {0, 0, 1},
                    {kReply}},
        ReceiveCase{"noise_before_address",
                    ProtocolRtu,
                    kBroadcastOff,
                    {{Hex("7F 00 01 03 00 00 00 02 C4 0B")}},
                    {1},
                    {kReply}},
        ReceiveCase{"wrong_crc_then_good_request",
                    ProtocolRtu,
                    nullptr,
                    {{Hex("01 03 00 00 00 02 C4 0C")}, {kRequest}},
                    {0, 1},
                    {kReply}},
        ReceiveCase{"unknown_address_skipped_byte_by_byte",
                    ProtocolRtu,
                    nullptr,
                    {{Hex("09 03 00 00 00 02 C5 43")}, {kRequest}},
                    {0, 1},
                    {kReply}},
        ReceiveCase{"unsupported_function",
                    ProtocolRtu,
                    kBroadcastOff,
                    {{Hex("01 07 00 00 00 02 35 CB")}, {kRequest}},
                    {0, 1},
                    {kReply}},
        ReceiveCase{"broadcast_served_by_slot_1",
                    ProtocolRtu,
                    nullptr,
                    {{Hex("00 03 00 00 00 02 C5 DA")}},
                    {1},
                    {Hex("00 03 04 12 34 00 05 6E 46")}},
        ReceiveCase{"broadcast_off",
                    ProtocolRtu,
                    kBroadcastOff,
                    {{Hex("00 03 00 00 00 02 C5 DA")}},
                    {0},
                    {}},
        ReceiveCase{"broadcast_off_slot_holding_0",
                    ProtocolRtu,
                    [](SlaveWorld& w) {
                        w.app.BroadcastToFirst = false;
                        // Slot 4 now holds address 0, so the broadcast is answered from its
                        // registers: 0x4444 and an empty register 2.
                        w.app.SlaveAddresses[4] = 0;
                    },
                    {{Hex("00 03 00 00 00 02 C5 DA")}},
                    {1},
                    {Hex("00 03 04 44 44 00 00 BE 16")}},
        ReceiveCase{"same_address_highest_slot_serves",
                    ProtocolRtu,
                    [](SlaveWorld& w) {
                        // Slots 1, 2 and 4 all hold address 1; the reply bytes 55 55 66 66 are
                        // slot 4's values, not slot 1's.
                        w.app.SlaveAddresses[2] = 1;
                        w.app.SlaveAddresses[4] = 1;
                        w.store.SetReg(T::HoldingRegTable, 4, 1, 0x5555);
                        w.store.SetReg(T::HoldingRegTable, 4, 2, 0x6666);
                    },
                    {{kRequest}},
                    {1},
                    {Hex("01 03 04 55 55 66 66 50 65")}},
        ReceiveCase{"frame_older_than_3000ms_is_lost",
                    ProtocolRtu,
                    kBroadcastOff,
                    {{Hex("01 03 00"), 0}, {Hex("00 00 02 C4 0B"), 3001}, {kRequest, 3002}},
                    {0, 0, 1},
                    {kReply}},
        ReceiveCase{"frame_of_3000ms_is_served",
                    ProtocolRtu,
                    kBroadcastOff,
                    {{Hex("01 03 00"), 0xFFFFFC00u}, {Hex("00 00 02 C4 0B"), 0xFFFFFC00u + 3000}},
                    {0, 1},
                    {kReply}}),
    [](const auto& info) { return std::string(info.param.name); });

// The ASCII form of kRequest is a colon, the same bytes as hex digits, an LRC in place of the CRC,
// then CR LF.
const ByteString kAsciiRequest = Text(":010300000002FA\r\n");
const ByteString kAsciiReply = Text(":01030412340005AD\r\n");

// In cut_across_calls the reply is counted after the chunk ending in CR, before the LF arrives.
// Characters before the colon and a lone LF after the frame draw nothing. A partial ':0103' held
// past 3000 ms is dropped, so the '0002FA\r\n' that follows forms no request. A request completed
// within one event at 5000 ms is still served.
INSTANTIATE_TEST_SUITE_P(
    Ascii, SlaveReceive,
    testing::Values(
        ReceiveCase{"whole", ProtocolAscii, nullptr, {{kAsciiRequest}}, {1}, {kAsciiReply}},
        ReceiveCase{"cut_across_calls",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":0103000")}, {Text("00002FA\r")}, {Text("\n")}},
                    {0, 1, 1},
                    {kAsciiReply}},
        ReceiveCase{"bad_lrc_ignored",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":010300000002FB\r\n")}, {kAsciiRequest}},
                    {0, 1},
                    {kAsciiReply}},
        ReceiveCase{"characters_before_colon_and_lf_ignored",
                    ProtocolAscii,
                    nullptr,
                    {{Text("xy\n\r:010300000002FA\r\n\n")}},
                    {1},
                    {kAsciiReply}},
        ReceiveCase{"broadcast",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":000300000002FB\r\n")}},
                    {1},
                    {Text(":00030412340005AE\r\n")}},
        ReceiveCase{"shorter_than_its_function_needs",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":0103FC\r\n")}, {Text(":\r\n")}, {Text(":01FF\r\n")}},
                    {0, 0, 0},
                    {}},
        ReceiveCase{"unsupported_function",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":010700000002F6\r\n")}},
                    {0},
                    {}},
        ReceiveCase{"leftover_older_than_3000ms_dropped_at_end_of_event",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":0103"), 0},
                     {Text("0000"), 3001},
                     {Text("0002FA\r\n"), 3002},
                     {kAsciiRequest, 3003}},
                    {0, 0, 0, 1},
                    {kAsciiReply}},
        ReceiveCase{"request_completed_late_is_still_served",
                    ProtocolAscii,
                    nullptr,
                    {{Text(":0103"), 0}, {Text("00000002FA\r\n"), 5000}},
                    {0, 1},
                    {kAsciiReply}}),
    [](const auto& info) { return std::string(info.param.name); });

// Transaction 0x0011, protocol 0, length 6 for the unit and PDU bytes, unit 1, then the PDU. The
// reply's length becomes 7 to cover its byte count and four data bytes.
const ByteString kTcpRequest = Hex("00 11 00 00 00 06 01 03 00 00 00 02");
const ByteString kTcpReply = Hex("00 11 00 00 00 07 01 03 04 12 34 00 05");

// Cat puts an unanswered frame and kTcpRequest in one chunk, so after skipping the first frame the
// same event must still find and answer the second.
INSTANTIATE_TEST_SUITE_P(
    Tcp, SlaveReceive,
    testing::Values(ReceiveCase{"whole", ProtocolTcp, nullptr, {{kTcpRequest}}, {1}, {kTcpReply}},
                    ReceiveCase{"function_7_ignored_next_answered",
                                ProtocolTcp,
                                nullptr,
                                {{Hex("00 11 00 00 00 06 01 07 00 00 00 02")}, {kTcpRequest}},
                                {0, 1},
                                {kTcpReply}},
                    ReceiveCase{"unknown_unit_ignored_next_answered",
                                ProtocolTcp,
                                nullptr,
                                {{Cat(Hex("00 11 00 00 00 06 09 03 00 00 00 02"), kTcpRequest)}},
                                {1},
                                {kTcpReply}},
                    ReceiveCase{"nonzero_protocol_id_ignored_next_answered",
                                ProtocolTcp,
                                nullptr,
                                {{Cat(Hex("00 11 00 01 00 06 01 03 00 00 00 02"), kTcpRequest)}},
                                {1},
                                {kTcpReply}},
                    ReceiveCase{"broadcast_unit",
                                ProtocolTcp,
                                nullptr,
                                {{Hex("00 11 00 00 00 06 00 03 00 00 00 02")}},
                                {1},
                                {Hex("00 11 00 00 00 07 00 03 04 12 34 00 05")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlaveReceiveTcp, StatusLineNamesTransactionAndFunction) {
    auto w = std::make_unique<SlaveWorld>();
    w->app.Protocol = ProtocolTcp;
    EXPECT_TRUE(w->Receive(kTcpRequest));
    EXPECT_TRUE(w->Receive(Hex("00 11 00 00 00 06 01 07 00 00 00 02"))); // changes nothing
    EXPECT_TRUE(w->Receive(Hex("01 02 00 00 00 06 01 06 00 00 00 07")));
    // Transaction ids appear in decimal: 0x0011 is 17 and 0x0102 is 258.
    const std::vector<std::string> expected = {"Receive 17: Read Holding Registers",
                                               "Receive 258: Write Register"};
    EXPECT_EQ(w->status.texts, expected);

    const std::pair<const char*, const char*> functions[] = {
        {"00 00 00 00 00 06 01 01 00 00 00 01", "Receive 0: Read Coils"},
        {"00 00 00 00 00 06 01 02 00 00 00 01", "Receive 0: Read Status"},
        {"00 00 00 00 00 06 01 04 00 00 00 01", "Receive 0: Read Input Registers"},
        {"00 00 00 00 00 06 01 05 00 00 FF 00", "Receive 0: Write Coil"},
        {"FF FF 00 00 00 08 01 0F 00 00 00 01 01 01", "Receive 65535: Write Coils"},
        {"00 00 00 00 00 09 01 10 00 00 00 01 02 00 01", "Receive 0: Write Registers"},
    };
    // Each further request adds one status entry naming its function; FF FF shows as 65535.
    for (const auto& [request, text] : functions) {
        EXPECT_TRUE(w->Receive(Hex(request)));
        EXPECT_EQ(w->status.texts.back(), text);
    }
}

// Largest multiple-register write that fits the 500-byte limit: 246 registers (501 bytes).
TEST(SlaveReceiveLimit, RtuWriteOf246RegistersIsServedAnd247Not) {
    for (int registers : {246, 247}) {
        SCOPED_TRACE(registers);
        auto w = std::make_unique<SlaveWorld>();
        // The request is address 1, function 0x10, start 0, the quantity and a byte count cut to
        // its low 8 bits (2 * 246 = 492 becomes 236). Register i then holds i, and the CRC follows
        // with its high byte first. That makes 7 + 492 + 2 = 501 bytes for 246 registers and 503
        // bytes for 247.
        ByteString request = Hex("01 10 00 00");
        request.push_back(0);
        request.push_back(static_cast<std::uint8_t>(registers));
        request.push_back(static_cast<std::uint8_t>(2 * registers));
        for (int i = 0; i < registers; ++i) {
            request.push_back(0x00);
            request.push_back(static_cast<std::uint8_t>(i));
        }
        const std::uint32_t crc = TCore::CRC16(request, request.size());
        request.push_back(static_cast<std::uint8_t>(crc >> 8));
        request.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        w->Receive(request);
        const bool served = registers == 246;
        EXPECT_EQ(w->link.sent.size(), served ? 1u : 0u);
        // Register 246 holds the last written value, 245, only when the write was served.
        EXPECT_EQ(w->store.GetReg(T::HoldingRegTable, 1, 246), served ? 245 : 0);
    }
}

// Three bytes of a request are pending. At 10 000 ms, well past the 3000 ms age, an empty event in
// either framing leaves SlaveRxCount at 3.
TEST(SlaveReceive, EmptyEventDoesNothing) {
    auto w = std::make_unique<SlaveWorld>();
    w->Receive(Hex("01 03 00"));
    w->clock.now = 10'000;
    w->slave.CheckModbusRTU({});
    EXPECT_EQ(w->slave.SlaveRxCount, 3);
    w->app.Protocol = ProtocolAscii;
    w->slave.CheckModbusASCII({});
    EXPECT_EQ(w->slave.SlaveRxCount, 3);
}

TEST(SlaveReceive, FrameHalfDoneInAnotherFramingIsDropped) {
    auto w = std::make_unique<SlaveWorld>();
    Values(*w);
    w->app.Protocol = ProtocolAscii;
    w->Receive(Text(":0103000000")); // eleven characters of an ASCII request
    // After the switch, the eleven ASCII characters must not join the RTU bytes: exactly one reply
    // is sent, and it equals kReply.
    w->app.Protocol = ProtocolRtu;
    w->Receive(kRequest);
    ASSERT_EQ(w->link.sent.size(), 1u);
    EXPECT_EQ(ToHex(w->link.sent[0].second), ToHex(kReply));
}

} // namespace
} // namespace tarrabel
