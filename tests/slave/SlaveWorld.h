#pragma once

#include "app/AppState.h"
#include "slave/SlaveCode.h"
#include "support/TestSupport.h"
#include "view/RegisterStore.h"

namespace tarrabel::test {

// A fresh slave engine with its state, store, recording link and status line, and a manual clock.
struct SlaveWorld {
    AppState app;
    RegisterStore store;
    RecordingLink link;
    ManualClock clock;
    RecordingStatusLine status;
    TSlave slave{app, store, link, clock, status};

    SlaveWorld() { app.MasterMode = false; }

    // Hands a receive event to the receiver of the current protocol; TCP on connection 1.
    bool Receive(const ByteString& chunk) {
        switch (app.Protocol) {
        case ProtocolAscii: slave.CheckModbusASCII(chunk); return true;
        case ProtocolTcp: return slave.CheckModbusTCP(1, chunk);
        default: slave.CheckModbusRTU(chunk); return true;
        }
    }

    // Every reply sent so far, in order, whatever the link.
    std::vector<ByteString> Replies() const {
        std::vector<ByteString> frames;
        for (const auto& [port, frame] : link.sent) {
            frames.push_back(frame);
        }
        for (const auto& [connection, frame] : link.tcpReplies) {
            frames.push_back(frame);
        }
        return frames;
    }
};

} // namespace tarrabel::test
