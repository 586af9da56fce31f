/*
 * Turns a master exchange's outcome code into status line text, decides whether that report
 * redraws the grid, and builds the mode indicator. StatusLineText gives codes 0 to 6 a fixed
 * suffix after the prefix. A code above StatusException carries a Modbus exception code, which
 * ExceptionText names. Any other code returns the previous text unchanged.
 */
#include "app/StatusText.h"

#include "app/AppState.h"

namespace tarrabel {

namespace {

// Texts of the Modbus exception codes; code 9 and codes from 12 on have none.
const char* ExceptionText(int e) {
    switch (e) {
    case 1: return " Illegal Function";
    case 2: return " Illegal Data Address";
    case 3: return " Illegal Data Value";
    case 4: return " Slave Device Failure";
    case 5: return " Acknowlegde";
    case 6: return " Slave Device Busy";
    case 7: return " Negative Acknowledge";
    case 8: return " Memory Parity Error";
    case 10: return " Gateway Path Unavailable";
    case 11: return " Target Device Failed to Respond";
    default: return nullptr;
    }
}

} // namespace

std::string StatusLineText(int code, const std::string& prefix, const std::string& previous) {
    switch (code) {
    case StatusPlain: return prefix;
    case StatusDataOk: return prefix + " Data OK";
    case StatusChecksum: return prefix + " Checksum incorrect";
    case StatusTimeOut: return prefix + " Time Out occurred";
    case StatusTooLong: return prefix + " Packet Too Long";
    case StatusNoParse: return prefix + " Response Doesn't Parse";
    case StatusSequence: return prefix + " Unexpected Sequence Number";
    default: break;
    }
    // Example: code 130 gives e = 2 and prefix + " EC2 Illegal Data Address". Code 128 itself is
    // not above StatusException and keeps the previous text. So does code 137, because e = 9 has
    // no text.
    if (code > StatusException) {
        const int e = code - StatusException;
        if (const char* text = ExceptionText(e)) {
            return prefix + " EC" + std::to_string(e) + text;
        }
    }
    return previous;
}

bool StatusRedrawsGrid(int code, bool pollingActive) {
    // When polling is off, even a plain or OK report leaves the grid as it is.
    return (code == StatusPlain || code == StatusDataOk) && pollingActive;
}

std::string ModeIndicatorText(bool masterMode, int protocol) {
    std::string text = masterMode ? "Master" : "Slave";
    if (protocol == ProtocolAscii) {
        text += " - ASCII";
    } else if (protocol == ProtocolRtu) {
        text += " - Binary";
    } else {
        text += " - TCP";
    }
    return text;
}

} // namespace tarrabel
