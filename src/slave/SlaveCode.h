#pragma once

#include <cstdint>
#include <unordered_map>

#include "app/AppState.h"
#include "toolkit/Bytes.h"
#include "toolkit/Clock.h"
#include "toolkit/Link.h"
#include "toolkit/StatusLine.h"
#include "view/RegisterStore.h"

namespace tarrabel {

// The Modbus slave engine: simulates one device per configured address (five slots). The
// receivers find requests in the received bytes, pick the slot that serves them and call the
// function handler, which answers from that slot's tables. No exception replies: a request that
// cannot be used is dropped without an answer.
class TSlave {
public:
    TSlave(AppState& app, RegisterStore& store, Link& link, Clock& clock, StatusLine& status)
        : app_(app), store_(store), link_(link), clock_(clock), status_(status) {}

    // Serial receivers: one call per receive event; a request may span any number of calls.
    void CheckModbusRTU(ByteView data);
    void CheckModbusASCII(ByteView data);

    // TCP: bytes read from one connection. Each connection keeps its own buffer, cut into frames
    // by the MBAP length field. Returns false when the stream cannot be framed (length field
    // outside 2..254): the caller closes that connection.
    [[nodiscard]] bool CheckModbusTCP(ConnectionId connection, ByteView data);
    // Forgets a connection's partial frame when the connection goes away.
    void ConnectionClosed(ConnectionId connection);

    // Function handlers: read SlaveRequest and SlaveSlot, reply through the link.
    void ReadStatus();
    void ReadRegs();
    void WriteSingleCoil();
    void WriteSingleReg();
    void WriteCoils();
    void WriteHoldRegs();
    void ConvertToASCII();

    // Receive state
    ByteString SlaveRequest;
    ByteString SlaveAsciiRequest;
    int SlaveRxCount = 0;
    int SlaveSlot = 0;
    int SlaveFrameEnd = 0;
    std::uint32_t SlaveRxDeadline = 0;

    // Last reply
    ByteString SlaveReply;
    ByteString SlaveAsciiReply;

private:
    void AnalyseASCII();
    void DropStaleFrame(std::uint32_t now);
    // One complete TCP frame, judged exactly as a request that arrived in one read.
    void CheckModbusTCPFrame(ByteView frame);
    int ServingSlot(int address) const;
    // Checks that the request holds every byte its function reads, then calls the handler.
    void Dispatch();
    void SendReply();
    // Byte k (1-based) of the request in the RTU layout; TCP frames are 6 bytes further on.
    std::uint8_t Field8(int k) const { return SlaveRequest[HeaderShift() + k - 1]; }
    int Field16(int k) const { return Field8(k) * 256 + Field8(k + 1); }
    int HeaderShift() const { return requestFraming_ == ProtocolTcp ? 6 : 0; }
    void CopyReplyHeader(int rtuBytes);
    void SetTcpLengthField(int length);
    // The receivers share one counter; a frame half-assembled by another framing (the protocol
    // was changed meanwhile) is dropped rather than continued with the wrong buffer.
    void TakeReceiveState(int framing);

    AppState& app_;
    RegisterStore& store_;
    Link& link_;
    Clock& clock_;
    StatusLine& status_;

    int rxFraming_ = ProtocolRtu;      // framing that last used the receive state
    int requestFraming_ = ProtocolRtu; // framing of the request being served
    ConnectionId connection_ = 0;      // TCP connection of the request being served
    bool connectionGone_ = false;      // that connection was closed while being served
    std::unordered_map<ConnectionId, ByteString> tcpBuffers_;
};

} // namespace tarrabel
