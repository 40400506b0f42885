// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStyledItemDelegate>

namespace abgleich {

class PointGrid;

// The table's cells: editors in the view's font; a data cell whose text does not fit, or a
// marked one, shows its full text or its note as its tooltip; what the operator types is
// kept for undo; the keys the table handles itself (PointGrid::tableKey) reach it from an
// open editor too.
class GridCellDelegate : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(PointGrid& grid);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    PointGrid& grid_;
};

} // namespace abgleich
