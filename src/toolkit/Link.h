#pragma once

#include <cstdint>

#include "toolkit/Bytes.h"

namespace tarrabel {

// Identifies one accepted TCP connection of the slave's server.
using ConnectionId = std::uint64_t;

// Where the engines hand a finished frame: the main window's serial/TCP link in the program,
// a recording fake in tests. The engines never look at whether sending worked.
class Link {
public:
    virtual ~Link() = default;
    // The master's requests, and the slave's replies on the serial line.
    virtual void SendCommStr(int port, const ByteString& frame) = 0;
    // A slave's reply over TCP goes to the connection that sent the request, and only to it.
    virtual void SendTcpReply(ConnectionId connection, const ByteString& frame) = 0;
};

} // namespace tarrabel
