/*
 * Checks how RegisterStore addresses its data. There are four tables, each with slots 1..5 of
 * 1-based cells. Bit points are packed 16 to a cell, and registers are one cell each. Writes
 * outside a table or slot are ignored and read back as 0, and Clear zeroes everything.
 */
#include <gtest/gtest.h>

#include <memory>

#include "view/RegisterStore.h"

namespace tarrabel {
namespace {

using T = RegisterStore;

class RegisterStoreTest : public testing::Test {
protected:
    std::unique_ptr<RegisterStore> store = std::make_unique<RegisterStore>();
};

struct PointCase {
    // SetBit and GetBit take the 0-based index, so the tests pass pointNumber - 1.
    std::int64_t pointNumber; // as users see it, 1-based
    int cell;
    int bit;
};

TEST_F(RegisterStoreTest, BitPointsMapToCellAndBit) {
    // The cell is index / 16 + 1 and the bit is index % 16. For point 65536 the index is 65535,
    // which gives cell 4096, bit 15.
    const PointCase cases[] = {{1, 1, 0}, {16, 1, 15}, {17, 2, 0}, {65536, 4096, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointNumber);
        store->Clear();
        store->SetBit(T::CoilTable, 3, c.pointNumber - 1, true);
        // Comparing against the whole cell shows that no other bit of that cell was set.
        EXPECT_EQ(store->Cell(T::CoilTable, 3, c.cell), 1 << c.bit);
        EXPECT_EQ(store->GetBit(T::CoilTable, 3, c.pointNumber - 1), 1);
        // Nothing leaks into another table or slot.
        EXPECT_EQ(store->GetBit(T::StatusTable, 3, c.pointNumber - 1), 0);
        EXPECT_EQ(store->GetBit(T::CoilTable, 2, c.pointNumber - 1), 0);
        EXPECT_EQ(store->GetBit(T::CoilTable, 4, c.pointNumber - 1), 0);
    }
}

TEST_F(RegisterStoreTest, PointsPastTheTableAreNotWrittenAndReadZero) {
    store->SetCell(T::CoilTable, 1, 4096, 0x8000);
    // Indices 0..65535 fill cells 1..4096, so index 65536 is past the end and must be ignored.
    store->SetBit(T::CoilTable, 1, 65536, true);
    store->SetBit(T::CoilTable, 1, 1'000'000, true);
    store->SetBit(T::CoilTable, 1, -1, true);
    EXPECT_EQ(store->GetBit(T::CoilTable, 1, 65536), 0);
    EXPECT_EQ(store->GetBit(T::CoilTable, 1, -1), 0);
    // Bit 15 of cell 4096 is index 65535, set here directly by SetCell and left as it was.
    EXPECT_EQ(store->Cell(T::CoilTable, 1, 4096), 0x8000);
    EXPECT_EQ(store->Cell(T::CoilTable, 2, 1), 0); // slot 2 follows slot 1 in memory
}

TEST_F(RegisterStoreTest, ClearingABitDropsHighBitsAndKeepsOtherPoints) {
    store->SetCell(T::CoilTable, 1, 1, 0x12345);
    // A cell can hold more than 16 bits. Clearing a bit also keeps only the low 16, so 0x12345
    // becomes 0x2344.
    store->SetBit(T::CoilTable, 1, 0, false); // bit 0 is set in 0x12345
    EXPECT_EQ(store->Cell(T::CoilTable, 1, 1), 0x2344);

    store->SetCell(T::StatusTable, 1, 1, 0x12345);
    store->SetBit(T::StatusTable, 1, 1, false); // bit 1 already clear
    // Clearing a bit that is already clear still drops the bits above 16, so 0x12345 becomes
    // 0x2345.
    EXPECT_EQ(store->Cell(T::StatusTable, 1, 1), 0x2345);

    store->SetCell(T::CoilTable, 1, 2, 0x12345);
    store->SetBit(T::CoilTable, 1, 16 + 1, true); // setting keeps the high bits
    // Index 17 is bit 1 of cell 2. Setting it keeps the high bits: 0x12345 | 2 = 0x12347.
    EXPECT_EQ(store->Cell(T::CoilTable, 1, 2), 0x12347);
}

TEST_F(RegisterStoreTest, RegistersAreCellsOneToTheLast) {
    store->SetReg(T::HoldingRegTable, 5, 1, 10);
    store->SetReg(T::HoldingRegTable, 5, 65536, 65535);
    // Register values are kept as given and not cut to 16 bits, so -7 reads back as -7.
    store->SetReg(T::InputRegTable, 5, 65536, -7);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 5, 1), 10);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 5, 65536), 65535);
    EXPECT_EQ(store->GetReg(T::InputRegTable, 5, 65536), -7);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 4, 1), 0);
    // Outside 1..65536 and outside slots 1..5: nothing written, zero read.
    store->SetReg(T::HoldingRegTable, 5, 0, 99);
    store->SetReg(T::HoldingRegTable, 5, 65537, 99);
    store->SetReg(T::HoldingRegTable, 0, 1, 99);
    store->SetReg(T::HoldingRegTable, 6, 1, 99);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 5, 0), 0);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 5, 65537), 0);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 6, 1), 0);
    // Register 2 and slot 1 are checked to show that the ignored writes did not land on a
    // neighbouring cell or slot.
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 5, 2), 0);
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 1, 1), 0);
}

TEST_F(RegisterStoreTest, StartsAtZeroEverywhereAndClearResets) {
    for (int t = 0; t < 4; ++t) {
        // Loops over table numbers 0..3, with CellCount giving each table's range of cells.
        const auto table = static_cast<T::Table>(t);
        for (int slot = 1; slot <= 5; ++slot) {
            for (int cell = 1; cell <= T::CellCount(table); ++cell) {
                ASSERT_EQ(store->Cell(table, slot, cell), 0) << t << " " << slot << " " << cell;
            }
        }
    }
    store->SetReg(T::HoldingRegTable, 2, 65536, 1);
    store->SetBit(T::StatusTable, 5, 65535, true);
    store->Clear();
    EXPECT_EQ(store->GetReg(T::HoldingRegTable, 2, 65536), 0);
    EXPECT_EQ(store->GetBit(T::StatusTable, 5, 65535), 0);
}

} // namespace
} // namespace tarrabel
