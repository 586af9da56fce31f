#pragma once

#include <QAbstractTableModel>

#include "view/GridText.h"
#include "view/RegisterStore.h"

namespace tarrabel {

// The grid's cells, formatted from the store only when the view asks for them (when painted),
// so a redraw after every received frame costs a signal, not a hundred formatted values.
class RegisterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RegisterGridModel(const RegisterStore& store, QObject* parent = nullptr);

    void SetView(const GridView& view);
    const GridView& View() const { return view_; }
    // The store changed: every value cell is to be drawn anew.
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const RegisterStore& store_;
    GridView view_;
};

} // namespace tarrabel
