/*
 * Helpers for the tests: building byte strings from hex text or plain text, joining them, and
 * printing them back as spaced hex. Tests compare the printed hex, so failures show readable
 * bytes. The fake Link records every serial frame and TCP reply in call order, the fake StatusLine
 * records each status text, and the fake Clock returns whatever time the test sets.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Bytes.h"
#include "toolkit/Clock.h"
#include "toolkit/Link.h"
#include "toolkit/StatusLine.h"

namespace tarrabel::test {

// "01 03 0A" -> bytes. Blanks are optional separators.
inline ByteString Hex(const std::string& text) {
    // Spaces are removed first, then the digits are read two at a time. An odd trailing digit is
    // dropped, so "0A F" gives the single byte 0x0A.
    ByteString bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        // std::stoi with base 16 accepts either case, and it throws if a pair does not start with
        // a hex digit.
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Takes a by value and returns it extended, so calls can be nested, as in Cat(Cat(x, y), z).
inline ByteString Cat(ByteString a, const ByteString& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The characters of a text, as they travel on an ASCII line.
inline ByteString Text(const std::string& text) {
    // Each character is copied as one byte, with no terminator added.
    return ByteString(text.begin(), text.end());
}

inline std::string ToHex(const ByteString& bytes) {
    // Upper-case pairs separated by single spaces, the same form Hex reads. For example, {0x12,
    // 0xAB} gives "12 AB", and an empty string gives "".
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out.push_back(' ');
        }
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

class RecordingLink : public Link {
public:
    // Each send is appended in call order. Serial frames go to sent with their port, and TCP
    // replies go to tcpReplies with their connection.
    void SendCommStr(int port, const ByteString& frame) override { sent.emplace_back(port, frame); }
    void SendTcpReply(ConnectionId connection, const ByteString& frame) override {
        tcpReplies.emplace_back(connection, frame);
    }
    std::vector<std::pair<int, ByteString>> sent;
    std::vector<std::pair<ConnectionId, ByteString>> tcpReplies;
};

class RecordingStatusLine : public StatusLine {
public:
    void SetStatusText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class ManualClock : public Clock {
public:
    // The time changes only when a test sets now; the clock never moves on its own.
    std::uint32_t TickCount() override { return now; }
    std::uint32_t now = 0;
};

} // namespace tarrabel::test
