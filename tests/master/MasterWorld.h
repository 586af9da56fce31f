#pragma once

#include <initializer_list>

#include "app/AppState.h"
#include "master/MasterCode.h"
#include "support/TestSupport.h"
#include "view/RegisterStore.h"

namespace tarrabel::test {

// A fresh master with its state, store, recording link and manual clock.
struct MasterWorld {
    AppState app;
    RegisterStore store;
    RecordingLink link;
    ManualClock clock;
    TMaster master{app, store, link, clock};

    // A request as the poll cycle and the write operations send it: descriptor set, request
    // built and sent, deadline started.
    void Send() {
        master.MasterPollPLC();
        master.StartResponseTimer();
    }
    void ReadHolding(int start, int count) { Read(RegTypeHoldingRegs, start, count); }
    void ReadInput(int start, int count) { Read(RegTypeInputRegs, start, count); }
    void ReadCoils(int start, int count) { Read(RegTypeCoils, start, count); }
    void ReadStatus(int start, int count) { Read(RegTypeStatus, start, count); }

    void Read(int regType, int start, int count) {
        app.WriteRequest = 0;
        app.RegType = regType;
        app.StartReg = start;
        app.DisplayLen = count;
        app.ChunkStart = start;
        app.ChunkCount = count;
        Send();
    }
    void WriteRegisters(int start, std::initializer_list<std::int32_t> values) {
        app.WriteRequest = 1;
        app.RegType = RegTypeHoldingRegs;
        app.WriteStart = start;
        app.WriteCount = static_cast<int>(values.size());
        int i = 0;
        for (std::int32_t v : values) {
            app.WriteValues[i++] = v;
        }
        app.DisplayLen = app.WriteCount;
        Send();
    }
    void WriteSingleCoil(int start, bool on) {
        app.WriteRequest = 1;
        app.RegType = RegTypeCoils;
        app.WriteStart = start;
        app.WriteCount = 0;
        app.WriteValues[0] = on ? 1 : 0;
        Send();
    }
    void WriteCoilBytes(int start, int coils, std::initializer_list<std::int32_t> bytes) {
        app.WriteRequest = 1;
        app.RegType = RegTypeCoils;
        app.WriteStart = start;
        app.DisplayLen = coils;
        app.WriteCount = static_cast<int>(bytes.size());
        int i = 0;
        for (std::int32_t v : bytes) {
            app.WriteValues[i++] = v;
        }
        Send();
    }

    // Hands a chunk to the checker of the current protocol, as the receive handlers do.
    int Receive(const ByteString& chunk) {
        switch (app.Protocol) {
        case ProtocolAscii: return master.MasterCheckASCII(chunk);
        case ProtocolTcp: return master.MasterCheckTCP(chunk);
        default: return master.MasterCheckRTU(chunk);
        }
    }
};

} // namespace tarrabel::test
