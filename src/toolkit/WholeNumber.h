#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarrabel {

// A whole number, strictly: an optional sign and decimal digits, within 32 bits; nothing else,
// not even blanks (callers trim where their format allows it).
inline std::optional<std::int32_t> WholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace tarrabel
