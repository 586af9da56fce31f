/*
 * Reads the view's Start Register and Display Length boxes leniently. Text that is not an integer
 * falls back to a default and is left in the box as it is. An integer out of range is clamped, and
 * the result carries the corrected box text and a message.
 */
#include "view/ViewInputs.h"

#include <cctype>
#include <cstdint>

namespace tarrabel {

namespace {

// An optionally signed decimal number, blanks around it allowed. Values too large for 32 bits
// are still integers here, only out of range; they are kept as 64-bit to compare safely.
std::optional<std::int64_t> ParseInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Digits past about 10^12 are still counted but no longer added, so a very long number
        // stays huge without overflowing and still fails the range checks.
        if (value < 1'000'000'000'000) {
            value = value * 10 + (text[i] - '0');
        }
        ++i;
        ++digits;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (digits == 0 || i != text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

ViewInput StartRegisterInput(const std::string& text) {
    const auto v = ParseInteger(text);
    if (!v) {
        return {1, std::nullopt, std::nullopt};
    }
    // Zero and negative numbers both become 1, each with its own message.
    if (*v == 0) {
        return {1, "1", "Start register must be in the range 1 to 65536"};
    }
    if (*v < 0) {
        return {1, "1", "Start register must be an integer in the range 1 to 65536"};
    }
    if (*v > 65536) {
        return {65536, "65536", "Start register cannot be greater than 65536"};
    }
    return {static_cast<int>(*v), std::nullopt, std::nullopt};
}

ViewInput DisplayLengthInput(const std::string& text) {
    const auto v = ParseInteger(text);
    if (!v) {
        return {100, std::nullopt, std::nullopt};
    }
    if (*v == 0) {
        return {1, "1", "Invalid input. Display length cannot be zero"};
    }
    // A negative length falls back to 100, not to 1.
    if (*v < 0 || *v > 100) {
        return {100, "100", "Invalid input. Display length must be a value in the range 1 to 100"};
    }
    return {static_cast<int>(*v), std::nullopt, std::nullopt};
}

} // namespace tarrabel
