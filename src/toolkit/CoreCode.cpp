/*
 * Checksums and text conversions for Modbus frames: CRC16 computes the serial CRC from two tables
 * built at compile time, Lrc the ASCII checksum, and AsciiFrame and DecodeAsciiPairs turn bytes
 * into an ASCII frame's hex characters and back. HexStrToInt, LTrim and RTrim are separate string
 * helpers.
 */
#include "toolkit/CoreCode.h"

#include <array>

namespace tarrabel {

namespace {

// The two lookup tables of the table-driven CRC of the Modbus serial line standard, derived from
// the reflected polynomial 0xA001 at compile time rather than typed in.
constexpr std::uint16_t CrcStep(std::uint16_t value) {
    // Eight shift-and-xor steps process one byte's worth of bits of the reflected CRC.
    for (int bit = 0; bit < 8; ++bit) {
        value = (value & 1) ? static_cast<std::uint16_t>((value >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(value >> 1);
    }
    return value;
}

struct CrcTables {
    std::array<std::uint8_t, 256> hi{};
    std::array<std::uint8_t, 256> lo{};
};

constexpr CrcTables MakeCrcTables() {
    CrcTables tables;
    for (int n = 0; n < 256; ++n) {
        const std::uint16_t t = CrcStep(static_cast<std::uint16_t>(n));
        tables.hi[n] = static_cast<std::uint8_t>(t & 0xFF);
        tables.lo[n] = static_cast<std::uint8_t>(t >> 8);
    }
    return tables;
}

constexpr CrcTables kCrc = MakeCrcTables();
// These asserts pin a few entries, so a change to the derivation fails the build.
static_assert(kCrc.hi[1] == 193 && kCrc.hi[2] == 129 && kCrc.hi[3] == 64);
static_assert(kCrc.lo[1] == 192 && kCrc.lo[2] == 193 && kCrc.lo[3] == 1);

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(ByteString& out, std::uint8_t b) {
    out.push_back(static_cast<std::uint8_t>(kHexDigits[b >> 4]));
    out.push_back(static_cast<std::uint8_t>(kHexDigits[b & 0x0F]));
}

} // namespace

std::uint32_t TCore::CRC16(const std::uint8_t* data, std::size_t count) {
    std::uint8_t hi = 0xFF;
    std::uint8_t lo = 0xFF;
    for (std::size_t i = 0; i < count; ++i) {
        // hi is the register byte that meets each data byte; returning it in the upper byte is why
        // callers send crc >> 8 before crc & 0xFF.
        const std::uint8_t index = hi ^ data[i];
        hi = kCrc.hi[index] ^ lo;
        lo = kCrc.lo[index];
    }
    return static_cast<std::uint32_t>(hi) * 256u + lo;
}

std::uint8_t TCore::Lrc(const std::uint8_t* data, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    // The negated sum makes all bytes plus the LRC add up to 0 modulo 256: for 01 03 the sum is 4
    // and the LRC is FC.
    return static_cast<std::uint8_t>(-sum);
}

ByteString TCore::AsciiFrame(const ByteString& bytes) {
    ByteString text;
    // One colon, two characters per byte, two for the LRC and CR LF make 2n+5.
    text.reserve(2 * bytes.size() + 5);
    text.push_back(':');
    for (std::uint8_t b : bytes) {
        AppendHexByte(text, b);
    }
    AppendHexByte(text, Lrc(bytes.data(), bytes.size()));
    text.push_back('\r');
    text.push_back('\n');
    return text;
}

ByteString TCore::DecodeAsciiPairs(const std::uint8_t* text, std::size_t length) {
    ByteString bytes;
    if (length > 1) {
        bytes.reserve((length - 1) / 2);
    }
    // Index 0, the colon, is skipped; a trailing odd character is dropped, so ":0103FC" gives
    // three bytes.
    for (std::size_t i = 1; i + 1 < length; i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(16 * GetAsciiValue(text[i]) + GetAsciiValue(text[i + 1])));
    }
    return bytes;
}

int TCore::GetAsciiValue(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    // Lowercase and any other character read as 0.
    return 0;
}

std::int32_t TCore::HexStrToInt(const std::string& text) {
    std::uint32_t value = 0; // unsigned: digits past the eighth wrap instead of overflowing
    bool negative = false;
    for (char c : text) {
        const unsigned char ch = static_cast<unsigned char>(c);
        int digit = -1;
        if (ch >= '0' && ch <= '9') {
            digit = ch - '0';
        } else if (ch >= 'A' && ch <= 'F') {
            digit = ch - 'A' + 10;
        } else if (ch >= 'a' && ch <= 'f') {
            digit = ch - 'a' + 10;
        } else if (ch == '-') {
            // Each minus sign flips the sign wherever it stands and any other non-digit is
            // ignored, so "-1F" gives -31 and "--5" gives 5.
            negative = !negative;
        }
        if (digit >= 0) {
            value = value * 16u + static_cast<std::uint32_t>(digit);
        }
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}

std::string TCore::LTrim(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == '\t' || text[start] == ' ')) {
        ++start;
    }
    // The result holds at most 255 characters.
    return text.substr(start, 255);
}

std::string TCore::RTrim(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        const unsigned char ch = static_cast<unsigned char>(text[end - 1]);
        // Trailing tab, line feed, form feed, carriage return, space and byte 160 are removed.
        if (ch != 9 && ch != 10 && ch != 12 && ch != 13 && ch != 32 && ch != 160) {
            break;
        }
        --end;
    }
    return text.substr(0, end);
}

} // namespace tarrabel
