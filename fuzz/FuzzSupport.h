/*
 * Helpers shared by the fuzz targets. Input hands out bytes, bounded integers and chunks from the
 * front of the fuzzer's data, and it returns zeros once the data runs out. Require aborts the run
 * so the fuzzer records a broken invariant. FixedClock and NoStatus stand in for the Clock and
 * StatusLine the engines take.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolkit/Bytes.h"
#include "toolkit/Clock.h"
#include "toolkit/Link.h"
#include "toolkit/StatusLine.h"

namespace tarrabel::fuzz {

// Takes values off the front of the fuzzer's input.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Reads two bytes high first and takes them modulo the span. For example, Int(1, 65536) has a
    // span of 65536 and maps 0..65535 onto 1..65536. On exhausted input both bytes are 0, so the
    // result is min.
    int Int(int min, int max) {
        const unsigned span = static_cast<unsigned>(max - min) + 1;
        const unsigned v = static_cast<unsigned>(Byte()) << 8 | Byte();
        return min + static_cast<int>(v % span);
    }
    bool Empty() const { return pos_ >= size_; }
    // The next chunk, its length chosen by the input (cutting the stream into reads).
    ByteView Chunk() {
        // The length byte is taken from the input too, giving 1..64 bytes, cut short at the end of
        // the data. Once the data is used up the chunk has length zero.
        const std::size_t want = 1 + Byte() % 64;
        const std::size_t n = std::min(want, size_ - pos_);
        ByteView chunk(data_ + pos_, n);
        pos_ += n;
        return chunk;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class FixedClock : public Clock {
public:
    // Time moves only when a caller changes now, so timeouts depend on the input alone.
    std::uint32_t TickCount() override { return now; }
    std::uint32_t now = 1000;
};

class NoStatus : public StatusLine {
public:
    void SetStatusText(const std::string&) override {}
};

} // namespace tarrabel::fuzz
