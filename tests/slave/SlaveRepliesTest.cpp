/*
 * Checks the reply bytes the slave builds for each function and the tables it leaves behind. Each
 * parameterized case prepares the RegisterStore, sends one request in RTU, ASCII or TCP framing,
 * and expects either one exact reply or none. It then inspects the store. Detail tests cover a
 * byte count past 255, coil packing against GetBit at many start positions, and how the binary and
 * ASCII replies relate.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

#include "slave/SlaveWorld.h"

namespace tarrabel {
namespace {

using test::Hex;
using test::SlaveWorld;
using test::Text;
using test::ToHex;
using T = RegisterStore;

// before runs on the store ahead of the request, and after checks the store once the reply is
// made; either may be null.
struct ReplyCase {
    const char* name;
    int protocol;
    std::function<void(RegisterStore&)> before;
    ByteString request;
    ByteString reply; // empty: no reply at all
    std::function<void(const RegisterStore&)> after;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class SlaveReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(SlaveReplies, ReplyBytesAndTables) {
    const ReplyCase& c = GetParam();
    auto w = std::make_unique<SlaveWorld>();
    w->app.Protocol = c.protocol;
    if (c.before) {
        c.before(w->store);
    }
    EXPECT_TRUE(w->Receive(c.request));
    const auto replies = w->Replies();
    if (c.reply.empty()) {
        EXPECT_TRUE(replies.empty());
    } else {
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(ToHex(replies[0]), ToHex(c.reply));
    }
    if (c.after) {
        c.after(w->store);
    }
}

constexpr int kRtu = ProtocolRtu;
constexpr int kTcp = ProtocolTcp;
constexpr int kAscii = ProtocolAscii;

// coils_past_65536_read_0 fills the cell holding points 65520..65535 and reads ten points from
// 65530, giving 3F and then 0 for the four points past 65535. write_coil_off starts from 0x1000F
// and ends at 0x0007, so bit 3 is cleared and bit 16 is lost as well. tcp_write_coil_echoes_length
// answers with the request's length 7 but leaves out its trailing byte 99.
INSTANTIATE_TEST_SUITE_P(
    Handlers, SlaveReplies,
    testing::Values(
        ReplyCase{"coils_packed_lsb_first", kRtu,
                  [](RegisterStore& s) {
                      // The request reads 10 coils from address 10, so coil 10 is bit 0 of the
                      // first byte (01) and coil 19 is bit 1 of the second byte (02).
                      s.SetBit(T::CoilTable, 1, 10, true);
                      s.SetBit(T::CoilTable, 1, 19, true);
                      s.SetBit(T::CoilTable, 1, 20, true); // just past the request
                  },
                  Hex("01 01 00 0A 00 0A 9C 0F"), Hex("01 01 02 01 02 39 AD"), nullptr},
        ReplyCase{"coils_past_65536_read_0", kRtu,
                  [](RegisterStore& s) { s.SetCell(T::CoilTable, 1, 4096, 0xFFFF); },
                  Hex("01 01 FF FA 00 0A AC 28"), Hex("01 01 02 3F 00 A8 0C"), nullptr},
        ReplyCase{"status_table", kRtu,
                  [](RegisterStore& s) {
                      // Bits 0..7 of 0x01CD give the first byte CD and bits 8..9 give 01. The coil
                      // table full of ones does not show through, so function 2 reads StatusTable.
                      s.SetCell(T::StatusTable, 1, 1, 0x01CD);
                      s.SetCell(T::CoilTable, 1, 1, 0xFFFF);
                  },
                  Hex("01 02 00 00 00 0A F8 0D"), Hex("01 02 02 CD 01 2C E8"), nullptr},
        ReplyCase{"input_registers", kRtu,
                  [](RegisterStore& s) {
                      s.SetReg(T::InputRegTable, 1, 1, 10);
                      // 258 is 0x0102, sent high byte first.
                      s.SetReg(T::InputRegTable, 1, 2, 258);
                  },
                  Hex("01 04 00 00 00 02 71 CB"), Hex("01 04 04 00 0A 01 02 5B D7"), nullptr},
        ReplyCase{"registers_past_65536_read_0", kRtu,
                  [](RegisterStore& s) { s.SetReg(T::HoldingRegTable, 1, 65536, 0xABCD); },
                  Hex("01 03 FF FF 00 02 C4 2F"), Hex("01 03 04 AB CD 00 00 4B E8"), nullptr},
        ReplyCase{"cells_outside_16_bits", kRtu,
                  [](RegisterStore& s) {
                      // The expected bytes fix how stored values outside 0..65535 become two
                      // bytes.
                      s.SetReg(T::HoldingRegTable, 1, 1, -1);
                      s.SetReg(T::HoldingRegTable, 1, 2, 0x12345);
                      s.SetReg(T::HoldingRegTable, 1, 3, -300);
                  },
                  Hex("01 03 00 00 00 03 05 CB"), Hex("01 03 06 00 FF 23 45 FF D4 6E 9F"), nullptr},
        ReplyCase{"write_coil_value_0001_is_on", kRtu, nullptr, Hex("01 05 00 03 00 01 FC 0A"),
                  Hex("01 05 00 03 00 01 FC 0A"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 0x0008); }},
        ReplyCase{"write_coil_off", kRtu,
                  [](RegisterStore& s) { s.SetCell(T::CoilTable, 1, 1, 0x1000F); },
                  Hex("01 05 00 03 00 00 3D CA"), Hex("01 05 00 03 00 00 3D CA"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 0x0007); }},
        ReplyCase{"write_register", kRtu, nullptr, Hex("01 06 00 01 00 03 98 0B"),
                  Hex("01 06 00 01 00 03 98 0B"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 2), 3); }},
        ReplyCase{"write_coils_ten", kRtu,
                  [](RegisterStore& s) { s.SetBit(T::CoilTable, 1, 10, true); },
                  Hex("01 0F 00 00 00 0A 02 FF 03 E4 C9"), Hex("01 0F 00 00 00 0A D5 CC"),
                  [](const RegisterStore& s) {
                      EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 0x07FF); // 0..9 on, 10 unchanged
                  }},
        ReplyCase{"write_coils_fewer_bytes_than_coils", kRtu,
                  [](RegisterStore& s) { s.SetCell(T::CoilTable, 1, 1, 0xA500); },
                  Hex("01 0F 00 00 00 10 01 FF 00 53 D0"), Hex("01 0F 00 00 00 10 54 07"),
                  [](const RegisterStore& s) {
                      EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 0xA5FF); // 8..15 unchanged
                  }},
        ReplyCase{"write_coils_byte_count_past_frame_ignored",
                  kRtu,
                  [](RegisterStore& s) { s.SetCell(T::CoilTable, 1, 1, 0x0F0F); },
                  Hex("01 0F 00 00 00 08 05 FF BC 15"),
                  {},
                  [](const RegisterStore& s) { EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 0x0F0F); }},
        ReplyCase{"write_registers_stop_at_65536", kRtu, nullptr,
                  Hex("01 10 FF FF 00 02 04 00 0A 01 02 59 0C"), Hex("01 10 FF FF 00 02 41 EC"),
                  [](const RegisterStore& s) {
                      // Start 0xFFFF is register 65536, which takes the first value, 10. The
                      // second value goes neither to register 1 of slot 1 nor to register 1 of
                      // slot 2.
                      EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 65536), 10);
                      EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 1), 0);
                      EXPECT_EQ(s.GetReg(T::HoldingRegTable, 2, 1), 0);
                  }},
        ReplyCase{"broadcast_answered_with_address_0", kRtu, nullptr,
                  Hex("00 06 00 00 00 07 C9 D9"), Hex("00 06 00 00 00 07 C9 D9"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 1), 7); }},
        ReplyCase{"ascii_write_register", kAscii, nullptr, Text(":010600010003F5\r\n"),
                  Text(":010600010003F5\r\n"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 2), 3); }},
        ReplyCase{"ascii_write_registers_short_of_data_ignored",
                  kAscii,
                  nullptr,
                  Text(":01100000000204000ADF\r\n"),
                  {},
                  [](const RegisterStore& s) { EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 1), 0); }},
        ReplyCase{"tcp_read_length_field", kTcp,
                  [](RegisterStore& s) { s.SetReg(T::HoldingRegTable, 1, 1, 0x0102); },
                  Hex("12 34 00 00 00 06 01 03 00 00 00 01"),
                  Hex("12 34 00 00 00 05 01 03 02 01 02"), nullptr},
        ReplyCase{"tcp_coils_length_field", kTcp,
                  [](RegisterStore& s) { s.SetBit(T::CoilTable, 1, 0, true); },
                  Hex("00 01 00 00 00 06 01 01 00 00 00 09"),
                  Hex("00 01 00 00 00 05 01 01 02 01 00"), nullptr},
        ReplyCase{"tcp_write_registers_length_00_06", kTcp, nullptr,
                  Hex("00 01 00 00 00 0B 01 10 00 00 00 02 04 00 0A 01 02"),
                  Hex("00 01 00 00 00 06 01 10 00 00 00 02"),
                  [](const RegisterStore& s) {
                      // Register values 000A and 0102 land as 10 and 258; the reply's length 6
                      // covers the unit, function, start and quantity.
                      EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 1), 10);
                      EXPECT_EQ(s.GetReg(T::HoldingRegTable, 1, 2), 258);
                  }},
        ReplyCase{"tcp_write_coils_length_00_06", kTcp, nullptr,
                  Hex("00 01 00 00 00 08 01 0F 00 00 00 03 01 05"),
                  Hex("00 01 00 00 00 06 01 0F 00 00 00 03"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 0x5); }},
        ReplyCase{"tcp_write_coil_echoes_length", kTcp, nullptr,
                  Hex("00 01 00 00 00 07 01 05 00 00 FF 00 99"),
                  Hex("00 01 00 00 00 07 01 05 00 00 FF 00"),
                  [](const RegisterStore& s) { EXPECT_EQ(s.Cell(T::CoilTable, 1, 1), 1); }},
        ReplyCase{"tcp_into_serving_slot", kTcp,
                  [](RegisterStore& s) { s.SetReg(T::HoldingRegTable, 3, 1, 0x3333); },
                  Hex("00 01 00 00 00 06 03 03 00 00 00 01"),
                  Hex("00 01 00 00 00 05 03 03 02 33 33"), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// 200 registers make 400 data bytes. The one-byte count wraps, the TCP length is 400 + 3 = 403,
// and the last register's low byte, at 9 + 2 * 199 + 1, is 200.
TEST(SlaveRepliesDetail, TwoHundredRegistersByteCountWraps) {
    auto w = std::make_unique<SlaveWorld>();
    for (int r = 1; r <= 200; ++r) {
        w->store.SetReg(T::HoldingRegTable, 1, r, r);
    }
    w->app.Protocol = ProtocolTcp;
    EXPECT_TRUE(w->Receive(Hex("00 00 00 00 00 06 01 03 00 00 00 C8")));
    ASSERT_EQ(w->link.tcpReplies.size(), 1u);
    const ByteString& reply = w->link.tcpReplies[0].second;
    ASSERT_EQ(reply.size(), 9u + 400u);
    EXPECT_EQ(reply[8], 144); // 400 mod 256
    EXPECT_EQ(reply[4] * 256 + reply[5], 403);
    EXPECT_EQ(reply[9 + 2 * 199 + 1], 200);
}

// The reply packs whole bytes from two cells at a time; every point must still be the one
// GetBit reads, whatever the start's position in its cell, the last byte's fill and the bits
// 16..31 that a configuration file can leave in a cell.
TEST(SlaveRepliesDetail, ReadCoilsMatchesPointByPointReading) {
    auto w = std::make_unique<SlaveWorld>();
    w->app.Protocol = ProtocolTcp;
    // A fixed linear congruential sequence fills every coil cell of slot 1 with full 32-bit
    // values. Bits 16..31 are set too, and each run repeats the same values.
    std::uint32_t seed = 12345;
    for (int index = 1; index <= RegisterStore::kBitCells; ++index) {
        seed = seed * 1103515245u + 12345u;
        w->store.SetCell(T::CoilTable, 1, index, static_cast<std::int32_t>(seed));
    }
    const struct {
        int start, quantity;
    } cases[] = {{0, 1},     {0, 8},     {0, 16},    {3, 5},     {7, 9},      {15, 2},
                 {15, 17},   {9, 2000},  {100, 1999}, {65520, 16}, {65530, 20}, {65535, 9},
                 {65535, 1}, {60000, 2000}, {65535, 2000}};
    // Starts cover different positions within a cell, runs that cross cell borders, and starts
    // near 65535 whose runs pass the top of the address range; 2000 is the largest quantity.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " quantity " << c.quantity);
        w->link.tcpReplies.clear();
        ByteString request = Hex("00 07 00 00 00 06 01 01");
        for (int v : {c.start, c.quantity}) {
            request.push_back(static_cast<std::uint8_t>(v >> 8));
            request.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        ASSERT_TRUE(w->Receive(request));
        ASSERT_EQ(w->link.tcpReplies.size(), 1u);
        const ByteString& reply = w->link.tcpReplies[0].second;
        // Expected bytes are built one point at a time from GetBit, least significant bit first,
        // with the last byte's unused bits left 0.
        const int bytes = (c.quantity + 7) / 8;
        ASSERT_EQ(reply.size(), 9u + static_cast<std::size_t>(bytes));
        EXPECT_EQ(reply[8], bytes & 0xFF);
        for (int k = 0; k < bytes; ++k) {
            int expected = 0;
            for (int b = 0; b < 8 && 8 * k + b < c.quantity; ++b) {
                expected |= w->store.GetBit(T::CoilTable, 1, c.start + 8 * k + b) << b;
            }
            ASSERT_EQ(reply[9 + k], expected) << "byte " << k;
        }
    }
}

TEST(SlaveRepliesDetail, AsciiReplyIsTheFrameFormOfTheBinaryReply) {
    auto w = std::make_unique<SlaveWorld>();
    w->app.Protocol = ProtocolAscii;
    w->store.SetReg(T::HoldingRegTable, 1, 1, 0x1234);
    w->store.SetReg(T::HoldingRegTable, 1, 2, 0x0005);
    w->Receive(Text(":010300000002FA\r\n"));
    // SlaveReply holds the address, function and data without a checksum; SlaveAsciiReply is that
    // sequence as hex digits after a colon, followed by the LRC and CR LF.
    EXPECT_EQ(w->slave.SlaveReply, Hex("01 03 04 12 34 00 05"));
    EXPECT_EQ(w->slave.SlaveAsciiReply, Text(":01030412340005AD\r\n"));
}

} // namespace
} // namespace tarrabel
