// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The keys the table handles itself: leaving it with Ctrl+Tab, pasting and copying blocks of
// cells, undoing and redoing the operator's edits.
#include "ui/pointgrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>

namespace abgleich {

bool PointGrid::tableKey(QKeyEvent* event, QLineEdit* editor) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        leave(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return true;
    }
    if (event == QKeySequence::Paste) {
        const QString text = QGuiApplication::clipboard()->text();
        const QString value = text.trimmed();
        if (editor && !value.contains(u'\t') && !value.contains(u'\n'))
            return false;
        pasteBlock(text);
        return true;
    }
    if (event == QKeySequence::Copy) {
        if (editor && editor->hasSelectedText())
            return false; // the editor's own: its selected text
        copyBlock();
        return true;
    }
    const bool undo = event == QKeySequence::Undo;
    if (!undo && event != QKeySequence::Redo && !(control && event->key() == Qt::Key_Y))
        return false;
    // What the open editor has typed goes back first, as in any text field.
    if (editor && (undo ? editor->isUndoAvailable() : editor->isRedoAvailable()))
        return false;
    // The editor holds the cell's text unchanged: written back, it changes nothing, and it
    // opens again on what the undo left.
    cells_->commitOpenEditor();
    undo ? edits_.undo() : edits_.redo();
    cells_->edit(cells_->currentIndex());
    return true;
}

void PointGrid::pasteBlock(const QString& block) {
    const QModelIndex current = cells_->currentIndex();
    if (!current.isValid())
        return;
    // What the open editor holds goes into the table first (so that a refused block loses
    // nothing typed, and an undo of the block brings it back).
    cells_->commitOpenEditor();
    // Refused, the box tells why first; then the cell opens again for typing.
    if (const QString why = edits_.paste(current.column(), tableRow(current.row()), block);
        !why.isEmpty())
        emit refused(why);
    cells_->edit(current);
}

void PointGrid::copyBlock() {
    const QModelIndexList cells = cells_->selectionModel()->selectedIndexes();
    const QModelIndex current = cells_->currentIndex();
    if (cells.isEmpty() && !current.isValid())
        return;
    int left = current.column();
    int right = left;
    int top = current.row();
    int bottom = top;
    if (!cells.isEmpty()) {
        left = top = std::numeric_limits<int>::max();
        right = bottom = -1;
        for (const QModelIndex& cell : cells) {
            left = std::min(left, cell.column());
            right = std::max(right, cell.column());
            top = std::min(top, cell.row());
            bottom = std::max(bottom, cell.row());
        }
    }
    cells_->commitOpenEditor();
    QGuiApplication::clipboard()->setText(
        edits_.copy(left, tableRow(top), right, tableRow(bottom)));
}

void PointGrid::leave(bool forward) {
    cells_->commitOpenEditor();
    // The next control in the window's order that takes the focus by Tab, outside the table.
    QWidget* next = cells_;
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    } while (next != cells_ &&
             (next == this || isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
              !next->isVisible() || !next->isEnabled()));
    if (next != cells_)
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace abgleich
