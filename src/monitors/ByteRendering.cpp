/*
 * Turns byte buffers into display text for the monitors. A byte appears either as a bracketed hex
 * pair or as a character encoded in UTF-8, with line ends kept and other controls replaced by
 * visible symbols.
 */
#include "monitors/ByteRendering.h"

namespace tarrabel {

namespace {

// Covers code points below 0x10000 in one to three bytes: 0x2400 becomes E2 90 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string RenderHex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The buffer is pre-filled with '[', so each 4-character cell only writes slots 1 to 3. Empty
    // input gives an empty string.
    std::string out(bytes.size() * 4, '[');
    char* p = out.data();
    for (const std::uint8_t b : bytes) {
        p[1] = kDigits[b >> 4];
        p[2] = kDigits[b & 0x0F];
        p[3] = ']';
        p += 4;
    }
    return out;
}

std::string RenderAscii(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b == '\r') {
            out.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i; // CR LF is one line end
            }
        } else if (b == '\n') {
            out.push_back('\n');
        } else if (b < 0x20) {
            // A tab (0x09), for example, shows as U+2409.
            AppendUtf8(out, 0x2400 + b);
        } else if (b == 0x7F) {
            AppendUtf8(out, 0x2421);
        } else if (b >= 0x80 && b < 0xA0) {
            AppendUtf8(out, 0xFFFD);
        } else {
            // Latin-1 bytes take two UTF-8 bytes: 0xE9 becomes C3 A9.
            AppendUtf8(out, b);
        }
    }
    return out;
}

} // namespace tarrabel
