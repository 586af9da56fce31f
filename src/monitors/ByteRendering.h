#pragma once

#include <string>

#include "toolkit/Bytes.h"

namespace tarrabel {

// Each byte as "[" two upper-case hex digits "]": 0x0A gives [0A].
std::string RenderHex(ByteView bytes);

// Each byte as its character, in UTF-8. CR, LF and CR LF end a line; other control bytes, which
// a text area would not show, appear as their Unicode control pictures (NUL as U+2400, DEL as
// U+2421); bytes from 0x80 are the Latin-1 characters, the C1 controls among them as U+FFFD.
std::string RenderAscii(ByteView bytes);

} // namespace tarrabel
