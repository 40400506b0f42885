// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/griddelegate.h"

#include "ui/pointgrid.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace abgleich {

// The delegate is parented to the grid and keeps a reference to it for the undo record and key
// handling.
GridCellDelegate::GridCellDelegate(PointGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

// Help events other than tooltips go to the base class. In the Ms column, a row mark's tooltip
// comes before any cell text; rowMarks takes a 1-based number, so view row 0 asks for 1.
bool GridCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The point number tells the verdicts its marks show.
    if (const auto* grid = qobject_cast<const GridView*>(view);
        grid && index.column() == Col::Ms && grid->rowMarks()) {
        if (const std::optional<RowMark> mark = grid->rowMarks()(index.row() + 1)) {
            QToolTip::showText(event->globalPos(), mark->toolTip, view->viewport(), option.rect);
            return true;
        }
    }
    // A text the cell cannot show whole is shown here; a marked cell, or a value that is no
    // number, says why.
    const QString text = index.data(Qt::DisplayRole).toString();
    // A cell counts as cut when cellText, fitted to the cell's width in its font, differs from the
    // full text.
    const bool cut =
        PointGrid::cellText(index.column(), text, option.font, option.rect.width()) != text;
    const QString note = index.data(Qt::ToolTipRole).toString();
    // With nothing to show, any open tooltip is hidden and the event is ignored.
    if (!cut && note.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // Cut with a note shows the text and then the note on its own line; cut alone shows the text;
    // a note alone shows the note.
    const QString tip = !cut ? note : note.isEmpty() ? text : text + u'\n' + note;
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor->setFont(option.font);
    return editor;
}

void GridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    // The value before the edit is read first, because the base setModelData overwrites it. Both
    // values then go to edits().typed with the table row from PointGrid::tableRow.
    const QString before = index.data(Qt::EditRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    grid_.edits().typed(index.column(), PointGrid::tableRow(index.row()), before,
                        index.data(Qt::EditRole).toString());
}

// A key press that tableKey handles is consumed before the editor sees it. The QLineEdit cast is
// null when the editor is some other widget.
bool GridCellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        grid_.tableKey(static_cast<QKeyEvent*>(event), qobject_cast<QLineEdit*>(object)))
        return true;
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace abgleich
