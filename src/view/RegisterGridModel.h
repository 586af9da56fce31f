#pragma once

#include <QAbstractTableModel>
#include <map>
#include <utility>

#include "view/GridText.h"
#include "view/RegisterStore.h"

namespace tarrabel {

// The grid's cells, formatted from the store only when the view asks for them (when painted),
// so a redraw after every received frame costs a signal, not a hundred formatted values.
// A value cell may hold a text of its own (typed, or written back by "Write All") until the
// next redraw.
class RegisterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RegisterGridModel(const RegisterStore& store, QObject* parent = nullptr);

    // Draws the grid anew for `view`: the texts of their own are gone.
    void SetView(const GridView& view);
    const GridView& View() const { return view_; }

    QString CellText(int column, int row) const;
    void SetCellText(int column, int row, const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString ToolTip(int column, int row) const;

    const RegisterStore& store_;
    GridView view_;
    std::map<std::pair<int, int>, QString> ownTexts_;
};

} // namespace tarrabel
