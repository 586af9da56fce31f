#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarrabel {

// A frame as it goes on the wire: binary RTU/TCP bytes, or the characters of an ASCII frame.
using ByteString = std::vector<std::uint8_t>;

// A received chunk handed to a checker; it is only read, never kept.
using ByteView = std::span<const std::uint8_t>;

// Data bytes that `bits` points take when packed eight to a byte.
constexpr int BytesForBits(int bits) {
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

} // namespace tarrabel
