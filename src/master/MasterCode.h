#pragma once

#include <cstdint>

#include "app/AppState.h"
#include "toolkit/Bytes.h"
#include "toolkit/Clock.h"
#include "toolkit/Link.h"
#include "view/RegisterStore.h"

namespace tarrabel {

// The Modbus master engine: builds one request from the request descriptor in AppState
// (MasterPollPLC) and assembles, checks and stores the response, one checker per framing.
// The checkers are streaming state machines: a response may arrive in any number of chunks,
// and each call returns the outcome of that call as a status code (see app/StatusText.h).
class TMaster {
public:
    TMaster(AppState& app, RegisterStore& store, Link& link, Clock& clock)
        : app_(app), store_(store), link_(link), clock_(clock) {}

    // Builds, frames and sends one request; replaces the previous expectation. The caller sets
    // the response deadline right after (StartResponseTimer).
    void MasterPollPLC();
    void StartResponseTimer() { ResponseDeadline = clock_.TickCount() + app_.ResponseTimeMs; }

    int MasterCheckRTU(ByteView data);
    int MasterCheckASCII(ByteView data);
    int MasterCheckTCP(ByteView data);
    int AnalyseAscii();

    // The poll cycle's time-out check: true (and the request given up) when a response is
    // awaited and its deadline has passed.
    bool ResponseTimedOut();
    void ResetReceiveState();

    // Transaction state, left by the last request
    int TransactionId = 0;
    ByteString RequestFrame;      // TCP with MBAP header, RTU with CRC, ASCII without LRC
    ByteString AsciiRequestFrame; // the text sent in ASCII mode
    int ExpectedFunction = 0;
    int ExpectedLength = 0;
    std::uint32_t ResponseDeadline = 0;
    bool AwaitingResponse = false;

    // Receive state, kept between chunks
    int RxCount = 0;
    int RxException = 0;        // the exception code once known (TCP: 255 until then)
    bool RxIsException = false; // kept apart from the code, so exception code 0 is still one
    bool RxForeignTransaction = false;
    ByteString RxFrame;
    ByteString RxAsciiText;
    int RxFraming = ProtocolRtu; // the framing whose checker last used the receive state

private:
    int ChooseFunction() const;
    void AppendRequestPdu(int function);
    bool StoreReadValues(int function, std::size_t dataStart, std::size_t dataEnd);
    // Applies the time-out test that ends every checker call.
    int TimeOutTest(std::uint32_t now, int outcome);
    // The receive state is shared by the three framings. A frame half-assembled by another
    // framing (the protocol was changed meanwhile) is dropped rather than continued.
    void TakeReceiveState(int framing);

    AppState& app_;
    RegisterStore& store_;
    Link& link_;
    Clock& clock_;
};

} // namespace tarrabel
