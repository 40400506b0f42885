// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "table/pointtable.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStaticText>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

namespace abgleich {

// A mark beside a point's number: two small squares, as found and as left, each green
// (within tolerance), red (outside) or hollow grey (no tolerance); none without values.
struct RowMark {
    enum class State { None, Pass, Fail, NoTolerance };
    State asFound = State::None;
    State asLeft = State::None;
    QString toolTip;
};
using RowMarks = std::function<std::optional<RowMark>(int tableRow)>;

// A part of the measuring-point table. It paints its cells in one pass over the rows in
// view: a column's background in one stripe, the texts of the table (its display rule)
// with their shaping kept from the last time the same text was drawn, then the grid.
// Editors and tooltips go through the item delegate as usual.
class GridView : public QTableView {
    Q_OBJECT

public:
    // table: the table whose cells the view shows through the caption-row proxy.
    explicit GridView(PointTable& table, QWidget* parent = nullptr);

    // Marks drawn in the point-number column; their tooltips are shown there.
    void setRowMarks(RowMarks marks) { marks_ = std::move(marks); }
    const RowMarks& rowMarks() const { return marks_; }
    // Where the marks of a row's number cell stand.
    static QRect markArea(const QRect& cell);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The colour a cell of a view row is filled with over its column's: selected, marked (a
    // cell with a note) or none (invalid).
    QColor highlight(bool selected, int column, int row) const;
    struct ShapedText {
        QStaticText text;
        qreal width = 0;          // as laid out, for the alignment
        int advance = 0;          // as the fit check measures it
        bool breaksLines = false; // holds a line break, a tab or another control character
    };
    // A text shaped in one of the cell faces (0: the cell font).
    const ShapedText& shaped(const QString& text, std::size_t face = 0);
    static ShapedText shape(const QString& text, const QFont& font);

    // The text a cell showed last, with its shape: a cell that shows the same text again
    // needs no look-up in the store. (Empty until then: an empty static text still takes
    // room of its own.)
    struct LastShown {
        QString text;
        std::optional<ShapedText> shape;
    };

    void paintMarks(QPainter& painter, int top, int bottom);

    // What paintEvent hands its parts: a shown column, a cell's place, the cell text's look,
    // a band of rows and the painted area's edges.
    struct PaintColumn {
        int index, x, width;
        QColor background;
        Qt::Alignment alignment;
    };
    struct CellPlace {
        int column;
        Qt::Alignment alignment;
        bool focused;
    };
    struct TextLook {
        const ShapedText* marker;
        const QFontMetricsF* metrics;
        qreal textHeight;
    };
    struct Band {
        int first, last, top, bottom;
    };
    struct Edges {
        int left, right, top, lowest;
    };
    std::vector<PaintColumn> columnsIn(const QRect& area) const;
    void paintText(QPainter& painter, const QRect& cell, const CellPlace& where,
                   const QString& text, LastShown& memo, const TextLook& look);
    void paintGridLines(QPainter& painter, const Band& band, const Edges& edge,
                        const std::vector<PaintColumn>& columns, const QColor& line);

    PointTable& table_;
    RowMarks marks_;
    std::vector<QFont> faces_;                       // cellFaces of the font in use
    std::vector<QHash<QString, ShapedText>> shaped_; // per face
    std::vector<LastShown> lastShown_;               // by view row and column
    QFont shapedFont_;                               // the font the kept shapes were made with
    int cellsPainted_ = 0;                           // cells with text in the last paint
};

} // namespace abgleich
