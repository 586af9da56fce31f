/*
 * Gives the grid a frameless QLineEdit as its editor. It remembers the latest editor and its cell
 * so the window can find them, and forgets them when that editor is destroyed.
 */
#include "view/GridCellDelegate.h"

namespace tarrabel {

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAccessibleName("Cell value");
    editor_ = editor;
    cell_ = index;
    emit EditorOpened(editor);
    return editor;
}

void GridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // A dynamic "filled" property on the editor marks the first fill, so only that call copies the
    // model's value in.
    if (!editor->property("filled").toBool()) {
        editor->setProperty("filled", true);
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void GridCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Only the remembered editor clears the record. An older editor destroyed later leaves a newer
    // one in place.
    if (editor == editor_) {
        editor_.clear();
        cell_ = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

} // namespace tarrabel
