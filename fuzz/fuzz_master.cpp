// The master's response checkers on arbitrary bytes, after a request the input chooses, cut into
// reads at points the input chooses. FRAMING selects the checker (0 ASCII, 1 RTU, 2 TCP).
// Invariant: only the points the request asked for change, in the current slot.
#include <memory>

#include "FuzzSupport.h"
#include "app/AppState.h"
#include "master/MasterCode.h"
#include "view/RegisterStore.h"

#ifndef FRAMING
#error "FRAMING must be 0, 1 or 2"
#endif

namespace {

using namespace tarrabel;

class NullLink : public Link {
public:
    void SendCommStr(int, const ByteString&) override {}
    void SendTcpReply(ConnectionId, const ByteString&) override {}
};

constexpr std::int32_t kCanary = 0x5A5A;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto store = std::make_unique<RegisterStore>();
    fuzz::Input in(data, size);
    AppState app;
    app.Protocol = FRAMING;
    app.CurrentSlot = 1 + in.Int(0, 4);
    app.SlaveAddress = in.Byte();
    app.PollCount = in.Int(0, 65535);
    app.WriteRequest = in.Byte() % 2;
    app.RegType = in.Byte() % 4;
    app.StartReg = in.Int(1, 65536);
    app.DisplayLen = in.Int(0, 150);
    app.ChunkStart = in.Int(1, 65536);
    app.ChunkCount = in.Int(0, 150);
    app.WriteStart = in.Int(1, 65536);
    app.WriteCount = in.Int(0, 200);
    app.UseFunction6 = in.Byte() % 2;
    NullLink link;
    fuzz::FixedClock clock;
    TMaster master(app, *store, link, clock);
    master.MasterPollPLC();
    master.StartResponseTimer();

    // Canaries around what the request may write: the points just outside both ranges, in
    // every table of the current slot, and the same points in another slot.
    const int other = app.CurrentSlot % 5 + 1;
    const std::int64_t bitEdges[] = {app.StartReg - 2, app.StartReg - 1 + app.DisplayLen};
    const std::int64_t regEdges[] = {app.ChunkStart - 1,
                                     static_cast<std::int64_t>(app.ChunkStart) + app.ChunkCount};
    for (int t = 0; t < 4; ++t) {
        const auto table = static_cast<RegisterStore::Table>(t);
        for (int slot : {app.CurrentSlot, other}) {
            if (t < 2) {
                for (std::int64_t p : bitEdges) {
                    store->SetBit(table, slot, p, true);
                }
            } else {
                for (std::int64_t n : regEdges) {
                    store->SetReg(table, slot, n, kCanary);
                }
            }
        }
    }

    while (!in.Empty()) {
        const ByteView chunk = in.Chunk();
        const int outcome = FRAMING == 0   ? master.MasterCheckASCII(chunk)
                            : FRAMING == 1 ? master.MasterCheckRTU(chunk)
                                           : master.MasterCheckTCP(chunk);
        fuzz::Require(outcome == 0 || (outcome >= 1 && outcome <= 6) ||
                          (outcome >= 128 && outcome <= 383),
                      "outcome is a status code");
        fuzz::Require(master.RxCount >= 0 && master.RxCount <= 501, "receive count in range");
    }

    for (int t = 0; t < 4; ++t) {
        const auto table = static_cast<RegisterStore::Table>(t);
        for (int slot : {app.CurrentSlot, other}) {
            if (t < 2) {
                for (std::int64_t p : bitEdges) {
                    fuzz::Require(p < 0 || p > 65535 || store->GetBit(table, slot, p) == 1,
                                  "a point outside the request changed");
                }
            } else {
                for (std::int64_t n : regEdges) {
                    fuzz::Require(n < 1 || n > 65536 || store->GetReg(table, slot, n) == kCanary,
                                  "a register outside the request changed");
                }
            }
        }
    }
    return 0;
}
