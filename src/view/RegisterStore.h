#pragma once

#include <cstdint>
#include <vector>

namespace tarrabel {

// The four Modbus data tables of each of the five address slots. Every cell is a signed 32-bit
// integer: the bit tables pack 16 points per cell (point index p in cell p/16+1, bit p%16), the
// register tables hold one register per cell (register number n in cell n). Cells and slots are
// 1-based as users see them. Allocated once at full size; zero at start.
class RegisterStore {
public:
    enum Table { CoilTable, StatusTable, InputRegTable, HoldingRegTable };

    static constexpr int kSlots = 5;
    static constexpr int kBitCells = 4096;
    static constexpr int kRegCells = 65536;

    RegisterStore();

    static int CellCount(Table table) {
        return (table == CoilTable || table == StatusTable) ? kBitCells : kRegCells;
    }

    // Point index p (0-based). Points past the table (p >= 65536) read as 0.
    int GetBit(Table table, int slot, std::int64_t p) const;
    // Setting ORs the point's bit in; clearing ANDs with the 16-bit complement, which also drops
    // bits 16..31 of the cell. Points past the table are not written.
    void SetBit(Table table, int slot, std::int64_t p, bool on);

    // Register number n, 1..65536 (cell n). Outside that range reads give 0, writes are skipped.
    std::int32_t GetReg(Table table, int slot, std::int64_t n) const {
        return Cell(table, slot, n);
    }
    void SetReg(Table table, int slot, std::int64_t n, std::int32_t value) {
        SetCell(table, slot, n, value);
    }

    // Whole cells by 1-based index (the slave reads them for every request: kept inline).
    std::int32_t Cell(Table table, int slot, std::int64_t index) const {
        const std::int32_t* cell = Find(table, slot, index);
        return cell ? *cell : 0;
    }
    void SetCell(Table table, int slot, std::int64_t index, std::int32_t value);

    void Clear();

private:
    const std::int32_t* Find(Table table, int slot, std::int64_t index) const {
        const int cells = CellCount(table);
        if (slot < 1 || slot > kSlots || index < 1 || index > cells) {
            return nullptr;
        }
        return &tables_[table][static_cast<std::size_t>(slot - 1) * cells +
                               static_cast<std::size_t>(index - 1)];
    }
    std::int32_t* Find(Table table, int slot, std::int64_t index);

    std::vector<std::int32_t> tables_[4];
};

} // namespace tarrabel
