/*
 * Runs every supported function once between a master engine and a slave engine, in each framing
 * (RTU, ASCII and TCP), by handing bytes directly from one to the other with no socket. Each
 * operation first resets the side the exchange writes, so only a working exchange can pass its
 * verify step. Every exchange is then repeated with the request, and separately the reply, split
 * into two pieces at each byte position. This checks that both receivers reassemble frames that
 * arrive in parts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/StatusText.h"
#include "master/MasterWorld.h"
#include "slave/SlaveWorld.h"

namespace tarrabel {
namespace {

using test::MasterWorld;
using test::SlaveWorld;
using T = RegisterStore;

// One exchange of each kind between the two engines: the master's request is fed to the slave,
// the slave's reply back to the master.
struct Operation {
    const char* name;
    // Issues the request through the master's API; exactly one frame must come out.
    std::function<void(MasterWorld&)> send;
    // Puts the side that the exchange writes into a state the exchange must change.
    std::function<void(MasterWorld&, SlaveWorld&)> reset;
    // Checks the result after the master has taken the reply.
    std::function<void(const MasterWorld&, const SlaveWorld&)> verify;
};

// A read must copy exactly the requested points: before it, the master holds the opposite of
// the slave's value at every point of the range and at the point on either side of it.
void ScrambleBits(T::Table table, RegisterStore& master, const RegisterStore& slave, int first,
                  int count) {
    // Bit points are 0-based here while first is 1-based; for first 5 and count 20, points 3 to 24
    // are inverted, one beyond each end of the requested points 4 to 23.
    for (int p = first - 2; p <= first + count - 1; ++p) {
        master.SetBit(table, 1, p, slave.GetBit(table, 1, p) == 0);
    }
}
void ExpectBitsRead(T::Table table, const RegisterStore& master, const RegisterStore& slave,
                    int first, int count) {
    for (int p = first - 2; p <= first + count - 1; ++p) {
        const bool inside = p >= first - 1 && p < first - 1 + count;
        // Equality must hold exactly inside the range, so a point copied from outside it also
        // fails; the message shows the point 1-based.
        EXPECT_EQ(master.GetBit(table, 1, p) == slave.GetBit(table, 1, p), inside)
            << "point " << p + 1;
    }
}
void ScrambleRegs(T::Table table, RegisterStore& master, const RegisterStore& slave, int first,
                  int count) {
    // Registers are 1-based; for first 3 and count 10, registers 2 to 13 are inverted, one beyond
    // each end of the requested 3 to 12.
    for (int r = first - 1; r <= first + count; ++r) {
        // XOR with 0xFFFF changes every 16-bit value, so no register can match the slave by
        // chance.
        master.SetReg(table, 1, r, slave.GetReg(table, 1, r) ^ 0xFFFF);
    }
}
void ExpectRegsRead(T::Table table, const RegisterStore& master, const RegisterStore& slave,
                    int first, int count) {
    for (int r = first - 1; r <= first + count; ++r) {
        const bool inside = r >= first && r < first + count;
        EXPECT_EQ(master.GetReg(table, 1, r) == slave.GetReg(table, 1, r), inside)
            << "register " << r;
    }
}

const Operation kOperations[] = {
    {"read_coils", [](MasterWorld& m) { m.ReadCoils(5, 20); },
     [](MasterWorld& m, SlaveWorld& s) { ScrambleBits(T::CoilTable, m.store, s.store, 5, 20); },
     [](const MasterWorld& m, const SlaveWorld& s) {
         ExpectBitsRead(T::CoilTable, m.store, s.store, 5, 20);
     }},
    {"read_status", [](MasterWorld& m) { m.ReadStatus(2, 37); },
     [](MasterWorld& m, SlaveWorld& s) { ScrambleBits(T::StatusTable, m.store, s.store, 2, 37); },
     [](const MasterWorld& m, const SlaveWorld& s) {
         ExpectBitsRead(T::StatusTable, m.store, s.store, 2, 37);
     }},
    {"read_input", [](MasterWorld& m) { m.ReadInput(3, 10); },
     [](MasterWorld& m, SlaveWorld& s) { ScrambleRegs(T::InputRegTable, m.store, s.store, 3, 10); },
     [](const MasterWorld& m, const SlaveWorld& s) {
         ExpectRegsRead(T::InputRegTable, m.store, s.store, 3, 10);
     }},
    {"read_holding", [](MasterWorld& m) { m.ReadHolding(2, 100); },
     [](MasterWorld& m, SlaveWorld& s) {
         ScrambleRegs(T::HoldingRegTable, m.store, s.store, 2, 100);
     },
     [](const MasterWorld& m, const SlaveWorld& s) {
         ExpectRegsRead(T::HoldingRegTable, m.store, s.store, 2, 100);
     }},
    {"write_coil", [](MasterWorld& m) { m.WriteSingleCoil(7, true); },
     [](MasterWorld&, SlaveWorld& s) { s.store.SetBit(T::CoilTable, 1, 6, false); },
     [](const MasterWorld&, const SlaveWorld& s) {
         // Coil 7 is the 0-based point 6.
         EXPECT_EQ(s.store.GetBit(T::CoilTable, 1, 6), 1);
     }},
    {"write_register_fc6",
     [](MasterWorld& m) {
         // Selects the single-register write for one value.
         m.app.UseFunction6 = true;
         m.WriteRegisters(9, {0xBEEF});
     },
     [](MasterWorld&, SlaveWorld& s) { s.store.SetReg(T::HoldingRegTable, 1, 9, 0); },
     [](const MasterWorld&, const SlaveWorld& s) {
         EXPECT_EQ(s.store.GetReg(T::HoldingRegTable, 1, 9), 0xBEEF);
     }},
    {"write_coils_fc15",
     [](MasterWorld& m) {
         m.WriteCoilBytes(20, 10, {0xCD, 0x01});
     },
     [](MasterWorld&, SlaveWorld& s) {
         for (int p = 19; p < 29; ++p) {
             s.store.SetBit(T::CoilTable, 1, p, p == 20 || p == 23); // the opposite of CD 01
         }
     },
     [](const MasterWorld&, const SlaveWorld& s) {
         // Coils are packed low bit first: 0xCD gives 1,0,1,1,0,0,1,1 for coils 20 to 27 and 0x01
         // gives 1,0 for coils 28 and 29.
         const int expected[] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
         for (int i = 0; i < 10; ++i) {
             EXPECT_EQ(s.store.GetBit(T::CoilTable, 1, 19 + i), expected[i]) << i;
         }
     }},
    {"write_registers_fc16",
     [](MasterWorld& m) {
         m.WriteRegisters(30, {1, 2, 0x1234});
     },
     [](MasterWorld&, SlaveWorld& s) {
         for (int r = 30; r < 33; ++r) {
             s.store.SetReg(T::HoldingRegTable, 1, r, 0);
         }
     },
     [](const MasterWorld&, const SlaveWorld& s) {
         EXPECT_EQ(s.store.GetReg(T::HoldingRegTable, 1, 30), 1);
         EXPECT_EQ(s.store.GetReg(T::HoldingRegTable, 1, 31), 2);
         EXPECT_EQ(s.store.GetReg(T::HoldingRegTable, 1, 32), 0x1234);
     }},
};

class MasterSlaveRoundTrip : public testing::TestWithParam<int> {
protected:
    MasterSlaveRoundTrip() {
        master->app.Protocol = GetParam();
        slave->app.Protocol = GetParam();
        master->app.PollCount = 0x1234; // TCP transaction identifier
        for (int n = 1; n <= 200; ++n) {
            // Multiplying by large odd constants makes neighbouring registers differ, so a shifted
            // read cannot pass.
            slave->store.SetReg(T::HoldingRegTable, 1, n, (n * 2654435761u) & 0xFFFF);
            slave->store.SetReg(T::InputRegTable, 1, n, (n * 40503u) & 0xFFFF);
        }
        for (int cell = 1; cell <= 10; ++cell) {
            // Fills the first ten cells of both bit tables with mixed patterns.
            slave->store.SetCell(T::CoilTable, 1, cell, (cell * 0x9E37) & 0xFFFF);
            slave->store.SetCell(T::StatusTable, 1, cell, (cell * 0x7F4A) & 0xFFFF);
        }
    }

    // A cut of 0 delivers the whole frame; otherwise the first cut bytes arrive in one call and
    // the rest in a second, so cut must be below the size.
    static void Deliver(const std::function<void(const ByteString&)>& receive,
                        const ByteString& bytes, std::size_t cut) {
        if (cut == 0) {
            receive(bytes);
        } else {
            receive(ByteString(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            receive(ByteString(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end()));
        }
    }

    // One exchange, the request cut at `requestCut` and the reply at `replyCut` (0: whole).
    // Returns the sizes of request and reply so the caller can walk every cut.
    std::pair<std::size_t, std::size_t> Exchange(const Operation& op, std::size_t requestCut,
                                                 std::size_t replyCut) {
        // Resets before the link logs are cleared and the request is issued, so verify sees only
        // this exchange's effect.
        op.reset(*master, *slave);
        master->link.sent.clear();
        slave->link.sent.clear();
        slave->link.tcpReplies.clear();
        op.send(*master);
        // Returning zero sizes makes the caller's cut loops run no further exchanges for this
        // operation.
        if (master->link.sent.size() != 1) {
            ADD_FAILURE() << "master sent " << master->link.sent.size() << " frames";
            return {0, 0};
        }
        const ByteString request = master->link.sent[0].second;
        // Every piece, partial or not, must be accepted by the slave.
        Deliver([&](const ByteString& b) { EXPECT_TRUE(slave->Receive(b)); }, request, requestCut);
        const auto replies = slave->Replies();
        if (replies.size() != 1) {
            ADD_FAILURE() << "slave sent " << replies.size() << " replies";
            return {request.size(), 0};
        }
        // Only nonzero results are kept, so a piece returning 0 cannot hide the final status.
        int outcome = 0;
        Deliver(
            [&](const ByteString& b) {
                if (const int o = master->Receive(b); o != 0) {
                    outcome = o;
                }
            },
            replies[0], replyCut);
        EXPECT_EQ(outcome, StatusDataOk);
        EXPECT_FALSE(master->master.AwaitingResponse);
        op.verify(*master, *slave);
        return {request.size(), replies[0].size()};
    }

    std::unique_ptr<MasterWorld> master = std::make_unique<MasterWorld>();
    std::unique_ptr<SlaveWorld> slave = std::make_unique<SlaveWorld>();
};

TEST_P(MasterSlaveRoundTrip, EveryFunctionWholeAndSplitAtEveryPosition) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        // The whole exchange runs first to learn both sizes; the cuts then walk positions 1 to
        // size − 1.
        const auto [requestSize, replySize] = Exchange(op, 0, 0);
        for (std::size_t k = 1; k < requestSize; ++k) {
            SCOPED_TRACE("request cut at " + std::to_string(k));
            Exchange(op, k, 0);
        }
        for (std::size_t k = 1; k < replySize; ++k) {
            SCOPED_TRACE("reply cut at " + std::to_string(k));
            Exchange(op, 0, k);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Framings, MasterSlaveRoundTrip,
                         testing::Values(ProtocolRtu, ProtocolAscii, ProtocolTcp),
                         [](const auto& info) {
                             switch (info.param) {
                             case ProtocolRtu: return std::string("Rtu");
                             case ProtocolAscii: return std::string("Ascii");
                             default: return std::string("Tcp");
                             }
                         });

} // namespace
} // namespace tarrabel
