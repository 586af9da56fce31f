/*
 * Works out the text of one grid cell. Row 0 and column 0 hold headings, and every other cell
 * shows a bit or register value from the store, with 20 addresses per column.
 */
#include "view/GridText.h"

#include "app/AppState.h"
#include "view/RegisterValues.h"
#include "view/ValueFormats.h"

namespace tarrabel {

std::string GridCellText(const RegisterStore& store, const GridView& view, int column, int row) {
    if (column == 0 && row == 0) {
        switch (view.regType) {
        case RegTypeCoils: return "COIL";
        case RegTypeStatus: return "STATUS";
        case RegTypeInputRegs:
        case RegTypeHoldingRegs: return "REGISTER";
        default: return "";
        }
    }
    if (column == 0) {
        return "+" + std::to_string(row - 1);
    }
    if (row == 0) {
        // Column headings are the first address of each column: with start 100, column 3 is headed
        // 140.
        return std::to_string(static_cast<long long>(view.start) + 20LL * (column - 1));
    }
    // Cells fill each column from top to bottom: column 2, row 3 gives offset 22 and, with start
    // 100, index 121.
    const int offset = (column - 1) * 20 + (row - 1);
    if (offset + 1 > view.length) {
        return "";
    }
    const std::int64_t index = static_cast<std::int64_t>(view.start) + offset - 1; // 0-based
    // Indexes past 65535 are outside the 16-bit address range and stay blank.
    if (index >= 65536) {
        return "";
    }
    if (view.regType == RegTypeCoils || view.regType == RegTypeStatus) {
        const auto table =
            view.regType == RegTypeCoils ? RegisterStore::CoilTable : RegisterStore::StatusTable;
        return store.GetBit(table, view.slot, index) ? "1" : "0";
    }
    // A 32-bit value covers its cell and the one below, which stays empty.
    if (RegisterBits(view.format) == 32 && index % 2 == view.start % 2) {
        return "";
    }
    const auto table = view.regType == RegTypeInputRegs ? RegisterStore::InputRegTable
                                                        : RegisterStore::HoldingRegTable;
    return FormatValue(view.format, store.GetReg(table, view.slot, index + 1),
                       store.GetReg(table, view.slot, index + 2), view.decimalSeparator);
}

} // namespace tarrabel
