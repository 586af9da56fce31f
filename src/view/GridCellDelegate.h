#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

namespace tarrabel {

// The grid's in-place editor: a line edit, which the window watches for key events.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // Fills the editor once, when it opens: redraws while the user types leave the text alone.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

    // The open editor and its cell, if any.
    QLineEdit* Editor() const { return editor_; }
    QModelIndex EditedCell() const { return cell_; }

signals:
    void EditorOpened(QLineEdit* editor) const;

private:
    mutable QPointer<QLineEdit> editor_;
    mutable QPersistentModelIndex cell_;
};

} // namespace tarrabel
