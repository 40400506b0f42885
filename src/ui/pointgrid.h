// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "table/celledits.h"
#include "table/pointtable.h"
#include "ui/captionrowproxy.h"
#include "ui/cellsview.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStaticText>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QTouchEvent;

namespace abgleich {

// The measuring-point table `DGrid`: columns 0..2 fixed at the left and kept in view when
// the cells scroll sideways, the caption row fixed at the top, whole-row selection shown in
// both parts, no visible scroll bars, scrolling by whole rows and columns.
class PointGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 22;
    static constexpr int kFixedColumns = 3;
    static constexpr int kFixedWidths[kFixedColumns] = {40, 120, 68};
    // Shown in a data cell whose text does not fit: never mistaken for a value.
    static constexpr const char* kCutMarker = "###";

    // cellFont gives the font of every cell (the window's handler); the text shown is the
    // model's (its display rule).
    PointGrid(PointTable& table, std::function<QFont()> cellFont, QWidget* parent = nullptr);

    QTableView* fixedView() const { return fixed_; }
    CellsView* cellsView() const { return cells_; }

    QFont cellFont() const { return cellFont_(); }

    // Table row of a view row and back (the views leave out the caption row).
    static int tableRow(int viewRow) { return viewRow + 1; }
    static int viewRow(int tableRow) { return tableRow - 1; }

    // The faces a data cell tries in turn for a text too wide for it: the cell font,
    // Liberation Sans Narrow at its size, then the cell font condensed in steps down to 75 %
    // of its width. Face 0 keeps the cell's margins; the others use its width but a pixel.
    static std::vector<QFont> cellFaces(const QFont& font);
    static bool fitsFace(int column, std::size_t face, int advance, int cellWidth);
    // What a cell of the given width shows of a text: a data cell the whole text (in the
    // first face it fits) or, where it fits none, the marker; a fixed cell (number, name,
    // unit) its text.
    static QString cellText(int column, const QString& text, const QFont& font, int cellWidth);
    // Whether a text of the given advance is shown whole in a cell of the given width.
    static bool fits(int column, int advance, int cellWidth);
    // What the cell of a table row shows at its column's current width.
    QString shownText(int column, int tableRow) const;

    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    void selectRow(int tableRow);
    // Applies the cell font to headers, views and row heights.
    void applyFonts();
    // The verdict marks beside the point numbers; repaints them.
    void setRowMarks(RowMarks marks);
    void refreshMarks();

    // The operator's edits, for undo.
    CellEdits& edits() { return edits_; }
    // The keys the table handles itself, in an open cell editor (`editor`) or in the view:
    // Ctrl+Tab and Ctrl+Shift+Tab leave the table forward and backward; Ctrl+V pastes a
    // block copied from a spreadsheet (one value into an open editor is the editor's own);
    // Ctrl+C copies the selected points (text selected in an editor is the editor's own);
    // Ctrl+Z and Ctrl+Y undo and redo the operator's
    // edits once the editor has none of its own. Whether the key was taken.
    bool tableKey(QKeyEvent* event, QLineEdit* editor);
    // The block pasted into the Ref and tm columns from the current cell.
    void pasteBlock(const QString& block);
    // The selected cells (or the current one) to the clipboard as a tab-separated block.
    void copyBlock();
    // The focus to the next control after the table, or the one before it.
    void leave(bool forward);

signals:
    // A click on a normal cell, a cell becoming current, a click on a fixed cell.
    void cellClicked(int column, int row);
    void cellSelected(int column, int row);
    void fixedCellClicked(int column, int row);
    // A paste refused whole, and why.
    void refused(const QString& why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool touchScroll(QWidget* viewport, QTouchEvent* touch);
    // The least width at which a column's caption reads whole.
    int captionWidth(int column) const;
    std::vector<int> visibleCellColumns() const;
    // Gives the data columns the width in parts, each at least its caption's width.
    void share(const std::vector<int>& columns, int width);
    void stretchCellColumns();
    void cellColumnResized(int column, int width);
    void fixedColumnResized(int column);
    void fitFixedColumn(int column);
    void updateFixedWidth();
    void setDiffColumnsHidden(bool hidden);

    PointTable& table_;
    std::function<QFont()> cellFont_;
    CaptionRowProxy proxy_;
    GridView* fixed_;
    CellsView* cells_;
    CellEdits edits_;
    qreal touchAnchorY_ = 0; // where the finger was when the rows last moved
    bool touchScrolled_ = false;
    bool arranging_ = false; // the columns are being set, not dragged
};

} // namespace abgleich
