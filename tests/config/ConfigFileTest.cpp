/*
 * Tests reading and writing of the configuration text file. WriteConfig turns an AppState and a
 * RegisterStore into text, handed in chunks to a writer callback. ReadConfig parses lines from a
 * LineReader back into both, and returns an optional ConfigError that holds the line number and
 * the text that failed. Save and Load wrap those two calls. File, Header and NoAddressesNoPages
 * build input: the ten header lines, then the address line and twenty page lines, then register
 * blocks opened by marker lines such as ";COILS  ", then option lines. The cases cover exact
 * output, bit packing, writer failure, round trips, parse errors, field cutting, bounds and early
 * end of file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "config/ConfigFile.h"

#ifndef TARRABEL_TEST_DATA
#error "TARRABEL_TEST_DATA must name the folder of the test data"
#endif

namespace tarrabel {
namespace {

using T = RegisterStore;

// Gathers every chunk into one string. EXPECT_TRUE fails the test if WriteConfig reports failure,
// yet whatever text came before the failure is still returned.
std::string Save(const AppState& app, const RegisterStore& store) {
    std::string text;
    // The writer always returns true, so WriteConfig is never told to stop.
    EXPECT_TRUE(WriteConfig(app, store, [&](const char* data, std::size_t size) {
        text.append(data, size);
        return true;
    }));
    return text;
}

// Collects what one load yields. error stays empty when ReadConfig succeeds.
struct Loaded {
    AppState app;
    std::unique_ptr<RegisterStore> store = std::make_unique<RegisterStore>();
    std::optional<ConfigError> error;
};

// The app state starts as `start`, so a test can check which fields the file overwrites and which
// it leaves alone.
Loaded Load(const std::string& text, const AppState& start = {}) {
    Loaded result;
    result.app = start;
    std::istringstream in(text);
    LineReader lines(in);
    result.error = ReadConfig(lines, result.app, *result.store);
    return result;
}

// The lines of a file, each with CR LF.
std::string File(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::string Header() {
    return File({"SLAVE", "TCP", "3", "19200", "7", "E", "2", "250", "192.168.1.5", "1502"});
}

// The address line and the twenty page lines, empty: they change nothing.
std::string NoAddressesNoPages() {
    return std::string(21, '\n');
}

TEST(ConfigFileSave, StartUpStateMatchesTheGoldenFile) {
    AppState app;
    app.IpAddress = "10.0.0.7";
    auto store = std::make_unique<RegisterStore>();
    const std::string text = Save(app, *store);
    // Binary mode keeps the file's CR LF pairs untranslated, so the sizes can match.
    std::ifstream golden(std::string(TARRABEL_TEST_DATA) + "/startup.cfg", std::ios::binary);
    ASSERT_TRUE(golden) << "golden file missing";
    const std::string expected((std::istreambuf_iterator<char>(golden)), {});
    // The size check gives a short failure message. Comparing with EXPECT_TRUE stops gtest from
    // printing both whole files when they differ.
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    // Each line ends in LF, so counting LF characters counts the lines of the file.
    EXPECT_EQ(lines, static_cast<std::size_t>(kConfigFileLines));
}

// Bits 0 and 15 of slot 1 share the first packed field: 2^0 + 2^15 = 1 + 32768 = 32769. The next
// field holds no set bit and is 0.
TEST(ConfigFileSave, CoilsOneAndSixteenMake32769) {
    AppState app;
    auto store = std::make_unique<RegisterStore>();
    store->SetBit(T::CoilTable, 1, 0, true);
    store->SetBit(T::CoilTable, 1, 15, true);
    const std::string text = Save(app, *store);
    const std::size_t header = text.find(";COILS  \r\n");
    ASSERT_NE(header, std::string::npos);
    // The marker plus CR LF is 10 characters, so header + 10 is the first data line. Its fields
    // are eight characters wide and right-aligned.
    EXPECT_EQ(text.substr(header + 10, 16), "   32769       0");
}

TEST(ConfigFileSave, AFailingWriterIsReported) {
    AppState app;
    auto store = std::make_unique<RegisterStore>();
    int calls = 0;
    // ++calls < 3 is true for calls 1 and 2 and false for call 3, so the third chunk is the first
    // to fail.
    EXPECT_FALSE(WriteConfig(app, *store, [&](const char*, std::size_t) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3); // nothing more is written after the first failure
}

// Sets every header field away from its default. The parity, the protocol and a host name stand in
// for the IP address. The slave addresses include 0, 255 and duplicates.
TEST(ConfigFileRoundTrip, EverythingComesBackInAllFiveSlots) {
    AppState app;
    app.MasterMode = false;
    app.Protocol = ProtocolAscii;
    app.ComPort = 17;
    app.BaudRate = 115200;
    app.DataBits = 7;
    app.Parity = "O";
    app.StopBits = 2;
    app.PollPeriodMs = 250;
    app.IpAddress = "plc.example";
    app.IpPort = 1502;
    app.SlaveAddresses = {0, 11, 0, 255, 11, 42};
    app.BroadcastToFirst = false;
    app.UseFunction6 = true;
    // A fixed seed makes the random pages and cells the same on every run.
    std::mt19937 rng(7);
    for (int p = 1; p <= kPages; ++p) {
        // Ranges drawn here: start 1..65536, length 1..100, read type 0..8, register type 0..3,
        // address index 0..4.
        app.PageStart[p] = 1 + static_cast<int>(rng() % 65536);
        app.PageLen[p] = 1 + static_cast<int>(rng() % 100);
        app.PageReadType[p] = static_cast<int>(rng() % 9);
        app.PageRegType[p] = static_cast<int>(rng() % 4);
        app.PageAddrIndex[p] = static_cast<int>(rng() % 5);
    }
    auto store = std::make_unique<RegisterStore>();
    for (int t = 0; t < 4; ++t) {
        const auto table = static_cast<T::Table>(t);
        // Tables 0 and 1 use kBitCells. The register tables stop at kRegCells - 1, which is the
        // last cell the test writes.
        const int cells = t < 2 ? T::kBitCells : T::kRegCells - 1;
        for (int slot = 1; slot <= 5; ++slot) {
            for (int i = 0; i < 300; ++i) {
                // Values of up to 8 characters, negative ones too (loaded from older files).
                store->SetCell(table, slot, 1 + static_cast<int>(rng() % cells),
                               static_cast<std::int32_t>(rng() % 20000000) - 9999999);
            }
            // The last cell of each slot always gets 65535, so the top edge of each table is
            // covered.
            store->SetCell(table, slot, cells, 65535);
        }
    }
    const std::string text = Save(app, *store);
    AppState fresh;
    // Loading into a default state means each field checked below must have come from the file.
    Loaded back = Load(text, fresh);
    // gtest streams the message only when the assertion fails, so Message() is called only when an
    // error exists.
    ASSERT_FALSE(back.error) << back.error->Message();
    EXPECT_EQ(back.app.MasterMode, false);
    EXPECT_EQ(back.app.Protocol, ProtocolAscii);
    EXPECT_EQ(back.app.ComPort, 17);
    EXPECT_EQ(back.app.BaudRate, 115200);
    EXPECT_EQ(back.app.DataBits, 7);
    EXPECT_EQ(back.app.Parity, "O");
    EXPECT_EQ(back.app.StopBits, 2);
    EXPECT_EQ(back.app.PollPeriodMs, 250);
    EXPECT_EQ(back.app.IpAddress, "plc.example");
    EXPECT_EQ(back.app.IpPort, 1502);
    EXPECT_EQ(back.app.SlaveAddresses, app.SlaveAddresses);
    EXPECT_EQ(back.app.PageStart, app.PageStart);
    EXPECT_EQ(back.app.PageLen, app.PageLen);
    EXPECT_EQ(back.app.PageReadType, app.PageReadType);
    EXPECT_EQ(back.app.PageRegType, app.PageRegType);
    EXPECT_EQ(back.app.PageAddrIndex, app.PageAddrIndex);
    EXPECT_FALSE(back.app.BroadcastToFirst);
    EXPECT_TRUE(back.app.UseFunction6);
    for (int t = 0; t < 4; ++t) {
        const auto table = static_cast<T::Table>(t);
        for (int slot = 1; slot <= 5; ++slot) {
            for (int cell = 1; cell <= T::CellCount(table); ++cell) {
                // ASSERT stops at the first differing cell and reports its table, slot and cell
                // number.
                ASSERT_EQ(back.store->Cell(table, slot, cell), store->Cell(table, slot, cell))
                    << t << " " << slot << " " << cell;
            }
        }
    }
}

TEST(ConfigFileLoad, KeywordsAreExact) {
    // An empty IP address line is accepted.
    const Loaded l = Load(File({"master", "rtu", "1", "9600", "8", "N", "1", "1000", "", "502"}));
    ASSERT_FALSE(l.error);
    EXPECT_FALSE(l.app.MasterMode); // anything but MASTER is slave
    EXPECT_EQ(l.app.Protocol, ProtocolRtu);
    const Loaded tcp =
        Load(File({"  MASTER\t", "TCP ", "1", "9600", "8", "N", "1", "1000", "", "502"}));
    EXPECT_TRUE(tcp.app.MasterMode); // trimmed before it is compared
    EXPECT_EQ(tcp.app.Protocol, ProtocolTcp);
    AppState ascii;
    // The start state already holds TCP, so the ASCII result can only come from the file.
    ascii.Protocol = ProtocolTcp;
    EXPECT_EQ(
        Load(File({"MASTER", "ASCII", "1", "1", "8", "N", "1", "1", "", "1"}), ascii).app.Protocol,
        ProtocolAscii);
}

// A complete file of the start-up state whose closing option lines are `tail`.
std::string WithOptionLines(std::initializer_list<std::string> tail) {
    // Saves the start-up state and cuts the text at its first "BROARDCASTTOFIRST:" key. Everything
    // from that option on is replaced by `tail`.
    AppState app;
    auto store = std::make_unique<RegisterStore>();
    std::string text = Save(app, *store);
    text.erase(text.find("BROARDCASTTOFIRST:"));
    return text + File(tail);
}

TEST(ConfigFileLoad, PageAddressPointersAndOptions) {
    // Each pointer value holds a two-digit page and a two-digit address index. "0303" sets page 3
    // to index 3. The lower-case key is not recognised, so page 4 keeps 0. A line without a colon
    // and an unknown key raise no error.
    const Loaded l = Load(
        WithOptionLines({"PAGEADDRPOINTER:2504", "PAGEADDRPOINTER:0303", "pageaddrpointer:0402",
                         "no colon here", "OTHER:1", "FUNC6:TRUE", "BROARDCASTTOFIRST:FALSE"}));
    ASSERT_FALSE(l.error) << l.error->Message();
    EXPECT_EQ(l.app.PageAddrIndex[3], 3);
    EXPECT_EQ(l.app.PageAddrIndex[4], 0);
    EXPECT_FALSE(l.app.BroadcastToFirst);
    EXPECT_TRUE(l.app.UseFunction6);
    // In "03x3" the page part "03" reads, but the index part "x3" does not. The error therefore
    // names only that part, on the line where the pointer stands in the saved file.
    const Loaded bad = Load(WithOptionLines({"FUNC6:TRUE", "PAGEADDRPOINTER:03x3"}));
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->line, 87093);
    EXPECT_EQ(bad.error->text, "x3");
    // Options stand only after the register blocks: in a file without them they are not read.
    const Loaded early = Load(Header() + NoAddressesNoPages() + File({"FUNC6:TRUE"}));
    ASSERT_FALSE(early.error);
    EXPECT_FALSE(early.app.UseFunction6);
}

TEST(ConfigFileLoad, TextThatIsNoIntegerStopsWithItsLine) {
    const Loaded com1 = Load(File({"SLAVE", "TCP", "COM1", "9600"}));
    ASSERT_TRUE(com1.error);
    EXPECT_EQ(com1.error->line, 3);
    EXPECT_EQ(com1.error->text, "COM1");
    EXPECT_EQ(com1.error->Message(), "Line 3: 'COM1' is not a valid integer value");
    const Loaded empty = Load("");
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->line, 3);
    EXPECT_EQ(empty.error->text, "");
    const Loaded field = Load(Header() + File({"       1      x2"}));
    ASSERT_TRUE(field.error);
    EXPECT_EQ(field.error->line, 11);
    EXPECT_EQ(field.error->text, "x2");
    const Loaded cell =
        Load(Header() + NoAddressesNoPages() + File({";COILS  ", "       1     1.5"}));
    ASSERT_TRUE(cell.error);
    EXPECT_EQ(cell.error->line, 33);
    EXPECT_EQ(cell.error->text, "1.5");
}

TEST(ConfigFileLoad, FieldsAreCutEveryEightCharacters) {
    AppState start;
    // The first line holds three eight-character fields for addresses 1 to 3. "9" is page 1's line
    // and is too short for a field. The third line is page 2: start, length, then the fourth field
    // as the register type.
    const Loaded l = Load(Header() + File({"     201     202       7", "9",
                                           "    5000      50       2       1     777"}),
                          start);
    ASSERT_FALSE(l.error) << l.error->Message();
    EXPECT_EQ(l.app.SlaveAddresses[1], 201);
    EXPECT_EQ(l.app.SlaveAddresses[2], 202);
    EXPECT_EQ(l.app.SlaveAddresses[3], 7);
    EXPECT_EQ(l.app.SlaveAddresses[4], 4); // missing fields keep the old value
    EXPECT_EQ(l.app.PageStart[1], 1);      // a line of one character holds no field
    EXPECT_EQ(l.app.PageStart[2], 5000);
    EXPECT_EQ(l.app.PageRegType[2], 1);
}

// 8200 lines of eight fields give 65600 values, more than the 65535 cells tested in a register
// table.
TEST(ConfigFileLoad, NothingOutsideTheTablesIsWritten) {
    std::string many; // more cells than a register table holds
    for (int i = 0; i < 8200; ++i) {
        many += "       9       9       9       9       9       9       9       9\r\n";
    }
    std::string blocks = File({";COILS  ", "       1", ";HOLDREG"}) + many;
    for (int slot = 2; slot <= 6; ++slot) { // a sixth slot that does not exist
        // Each block puts its slot number into coil cell 1. Slots 2 to 5 take theirs. The block
        // for a sixth slot, and the unknown ";XYZ" marker, do not raise an error.
        blocks += File({";COILS  ", std::string(7, ' ') + std::to_string(slot), ";XYZ"});
    }
    const Loaded l = Load(Header() + NoAddressesNoPages() + blocks);
    ASSERT_FALSE(l.error) << l.error->Message();
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(l.store->Cell(T::CoilTable, slot, 1), slot);
    }
    // Holding register 65535 of slot 1 is filled. Values beyond it are dropped and do not spill
    // into slot 2.
    EXPECT_EQ(l.store->Cell(T::HoldingRegTable, 1, 65535), 9);
    EXPECT_EQ(l.store->Cell(T::HoldingRegTable, 1, 65536), 0); // register 65536 stays out
    EXPECT_EQ(l.store->Cell(T::HoldingRegTable, 2, 1), 0);     // the rest ran past the table
}

TEST(ConfigFileLoad, AFileCutShortKeepsWhatItDoesNotReach) {
    AppState app;
    app.IpAddress = "10.0.0.7";
    auto store = std::make_unique<RegisterStore>();
    for (int n = 1; n <= 65535; ++n) {
        // n % 1000 puts 1 into register 1, so a read of the start of the block can be told from
        // the untouched default.
        store->SetReg(T::HoldingRegTable, 1, n, n % 1000);
    }
    app.UseFunction6 = true;
    const std::string full = Save(app, *store);
    std::size_t cut = 0;
    // Moves cut past the 20000th LF. This ends the text inside the register data, before slot 3
    // and the options.
    for (int lines = 0; lines < 20000; ++lines) {
        cut = full.find('\n', cut) + 1;
    }
    AppState before;
    before.UseFunction6 = false;
    Loaded l;
    l.app = before;
    l.store->SetReg(T::HoldingRegTable, 3, 65000, 4242);
    std::istringstream in(full.substr(0, cut));
    LineReader lines(in);
    // A file that simply ends is not an error. Fields and cells beyond the cut keep the values
    // they had before the load.
    ASSERT_FALSE(ReadConfig(lines, l.app, *l.store));
    EXPECT_FALSE(l.app.UseFunction6);                               // never reached
    EXPECT_EQ(l.store->GetReg(T::HoldingRegTable, 3, 65000), 4242); // never reached
    EXPECT_EQ(l.store->GetReg(T::HoldingRegTable, 1, 1), 1);        // read
}

TEST(ConfigFileLoad, LineEndsOfAnyKind) {
    // LF-only line ends are accepted, and the last line may lack one.
    const Loaded lf = Load("SLAVE\nTCP\n3\n19200\n7\nE\n2\n250\nhost\n1502");
    ASSERT_FALSE(lf.error);
    EXPECT_EQ(lf.app.IpPort, 1502); // the last line had no line end
    EXPECT_EQ(lf.app.Parity, "E");
    EXPECT_EQ(lf.app.IpAddress, "host");
}

} // namespace
} // namespace tarrabel
