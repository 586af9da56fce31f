#pragma once

#include <QString>
#include <string>

#include "toolkit/Bytes.h"

namespace tarrabel {

// What the link needs of the main window: the status line, the port indicator, the poll
// button, the grid and the traffic windows.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    // The system's reason behind a "Socket Error"; empty clears it.
    virtual void SetStatusReason(const QString& reason) = 0;
    virtual void StatusDisplay(int code, const std::string& prefix) = 0;
    virtual void ShowPortActive(bool active) = 0;
    // Polling off, and the poll button back to "Start Polling".
    virtual void StopPolling() = 0;
    // Received bytes may have changed what the grid shows.
    virtual void RedrawAfterReceive() = 0;
    virtual void LogSent(ByteView frame) = 0;
    virtual void LogReceived(ByteView bytes) = 0;
};

} // namespace tarrabel
