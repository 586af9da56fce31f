#pragma once

#include <string>

namespace tarrabel {

// The main window's status line, for engines that write it directly.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void SetStatusText(const std::string& text) = 0;
};

} // namespace tarrabel
