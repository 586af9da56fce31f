#pragma once

#include <string>

namespace tarrabel {

// This machine's IPv4 address in dotted decimal: the last address its host name resolves to,
// or empty text when the name does not resolve.
std::string LocalIP();

} // namespace tarrabel
