// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "table/pointtable.h"

#include <QObject>
#include <QString>

#include <vector>

namespace abgleich {

// The operator's own edits of the table: cell texts typed or pasted, which Ctrl+Z undoes and
// Ctrl+Y redoes (what the program writes, from the controller or a computation, is not among
// them); a block pasted from a spreadsheet; a block of cells copied as one.
class CellEdits : public QObject {
    Q_OBJECT

public:
    explicit CellEdits(PointTable& table, QObject* parent = nullptr);

    // A cell the operator changed by typing, kept for undo.
    void typed(int column, int row, const QString& before, const QString& after);

    // A block copied from a spreadsheet (rows by line, cells by tab, German or "." decimals)
    // into the Ref and tm columns from a cell on. Every value is checked by the rule by which
    // the table reads a number; a block with a value that is none, or one that runs past the
    // Ref and tm columns or the last point, is refused whole. Returns why; empty when pasted.
    QString paste(int column, int row, const QString& block);

    // The cells from (left, top) to (right, bottom) as such a block, as the table shows them.
    QString copy(int left, int top, int right, int bottom) const;

    // Whether there was something to undo or redo. A step whose cells were written since by
    // the program is not applied: what could be undone is then forgotten.
    bool undo();
    bool redo();
    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    // Nothing can be undone any more (the table was read, imported or reset).
    void forget();

private:
    struct Change {
        int column;
        int row;
        QString before;
        QString after;
    };
    using Step = std::vector<Change>;
    bool apply(std::vector<Step>& from, std::vector<Step>& to, bool back);
    // The last row that holds a point: the end of the table for a paste.
    int lastPointRow() const;

    PointTable& table_;
    std::vector<Step> done_;
    std::vector<Step> undone_;
};

} // namespace abgleich
