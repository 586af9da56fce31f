/*
 * Maps a display format to the bit width of one grid value, and builds a single-precision float
 * from two register words.
 */
#include "view/RegisterValues.h"

#include <bit>

namespace tarrabel {

int RegisterBits(int format) {
    if (format >= 0 && format <= 2) {
        return 16;
    }
    if (format >= 3 && format <= 8) {
        return 32;
    }
    if (format == kBitFormat) {
        return 1;
    }
    return 16;
}

float CastTwoIntegersToFloat(std::int32_t hi, std::int32_t lo) {
    std::uint32_t bits = static_cast<std::uint32_t>(hi) * 65536u + static_cast<std::uint32_t>(lo);
    // An exponent of all ones with a nonzero mantissa below bit 22 is a signalling NaN; setting
    // bit 22 turns it into a quiet one.
    if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x3FFFFFu) != 0) {
        bits |= 0x400000u;
    }
    return std::bit_cast<float>(bits);
}

} // namespace tarrabel
