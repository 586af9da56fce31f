/*
 * Backs the store with one flat vector per table, laid out slot after slot, and sends every write
 * through the bounds-checked Find, so a slot or index out of range is skipped rather than written.
 */
#include "view/RegisterStore.h"

#include <algorithm>
#include <utility>

namespace tarrabel {

RegisterStore::RegisterStore() {
    for (int t = 0; t < 4; ++t) {
        // Five slots of 4096 cells for a bit table or 65536 for a register table, all zero.
        tables_[t].assign(static_cast<std::size_t>(kSlots) * CellCount(static_cast<Table>(t)), 0);
    }
}

std::int32_t* RegisterStore::Find(Table table, int slot, std::int64_t index) {
    // The non-const lookup reuses the const one's bounds check and casts constness away; the
    // vectors themselves are not const.
    return const_cast<std::int32_t*>(std::as_const(*this).Find(table, slot, index));
}

void RegisterStore::SetCell(Table table, int slot, std::int64_t index, std::int32_t value) {
    if (std::int32_t* cell = Find(table, slot, index)) {
        *cell = value;
    }
}

int RegisterStore::GetBit(Table table, int slot, std::int64_t p) const {
    if (p < 0) {
        return 0;
    }
    // Point 17 lives in cell 2, bit 1: 17 / 16 + 1 = 2 and 17 % 16 = 1.
    return (Cell(table, slot, p / 16 + 1) >> (p % 16)) & 1;
}

void RegisterStore::SetBit(Table table, int slot, std::int64_t p, bool on) {
    if (p < 0) {
        return;
    }
    std::int32_t* cell = Find(table, slot, p / 16 + 1);
    if (!cell) {
        return;
    }
    const std::int32_t mask = 1 << (p % 16);
    *cell = on ? (*cell | mask) : (*cell & (mask ^ 0xFFFF));
}

void RegisterStore::Clear() {
    for (auto& table : tables_) {
        std::fill(table.begin(), table.end(), 0);
    }
}

} // namespace tarrabel
