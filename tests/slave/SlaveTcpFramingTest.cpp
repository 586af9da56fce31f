/*
 * Checks that the slave's Modbus TCP receiver rebuilds frames from reads cut at any point, keeps a
 * separate buffer for each connection, and answers each complete frame once, in order, on the
 * connection it came in on. Each frame has a 6-byte header: transaction id, protocol id, then a
 * big-endian length that counts the unit byte and the PDU. The receiver reads that length to find
 * where one frame ends and the next begins. The fixture turns TCP on and seeds holding register 1,
 * so every ReadRequest has a known ReadReply. The last tests close connections, including from
 * inside a reply.
 */
#include <gtest/gtest.h>

#include <memory>

#include "slave/SlaveWorld.h"

namespace tarrabel {
namespace {

using test::Cat;
using test::Hex;
using test::SlaveWorld;
using test::ToHex;
using T = RegisterStore;

// Read holding register 1 with transaction identifier `id`, and the reply when it holds 0x1234.
ByteString ReadRequest(std::uint8_t id) {
    // The id goes into the low byte of the transaction identifier. Then come protocol 0 and length
    // 6, which counts unit 01, function 03, start address 0000 and count 0001, so the whole frame
    // is 12 bytes.
    return Cat(ByteString{0x00, id}, Hex("00 00 00 06 01 03 00 00 00 01"));
}
ByteString ReadReply(std::uint8_t id) {
    // The slave echoes the transaction id. Length 5 counts unit, function, byte count 02 and the
    // two value bytes 12 34.
    return Cat(ByteString{0x00, id}, Hex("00 00 00 05 01 03 02 12 34"));
}

// Each test gets a fresh SlaveWorld, so no replies or partial frames carry over from one test to
// the next.
class SlaveTcpFraming : public testing::Test {
protected:
    // The register is put in slot 1, so register 1 holds 0x1234 and a ReadRequest is answered with
    // ReadReply.
    SlaveTcpFraming() {
        w->app.Protocol = ProtocolTcp;
        w->store.SetReg(T::HoldingRegTable, 1, 1, 0x1234);
    }
    // Returns CheckModbusTCP's result; the tests below expect false only when the length field
    // cannot be framed.
    bool Read(ConnectionId c, const ByteString& bytes) { return w->slave.CheckModbusTCP(c, bytes); }
    std::unique_ptr<SlaveWorld> w = std::make_unique<SlaveWorld>();
};

// For a 12-byte request, k runs from 1 to 11. This covers every split point, including splits
// inside the header and right after it.
TEST_F(SlaveTcpFraming, RequestSplitAnywhereOverTwoReadsIsAnsweredOnce) {
    const ByteString request = ReadRequest(7);
    for (std::size_t k = 1; k < request.size(); ++k) {
        SCOPED_TRACE(k);
        // Cleared on each pass so that the size checks count only the replies to this split.
        w->link.tcpReplies.clear();
        EXPECT_TRUE(Read(1, ByteString(request.begin(), request.begin() + k)));
        // A partial frame must be held back and not answered.
        EXPECT_TRUE(w->link.tcpReplies.empty());
        EXPECT_TRUE(Read(1, ByteString(request.begin() + k, request.end())));
        ASSERT_EQ(w->link.tcpReplies.size(), 1u);
        EXPECT_EQ(w->link.tcpReplies[0].first, 1u);
        EXPECT_EQ(ToHex(w->link.tcpReplies[0].second), ToHex(ReadReply(7)));
    }
}

// Three frames arrive in one chunk; the replies must come out in arrival order, with transaction
// ids 1, 2 and 3.
TEST_F(SlaveTcpFraming, RequestsInOneReadAreAnsweredInOrder) {
    EXPECT_TRUE(Read(1, Cat(Cat(ReadRequest(1), ReadRequest(2)), ReadRequest(3))));
    ASSERT_EQ(w->link.tcpReplies.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ToHex(w->link.tcpReplies[i].second), ToHex(ReadReply(i + 1)));
    }
}

// The stream is 36 bytes: frame 1 is bytes 0..11, frame 2 is 12..23 and frame 3 is 24..35.
TEST_F(SlaveTcpFraming, ByteByByteAndTheNextFrameStartingInTheSameRead) {
    const ByteString stream = Cat(Cat(ReadRequest(1), ReadRequest(2)), ReadRequest(3));
    EXPECT_TRUE(Read(1, ByteString(stream.begin(), stream.begin() + 5)));
    // Byte 11 completes frame 1, and bytes 12..19 start frame 2, leaving it four bytes short.
    for (std::size_t i = 5; i < 20; ++i) {
        EXPECT_TRUE(Read(1, ByteString{stream[i]}));
    }
    // Only frame 1 is complete at this point, so there is exactly one reply.
    EXPECT_EQ(w->link.tcpReplies.size(), 1u);
    // This one read finishes frame 2 and carries all of frame 3, so both are answered.
    EXPECT_TRUE(Read(1, ByteString(stream.begin() + 20, stream.end())));
    ASSERT_EQ(w->link.tcpReplies.size(), 3u);
    EXPECT_EQ(ToHex(w->link.tcpReplies[2].second), ToHex(ReadReply(3)));
}

// The chunks alternate between connections 1 and 2, and b completes first. So the first reply must
// go to connection 2 and the second to connection 1.
TEST_F(SlaveTcpFraming, EachConnectionGetsOnlyItsOwnReplies) {
    const ByteString a = ReadRequest(0xA);
    // Function 06 writes a single register, and its reply echoes the request, so the expected
    // reply is b itself. Address 0004 is register 5.
    const ByteString b = Hex("00 0B 00 00 00 06 01 06 00 04 00 2A"); // write register 5 := 42
    EXPECT_TRUE(Read(1, ByteString(a.begin(), a.begin() + 3)));
    EXPECT_TRUE(Read(2, ByteString(b.begin(), b.begin() + 9)));
    EXPECT_TRUE(Read(1, ByteString(a.begin() + 3, a.begin() + 10)));
    EXPECT_TRUE(Read(2, ByteString(b.begin() + 9, b.end())));
    EXPECT_TRUE(Read(1, ByteString(a.begin() + 10, a.end())));
    ASSERT_EQ(w->link.tcpReplies.size(), 2u);
    EXPECT_EQ(w->link.tcpReplies[0].first, 2u);
    EXPECT_EQ(ToHex(w->link.tcpReplies[0].second), ToHex(b));
    EXPECT_EQ(w->link.tcpReplies[1].first, 1u);
    EXPECT_EQ(ToHex(w->link.tcpReplies[1].second), ToHex(ReadReply(0xA)));
    // The write reached holding register 5 in slot 1.
    EXPECT_EQ(w->store.GetReg(T::HoldingRegTable, 1, 5), 42);
    EXPECT_TRUE(w->link.sent.empty()); // nothing goes out as a serial frame
}

// The first two frames draw no reply. Their length fields must still be used to skip them, or the
// third frame would be read from the wrong byte.
TEST_F(SlaveTcpFraming, IgnoredFrameDoesNotPutTheNextOutOfStep) {
    const ByteString stream = Cat(Cat(Hex("00 01 00 00 00 06 09 03 00 00 00 01"),  // unit 9
                                      Hex("00 02 00 00 00 06 01 07 00 00 00 01")), // function 7
                                  ReadRequest(3));
    EXPECT_TRUE(Read(1, stream));
    ASSERT_EQ(w->link.tcpReplies.size(), 1u);
    EXPECT_EQ(ToHex(w->link.tcpReplies[0].second), ToHex(ReadReply(3)));
}

// Connection 1 holds a 4-byte partial frame while connection 2 sends bad headers. Connection 1
// must still complete afterwards.
TEST_F(SlaveTcpFraming, LengthFieldThatCannotBeFramedClosesThatConnectionOnly) {
    const ByteString a = ReadRequest(1);
    EXPECT_TRUE(Read(1, ByteString(a.begin(), a.begin() + 4)));
    // Each of these lengths is rejected from the 6-byte header alone, with no body sent.
    for (int length : {0, 1, 255, 300, 0xFFFF}) {
        SCOPED_TRACE(length);
        const ByteString bad = {0x00,
                                0x02,
                                0x00,
                                0x00,
                                static_cast<std::uint8_t>(length >> 8),
                                static_cast<std::uint8_t>(length & 0xFF)};
        EXPECT_FALSE(Read(2, bad));
        // Closing connection 2 drops its rejected header, so the next pass starts with an empty
        // buffer.
        w->slave.ConnectionClosed(2);
    }
    EXPECT_TRUE(Read(1, ByteString(a.begin() + 4, a.end())));
    ASSERT_EQ(w->link.tcpReplies.size(), 1u);
    EXPECT_EQ(w->link.tcpReplies[0].first, 1u);
    // The boundaries 2 and 254 can be framed (and hold no useful request: no reply).
    EXPECT_TRUE(Read(3, Hex("00 01 00 00 00 02 01 03")));
    // FE is 254. Padding with zero bytes makes the frame exactly 6 + 254 = 260 bytes, with no
    // spare bytes to spill into the next frame.
    ByteString longest = Hex("00 01 00 00 00 FE");
    longest.resize(6 + 254, 0x00);
    EXPECT_TRUE(Read(3, longest));
    EXPECT_EQ(w->link.tcpReplies.size(), 1u);
    // Connection 3 is still in step after the two boundary frames, so its next request is
    // answered.
    EXPECT_TRUE(Read(3, ReadRequest(4)));
    EXPECT_EQ(w->link.tcpReplies.size(), 2u);
}

// If the 7 pending bytes outlived the close, the new request would be read as their continuation
// and would get no clean reply.
TEST_F(SlaveTcpFraming, ClosedConnectionLeavesNoPartialFrameBehind) {
    const ByteString a = ReadRequest(1);
    EXPECT_TRUE(Read(1, ByteString(a.begin(), a.begin() + 7)));
    w->slave.ConnectionClosed(1);
    EXPECT_TRUE(Read(1, ReadRequest(2)));
    ASSERT_EQ(w->link.tcpReplies.size(), 1u);
    EXPECT_EQ(ToHex(w->link.tcpReplies[0].second), ToHex(ReadReply(2)));
}

// A link that drops the connection while a reply is being sent, as a failing socket may.
class ClosingLink : public test::RecordingLink {
public:
    // Records the reply, then closes the connection from inside the send callback. This happens
    // while CheckModbusTCP is still handling the read that produced the reply.
    void SendTcpReply(ConnectionId connection, const ByteString& frame) override {
        RecordingLink::SendTcpReply(connection, frame);
        if (slave) {
            slave->ConnectionClosed(connection);
        }
    }
    // Set after the TSlave is built, because the slave takes this link in its constructor.
    TSlave* slave = nullptr;
};

// Builds its own world because the link must be a ClosingLink rather than SlaveWorld's
// RecordingLink.
TEST(SlaveTcpFramingClose, ConnectionClosedFromInsideAReplyIsSafe) {
    AppState app;
    app.Protocol = ProtocolTcp;
    auto store = std::make_unique<RegisterStore>();
    ClosingLink link;
    test::ManualClock clock;
    test::RecordingStatusLine status;
    store->SetReg(T::HoldingRegTable, 1, 1, 0x1234);
    TSlave slave(app, *store, link, clock, status);
    link.slave = &slave;
    const ByteString first = ReadRequest(1);
    // A partial frame is pending, then a read completes it and brings two more and a half.
    EXPECT_TRUE(slave.CheckModbusTCP(1, ByteString(first.begin(), first.begin() + 5)));
    // Holds the remaining 7 bytes of frame 1, all of frame 2, and then the first 5 bytes of
    // another copy of frame 1.
    const ByteString rest = Cat(Cat(ByteString(first.begin() + 5, first.end()), ReadRequest(2)),
                                ByteString(first.begin(), first.begin() + 5));
    EXPECT_TRUE(slave.CheckModbusTCP(1, rest));
    // The connection is gone after the first reply: the rest of that read is not served.
    EXPECT_EQ(link.tcpReplies.size(), 1u);
    // Nothing of the closed connection was kept.
    EXPECT_TRUE(slave.CheckModbusTCP(1, ReadRequest(3)));
    // The new request is answered on its own, so none of the 5 trailing bytes were kept after the
    // close.
    ASSERT_EQ(link.tcpReplies.size(), 2u);
    EXPECT_EQ(ToHex(link.tcpReplies[1].second), ToHex(ReadReply(3)));
}

} // namespace
} // namespace tarrabel
