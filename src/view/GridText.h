#pragma once

#include <string>

#include "view/RegisterStore.h"

namespace tarrabel {

// What the grid shows: points from `start`, `length` of them, of one register type and slot.
struct GridView {
    int start = 1;
    int length = 100;
    int regType = 3; // index of the "Variable Type:" list
    int format = 0;  // index of the "Display As:" list
    int slot = 1;
    char decimalSeparator = '.'; // the locale's
};

constexpr int kGridColumns = 6; // the fixed column and five value columns
constexpr int kGridRows = 21;   // the fixed row and twenty value rows

// The text of grid cell (column, row), fixed cells included. Column k, row j (from 1) shows the
// point at view offset (k - 1) * 20 + (j - 1).
std::string GridCellText(const RegisterStore& store, const GridView& view, int column, int row);

} // namespace tarrabel
