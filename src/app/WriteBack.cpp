/*
 * Turns edited grid cells into stored values and master write requests. Commit handles one cell:
 * it maps the cell to a 0-based point, parses its text, updates the store under the current
 * address slot and, when sending as master, issues a write. WriteAll parses every cell of the view
 * before it changes anything, then sends one write. Both write helpers fill AppState's write
 * fields and then call MasterPollPLC and StartResponseTimer.
 */
#include "app/WriteBack.h"

#include <cstdio>

#include "master/MasterCode.h"
#include "view/RegisterValues.h"

namespace tarrabel {

namespace {

constexpr const char* kFloatRangeError =
    "The value is outside the range of single-precision floating point numbers "
    "(about -3.4E38 to 3.4E38)";

std::string Numbered(const char* pattern, int number) {
    char buffer[64];
    // A formatted text longer than 63 characters is cut to fit the buffer.
    std::snprintf(buffer, sizeof buffer, pattern, number);
    return buffer;
}

bool Is32Bit(int format) {
    return RegisterBits(format) == 32;
}

} // namespace

void WriteBack::UseAddressOf(int addressIndex) {
    // "Edit..." (or nothing chosen) writes to the first address.
    app_.CurrentSlot = addressIndex >= 0 && addressIndex < kAddressSlots ? addressIndex + 1 : 1;
    app_.SlaveAddress = app_.SlaveAddresses[app_.CurrentSlot];
}

std::string WriteBack::WriteCoils(int start, const Registers& values, int addressIndex) {
    app_.WriteRequest = 1;
    app_.RegType = RegTypeCoils;
    UseAddressOf(addressIndex);
    app_.WriteStart = start + 1;
    std::string status;
    const int n = static_cast<int>(values.size());
    // A single coil is sent with WriteCount 0. An empty value list writes the coil as off.
    if (n <= 1) {
        app_.WriteValues[0] = !values.empty() && values[0] != 0 ? 1 : 0;
        app_.WriteCount = 0;
        status = Numbered("Coil %5.5d - Write ", start + 1);
    } else {
        // Bits are packed low bit first. Example: n = 10 gives 2 bytes, and coil i = 9 sets bit 1
        // of byte 1. Coils beyond kWriteValues bytes are not sent.
        const int bytes = std::min((n + 7) / 8, kWriteValues);
        for (int b = 0; b < bytes; ++b) {
            app_.WriteValues[b] = 0;
        }
        for (int i = 0; i < n && i / 8 < bytes; ++i) {
            if (values[i] != 0) {
                app_.WriteValues[i / 8] |= 1 << (i % 8);
            }
        }
        app_.DisplayLen = n;
        app_.WriteCount = bytes;
        status = Numbered("Coil %5.5d... - Write ", start + 1);
    }
    master_.MasterPollPLC();
    master_.StartResponseTimer();
    return status;
}

std::string WriteBack::WriteRegisters(int start, const Registers& values, int addressIndex) {
    app_.WriteRequest = 1;
    app_.RegType = RegTypeHoldingRegs;
    UseAddressOf(addressIndex);
    // Values beyond kWriteValues are dropped from the request.
    const int n = std::min(static_cast<int>(values.size()), kWriteValues);
    app_.ChunkStart = start + 1;
    app_.WriteStart = start + 1;
    app_.DisplayLen = n;
    app_.ChunkCount = n;
    app_.WriteCount = n;
    std::string status =
        Numbered(n == 1 ? "Register %5.5d - Write " : "Register %5.5d... - Write ", start + 40001);
    for (int i = 0; i < n; ++i) {
        app_.WriteValues[i] = values[i];
    }
    master_.MasterPollPLC();
    master_.StartResponseTimer();
    // Only the first value is appended to the status text.
    return status + std::to_string(app_.WriteValues[0]);
}

void WriteBack::SetPoint(RegisterStore::Table table, int p, bool on) {
    // Editing keeps every other bit of the cell, bits 16..31 included.
    const int cell = p / 16 + 1;
    const std::int32_t mask = 1 << (p % 16);
    const std::int32_t value = store_.Cell(table, app_.CurrentSlot, cell);
    store_.SetCell(table, app_.CurrentSlot, cell, on ? (value | mask) : (value & ~mask));
}

WriteOutcome WriteBack::Commit(const CellCommit& c) {
    WriteOutcome outcome;
    const bool master = app_.MasterMode;
    // Each grid column holds 20 rows. Column 2, row 3 is offset 22.
    const int offset = (c.column - 1) * 20 + (c.row - 1);
    const bool readOnly = c.regType == RegTypeStatus || c.regType == RegTypeInputRegs;
    const int q = c.start - 1 + offset; // 0-based point
    const bool registers = c.regType == RegTypeInputRegs || c.regType == RegTypeHoldingRegs;
    // The cell is cleared if it is past the view, read-only for a master, beyond point 65535, or
    // an even row of a 32-bit format, which is the second half of a pair.
    if (offset + 1 > c.length || (master && readOnly) || q > 65535 ||
        (registers && Is32Bit(c.format) && c.row % 2 == 0)) {
        outcome.clearCell = true;
        return outcome;
    }
    // Coils and input status always parse as single bits.
    const int format = registers ? c.format : FormatBit;
    std::string text = c.text; // the cell keeps the text as typed
    Registers values;
    // Every parse failure is reported with the floating-point range message.
    if (StringToRegisters(text, values, format, c.decimalSeparator) != ParseResult::Ok) {
        outcome.error = kFloatRangeError;
        return outcome;
    }
    // Empty text leaves the store untouched.
    if (values.empty()) {
        return outcome;
    }
    if (!registers) {
        if (master && c.send) {
            outcome.status = WriteCoils(q, values, c.addressIndex);
        }
        // The local store is updated in both modes. When sending, the write is issued first.
        SetPoint(c.regType == RegTypeCoils ? RegisterStore::CoilTable : RegisterStore::StatusTable,
                 q, values[0] != 0);
        return outcome;
    }
    const auto table = c.regType == RegTypeHoldingRegs ? RegisterStore::HoldingRegTable
                                                       : RegisterStore::InputRegTable;
    store_.SetReg(table, app_.CurrentSlot, q + 1, values[0]);
    // The second word of a 32-bit value goes into the next register, unless q is the last point.
    if (values.size() == 2 && q < 65535) {
        store_.SetReg(table, app_.CurrentSlot, q + 2, values[1]);
    }
    if (master && c.send) {
        outcome.status = WriteRegisters(q, values, c.addressIndex);
    }
    return outcome;
}

WriteOutcome
WriteBack::WriteAll(int start, int length, int regType, int format, int addressIndex,
                    char decimalSeparator, const std::function<std::string(int, int)>& cellText,
                    const std::function<void(int, int, const std::string&)>& setCellText) {
    WriteOutcome outcome;
    // For read-only types nothing is parsed or sent, and the outcome stays empty.
    if (regType == RegTypeStatus || regType == RegTypeInputRegs) {
        return outcome; // read-only for a master
    }
    const int n = length;
    const int first = start - 1;
    Registers values(static_cast<std::size_t>(std::max(n, 0)), 0);
    const int f = regType == RegTypeCoils ? FormatBit : format;
    std::vector<std::pair<std::pair<int, int>, std::string>> normalised;
    // k is the column and j the row. Example: n = 45 gives three columns, the last with 5 rows.
    for (int k = 1; k <= (n - 1) / 20 + 1; ++k) {
        for (int j = 1; j <= std::min(20, n - (k - 1) * 20); ++j) {
            // 32-bit values stand in the rows that show a pair: the odd ones.
            if (Is32Bit(f) && j % 2 == 0) {
                continue;
            }
            std::string text = cellText(k, j);
            Registers w;
            if (StringToRegisters(text, w, f, decimalSeparator) != ParseResult::Ok) {
                outcome.error = kFloatRangeError;
                return outcome;
            }
            // Texts are rewritten only after every cell has parsed, so a failure leaves all cells
            // as typed.
            normalised.push_back({{k, j}, text});
            const std::size_t index = static_cast<std::size_t>((k - 1) * 20 + j - 1);
            if (!w.empty()) {
                values[index] = w[0];
            }
            if (w.size() == 2 && index + 1 < values.size()) {
                values[index + 1] = w[1];
            }
        }
    }
    for (const auto& [cell, text] : normalised) {
        setCellText(cell.first, cell.second, text);
    }
    // The whole view goes out as one write from its first point.
    outcome.status = regType == RegTypeCoils ? WriteCoils(first, values, addressIndex)
                                             : WriteRegisters(first, values, addressIndex);
    return outcome;
}

} // namespace tarrabel
