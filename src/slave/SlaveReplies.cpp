#include "slave/SlaveCode.h"

#include "toolkit/CoreCode.h"

namespace tarrabel {

// Function handlers. Dispatch has made sure that every byte a handler reads is in the request.
// Points and registers past the end of the tables read as 0 and are not written; there are no
// exception replies and no quantity limits.

void TSlave::CopyReplyHeader(int rtuBytes) {
    // The reply echoes the request's first bytes: address (TCP: MBAP header and unit identifier)
    // and function, and for writes the address and quantity or value fields too.
    const auto end = SlaveRequest.begin() + HeaderShift() + rtuBytes;
    SlaveReply.assign(SlaveRequest.begin(), end);
}

void TSlave::SetTcpLengthField(int length) {
    if (requestFraming_ == ProtocolTcp) {
        SlaveReply[4] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
        SlaveReply[5] = static_cast<std::uint8_t>(length & 0xFF);
    }
}

void TSlave::ReadStatus() {
    const auto table = Field8(2) == 1 ? RegisterStore::CoilTable : RegisterStore::StatusTable;
    const int start = Field16(3);
    const int quantity = Field16(5);
    const int bytes = BytesForBits(quantity);
    CopyReplyHeader(2);
    SlaveReply.push_back(static_cast<std::uint8_t>(bytes & 0xFF));
    SetTcpLengthField(bytes + 3);
    // A reply byte holds 8 points from point p on, which lie in cell p/16+1 and maybe the next:
    // only bits 0..15 of a cell are points. Cells past the table read as 0, so points past
    // 65535 go out as 0.
    const std::size_t first = SlaveReply.size();
    SlaveReply.resize(first + static_cast<std::size_t>(bytes));
    std::uint8_t* out = SlaveReply.data() + first;
    for (int k = 0; k < bytes; ++k) {
        const int p = start + 8 * k;
        const int cellIndex = p / 16 + 1;
        const std::uint32_t window =
            (static_cast<std::uint32_t>(store_.Cell(table, SlaveSlot, cellIndex)) & 0xFFFFu) |
            ((static_cast<std::uint32_t>(store_.Cell(table, SlaveSlot, cellIndex + 1)) & 0xFFFFu)
             << 16);
        out[k] = static_cast<std::uint8_t>((window >> (p % 16)) & 0xFFu);
    }
    if (quantity % 8 != 0) { // the last byte's unused high bits are zero
        out[bytes - 1] &= static_cast<std::uint8_t>((1u << (quantity % 8)) - 1);
    }
    SendReply();
}

void TSlave::ReadRegs() {
    const auto table =
        Field8(2) == 3 ? RegisterStore::HoldingRegTable : RegisterStore::InputRegTable;
    const int start = Field16(3);
    const int quantity = Field16(5);
    CopyReplyHeader(2);
    SlaveReply.push_back(static_cast<std::uint8_t>((2 * quantity) & 0xFF));
    SetTcpLengthField(2 * quantity + 3);
    for (int r = start + 1; r <= start + quantity; ++r) {
        // Cells loaded from a file may hold any 32-bit value: send the low bytes of the
        // truncated quotient and of the remainder, so -1 goes out as 00 FF.
        const std::int32_t w = store_.GetReg(table, SlaveSlot, r); // 0 past register 65536
        SlaveReply.push_back(static_cast<std::uint8_t>((w / 256) & 0xFF));
        SlaveReply.push_back(static_cast<std::uint8_t>((w % 256) & 0xFF));
    }
    SendReply();
}

void TSlave::WriteSingleCoil() {
    CopyReplyHeader(6);
    // Any nonzero value switches the coil on, not only FF 00.
    store_.SetBit(RegisterStore::CoilTable, SlaveSlot, Field16(3), Field16(5) != 0);
    SendReply();
}

void TSlave::WriteSingleReg() {
    CopyReplyHeader(6);
    store_.SetReg(RegisterStore::HoldingRegTable, SlaveSlot, Field16(3) + 1, Field16(5));
    SendReply();
}

void TSlave::WriteCoils() {
    const int start = Field16(3);
    const int last = start + Field16(5) - 1;
    const int byteCount = Field8(7);
    CopyReplyHeader(6);
    SetTcpLengthField(6);
    int p = start;
    for (int j = 0; j < byteCount; ++j) {
        const std::uint8_t data = Field8(8 + j);
        for (int bit = 0; bit < 8 && p <= last; ++bit, ++p) {
            store_.SetBit(RegisterStore::CoilTable, SlaveSlot, p, ((data >> bit) & 1) != 0);
        }
    }
    SendReply();
}

void TSlave::WriteHoldRegs() {
    const int start = Field16(3);
    const int quantity = Field16(5);
    CopyReplyHeader(6);
    SetTcpLengthField(6);
    for (int i = 0; i < quantity; ++i) {
        // Registers past 65536 are skipped by the store.
        store_.SetReg(RegisterStore::HoldingRegTable, SlaveSlot, start + 1 + i, Field16(8 + 2 * i));
    }
    SendReply();
}

void TSlave::ConvertToASCII() {
    SlaveAsciiReply = TCore::AsciiFrame(SlaveReply);
}

void TSlave::SendReply() {
    if (requestFraming_ == ProtocolRtu) {
        const std::uint32_t crc = TCore::CRC16(SlaveReply, SlaveReply.size());
        SlaveReply.push_back(static_cast<std::uint8_t>(crc >> 8));
        SlaveReply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        link_.SendCommStr(app_.ComPort, SlaveReply);
    } else if (requestFraming_ == ProtocolAscii) {
        ConvertToASCII();
        link_.SendCommStr(app_.ComPort, SlaveAsciiReply);
    } else {
        link_.SendTcpReply(connection_, SlaveReply);
    }
}

} // namespace tarrabel
