/*
 * Drives the response checkers of a Modbus master with RTU, TCP and ASCII byte streams, and checks
 * what each call returns and what ends up in the register store. Each parameter case builds a
 * fresh world, sends a request through the world's helpers, and feeds chunks through Receive. It
 * then compares the whole checked store against a prefilled copy that holds only the expected
 * values, so a stray write anywhere in the low cells fails the case. A second parameterised test
 * joins the same bytes and delivers them cut at every point. Separate tests cover the response
 * deadline and its wrap, the 500-byte receive limit, bounds against the frame, and switching
 * framing in the middle of a frame.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

#include "app/StatusText.h"
#include "master/MasterWorld.h"
#include "toolkit/CoreCode.h"

namespace tarrabel {
namespace {

using test::Hex;
using test::MasterWorld;
using test::Text;
using T = RegisterStore;

// Every case starts from a store filled with a known pattern, so that "nothing stored" and
// "only these points changed" are both checked by comparing the low cells of every table.
constexpr int kCheckedCells = 300;

// Gives every cell in slots 1 to 5 of all four tables a value that differs by table, slot and
// cell. A value written to the wrong table, slot or number then shows as a mismatch rather than
// blending into zeros. The bit tables get a masked 16-bit pattern in place of 0 or 1.
void Prefill(RegisterStore& s) {
    for (int slot = 1; slot <= 5; ++slot) {
        for (int n = 1; n <= kCheckedCells; ++n) {
            s.SetCell(T::HoldingRegTable, slot, n, 10000 * slot + n);
            s.SetCell(T::InputRegTable, slot, n, 10000 * slot + 5000 + n);
            s.SetCell(T::CoilTable, slot, n, (0x5A5A + 7 * slot + n) & 0xFFFF);
            s.SetCell(T::StatusTable, slot, n, (0xA5A5 + 7 * slot + n) & 0xFFFF);
        }
    }
}

// Reads the same 4 x 5 x 300 cells in a fixed order into one vector of 6000 entries, so two stores
// compare with a single EXPECT_EQ. The outer loop casts 0 to 3 to T::Table, so it covers the
// tables carrying those values.
std::vector<std::int32_t> Snapshot(const RegisterStore& s) {
    std::vector<std::int32_t> cells;
    for (int t = 0; t < 4; ++t) {
        for (int slot = 1; slot <= 5; ++slot) {
            for (int n = 1; n <= kCheckedCells; ++n) {
                cells.push_back(s.Cell(static_cast<T::Table>(t), slot, n));
            }
        }
    }
    return cells;
}

// A value the response must leave in the store: a register number, or a point number (1-based)
// for the bit tables.
struct Value {
    T::Table table;
    int number;
    std::int32_t value;
    // Defaults to slot 1, where the plain read helpers store; into_current_slot is the only case
    // that sets another slot.
    int slot = 1;
};

// The request runs on a prepared world before any chunk arrives. The outcomes are what Receive
// must return for each chunk in order, and stored lists every cell the chunks may change.
struct ResponseCase {
    const char* name;
    int protocol;
    std::function<void(MasterWorld&)> request;
    std::vector<ByteString> chunks;
    std::vector<int> outcomes; // one per chunk
    std::vector<Value> stored;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << c.name;
}

// Prefill comes before the request, so sending must not disturb the store either. Protocol is set
// first because the helpers build the frame for whatever protocol app holds.
std::unique_ptr<MasterWorld> Prepared(const ResponseCase& c) {
    auto w = std::make_unique<MasterWorld>();
    Prefill(w->store);
    w->app.Protocol = c.protocol;
    c.request(*w);
    return w;
}

// Builds the expected store the same way as the real one and applies only the listed values. Bit
// tables take a 0-based point, hence number - 1, and any nonzero value sets the bit; registers
// take the number as given. An empty list means the store must stay exactly as prefilled.
std::vector<std::int32_t> ExpectedStore(const ResponseCase& c) {
    auto w = std::make_unique<MasterWorld>();
    Prefill(w->store);
    for (const Value& v : c.stored) {
        if (v.table == T::CoilTable || v.table == T::StatusTable) {
            w->store.SetBit(v.table, v.slot, v.number - 1, v.value != 0);
        } else {
            w->store.SetReg(v.table, v.slot, v.number, v.value);
        }
    }
    return Snapshot(w->store);
}

// Takes the last nonzero outcome, or 0 if every call returned 0. A call that only buffers returns
// 0, and how many such calls there are depends on where the stream is cut. For {6, 6} this gives
// 6, for {5, 1} it gives 1, and for {0, 1} it gives 1.
int FinalOutcome(const std::vector<int>& outcomes) {
    int last = 0;
    for (int o : outcomes) {
        if (o != 0) {
            last = o;
        }
    }
    return last;
}

class MasterCheck : public testing::TestWithParam<ResponseCase> {};

// Each chunk goes in its own Receive call, so the case's chunk boundaries, not only its bytes,
// decide the per-call outcomes compared here.
TEST_P(MasterCheck, OutcomeOfEachChunkAndValuesStored) {
    const ResponseCase& c = GetParam();
    auto w = Prepared(c);
    std::vector<int> outcomes;
    for (const ByteString& chunk : c.chunks) {
        outcomes.push_back(w->Receive(chunk));
    }
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(Snapshot(w->store), ExpectedStore(c));
}

// The same bytes, whatever way the link cuts them: in one call, one byte per call, and in two
// calls split at every position, give the same final outcome and the same stored values.
TEST_P(MasterCheck, SameResultWhereverTheStreamIsCut) {
    const ResponseCase& c = GetParam();
    // The case's chunks joined into one stream; each cut below is an end offset into it.
    ByteString stream;
    for (const ByteString& chunk : c.chunks) {
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    const int final = FinalOutcome(c.outcomes);
    const auto expected = ExpectedStore(c);

    // The cuts must ascend and the last must be stream.size(), so every byte is delivered exactly
    // once and in order. A new world per delivery keeps a partial frame from one delivery out of
    // the next.
    auto deliver = [&](const std::vector<std::size_t>& cuts, const std::string& how) {
        SCOPED_TRACE(how);
        auto w = Prepared(c);
        std::vector<int> outcomes;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            outcomes.push_back(w->Receive(ByteString(stream.begin() + from, stream.begin() + cut)));
            from = cut;
        }
        // Only the final nonzero outcome is compared, since the number of 0 returns from buffering
        // calls varies with the cuts.
        EXPECT_EQ(FinalOutcome(outcomes), final);
        EXPECT_EQ(Snapshot(w->store), expected);
    };

    deliver({stream.size()}, "one call");
    std::vector<std::size_t> everyByte;
    // Offsets 1, 2, ..., size give one byte per Receive call.
    for (std::size_t i = 1; i <= stream.size(); ++i) {
        everyByte.push_back(i);
    }
    deliver(everyByte, "byte per call");
    // k runs from 1 to size - 1, so both halves are non-empty; a 9-byte RTU frame gives eight
    // two-call deliveries.
    for (std::size_t k = 1; k < stream.size(); ++k) {
        deliver({k, stream.size()}, "split at " + std::to_string(k));
    }
}

constexpr int kRtu = ProtocolRtu;
constexpr int kTcp = ProtocolTcp;
constexpr int kAscii = ProtocolAscii;
constexpr auto H = T::HoldingRegTable;
constexpr auto I = T::InputRegTable;
constexpr auto C = T::CoilTable;
constexpr auto S = T::StatusTable;

// The RTU and ASCII replies to this two-register read carry 00 0A and 01 02, which are the 10 and
// 258 that kTenAnd258 expects.
const auto kReadTwoHolding = [](MasterWorld& w) { w.ReadHolding(1, 2); };
// PollCount 5 gives the request transaction id 5, which is why the TCP responses to it begin 00
// 05.
const auto kReadTwoHoldingTcp = [](MasterWorld& w) {
    w.app.PollCount = 5;
    w.ReadHolding(1, 2);
};
const auto kWriteThreeTcp = [](MasterWorld& w) {
    w.app.PollCount = 5;
    w.WriteRegisters(1, {1, 2, 0x1234});
};
const std::vector<Value> kTenAnd258 = {{H, 1, 10}, {H, 2, 258}};
// 0xCD is 1100 1101, taken from its lowest bit for coils 1 to 8: 1, 0, 1, 1, 0, 0, 1, 1. Then 0x01
// sets coil 9 and leaves coil 10 off.
const std::vector<Value> kCoilsCD01 = {{C, 1, 1}, {C, 2, 0}, {C, 3, 1}, {C, 4, 1}, {C, 5, 0},
                                       {C, 6, 0}, {C, 7, 1}, {C, 8, 1}, {C, 9, 1}, {C, 10, 0}};

// The RTU checker discards bytes until the address byte and, on a wrong function, waits for the
// next address, so noise_before_address and wrong_function_waits_for_address still store 10 and
// 258. Once the function byte is dropped, the following 01 is not taken as an address, so that
// call ends at 0 and stores nothing. An exception returns 128 plus its code, 130 for code 02 and
// 128 for code 00. A bad CRC returns 2, even on an exception. Neither stores anything.
INSTANTIATE_TEST_SUITE_P(
    Rtu, MasterCheck,
    testing::Values(
        ResponseCase{"in_two_chunks",
                     kRtu,
                     kReadTwoHolding,
                     {Hex("01 03"), Hex("04 00 0A 01 02 5A 60")},
                     {0, 1},
                     kTenAnd258},
        ResponseCase{"noise_before_address",
                     kRtu,
                     kReadTwoHolding,
                     {Hex("7F 00 01 03 04 00 0A 01 02 5A 60")},
                     {1},
                     kTenAnd258},
        ResponseCase{"wrong_function_waits_for_address",
                     kRtu,
                     kReadTwoHolding,
                     {Hex("01 04 01 03 04 00 0A 01 02 5A 60")},
                     {1},
                     kTenAnd258},
        ResponseCase{"dropped_function_byte_is_not_an_address",
                     kRtu,
                     kReadTwoHolding,
                     {Hex("01 01 03 04 00 0A 01 02 5A 60")},
                     {0},
                     {}},
        ResponseCase{"exception", kRtu, kReadTwoHolding, {Hex("01 83 02 C0 F1")}, {130}, {}},
        ResponseCase{"exception_bad_crc", kRtu, kReadTwoHolding, {Hex("01 83 02 C0 F2")}, {2}, {}},
        ResponseCase{
            "exception_code_zero", kRtu, kReadTwoHolding, {Hex("01 83 00 41 30")}, {128}, {}},
        ResponseCase{"bad_crc_stores_nothing",
                     kRtu,
                     kReadTwoHolding,
                     {Hex("01 03 04 00 0A 01 02 5A 61")},
                     {2},
                     {}},
        ResponseCase{"coils_lsb_first",
                     kRtu,
                     [](MasterWorld& w) { w.ReadCoils(1, 10); },
                     {Hex("01 01 02 CD 01 2C AC")},
                     {1},
                     kCoilsCD01},
        ResponseCase{"status_table",
                     kRtu,
                     [](MasterWorld& w) { w.ReadStatus(1, 10); },
                     {Hex("01 02 02 CD 01 2C E8")},
                     {1},
                     {{S, 1, 1},
                      {S, 2, 0},
                      {S, 3, 1},
                      {S, 4, 1},
                      {S, 5, 0},
                      {S, 6, 0},
                      {S, 7, 1},
                      {S, 8, 1},
                      {S, 9, 1},
                      {S, 10, 0}}},
        ResponseCase{"input_registers",
                     kRtu,
                     [](MasterWorld& w) { w.ReadInput(1, 2); },
                     {Hex("01 04 04 00 0A 01 02 5B D7")},
                     {1},
                     {{I, 1, 10}, {I, 2, 258}}},
        ResponseCase{"registers_from_chunk_start",
                     kRtu,
                     [](MasterWorld& w) { w.ReadHolding(100, 2); },
                     {Hex("01 03 04 00 0A 01 02 5A 60")},
                     {1},
                     {{H, 100, 10}, {H, 101, 258}}},
        ResponseCase{"into_current_slot",
                     kRtu,
                     [](MasterWorld& w) {
                         // Slot 3 with slave address 3: the reply carries address 03 and its
                         // values go to slot 3, leaving slot 1 as prefilled.
                         w.app.CurrentSlot = 3;
                         w.app.SlaveAddress = 3;
                         w.ReadHolding(1, 2);
                     },
                     {Hex("03 03 04 00 0A 01 02 79 A0")},
                     {1},
                     {{H, 1, 10, 3}, {H, 2, 258, 3}}},
        ResponseCase{"write_acknowledged",
                     kRtu,
                     [](MasterWorld& w) {
                         // An acknowledged write returns 1 but changes no table.
                         w.WriteRegisters(1, {1, 2, 0x1234});
                     },
                     {Hex("01 10 00 00 00 03 80 08")},
                     {1},
                     {}},
        ResponseCase{"two_responses_in_one_chunk",
                     kRtu,
                     kReadTwoHolding,
                     {Hex("01 03 04 00 0A 01 02 5A 60 01 03 04 12 34 00 05 7E 86")},
                     {1},
                     {{H, 1, 0x1234}, {H, 2, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A transaction id other than the request's still stores the values but returns 6, on every call
// of that frame. A nonzero protocol id, a wrong unit, a wrong function or too few data bytes
// return 5 and store nothing, and a later valid frame then returns 1. A write acknowledgement is
// taken whatever address and quantity it echoes, and exception 90 02 returns 130.
INSTANTIATE_TEST_SUITE_P(
    Tcp, MasterCheck,
    testing::Values(
        ResponseCase{"read",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 05 00 00 00 07 01 03 04 00 0A 01 02")},
                     {1},
                     kTenAnd258},
        ResponseCase{"in_pieces",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 05 00"), Hex("00 00 07 01 03 04"), Hex("00 0A 01 02")},
                     {0, 0, 1},
                     kTenAnd258},
        ResponseCase{"foreign_transaction_still_stored",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 06 00 00 00 07 01 03 04 00 0A 01 02")},
                     {6},
                     kTenAnd258},
        ResponseCase{"foreign_transaction_in_pieces",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 06"), Hex("00 00 00 07 01 03 04 00 0A 01 02")},
                     {6, 6},
                     kTenAnd258},
        ResponseCase{"protocol_id_not_zero_restarts",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 05 00 01"), Hex("00 05 00 00 00 07 01 03 04 00 0A 01 02")},
                     {5, 1},
                     kTenAnd258},
        ResponseCase{
            "wrong_unit", kTcp, kReadTwoHoldingTcp, {Hex("00 05 00 00 00 07 02")}, {5}, {}},
        ResponseCase{
            "wrong_function", kTcp, kReadTwoHoldingTcp, {Hex("00 05 00 00 00 07 01 04")}, {5}, {}},
        ResponseCase{"fewer_data_than_asked",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 05 00 00 00 05 01 03 02 00 0A")},
                     {5},
                     {}},
        ResponseCase{"exception_code_zero",
                     kTcp,
                     kReadTwoHoldingTcp,
                     {Hex("00 05 00 00 00 03 01 83 00")},
                     {128},
                     {}},
        ResponseCase{"write_ack_whatever_the_echo",
                     kTcp,
                     kWriteThreeTcp,
                     {Hex("00 05 00 00 00 06 01 10 12 34 56 78")},
                     {1},
                     {}},
        ResponseCase{"write_exception",
                     kTcp,
                     kWriteThreeTcp,
                     {Hex("00 05 00 00 00 03 01 90 02")},
                     {130},
                     {}},
        ResponseCase{"coils",
                     kTcp,
                     [](MasterWorld& w) {
                         // PollCount 5 matches the 00 05 transaction id of the coil response.
                         w.app.PollCount = 5;
                         w.ReadCoils(1, 10);
                     },
                     {Hex("00 05 00 00 00 05 01 01 02 CD 01")},
                     {1},
                     kCoilsCD01},
        ResponseCase{"zero_quantity_then_next_frame",
                     kTcp,
                     [](MasterWorld& w) {
                         // A zero-register read: the reply with two data bytes still returns 1 and
                         // stores nothing. The checker is then ready for the next frame, whose
                         // byte count is zero.
                         w.app.PollCount = 5;
                         w.ReadHolding(1, 0);
                     },
                     {Hex("00 05 00 00 00 05 01 03 02 00 0A"), Hex("00 05 00 00 00 03 01 03 00")},
                     {1, 1},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ASCII skips everything before ':' and ends a frame at the CR. Five cases return 5: another
// address, fewer than three bytes, an empty frame, too few data bytes, and an exception without
// its code. A wrong LRC returns 2. None of these store anything. Exception code 02 returns 130.
// The table comes from the response's function, so an 04 reply to a holding read stores into the
// input registers.
INSTANTIATE_TEST_SUITE_P(
    Ascii, MasterCheck,
    testing::Values(
        ResponseCase{
            "read", kAscii, kReadTwoHolding, {Text(":010304000A0102EB\r\n")}, {1}, kTenAnd258},
        ResponseCase{"in_two_chunks",
                     kAscii,
                     kReadTwoHolding,
                     {Text(":010304000A"), Text("0102EB\r\n")},
                     {0, 1},
                     kTenAnd258},
        ResponseCase{"noise_before_colon",
                     kAscii,
                     kReadTwoHolding,
                     {Text("\n\rxx:010304000A0102EB\r\n")},
                     {1},
                     kTenAnd258},
        ResponseCase{
            "lrc_off_by_one", kAscii, kReadTwoHolding, {Text(":010304000A0102EC\r\n")}, {2}, {}},
        ResponseCase{
            "other_address", kAscii, kReadTwoHolding, {Text(":020304000A0102EA\r\n")}, {5}, {}},
        ResponseCase{
            "fewer_than_three_bytes", kAscii, kReadTwoHolding, {Text(":01FF\r\n")}, {5}, {}},
        ResponseCase{
            "nothing_between_colon_and_cr", kAscii, kReadTwoHolding, {Text(":\r\n")}, {5}, {}},
        ResponseCase{
            "fewer_data_than_asked", kAscii, kReadTwoHolding, {Text(":010302000AF0\r\n")}, {5}, {}},
        ResponseCase{"exception", kAscii, kReadTwoHolding, {Text(":0183027A\r\n")}, {130}, {}},
        ResponseCase{
            "exception_without_code", kAscii, kReadTwoHolding, {Text(":01837C\r\n")}, {5}, {}},
        ResponseCase{"response_function_decides_table",
                     kAscii,
                     kReadTwoHolding,
                     {Text(":010404000A0102EA\r\n")},
                     {1},
                     {{I, 1, 10}, {I, 2, 258}}},
        ResponseCase{"coils",
                     kAscii,
                     [](MasterWorld& w) { w.ReadCoils(1, 10); },
                     {Text(":010102CD012E\r\n")},
                     {1},
                     kCoilsCD01}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Time-outs ------------------------------------------------------------------------------

struct TimeOutCase {
    int protocol;
    ByteString response; // a valid response to ReadHolding(1, 2), transaction 0
};

// One valid reply per protocol to a two-register holding read, used by the time-out tests below.
const TimeOutCase kTimeOutCases[] = {
    {kRtu, Hex("01 03 04 00 0A 01 02 5A 60")},
    {kTcp, Hex("00 00 00 00 00 07 01 03 04 00 0A 01 02")},
    {kAscii, Text(":010304000A0102EB\r\n")},
};

// The deadline is 400 ticks after the request. Sent at 1000, it falls at 1400. Values arriving
// late are still stored, but the call returns StatusTimeOut and leaves RxCount at 0.
TEST(MasterCheckTimeOut, ResponseAfterTheDeadlineIsStoredButReportedAsTimeOut) {
    for (const auto& c : kTimeOutCases) {
        SCOPED_TRACE(c.protocol);
        auto w = std::make_unique<MasterWorld>();
        w->app.Protocol = c.protocol;
        w->clock.now = 1000;
        w->ReadHolding(1, 2);
        // The first half in time, the rest after the deadline. ASCII extends its own deadline
        // at the ":", so it needs the 3 s of a started frame to pass.
        const std::size_t half = c.response.size() / 2;
        EXPECT_EQ(w->Receive(ByteString(c.response.begin(), c.response.begin() + half)), 0);
        // For ASCII, the ':' received at 1000 moves the deadline to 4000, so 4001 is one tick
        // late; for RTU and TCP, 1401 is one tick past 1400.
        w->clock.now = c.protocol == kAscii ? 1000 + 3001 : 1000 + 401;
        EXPECT_EQ(w->Receive(ByteString(c.response.begin() + half, c.response.end())),
                  StatusTimeOut);
        EXPECT_EQ(w->store.GetReg(H, 1, 1), 10);
        EXPECT_EQ(w->store.GetReg(H, 1, 2), 258);
        EXPECT_EQ(w->master.RxCount, 0);
    }
}

// The comparison is strict: a reply arriving at exactly the deadline of 400 is accepted. For ASCII
// the ':' also arrives at 400 and only pushes the deadline later.
TEST(MasterCheckTimeOut, ExactlyAtTheDeadlineIsStillInTime) {
    for (const auto& c : kTimeOutCases) {
        SCOPED_TRACE(c.protocol);
        auto w = std::make_unique<MasterWorld>();
        w->app.Protocol = c.protocol;
        w->ReadHolding(1, 2);
        w->clock.now = 400;
        EXPECT_EQ(w->Receive(c.response), StatusDataOk);
    }
}

// After the time-out the buffered 01 03 04 is gone, so the new request does not join the leftover
// 00 0A 01 02 5A 60 onto it. Those bytes return 0, and only the full frame after them returns
// StatusDataOk.
TEST(MasterCheckTimeOut, PartialFrameIsDroppedAtTheTimeOut) {
    auto w = std::make_unique<MasterWorld>();
    w->ReadHolding(1, 2);
    EXPECT_EQ(w->Receive(Hex("01 03 04")), 0);
    w->clock.now = 401;
    EXPECT_EQ(w->Receive({}), StatusTimeOut); // an empty call runs only the time-out test
    EXPECT_EQ(w->master.RxCount, 0);
    // A fresh request: the rest of the old frame is no longer taken as its continuation.
    w->ReadHolding(1, 2);
    EXPECT_EQ(w->Receive(Hex("00 0A 01 02 5A 60")), 0);
    EXPECT_EQ(w->Receive(Hex("01 03 04 00 0A 01 02 5A 60")), StatusDataOk);
}

// The ':' at 100 sets the deadline to 100 + 3000 = 3100, past the request's 400, and a reply
// ending exactly at 3100 is still in time.
TEST(MasterCheckTimeOut, StartedAsciiResponseGetsThreeSeconds) {
    auto w = std::make_unique<MasterWorld>();
    w->app.Protocol = kAscii;
    w->ReadHolding(1, 2); // deadline 400
    w->clock.now = 100;
    EXPECT_EQ(w->Receive(Text(":0103")), 0);
    EXPECT_EQ(w->master.ResponseDeadline, 3100u);
    w->clock.now = 3100;
    EXPECT_EQ(w->Receive(Text("04000A0102EB\r\n")), StatusDataOk);
}

// ResponseTimedOut reports true only once. At 5401, one tick past 5400, it clears AwaitingResponse
// and RxCount, and the next call returns false because nothing is awaited. A reply received in
// time also clears the wait, so no time-out follows however late the check runs.
TEST(MasterCheckTimeOut, PollCycleCheckGivesUpTheRequestOnce) {
    auto w = std::make_unique<MasterWorld>();
    w->clock.now = 5000;
    w->ReadHolding(1, 2);
    w->Receive(Hex("01 03"));
    w->clock.now = 5400;
    EXPECT_FALSE(w->master.ResponseTimedOut());
    w->clock.now = 5401;
    EXPECT_TRUE(w->master.ResponseTimedOut());
    EXPECT_FALSE(w->master.AwaitingResponse);
    EXPECT_EQ(w->master.RxCount, 0);
    EXPECT_FALSE(w->master.ResponseTimedOut());

    // Answered in time: nothing to report.
    w->ReadHolding(1, 2);
    w->Receive(Hex("01 03 04 00 0A 01 02 5A 60"));
    w->clock.now += 10'000;
    EXPECT_FALSE(w->master.ResponseTimedOut());
}

// 0xFFFFFF00 + 400 wraps to 0x90, below the start, and 0x7FFFFF00 + 400 crosses the top bit of a
// 32-bit value. From both starts the first deadline must hold at +399 and the second must expire
// on time.
TEST(MasterCheckTimeOut, DeadlineHoldsAcrossTheWrapOfTheTickCounter) {
    const std::uint32_t starts[] = {0x7FFFFF00u, 0xFFFFFF00u};
    for (std::uint32_t start : starts) {
        SCOPED_TRACE(start);
        auto w = std::make_unique<MasterWorld>();
        w->clock.now = start;
        w->ReadHolding(1, 2);
        w->clock.now = start + 399;
        EXPECT_FALSE(w->master.ResponseTimedOut());
        EXPECT_EQ(w->Receive(Hex("01 03 04 00 0A 01 02 5A 60")), StatusDataOk);
        w->ReadHolding(1, 2);
        // The second request went out at start + 399, so its deadline is start + 799 and start +
        // 800 is one tick past it.
        w->clock.now = start + 399 + 401;
        EXPECT_TRUE(w->master.ResponseTimedOut());
    }
}

// --- The 500-byte limit -----------------------------------------------------------------------

TEST(MasterCheckLimit, RtuFrameBeyond500BytesIsTooLong) {
    // 300 registers make 3 + 600 + 2 = 605 expected bytes, but the receiver holds at most 500. 500
    // bytes pass with RxCount 500, in one call or byte by byte. The 501st byte returns
    // StatusTooLong and empties the buffer.
    for (bool bytePerCall : {false, true}) {
        SCOPED_TRACE(bytePerCall);
        auto w = std::make_unique<MasterWorld>();
        w->ReadHolding(1, 300); // expects 605 bytes
        ByteString stream = Hex("01 03");
        stream.resize(500, 0x00);
        int last = 0;
        if (bytePerCall) {
            for (std::uint8_t b : stream) {
                last = w->Receive({b});
                ASSERT_EQ(last, 0);
            }
        } else {
            EXPECT_EQ(w->Receive(stream), 0);
        }
        EXPECT_EQ(w->master.RxCount, 500);
        EXPECT_EQ(w->Receive(Hex("00")), StatusTooLong);
        EXPECT_EQ(w->master.RxCount, 0);
    }
}

// ASCII tests the limit on what stays buffered without a CR when a call ends, so a frame longer
// than 500 characters passes if its CR arrives in the same call. 0x2C is 300 kept to its low 8
// bits.
TEST(MasterCheckLimit, AsciiCountsOnlyWhatIsUnterminatedAtTheEndOfACall) {
    auto w = std::make_unique<MasterWorld>();
    w->app.Protocol = kAscii;
    w->ReadHolding(1, 150);
    ByteString payload = Hex("01 03 2C");
    payload.resize(3 + 300, 0x00);
    const ByteString frame = TCore::AsciiFrame(payload); // 609 characters
    EXPECT_EQ(w->Receive(frame), StatusDataOk);          // one call: the CR ends it in time

    // 550 characters without a CR are over the limit when the call ends. The buffer is dropped, so
    // the rest returns 0 while the checker looks for a new ':'.
    const ByteString first(frame.begin(), frame.begin() + 550);
    EXPECT_EQ(w->Receive(first), StatusTooLong);
    EXPECT_EQ(w->master.RxCount, 0);
    EXPECT_EQ(w->Receive(ByteString(frame.begin() + 550, frame.end())), 0); // waits for ":"

    // ':' plus 499 characters is exactly 500 and still allowed; one more character makes 501.
    ByteString exactly500 = Text(":");
    exactly500.resize(500, 'A');
    EXPECT_EQ(w->Receive(exactly500), 0);
    EXPECT_EQ(w->Receive(Text("A")), StatusTooLong);
}

// --- Reading nothing outside the frame ---------------------------------------------------------

TEST(MasterCheckBounds, ViewGrownSinceTheRequestStoresNothing) {
    // The request asked for 10 coils, but the view now shows 100. The 2 data bytes cannot cover
    // 100 points, so the checker returns StatusNoParse and sets no coil.
    auto w = std::make_unique<MasterWorld>();
    w->ReadCoils(1, 10);
    w->app.DisplayLen = 100; // "Read" while polling takes the new length without sending
    EXPECT_EQ(w->Receive(Hex("01 01 02 CD 01 2C AC")), StatusNoParse);
    for (int p = 0; p < 100; ++p) {
        EXPECT_EQ(w->store.GetBit(C, 1, p), 0) << p;
    }
}

// Partial input left by one framing must neither block nor feed the next. RTU skips the ':' text,
// a half ASCII frame does not hold up a later RTU frame, and a half RTU frame does not hold up a
// TCP one.
TEST(MasterCheckBounds, StateLeftByAnotherFramingIsNotTrusted) {
    auto w = std::make_unique<MasterWorld>();
    w->ReadHolding(1, 2);
    EXPECT_EQ(w->Receive(Text(":0103")), 0); // RTU ignores it: no address byte 01 at start
    w->app.Protocol = kAscii;
    EXPECT_EQ(w->Receive(Text(":0103")), 0); // an ASCII frame half-way
    w->app.Protocol = kRtu;
    EXPECT_EQ(w->Receive(Hex("01 03 04 00 0A 01 02 5A 60")), StatusDataOk);
    EXPECT_EQ(w->store.GetReg(H, 1, 2), 258);

    w->Receive(Hex("01 03 04 00")); // an RTU frame half-way
    w->app.Protocol = kTcp;
    EXPECT_EQ(w->Receive(Hex("00 00 00 00 00 07 01 03 04 12 34 00 05")), StatusDataOk);
    EXPECT_EQ(w->store.GetReg(H, 1, 1), 0x1234);
}

} // namespace
} // namespace tarrabel
