#pragma once

#include "toolkit/Bytes.h"

namespace tarrabel {

// Where the engines hand a finished frame: the main window's serial/TCP link in the program,
// a recording fake in tests. The engines never look at whether sending worked.
class Link {
public:
    virtual ~Link() = default;
    virtual void SendCommStr(int port, const ByteString& frame) = 0;
};

} // namespace tarrabel
