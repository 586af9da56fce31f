#pragma once

#include <cstdint>
#include <string>

#include "toolkit/Bytes.h"

namespace tarrabel {

// Stateless helpers shared by the master and the slave engine: the Modbus CRC-16, the LRC and
// the hexadecimal character form of Modbus ASCII, and small text conversions.
class TCore {
public:
    // Modbus CRC-16 over the first `count` bytes. The result's high byte (Hi) is the one sent
    // FIRST on the wire, i.e. the byte-swapped form of the conventional CRC-16/MODBUS value.
    static std::uint32_t CRC16(const std::uint8_t* data, std::size_t count);
    static std::uint32_t CRC16(const ByteString& data, std::size_t count) {
        return CRC16(data.data(), count);
    }

    // Modbus ASCII LRC: two's complement of the 8-bit sum of the bytes.
    static std::uint8_t Lrc(const std::uint8_t* data, std::size_t count);

    // ":" + two upper-case hex digits per byte + LRC (two digits) + CR LF: 2n + 5 characters.
    static ByteString AsciiFrame(const ByteString& bytes);

    // Decodes the characters after the ":" of a received ASCII frame, two per byte, high nibble
    // first; a last unpaired character is ignored. `text` starts with the ":".
    static ByteString DecodeAsciiPairs(const std::uint8_t* text, std::size_t length);

    // Value of one hex digit: '0'..'9' and upper-case 'A'..'F'. Any other character gives 0,
    // which normally makes the frame fail its LRC test.
    static int GetAsciiValue(std::uint8_t ch);

    // Lenient hexadecimal reader used for values typed in hex: skips every character that is not
    // a hex digit, flips the sign at each '-', keeps the low 32 bits.
    static std::int32_t HexStrToInt(const std::string& text);

    // Drops leading TAB and space; the result is cut to 255 characters.
    static std::string LTrim(const std::string& text);

    // Drops trailing TAB, LF, FF, CR, space and byte 160 (no-break space).
    static std::string RTrim(const std::string& text);
};

} // namespace tarrabel
