/*
 * Builds Modbus requests in RTU, ASCII or TCP framing from AppState's request fields, sends them
 * through Link, and parses responses byte by byte into RegisterStore. MasterPollPLC leaves
 * TransactionId, ExpectedFunction and ExpectedLength behind, and the three checkers compare
 * incoming bytes against them. The checkers share RxCount, RxFrame and the exception fields, and
 * TakeReceiveState drops a partly assembled frame when the framing changes. Every checker call
 * ends with the deadline test. StartResponseTimer must follow MasterPollPLC to set that deadline.
 */
#include "master/MasterCode.h"

#include <algorithm>

#include "app/StatusText.h"
#include "toolkit/CoreCode.h"

namespace tarrabel {

namespace {

// Once the accepted bytes of one frame pass this count, the frame is dropped with StatusTooLong.
constexpr int kMaxRxCount = 500;
constexpr std::uint32_t kAsciiResponseMs = 3000;

// Big-endian, truncated to 16 bits: 300 gives 0x01 0x2C, and -1 gives 0xFF 0xFF.
void Append16(ByteString& frame, int value) {
    frame.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace

// Reads pick the function by table: coils 1, status 2, input registers 4, anything else 3. A coil
// write uses 5 when WriteCount is 0 and 15 otherwise. Other writes use 6 only when UseFunction6 is
// set and exactly one value is written; otherwise they use 16.
int TMaster::ChooseFunction() const {
    if (app_.WriteRequest == 0) {
        switch (app_.RegType) {
        case RegTypeCoils: return 1;
        case RegTypeStatus: return 2;
        case RegTypeInputRegs: return 4;
        default: return 3;
        }
    }
    if (app_.RegType == RegTypeCoils) {
        return app_.WriteCount == 0 ? 5 : 15;
    }
    return (app_.UseFunction6 && app_.WriteCount == 1) ? 6 : 16;
}

void TMaster::AppendRequestPdu(int function) {
    ByteString& f = RequestFrame;
    // WriteValues holds 200 entries; a larger count must not read past it.
    const int values = std::clamp(app_.WriteCount, 0, kWriteValues);
    f.push_back(static_cast<std::uint8_t>(app_.SlaveAddress & 0xFF));
    f.push_back(static_cast<std::uint8_t>(function));
    switch (function) {
    case 1:
    case 2:
        // Wire addresses are zero-based, so StartReg 1 is sent as 0x0000. Bit reads take StartReg
        // and DisplayLen, while register reads take the current chunk instead.
        Append16(f, app_.StartReg - 1);
        Append16(f, app_.DisplayLen);
        break;
    case 3:
    case 4:
        Append16(f, app_.ChunkStart - 1);
        Append16(f, app_.ChunkCount);
        break;
    case 5:
        Append16(f, app_.WriteStart - 1);
        // Any nonzero value switches the coil on with 0xFF00; zero sends 0x0000.
        Append16(f, app_.WriteValues[0] != 0 ? 0xFF00 : 0x0000);
        break;
    case 6:
        Append16(f, app_.WriteStart - 1);
        Append16(f, app_.WriteValues[0]);
        break;
    case 15:
        Append16(f, app_.WriteStart - 1);
        Append16(f, app_.DisplayLen);
        // The byte count comes from WriteCount rather than DisplayLen. Each written entry
        // contributes only its low 8 bits.
        f.push_back(static_cast<std::uint8_t>(app_.WriteCount & 0xFF));
        for (int i = 0; i < values; ++i) {
            f.push_back(static_cast<std::uint8_t>(app_.WriteValues[i] & 0xFF));
        }
        break;
    default: // 16
        Append16(f, app_.WriteStart - 1);
        Append16(f, app_.WriteCount);
        // The byte count is two per register: writing 10 registers sends 20.
        f.push_back(static_cast<std::uint8_t>((2 * app_.WriteCount) & 0xFF));
        for (int i = 0; i < values; ++i) {
            Append16(f, app_.WriteValues[i]);
        }
        break;
    }
}

void TMaster::MasterPollPLC() {
    // Only the low 16 bits are used, so PollCount 65537 gives 1. MasterCheckTCP compares the first
    // two response bytes against this value.
    TransactionId = app_.PollCount & 0xFFFF;
    RequestFrame.clear();
    const int function = ChooseFunction();
    ExpectedFunction = function;

    if (app_.Protocol == ProtocolTcp) {
        // MBAP header without its unit identifier, which is the address byte of the PDU.
        int length = 6;
        if (function == 15) {
            length = app_.WriteCount + 7;
        } else if (function == 16) {
            length = 2 * app_.WriteCount + 7;
        }
        Append16(RequestFrame, TransactionId);
        Append16(RequestFrame, 0);
        Append16(RequestFrame, length);
    }
    AppendRequestPdu(function);

    if (app_.Protocol == ProtocolRtu) {
        // The CRC goes high byte first; MasterCheckRTU checks the received CRC in the same order.
        const std::uint32_t crc = TCore::CRC16(RequestFrame, RequestFrame.size());
        RequestFrame.push_back(static_cast<std::uint8_t>(crc >> 8));
        RequestFrame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        link_.SendCommStr(app_.ComPort, RequestFrame);
    } else if (app_.Protocol == ProtocolAscii) {
        // RequestFrame keeps the raw PDU, and only the converted text is sent.
        AsciiRequestFrame = TCore::AsciiFrame(RequestFrame);
        link_.SendCommStr(app_.ComPort, AsciiRequestFrame);
    } else {
        link_.SendCommStr(app_.ComPort, RequestFrame);
    }

    // RTU counts the whole response; TCP counts it minus one, provisionally until the byte count.
    int length = 8;
    // For function 3 with ChunkCount 10, RTU expects 25 bytes: address, function, byte count, 20
    // data bytes and 2 CRC bytes. Write echoes are 8 bytes. For TCP the same read gives 28, the
    // index of the last byte of its 29-byte frame.
    if (function == 1 || function == 2) {
        length = BytesForBits(app_.DisplayLen) + 5;
    } else if (function == 3 || function == 4) {
        length = 2 * app_.ChunkCount + 5;
    }
    ExpectedLength = app_.Protocol == ProtocolTcp ? length + 3 : length;
    // The deadline is not set here; StartResponseTimer does that.
    AwaitingResponse = true;
}

// RxFrame is left as is; each checker clears it when the next frame starts at count 0.
void TMaster::ResetReceiveState() {
    RxCount = 0;
    RxException = 0;
    RxIsException = false;
}

void TMaster::TakeReceiveState(int framing) {
    if (RxFraming != framing) {
        ResetReceiveState();
        RxFraming = framing;
    }
}

// A passed deadline replaces any outcome of the call, even a frame completed in that same call.
int TMaster::TimeOutTest(std::uint32_t now, int outcome) {
    if (TickPassed(now, ResponseDeadline)) {
        ResetReceiveState();
        return StatusTimeOut;
    }
    return outcome;
}

// Clears AwaitingResponse, so a request is reported as timed out only once.
bool TMaster::ResponseTimedOut() {
    if (!AwaitingResponse || !TickPassed(clock_.TickCount(), ResponseDeadline)) {
        return false;
    }
    AwaitingResponse = false;
    ResetReceiveState();
    return true;
}

// Returns false and stores nothing when the data is too short. Functions other than 1 to 4, such
// as write echoes, store nothing and return true.
bool TMaster::StoreReadValues(int function, std::size_t dataStart, std::size_t dataEnd) {
    const std::size_t available = dataEnd > dataStart ? dataEnd - dataStart : 0;
    const int slot = app_.CurrentSlot;
    if (function == 1 || function == 2) {
        const int points = std::max(app_.DisplayLen, 0);
        if (available < static_cast<std::size_t>(BytesForBits(points))) {
            return false;
        }
        const auto table = function == 1 ? RegisterStore::CoilTable : RegisterStore::StatusTable;
        for (int i = 0; i < points; ++i) {
            // Bits are packed low bit first: point 9 is bit 1 of the second data byte.
            const int bit = (RxFrame[dataStart + i / 8] >> (i % 8)) & 1;
            // Bit tables are indexed from StartReg - 1, but registers are indexed from ChunkStart
            // without the minus one.
            store_.SetBit(table, slot, static_cast<std::int64_t>(app_.StartReg) - 1 + i, bit != 0);
        }
    } else if (function == 3 || function == 4) {
        const int registers = std::max(app_.ChunkCount, 0);
        if (available < 2 * static_cast<std::size_t>(registers)) {
            return false;
        }
        const auto table =
            function == 3 ? RegisterStore::HoldingRegTable : RegisterStore::InputRegTable;
        for (int i = 0; i < registers; ++i) {
            const std::size_t at = dataStart + 2 * static_cast<std::size_t>(i);
            // Each register is big-endian: bytes 0x01 0x2C store 300.
            store_.SetReg(table, slot, static_cast<std::int64_t>(app_.ChunkStart) + i,
                          RxFrame[at] * 256 + RxFrame[at + 1]);
        }
    }
    return true;
}

// Synchronises on the slave address: every byte that arrives before it is skipped, and RxCount
// stays 0.
int TMaster::MasterCheckRTU(ByteView data) {
    const std::uint32_t now = clock_.TickCount();
    TakeReceiveState(ProtocolRtu);
    int outcome = StatusPlain;
    for (const std::uint8_t b : data) {
        bool accepted = false;
        if (RxCount == 0) {
            RxFrame.clear();
            RxException = 0;
            RxIsException = false;
            if (b == app_.SlaveAddress) {
                RxFrame.push_back(b);
                accepted = true;
            }
        } else if (RxCount == 1) {
            if (b == ExpectedFunction) {
                RxFrame.push_back(b);
                accepted = true;
            } else if (b == ExpectedFunction + 128) {
                RxException = b;
                RxIsException = true;
                // An exception response is 5 bytes: address, function + 128, code and 2 CRC bytes.
                ExpectedLength = 5;
                RxFrame.push_back(b);
                accepted = true;
            } else {
                RxCount = 0; // drop the address too; wait for the next address byte
            }
        } else if (RxCount < ExpectedLength) {
            RxFrame.push_back(b);
            accepted = true;
            // At count 2 this is the third byte, which holds the exception code.
            if (RxCount == 2 && RxIsException) {
                RxException = b;
            }
            if (RxCount == ExpectedLength - 1) {
                // Last byte: the frame ends by count; judge it whatever the CRC says.
                AwaitingResponse = false;
                const std::size_t n = static_cast<std::size_t>(ExpectedLength);
                // The CRC covers every byte except the last two.
                const std::uint32_t crc = TCore::CRC16(RxFrame, n - 2);
                if (RxFrame[n - 2] == (crc >> 8) && RxFrame[n - 1] == (crc & 0xFF)) {
                    if (RxIsException) {
                        outcome = StatusException + RxException;
                    } else {
                        // Data runs from index 3, after the address, function and byte count, up
                        // to the CRC.
                        outcome = StoreReadValues(ExpectedFunction, 3, n - 2) ? StatusDataOk
                                                                              : StatusNoParse;
                    }
                } else {
                    outcome = StatusChecksum;
                }
                ResetReceiveState();
                // The count is not advanced after the reset, so the next byte starts a new frame.
                accepted = false;
            }
        }
        if (accepted && ++RxCount > kMaxRxCount) {
            ResetReceiveState();
            outcome = StatusTooLong;
        }
    }
    return TimeOutTest(now, outcome);
}

// A mismatched transaction id does not abort the frame: it is still read and its values stored,
// but the outcome is StatusSequence.
int TMaster::MasterCheckTCP(ByteView data) {
    const std::uint32_t now = clock_.TickCount();
    TakeReceiveState(ProtocolTcp);
    int outcome = StatusPlain;
    for (const std::uint8_t b : data) {
        bool accepted = false;
        switch (RxCount) {
        case 0:
            RxFrame.clear();
            RxException = 0;
            RxIsException = false;
            RxForeignTransaction = false;
            RxFrame.push_back(b);
            accepted = true;
            if (b != ((TransactionId >> 8) & 0xFF)) {
                outcome = StatusSequence;
                RxForeignTransaction = true;
            }
            break;
        case 1:
            RxFrame.push_back(b);
            accepted = true;
            if (b != (TransactionId & 0xFF)) {
                outcome = StatusSequence;
                RxForeignTransaction = true;
            }
            break;
        case 2:
        case 3: // protocol identifier must be 0
            if (b == 0) {
                RxFrame.push_back(b);
                accepted = true;
            } else {
                // The rejected byte is dropped rather than retried as the first byte of a new
                // frame.
                RxCount = 0;
                outcome = StatusNoParse;
            }
            break;
        case 4:
        case 5: // length field: not checked, the byte count decides
            RxFrame.push_back(b);
            accepted = true;
            break;
        case 6: // unit identifier
            if (b == app_.SlaveAddress) {
                RxFrame.push_back(b);
                accepted = true;
            } else {
                RxCount = 0;
                outcome = StatusNoParse;
            }
            break;
        case 7:
            if (b == ExpectedFunction) {
                RxFrame.push_back(b);
                accepted = true;
            } else if (b == ExpectedFunction + 128) {
                // Stays at 255 until byte 9 supplies the real code.
                RxException = 255;
                RxIsException = true;
                RxFrame.push_back(b);
                accepted = true;
            } else {
                RxCount = 0;
                outcome = StatusNoParse;
            }
            break;
        default:
            // Byte 9 is always taken: it sets the real length, even when the provisional
            // length of a zero-quantity request said the frame would already be over.
            if (RxCount <= ExpectedLength - 1 || RxCount == 8) {
                RxFrame.push_back(b);
                accepted = true;
            }
            break;
        }

        // RxCount still holds this byte's index, since counting happens at the end of the loop.
        if (RxCount == 8) {
            // Byte 9: the byte count of a read, or the exception code.
            if (!RxIsException) {
                const int function = RxFrame[7];
                // For reads, the byte count + 8 is the index of the last byte: 20 data bytes give
                // 28. Write echoes end at index 11, a 12-byte frame. An exception ends on this
                // very byte.
                ExpectedLength = (function >= 1 && function <= 4) ? b + 8 : 11;
            } else {
                ExpectedLength = 8;
                RxException = b;
            }
        }
        // The last byte, at index ExpectedLength, falls outside the default case's range unless it
        // is byte 9, so it is appended here.
        if (RxCount > 0 && RxCount == ExpectedLength) {
            if (!accepted) {
                RxFrame.push_back(b);
            }
            AwaitingResponse = false;
            bool stored = true;
            if (!RxIsException) {
                // Data starts at index 9: seven MBAP bytes, the function and the byte count.
                stored = StoreReadValues(ExpectedFunction, 9, RxFrame.size());
            }
            if (RxForeignTransaction) {
                outcome = StatusSequence;
            } else if (RxIsException) {
                outcome = StatusException + RxException;
            } else {
                outcome = stored ? StatusDataOk : StatusNoParse;
            }
            ResetReceiveState();
            accepted = false;
        }
        if (accepted && ++RxCount > kMaxRxCount) {
            ResetReceiveState();
            outcome = StatusTooLong;
        }
    }
    return TimeOutTest(now, outcome);
}

// Waits for ':' and collects text up to CR. An LF after CR is skipped, because at count 0 only ':'
// is taken.
int TMaster::MasterCheckASCII(ByteView data) {
    const std::uint32_t now = clock_.TickCount();
    TakeReceiveState(ProtocolAscii);
    int outcome = StatusPlain;
    for (const std::uint8_t ch : data) {
        bool accepted = false;
        if (RxCount == 0) {
            RxAsciiText.clear();
            if (ch == ':') {
                RxAsciiText.push_back(ch);
                // A response that has begun gets 3 s to finish, whatever the response time.
                ResponseDeadline = now + kAsciiResponseMs;
                accepted = true;
            }
        } else if (ch != '\r') {
            RxAsciiText.push_back(ch);
            accepted = true;
        } else {
            AwaitingResponse = false;
            outcome = AnalyseAscii();
            RxCount = 0;
        }
        if (accepted) {
            ++RxCount;
        }
    }
    outcome = TimeOutTest(now, outcome);
    // Unlike the binary checkers, the length limit here is checked once per chunk, after the
    // time-out test.
    if (RxCount > kMaxRxCount) {
        RxCount = 0;
        outcome = StatusTooLong;
    }
    return outcome;
}

int TMaster::AnalyseAscii() {
    // The shortest accepted frame is 3 bytes: address, function and LRC.
    RxFrame = TCore::DecodeAsciiPairs(RxAsciiText.data(), RxAsciiText.size());
    const std::size_t n = RxFrame.size();
    if (n < 3 || RxFrame[0] != app_.SlaveAddress) {
        return StatusNoParse;
    }
    // The LRC covers every decoded byte but the last.
    if (RxFrame[n - 1] != TCore::Lrc(RxFrame.data(), n - 1)) {
        return StatusChecksum;
    }
    // The response's own function code decides what is stored, whatever the request was.
    ExpectedFunction = RxFrame[1];
    if (ExpectedFunction > 128) {
        // The exception code must be there before the LRC.
        return n >= 4 ? StatusException + RxFrame[2] : StatusNoParse;
    }
    // Data runs from index 3 up to the LRC.
    return StoreReadValues(ExpectedFunction, 3, n - 1) ? StatusDataOk : StatusNoParse;
}

} // namespace tarrabel
