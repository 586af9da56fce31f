#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarrabel {

// The value list of the write operations: one word per register, or one 0/1 per coil; a 32-bit
// value takes two words in register order.
using Registers = std::vector<std::uint16_t>;

// Indexes of the "Display As:" list, and the internal one-bit format of coils and status.
enum : int {
    FormatUnsigned = 0,
    FormatSigned = 1,
    FormatHex = 2,
    FormatLong = 3,
    FormatLongReverse = 4,
    FormatHexLong = 5,
    FormatHexLongReverse = 6,
    FormatFloat = 7,
    FormatFloatReverse = 8,
    FormatBit = 9,
};

// The text of a value in a grid cell: x is the cell's register, y the next one (used by the
// 32-bit formats). A format outside 0..8 gives empty text. `decimalSeparator` is the locale's.
std::string FormatValue(int format, std::int32_t x, std::int32_t y, char decimalSeparator = '.');

// A single-precision value as "%8.6e" writes it: 1.00000E+000, -5.00000E-001; NAN and INF.
std::string FloatText(float value, char decimalSeparator = '.');

enum class ParseResult { Ok, FloatOutOfRange };

// Parses `text` in `format` into one or two words (Values) and replaces `text` by its normalised
// form. Text that is no number in range counts as 0; only a float beyond the single range is an
// error, which leaves both arguments as they were. Formats outside 0..9 change nothing.
ParseResult StringToRegisters(std::string& text, Registers& values, int format,
                              char decimalSeparator = '.');

} // namespace tarrabel
