#include "view/RegisterGridModel.h"

#include <QBrush>
#include <QColor>

namespace tarrabel {

RegisterGridModel::RegisterGridModel(const RegisterStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

void RegisterGridModel::SetView(const GridView& view) {
    view_ = view;
    Refresh();
}

void RegisterGridModel::Refresh() {
    emit dataChanged(index(0, 0), index(kGridRows - 1, kGridColumns - 1), {Qt::DisplayRole});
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
    case Qt::AccessibleTextRole:
        return QString::fromStdString(GridCellText(store_, view_, index.column(), index.row()));
    case Qt::BackgroundRole: return fixed ? QVariant(QBrush(QColor(0xF0, 0xF0, 0xF0))) : QVariant();
    default: return {};
    }
}

Qt::ItemFlags RegisterGridModel::flags(const QModelIndex& index) const {
    if (index.row() == 0 || index.column() == 0) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace tarrabel
