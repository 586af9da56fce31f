#pragma once

#include <cstdint>

namespace tarrabel {

// The millisecond tick counter. It wraps after 2^32 ms; compare ticks only through TickPassed.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t TickCount() = 0;
};

// True when `now` lies after `deadline`. The difference is taken modulo 2^32 and read as signed,
// so the answer stays right across the wrap of the counter (for deadlines < 24 days away).
inline bool TickPassed(std::uint32_t now, std::uint32_t deadline) {
    return static_cast<std::int32_t>(now - deadline) > 0;
}

} // namespace tarrabel
