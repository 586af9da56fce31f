#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "toolkit/Bytes.h"

namespace tarrabel {

// Values of `Protocol`.
enum : int { ProtocolAscii = 0, ProtocolRtu = 1, ProtocolTcp = 2 };

// Values of `RegType`: the index of the "Variable Type:" list.
enum : int { RegTypeCoils = 0, RegTypeStatus = 1, RegTypeInputRegs = 2, RegTypeHoldingRegs = 3 };

constexpr int kAddressSlots = 5;
constexpr int kPages = 20;
constexpr int kWriteValues = 200;

// The settings and run state of the program, shared by the windows and the engines. One object per
// program, handed to each engine by reference; all access is on the GUI thread. Arrays indexed by
// address slot (1..5) or page (1..20) keep the numbering users see: element 0 is unused.
// Every member starts with the program's start-up value.
struct AppState {
    // Link settings
    std::array<int, kAddressSlots + 1> SlaveAddresses{0, 1, 2, 3, 4, 5};
    int CurrentSlot = 1;  // the slot the master talks to and the grid shows
    int SlaveAddress = 1; // SlaveAddresses[CurrentSlot], first byte of every master request
    int ComPort = 1;
    int BaudRate = 9600;
    int DataBits = 8;
    std::string Parity = "N";
    int StopBits = 1;
    std::string IpAddress; // start-up puts this machine's own address here
    int IpPort = 502;

    // Options, changed at once by their check boxes
    bool UseFunction6 = false;
    bool BroadcastToFirst = true;

    // Mode and timing
    bool MasterMode = true;
    int Protocol = ProtocolRtu;
    int PollPeriodMs = 1000;
    int ResponseTimeMs = 400; // not kept in the configuration file

    // View state of the main window
    int StartReg = 1;
    int DisplayLen = 100;
    int ReadType = 0;
    int RegType = RegTypeHoldingRegs;
    int PageNo = 1;

    // Page table, pages 1..20
    std::array<int, kPages + 1> PageStart = Filled(1);
    std::array<int, kPages + 1> PageLen = Filled(100);
    std::array<int, kPages + 1> PageReadType = Filled(0);
    std::array<int, kPages + 1> PageRegType = Filled(RegTypeHoldingRegs);
    std::array<int, kPages + 1> PageAddrIndex = Filled(0);

    // Poll state and the request descriptor read by MasterPollPLC
    bool PollingActive = false;
    std::int32_t PollCount = 0;
    int WriteRequest = 0;
    int WriteStart = 0;
    int WriteCount = 0;
    std::array<std::int32_t, kWriteValues> WriteValues{};
    int ChunkStart = 0; // 1-based first register of the next register read
    int ChunkCount = 0;

    // Link state
    bool SerialActive = false;
    bool TcpActive = false;
    bool SendPending = false;
    ByteString PendingFrame;

    // Help: start-up sets the folder of the executable followed by the help file's name.
    std::string HelpFilePath;

private:
    static constexpr std::array<int, kPages + 1> Filled(int value) {
        std::array<int, kPages + 1> pages{};
        for (int p = 1; p <= kPages; ++p) {
            pages[p] = value;
        }
        return pages;
    }
};

} // namespace tarrabel
