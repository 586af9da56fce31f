#pragma once

#include <string>

namespace tarrabel {

// Outcome codes of a master exchange, shown after a prefix on the status line.
enum : int {
    StatusPlain = 0,
    StatusDataOk = 1,
    StatusChecksum = 2,
    StatusTimeOut = 3,
    StatusTooLong = 4,
    StatusNoParse = 5,
    StatusSequence = 6,
    StatusException = 128, // + the Modbus exception code
};

// The status line after reporting `code` with `prefix`. Codes without a text of their own
// (7..128, negatives, exception codes 9 and 12 and above) leave `previous` standing.
std::string StatusLineText(int code, const std::string& prefix, const std::string& previous);

// A plain message or "Data OK" redraws the grid, but only while polling is on.
bool StatusRedrawsGrid(int code, bool pollingActive);

// "Master" or "Slave", then " - ASCII", " - Binary" or " - TCP".
std::string ModeIndicatorText(bool masterMode, int protocol);

// Showing the mode in slave mode also empties the status line.
inline bool ModeClearsStatusLine(bool masterMode) {
    return !masterMode;
}

} // namespace tarrabel
