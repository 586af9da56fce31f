#pragma once

#include <string>

namespace tarrabel {

// The main window's status line, for engines that write it directly.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    // The slave's "Receive <transaction>: <function>" line. A window that shows it only now and
    // then may keep the two values and write the text when it shows it.
    virtual void SetReceiveText(int transaction, const char* function) {
        SetStatusText("Receive " + std::to_string(transaction) + ": " + function);
    }
};

} // namespace tarrabel
