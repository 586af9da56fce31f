#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarrabel {

// A frame as it goes on the wire: binary RTU/TCP bytes, or the characters of an ASCII frame.
using ByteString = std::vector<std::uint8_t>;

// A received chunk handed to a checker; it is only read, never kept.
using ByteView = std::span<const std::uint8_t>;

} // namespace tarrabel
