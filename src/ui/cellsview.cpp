// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/cellsview.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace abgleich {

void CellsView::keyPressEvent(QKeyEvent* event) {
    // Return or Enter outside an editor moves right instead of Qt's default; inside an editor the
    // default handling ends the edit.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != EditingState) {
        moveToNextColumn();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CellsView::mousePressEvent(QMouseEvent* event) {
    // The right button is swallowed on press and on release, so it neither selects nor moves the
    // current cell.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void CellsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void CellsView::commitOpenEditor() {
    if (state() != EditingState)
        return;
    // Only the editor of the current cell is committed; nothing happens without one.
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    // Closed with NoHint, so committing here does not move the cursor, unlike Enter.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CellsView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // SubmitModelCache arrives when the editor is ended with Enter: the cell is left and the
    // cursor goes one column right.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveToNextColumn();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void CellsView::moveToNextColumn() {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Hidden columns, such as the deviation block, are skipped; at the last visible column the
    // cursor stays put and never goes to the next row.
    for (int column = current.column() + 1; column < model()->columnCount(); ++column) {
        if (!isColumnHidden(column)) {
            setCurrentIndex(model()->index(current.row(), column));
            return;
        }
    }
}

} // namespace abgleich
