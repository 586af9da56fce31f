/*
 * Converts between register words and the text of a grid value in each display format. FormatValue
 * renders one register, or a pair of registers for the 32-bit formats, as text. StringToRegisters
 * goes the other way: it parses typed text into the one or two words a write sends, and rewrites
 * the text into the normalised form of what was stored. Local helpers do the strict integer and
 * decimal parsing, the hexadecimal and padded float text, and the split into words, applying the
 * locale's decimal separator in both directions.
 */
#include "view/ValueFormats.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "toolkit/CoreCode.h"
#include "view/RegisterValues.h"

namespace tarrabel {

namespace {

std::uint32_t Join(std::int32_t high, std::int32_t low) {
    // The high register gives bits 31..16: Join(0x1234, 0x5678) is 0x12345678.
    return static_cast<std::uint32_t>(high) * 65536u + static_cast<std::uint32_t>(low);
}

std::string Hex(std::uint32_t value, int digits) {
    char buffer[16];
    // The width comes from digits, so Hex(0xAB, 4) is "00AB"; a longer value is never cut.
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

void UseSeparator(std::string& text, char separator) {
    for (char& c : text) {
        if (c == '.') {
            c = separator;
        }
    }
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// An optionally signed decimal integer, blanks around it allowed, within [min, max].
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min,
                                         std::int64_t max) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Magnitudes up to 2^63 (so that INT64_MIN itself is read), overflow detected digit by digit.
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checks that magnitude * 10 + digit stays at or below 2^63 before computing it, so the
        // unsigned value never wraps.
        if (magnitude > (9223372036854775808ull - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // 2^63 is accepted only with a minus sign.
    if (!negative && magnitude > 9223372036854775807ull) {
        return std::nullopt;
    }
    const std::int64_t value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// A decimal number: sign, digits with at most one separator, optional exponent. No "inf", "nan"
// or hexadecimal forms: those are not numbers a user types into a value cell.
std::optional<double> ParseDecimal(std::string_view text, char separator) {
    text = Trimmed(text);
    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        plain.push_back(text[i++]);
    }
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            plain.push_back(c);
            ++digits;
        } else if (c == separator && !point) {
            plain.push_back('.');
            point = true;
        } else {
            // Any other character ends the mantissa; what follows must be an exponent or the end
            // of the text.
            break;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            plain.push_back(text[i++]);
        }
        std::size_t exponentDigits = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            plain.push_back(text[i]);
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    // Trailing characters make the whole text invalid, as in "1.5x".
    if (i != text.size()) {
        return std::nullopt;
    }
    return std::strtod(plain.c_str(), nullptr); // "C" locale: the separator is '.' here
}

// General notation with up to 15 significant digits: 1.10000002384186, 0.5, 100, 1E20, 1.5E-5.
std::string GeneralText(float value, char separator) {
    // NaN and infinity reuse FloatText's words without its padding.
    if (std::isnan(value) || std::isinf(value)) {
        const std::string padded = FloatText(value, separator);
        return std::string(Trimmed(padded));
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", static_cast<double>(value));
    std::string text = buffer;
    const std::size_t e = text.find('E');
    if (e != std::string::npos) {
        // "1E+20" -> "1E20", "1.5E-05" -> "1.5E-5"
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent[0] == '-';
        exponent.erase(0, 1);
        // Strips leading zeros but keeps at least one digit of the exponent.
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    UseSeparator(text, separator);
    return text;
}

Registers Words(std::uint32_t bits, bool reverse) {
    const auto high = static_cast<std::uint16_t>(bits >> 16);
    const auto low = static_cast<std::uint16_t>(bits & 0xFFFF);
    // Reverse puts the low word first in register order.
    return reverse ? Registers{low, high} : Registers{high, low};
}

} // namespace

std::string FloatText(float value, char decimalSeparator) {
    if (std::isnan(value)) {
        // Padded to eight characters, the minimum width of the numeric texts.
        return PadLeft(std::signbit(value) ? "-NAN" : "NAN", 8);
    }
    if (std::isinf(value)) {
        return PadLeft(value < 0 ? "-INF" : "INF", 8);
    }
    char buffer[64];
    // %E writes an exponent of at least two digits; the lines below widen it to three.
    std::snprintf(buffer, sizeof buffer, "%.5E", static_cast<double>(value));
    std::string text = buffer;
    // The exponent has at least three digits: 1.00000E+000.
    const std::size_t e = text.find('E');
    // e + 2 skips the 'E' and the exponent's sign.
    std::string digits = text.substr(e + 2);
    while (digits.size() < 3) {
        digits.insert(0, "0");
    }
    text = text.substr(0, e + 2) + digits;
    UseSeparator(text, decimalSeparator);
    return PadLeft(text, 8);
}

std::string FormatValue(int format, std::int32_t x, std::int32_t y, char decimalSeparator) {
    switch (format) {
    case FormatUnsigned: return std::to_string(x);
    // Reads the register as a 16-bit two's-complement value: 65535 shows as -1.
    case FormatSigned: return std::to_string(x >= 32768 ? x - 65536 : x);
    // A negative cell shows all 32 bits, so -1 is FFFFFFFF; otherwise four digits are shown.
    case FormatHex: return x < 0 ? Hex(static_cast<std::uint32_t>(x), 8) : Hex(x, 4);
    case FormatLong: return std::to_string(static_cast<std::int32_t>(Join(x, y)));
    case FormatLongReverse: return std::to_string(static_cast<std::int32_t>(Join(y, x)));
    case FormatHexLong: return Hex(Join(x, y), 8);
    case FormatHexLongReverse: return Hex(Join(y, x), 8);
    // x is the high word for Float, and y is the high word for Float reverse.
    case FormatFloat: return FloatText(CastTwoIntegersToFloat(x, y), decimalSeparator);
    case FormatFloatReverse: return FloatText(CastTwoIntegersToFloat(y, x), decimalSeparator);
    default: return "";
    }
}

ParseResult StringToRegisters(std::string& text, Registers& values, int format,
                              char decimalSeparator) {
    switch (format) {
    case FormatBit: {
        const auto v = ParseInteger(text, INT32_MIN, INT32_MAX);
        // Any integer other than 1, and any text that is not an integer, counts as 0; the text is
        // rewritten to the stored bit.
        const std::uint16_t bit = v && *v == 1 ? 1 : 0;
        text = bit ? "1" : "0";
        values = {bit};
        break;
    }
    case FormatUnsigned: {
        // Out-of-range integers are clamped and non-numbers give 0: "70000" becomes 65535, and
        // "abc" becomes 0.
        const std::int64_t v = std::clamp<std::int64_t>(
            ParseInteger(text, INT64_MIN, INT64_MAX).value_or(0), 0, 65535);
        text = std::to_string(v);
        values = {static_cast<std::uint16_t>(v)};
        break;
    }
    case FormatSigned: {
        const std::int64_t v = std::clamp<std::int64_t>(
            ParseInteger(text, INT32_MIN, INT32_MAX).value_or(0), -32768, 32767);
        text = std::to_string(v);
        // The 16-bit two's-complement word, so -1 becomes 0xFFFF.
        values = {static_cast<std::uint16_t>(v & 0xFFFF)};
        break;
    }
    case FormatHex: {
        // The value is clamped to one word and rewritten with four hexadecimal digits.
        const std::int32_t v = std::clamp<std::int32_t>(TCore::HexStrToInt(text), 0, 65535);
        text = Hex(static_cast<std::uint32_t>(v), 4);
        values = {static_cast<std::uint16_t>(v)};
        break;
    }
    case FormatLong:
    case FormatLongReverse: {
        const std::int64_t v = std::clamp<std::int64_t>(
            ParseInteger(text, INT64_MIN, INT64_MAX).value_or(0), INT32_MIN, INT32_MAX);
        text = std::to_string(v);
        values = Words(static_cast<std::uint32_t>(v), format == FormatLongReverse);
        break;
    }
    case FormatHexLong:
    case FormatHexLongReverse: {
        // All 32 bits are taken as parsed and split into two words.
        const auto bits = static_cast<std::uint32_t>(TCore::HexStrToInt(text));
        text = Hex(bits, 8);
        values = Words(bits, format == FormatHexLongReverse);
        break;
    }
    case FormatFloat:
    case FormatFloatReverse: {
        const double v = ParseDecimal(text, decimalSeparator).value_or(0.0);
        // From 2^128 - 2^104 on, a value no longer rounds to the largest single.
        if (!(std::fabs(v) < 0x1.ffffffp127)) {
            return ParseResult::FloatOutOfRange;
        }
        // Rounded to the nearest single, and the text is rebuilt from that single, so "1.1" is
        // shown as 1.10000002384186.
        const float single = static_cast<float>(v);
        text = GeneralText(single, decimalSeparator);
        values = Words(std::bit_cast<std::uint32_t>(single), format == FormatFloatReverse);
        break;
    }
    default: break;
    }
    return ParseResult::Ok;
}

} // namespace tarrabel
