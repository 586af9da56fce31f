#pragma once

#include <chrono>

#include "toolkit/Clock.h"

namespace tarrabel {

// The millisecond tick counter of the program: the monotonic clock, which jumps with no change
// of the wall clock, cut to 32 bits like any tick counter.
class MonotonicClock : public Clock {
public:
    std::uint32_t TickCount() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
};

} // namespace tarrabel
