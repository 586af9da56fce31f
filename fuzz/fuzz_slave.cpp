// The slave's receivers on arbitrary bytes cut into reads at points the input chooses; for TCP
// the reads come from several connections. FRAMING selects the receiver (0 ASCII, 1 RTU, 2 TCP).
// Invariants: every reply is a well-formed frame that answers the request just completed (its
// address, function and, over TCP, transaction identifier), and over TCP it goes to the
// connection that sent that request.
#include <memory>

#include "FuzzSupport.h"
#include "app/AppState.h"
#include "slave/SlaveCode.h"
#include "toolkit/CoreCode.h"
#include "view/RegisterStore.h"

#ifndef FRAMING
#error "FRAMING must be 0, 1 or 2"
#endif

namespace {

using namespace tarrabel;

class CheckingLink : public Link {
public:
    TSlave* slave = nullptr;
    ConnectionId reading = 0; // the connection whose bytes are being handled

    void SendCommStr(int, const ByteString& frame) override {
        fuzz::Require(FRAMING != 2, "a serial reply in TCP mode");
        const ByteString& request = slave->SlaveRequest;
        if (FRAMING == 1) {
            fuzz::Require(frame.size() >= 5, "RTU reply too short");
            const std::uint32_t crc = TCore::CRC16(frame, frame.size() - 2);
            fuzz::Require(frame[frame.size() - 2] == (crc >> 8) &&
                              frame[frame.size() - 1] == (crc & 0xFF),
                          "RTU reply CRC");
        } else {
            fuzz::Require(frame.size() >= 9 && frame.front() == ':' &&
                              frame[frame.size() - 2] == '\r' && frame.back() == '\n',
                          "ASCII reply form");
            const ByteString bytes = TCore::DecodeAsciiPairs(frame.data(), frame.size() - 2);
            fuzz::Require(bytes.back() == TCore::Lrc(bytes.data(), bytes.size() - 1), "ASCII LRC");
            fuzz::Require(bytes[0] == request[0] && bytes[1] == request[1],
                          "ASCII reply answers its request");
            return;
        }
        fuzz::Require(frame[0] == request[0] && frame[1] == request[1],
                      "RTU reply answers its request");
    }

    void SendTcpReply(ConnectionId connection, const ByteString& frame) override {
        fuzz::Require(FRAMING == 2, "a TCP reply in serial mode");
        fuzz::Require(connection == reading, "reply to a connection that did not ask");
        const ByteString& request = slave->SlaveRequest;
        fuzz::Require(frame.size() >= 9, "TCP reply too short");
        for (int i = 0; i < 4; ++i) {
            fuzz::Require(frame[i] == request[i], "transaction and protocol identifiers echoed");
        }
        fuzz::Require(frame[6] == request[6] && frame[7] == request[7], "unit and function echoed");
        const int length = frame[4] * 256 + frame[5];
        const int function = frame[7];
        if (function <= 4) {
            fuzz::Require(length == static_cast<int>((frame.size() - 6) & 0xFFFF),
                          "TCP length field of a read reply");
        } else if (function == 15 || function == 16) {
            fuzz::Require(length == 6 && frame.size() == 12, "TCP write reply");
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto store = std::make_unique<RegisterStore>();
    fuzz::Input in(data, size);
    AppState app;
    app.MasterMode = false;
    app.Protocol = FRAMING;
    for (int slot = 1; slot <= 5; ++slot) {
        app.SlaveAddresses[slot] = in.Byte() % 8; // small addresses, so requests hit them
    }
    app.BroadcastToFirst = in.Byte() % 2;
    CheckingLink link;
    fuzz::FixedClock clock;
    fuzz::NoStatus status;
    TSlave slave(app, *store, link, clock, status);
    link.slave = &slave;
    while (!in.Empty()) {
        const std::uint8_t control = in.Byte();
        clock.now += control & 0x0F ? 0 : 4000; // now and then a pause beyond 3 s
        const ByteView chunk = in.Chunk();
        if (FRAMING == 2) {
            const ConnectionId connection = 1 + control % 3;
            link.reading = connection;
            if (!slave.CheckModbusTCP(connection, chunk)) {
                slave.ConnectionClosed(connection);
            }
        } else if (FRAMING == 1) {
            slave.CheckModbusRTU(chunk);
        } else {
            slave.CheckModbusASCII(chunk);
        }
        fuzz::Require(slave.SlaveRxCount >= 0 && slave.SlaveRxCount <= 501,
                      "receive count in range");
    }
    return 0;
}
