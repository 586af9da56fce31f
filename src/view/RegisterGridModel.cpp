/*
 * Serves the register grid to a Qt view. Each cell's text is made on request from the shared
 * RegisterStore and the current GridView through GridCellText, unless the cell holds a text of its
 * own in ownTexts_. SetView replaces the view, drops all own texts and signals a repaint of the
 * whole 21-by-6 table. SetCellText and setData store one own text and signal just that cell. Row 0
 * and column 0 are the fixed header cells, which are grey, read-only and have no tooltip, while
 * value cells get a tooltip that decodes the register in every applicable format.
 */
#include "view/RegisterGridModel.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

#include "app/AppState.h"
#include "view/ValueFormats.h"

namespace tarrabel {

RegisterGridModel::RegisterGridModel(const RegisterStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

void RegisterGridModel::SetView(const GridView& view) {
    view_ = view;
    // Own texts belong to the old view; kept, they would show typed values over the new view's
    // points.
    ownTexts_.clear();
    // One signal covers every cell, rows 0..20 and columns 0..5; the texts themselves are only
    // formatted when the view paints them.
    emit dataChanged(index(0, 0), index(kGridRows - 1, kGridColumns - 1), {Qt::DisplayRole});
}

QString RegisterGridModel::CellText(int column, int row) const {
    // An own text takes precedence over the store until the next SetView.
    const auto own = ownTexts_.find({column, row});
    if (own != ownTexts_.end()) {
        return own->second;
    }
    return QString::fromStdString(GridCellText(store_, view_, column, row));
}

void RegisterGridModel::SetCellText(int column, int row, const QString& text) {
    ownTexts_[{column, row}] = text;
    // Qt indexes are (row, column), the reverse of this method's argument order.
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

int RegisterGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridRows;
}

int RegisterGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant RegisterGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bool fixed = index.row() == 0 || index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole: return CellText(index.column(), index.row());
    case Qt::ToolTipRole:
        return fixed ? QVariant() : QVariant(ToolTip(index.column(), index.row()));
    case Qt::BackgroundRole: return fixed ? QVariant(QBrush(QColor(0xF0, 0xF0, 0xF0))) : QVariant();
    default: return {};
    }
}

bool RegisterGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Header cells and any role other than EditRole are refused with false, so no own text is
    // stored for them.
    if (!index.isValid() || role != Qt::EditRole || index.row() == 0 || index.column() == 0) {
        return false;
    }
    SetCellText(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags RegisterGridModel::flags(const QModelIndex& index) const {
    if (index.row() == 0 || index.column() == 0) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Which word order does my device use? The value under the cursor in every format that applies.
QString RegisterGridModel::ToolTip(int column, int row) const {
    // Same mapping as GridCellText, twenty rows per column: column 2, row 3 is offset 22, so with
    // start 100 the point is 122.
    const int offset = (column - 1) * 20 + (row - 1);
    const long long number = static_cast<long long>(view_.start) + offset;
    // Cells past the display length or past point 65536 get no tooltip.
    if (offset + 1 > view_.length || number > 65536) {
        return {};
    }
    // The bit tables take a 0-based point index, so point number n is read at n - 1.
    if (view_.regType == RegTypeCoils || view_.regType == RegTypeStatus) {
        const auto table =
            view_.regType == RegTypeCoils ? RegisterStore::CoilTable : RegisterStore::StatusTable;
        return QString("%1 %2: %3")
            .arg(view_.regType == RegTypeCoils ? "Coil" : "Input status")
            .arg(number)
            .arg(store_.GetBit(table, view_.slot, number - 1));
    }
    const auto table = view_.regType == RegTypeInputRegs ? RegisterStore::InputRegTable
                                                         : RegisterStore::HoldingRegTable;
    const std::int32_t x = store_.GetReg(table, view_.slot, number);
    const char sep = view_.decimalSeparator;
    // Trimmed because FloatText pads its text to eight characters.
    auto text = [&](int format, std::int32_t a, std::int32_t b) {
        return QString::fromStdString(FormatValue(format, a, b, sep)).trimmed();
    };
    QStringList lines;
    lines << QString("Register %1").arg(number)
          << QString("Unsigned: %1").arg(text(FormatUnsigned, x, 0))
          << QString("Signed: %1").arg(text(FormatSigned, x, 0))
          << QString("Hexadecimal: %1").arg(text(FormatHex, x, 0));
    // The 32-bit lines need the following register, which does not exist after register 65536.
    if (number < 65536) {
        const std::int32_t y = store_.GetReg(table, view_.slot, number + 1);
        const QString pair = QString("%1-%2").arg(number).arg(number + 1);
        lines << QString("Long (%1): %2").arg(pair, text(FormatLong, x, y))
              << QString("Long reverse (%1): %2").arg(pair, text(FormatLongReverse, x, y))
              << QString("Hexadecimal long (%1): %2").arg(pair, text(FormatHexLong, x, y))
              << QString("Hexadecimal long reverse (%1): %2")
                     .arg(pair, text(FormatHexLongReverse, x, y))
              << QString("Float (%1): %2").arg(pair, text(FormatFloat, x, y))
              << QString("Float reverse (%1): %2").arg(pair, text(FormatFloatReverse, x, y));
    }
    return lines.join('\n');
}

} // namespace tarrabel
