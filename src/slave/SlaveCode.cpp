#include "slave/SlaveCode.h"

#include <string>
#include <utility>

#include "toolkit/CoreCode.h"

namespace tarrabel {

namespace {

constexpr int kMaxRxCount = 500;
constexpr std::uint32_t kFrameTimeMs = 3000;

bool IsSupportedFunction(int f) {
    return (f >= 1 && f <= 6) || f == 15 || f == 16;
}

// Total length of an RTU request from its function code and quantity field (byte count unused).
int RtuFrameLength(int function, int quantity) {
    if (function == 15) {
        return 9 + BytesForBits(quantity);
    }
    if (function == 16) {
        return 9 + 2 * quantity;
    }
    return 8;
}

const char* TcpStatusText(int function) {
    switch (function) {
    case 1: return "Read Coils";
    case 2: return "Read Status";
    case 3: return "Read Holding Registers";
    case 4: return "Read Input Registers";
    case 5: return "Write Coil";
    case 6: return "Write Register";
    case 15: return "Write Coils";
    default: return "Write Registers";
    }
}

// Longest MBAP length field that a Modbus TCP ADU of 260 bytes can carry.
constexpr int kMaxMbapLength = 254;

} // namespace

int TSlave::ServingSlot(int address) const {
    int slot = 0;
    for (int i = 1; i <= kAddressSlots; ++i) {
        if (app_.SlaveAddresses[i] == address) {
            slot = i; // the highest-numbered of equal addresses serves
        }
    }
    if (address == 0 && app_.BroadcastToFirst) {
        slot = 1;
    }
    return slot;
}

void TSlave::TakeReceiveState(int framing) {
    if (rxFraming_ != framing) {
        SlaveRxCount = 0;
        rxFraming_ = framing;
    }
}

void TSlave::CheckModbusRTU(ByteView data) {
    if (data.empty()) {
        return;
    }
    TakeReceiveState(ProtocolRtu);
    const std::uint32_t now = clock_.TickCount();
    for (const std::uint8_t b : data) {
        const int s = SlaveRxCount;
        bool accepted = false;
        if (s == 0) {
            SlaveRequest.clear();
            if (const int slot = ServingSlot(b)) {
                SlaveRequest.push_back(b);
                SlaveSlot = slot;
                SlaveRxDeadline = now + kFrameTimeMs;
                accepted = true;
            }
        } else if (s == 1) {
            if (IsSupportedFunction(b)) {
                SlaveRequest.push_back(b);
                accepted = true;
            } else {
                SlaveRxCount = 0; // abandoned; this byte is not tried as an address
            }
        } else if (s <= 5) {
            SlaveRequest.push_back(b);
            accepted = true;
        } else {
            if (s == 6) {
                SlaveFrameEnd =
                    RtuFrameLength(SlaveRequest[1], SlaveRequest[4] * 256 + SlaveRequest[5]);
            }
            if (s < SlaveFrameEnd - 1) {
                SlaveRequest.push_back(b);
                accepted = true;
            } else if (s == SlaveFrameEnd - 1) {
                SlaveRequest.push_back(b);
                const std::size_t end = static_cast<std::size_t>(SlaveFrameEnd);
                const std::uint32_t crc = TCore::CRC16(SlaveRequest, end - 2);
                if (SlaveRequest[end - 2] == (crc >> 8) && SlaveRequest[end - 1] == (crc & 0xFF)) {
                    requestFraming_ = ProtocolRtu;
                    Dispatch();
                }
            }
            if (!accepted) {
                SlaveRxCount = 0; // frame complete (checked or not), or no place for the byte
            }
        }
        if (accepted) {
            ++SlaveRxCount;
        }
        DropStaleFrame(now);
    }
}

void TSlave::CheckModbusASCII(ByteView data) {
    if (data.empty()) {
        return;
    }
    TakeReceiveState(ProtocolAscii);
    const std::uint32_t now = clock_.TickCount();
    for (const std::uint8_t ch : data) {
        if (SlaveRxCount == 0) {
            SlaveAsciiRequest.clear();
            if (ch == ':') {
                SlaveAsciiRequest.push_back(ch);
                SlaveRxDeadline = now + kFrameTimeMs;
                ++SlaveRxCount;
            }
        } else if (ch != '\r') {
            SlaveAsciiRequest.push_back(ch);
            ++SlaveRxCount;
        } else {
            AnalyseASCII();
            SlaveRxCount = 0;
        }
    }
    DropStaleFrame(now); // once per receive event, not per character
}

void TSlave::DropStaleFrame(std::uint32_t now) {
    // A frame older than 3000 ms, or longer than 500 bytes, is given up.
    if (SlaveRxCount > 0 && TickPassed(now, SlaveRxDeadline)) {
        SlaveRxCount = 0;
    }
    if (SlaveRxCount > kMaxRxCount) {
        SlaveRxCount = 0;
    }
}

void TSlave::AnalyseASCII() {
    SlaveRequest = TCore::DecodeAsciiPairs(SlaveAsciiRequest.data(), SlaveAsciiRequest.size());
    SlaveSlot = 0;
    const std::size_t k = SlaveRequest.size();
    if (k == 0) {
        return;
    }
    SlaveSlot = ServingSlot(SlaveRequest[0]);
    if (SlaveSlot == 0) {
        return;
    }
    if (SlaveRequest[k - 1] != TCore::Lrc(SlaveRequest.data(), k - 1)) {
        return;
    }
    requestFraming_ = ProtocolAscii;
    Dispatch();
}

bool TSlave::CheckModbusTCP(ConnectionId connection, ByteView data) {
    if (data.empty()) {
        return true;
    }
    TakeReceiveState(ProtocolTcp);
    connection_ = connection;
    connectionGone_ = false;

    // The pending bytes are taken out of the map while frames are served, so that a link that
    // drops the connection from inside a reply cannot pull the buffer away under the loop.
    ByteString pending;
    if (auto it = tcpBuffers_.find(connection); it != tcpBuffers_.end()) {
        pending = std::move(it->second);
        tcpBuffers_.erase(it);
    }
    // Whole frames are served straight from the read when nothing was pending.
    ByteView stream = data;
    if (!pending.empty()) {
        pending.insert(pending.end(), data.begin(), data.end());
        stream = pending;
    }

    std::size_t pos = 0;
    while (stream.size() - pos >= 6 && !connectionGone_) {
        const int length = stream[pos + 4] * 256 + stream[pos + 5];
        if (length < 2 || length > kMaxMbapLength) {
            return false; // cannot find the next frame boundary in this stream
        }
        const std::size_t frameSize = 6 + static_cast<std::size_t>(length);
        if (stream.size() - pos < frameSize) {
            break;
        }
        CheckModbusTCPFrame(stream.subspan(pos, frameSize));
        pos += frameSize;
    }
    if (pos < stream.size() && !connectionGone_) {
        tcpBuffers_[connection].assign(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                                       stream.end());
    }
    return true;
}

void TSlave::ConnectionClosed(ConnectionId connection) {
    tcpBuffers_.erase(connection);
    if (connection == connection_) {
        connectionGone_ = true;
    }
}

void TSlave::CheckModbusTCPFrame(ByteView frame) {
    const std::uint32_t now = clock_.TickCount();
    SlaveRxCount = 0;
    SlaveFrameEnd = 12;
    int transaction = 0;
    for (const std::uint8_t b : frame) {
        const int s = SlaveRxCount;
        bool accepted = false;
        switch (s) {
        case 0:
            SlaveRequest.clear();
            SlaveRequest.push_back(b);
            transaction = b * 256;
            SlaveRxDeadline = now + kFrameTimeMs;
            accepted = true;
            break;
        case 1:
            SlaveRequest.push_back(b);
            transaction += b;
            accepted = true;
            break;
        case 2:
        case 3: // protocol identifier: a nonzero byte is skipped, the next takes its place
            if (b == 0) {
                SlaveRequest.push_back(b);
                accepted = true;
            }
            break;
        case 4:
        case 5:
            SlaveRequest.push_back(b);
            accepted = true;
            break;
        case 6: // unit identifier: a byte that is no address of ours is skipped
            if (const int slot = ServingSlot(b)) {
                SlaveRequest.push_back(b);
                SlaveSlot = slot;
                accepted = true;
            }
            break;
        case 7:
            if (IsSupportedFunction(b)) {
                SlaveRequest.push_back(b);
                accepted = true;
            } else {
                SlaveRxCount = 0;
            }
            break;
        default:
            if (s <= SlaveFrameEnd - 1) {
                SlaveRequest.push_back(b);
                accepted = true;
            }
            break;
        }
        if (accepted && s == 11) {
            SlaveFrameEnd =
                4 + RtuFrameLength(SlaveRequest[7], SlaveRequest[10] * 256 + SlaveRequest[11]);
        }
        if (accepted && s == SlaveFrameEnd - 1) {
            const int function = SlaveRequest[7];
            status_.SetReceiveText(transaction, TcpStatusText(function));
            requestFraming_ = ProtocolTcp;
            Dispatch();
            SlaveRxCount = 0;
            accepted = false;
        }
        if (accepted) {
            ++SlaveRxCount;
        }
        DropStaleFrame(now);
    }
}

void TSlave::Dispatch() {
    // Length of the request in the RTU layout without its checksum.
    std::size_t size = SlaveRequest.size();
    if (requestFraming_ == ProtocolTcp) {
        size -= 6;
    } else {
        size -= requestFraming_ == ProtocolRtu ? 2 : 1;
    }
    if (size < 6) {
        return;
    }
    const int function = Field8(2);
    std::size_t needed = 6;
    if (function == 15) {
        needed = 7 + static_cast<std::size_t>(Field8(7));
    } else if (function == 16) {
        needed = 7 + 2 * static_cast<std::size_t>(Field16(5));
    }
    if (size < needed) {
        return; // the request is shorter than what its function reads: no reply
    }
    switch (function) {
    case 1:
    case 2: ReadStatus(); break;
    case 3:
    case 4: ReadRegs(); break;
    case 5: WriteSingleCoil(); break;
    case 6: WriteSingleReg(); break;
    case 15: WriteCoils(); break;
    case 16: WriteHoldRegs(); break;
    default: break; // unsupported: no reply
    }
}

} // namespace tarrabel
