#pragma once

#include <cstdint>

namespace tarrabel {

// Value format index 9 is the internal one-bit format the editor uses for coils and status.
constexpr int kBitFormat = 9;

// Number of bits one grid value covers: formats 0..2 are 16-bit, 3..8 are 32-bit, 9 is one bit;
// anything else counts as 16-bit.
int RegisterBits(int format);

// IEEE-754 single from two register values, Hi giving bits 31..16. A signalling NaN is returned
// as the quiet NaN with the same sign and payload, so it survives being passed around as a float.
float CastTwoIntegersToFloat(std::int32_t hi, std::int32_t lo);

} // namespace tarrabel
