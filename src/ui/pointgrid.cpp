// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/pointgrid.h"

#include "ui/griddelegate.h"
#include "ui/gridstyle.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTouchEvent>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace abgleich {

namespace {

// The caption's padding left and right and its border line at the right: a caption reads
// whole in a column as wide as its text and these. The captions carry a space at either end,
// so two pixels are enough, and at the designed width the data columns keep the room a
// five-digit reading needs.
constexpr int kCaptionPadding = 2;
constexpr int kCaptionBorder = 1;

void styleView(QTableView* view, int rowHeight) {
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->verticalHeader()->setMinimumSectionSize(rowHeight);
    QHeaderView* header = view->horizontalHeader();
    header->setFixedHeight(rowHeight);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(8);
    header->setStyleSheet(
        QStringLiteral(
            "QHeaderView::section { background-color: rgb(230,230,230); color: black;"
            " border: none; border-right: %1px solid #a0a0a0; border-bottom: 1px solid #a0a0a0;"
            " padding: 0px %2px; }")
            .arg(kCaptionBorder)
            .arg(kCaptionPadding));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, gridstyle::kCream);
    view->setPalette(palette);
}

} // namespace

PointGrid::PointGrid(PointTable& table, std::function<QFont()> cellFont, QWidget* parent)
    : QWidget(parent), table_(table), cellFont_(std::move(cellFont)),
      fixed_(new GridView(table_, this)), cells_(new CellsView(table_, this)), edits_(table_) {
    setObjectName(QStringLiteral("DGrid"));
    proxy_.setSourceModel(&table_);
    fixed_->setObjectName(QStringLiteral("DGridFixedColumns"));
    cells_->setObjectName(QStringLiteral("DGridCells"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fixed_);
    layout->addWidget(cells_, 1);

    for (GridView* view : {fixed_, static_cast<GridView*>(cells_)}) {
        view->setModel(&proxy_);
        view->setItemDelegate(new GridCellDelegate(*this));
        styleView(view, kRowHeight);
    }
    fixed_->setSelectionModel(cells_->selectionModel());
    fixed_->setFocusPolicy(Qt::NoFocus);
    fixed_->setSelectionMode(QAbstractItemView::NoSelection);
    fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cells_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    cells_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    cells_->setTabKeyNavigation(true);

    for (int column = 0; column < Col::Count; ++column) {
        const bool fixed = column < kFixedColumns;
        fixed_->setColumnHidden(column, !fixed);
        cells_->setColumnHidden(column, fixed);
        if (fixed)
            fixed_->setColumnWidth(column, kFixedWidths[column]);
    }
    fixed_->horizontalHeader()->setStretchLastSection(false);
    updateFixedWidth();

    connect(fixed_->verticalScrollBar(), &QScrollBar::valueChanged, cells_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(cells_->verticalScrollBar(), &QScrollBar::valueChanged, fixed_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(fixed_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column) { fixedColumnResized(column); });
    connect(cells_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { cellColumnResized(column, width); });

    connect(cells_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        emit cellClicked(index.column(), tableRow(index.row()));
    });
    connect(cells_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    emit cellSelected(current.column(), tableRow(current.row()));
            });
    connect(fixed_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The point's row becomes the table's current one, with the keys: Ctrl+C copies the
        // point, a block pasted there is refused with its reason, not put elsewhere.
        cells_->commitOpenEditor();
        cells_->selectionModel()->setCurrentIndex(proxy_.index(index.row(), kFixedColumns),
                                                  QItemSelectionModel::NoUpdate);
        cells_->setFocus(Qt::MouseFocusReason);
        emit fixedCellClicked(index.column(), tableRow(index.row()));
    });
    for (GridView* view : {fixed_, static_cast<GridView*>(cells_)}) {
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int section) { emit fixedCellClicked(section, 0); });
    }
    connect(&table_, &PointTable::diffColumnsHiddenChanged, this, &PointGrid::setDiffColumnsHidden);
    for (GridView* view : {fixed_, static_cast<GridView*>(cells_)}) {
        view->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
        view->viewport()->installEventFilter(this);
    }
    cells_->installEventFilter(this);
    applyFonts();
}

std::vector<QFont> PointGrid::cellFaces(const QFont& font) {
    static const bool narrowInstalled =
        QFontDatabase::families().contains(QStringLiteral("Liberation Sans Narrow"));
    std::vector<QFont> faces{font};
    if (narrowInstalled) {
        QFont narrow = font;
        narrow.setFamilies({QStringLiteral("Liberation Sans Narrow")});
        faces.push_back(narrow);
    }
    for (const int stretch : {90, 85, 80, 75}) {
        QFont condensed = font;
        condensed.setStretch(stretch);
        faces.push_back(condensed);
    }
    return faces;
}

bool PointGrid::fitsFace(int column, std::size_t face, int advance, int cellWidth) {
    return face == 0 ? fits(column, advance, cellWidth) : advance <= cellWidth - 2;
}

QString PointGrid::cellText(int column, const QString& text, const QFont& font, int cellWidth) {
    const std::vector<QFont> faces = cellFaces(font);
    for (std::size_t face = 0; face < faces.size(); ++face)
        if (fitsFace(column, face, QFontMetrics(faces[face]).horizontalAdvance(text), cellWidth))
            return text;
    return QString::fromLatin1(kCutMarker);
}

bool PointGrid::fits(int column, int advance, int cellWidth) {
    return column < kFixedColumns ||
           advance <= gridstyle::textRect(QRect(0, 0, cellWidth, kRowHeight)).width();
}

QString PointGrid::shownText(int column, int tableRow) const {
    const QTableView* view = column < kFixedColumns ? fixed_ : cells_;
    const QModelIndex index = proxy_.index(viewRow(tableRow), column);
    // The cell as painted and as its tooltip sees it: the column without its grid line.
    return cellText(column, index.data().toString(), view->font(), view->visualRect(index).width());
}

int PointGrid::columnWidth(int column) const {
    return column < kFixedColumns ? fixed_->columnWidth(column) : cells_->columnWidth(column);
}

void PointGrid::setColumnWidth(int column, int width) {
    // Set by the program (a stored width), not dragged: the other columns stay as they are.
    const QScopedValueRollback<bool> arranging(arranging_, true);
    if (column < kFixedColumns)
        fixed_->setColumnWidth(column, width);
    else
        cells_->setColumnWidth(column, width);
}

void PointGrid::selectRow(int tableRow) {
    if (tableRow < 1 || tableRow >= table_.rows()) {
        cells_->selectionModel()->clearSelection();
        return;
    }
    cells_->selectionModel()->select(proxy_.index(viewRow(tableRow), 0),
                                     QItemSelectionModel::ClearAndSelect |
                                         QItemSelectionModel::Rows);
}

void PointGrid::setRowMarks(RowMarks marks) {
    fixed_->setRowMarks(std::move(marks));
    refreshMarks();
}

void PointGrid::refreshMarks() {
    fixed_->viewport()->update();
}

void PointGrid::applyFonts() {
    const QFont font = cellFont_();
    for (GridView* view : {fixed_, static_cast<GridView*>(cells_)}) {
        view->setFont(font);
        view->horizontalHeader()->setFont(font);
    }
}

void PointGrid::updateFixedWidth() {
    int width = 0;
    for (int column = 0; column < kFixedColumns; ++column)
        width += fixed_->columnWidth(column);
    fixed_->setFixedWidth(width);
}

int PointGrid::captionWidth(int column) const {
    const QTableView* view = column < kFixedColumns ? fixed_ : cells_;
    // As the header draws it, with the spaces around it.
    const QString caption = proxy_.headerData(column, Qt::Horizontal).toString();
    return view->horizontalHeader()->fontMetrics().horizontalAdvance(caption) +
           2 * kCaptionPadding + kCaptionBorder;
}

std::vector<int> PointGrid::visibleCellColumns() const {
    std::vector<int> columns;
    for (int column = kFixedColumns; column < Col::Count; ++column)
        if (!cells_->isColumnHidden(column))
            columns.push_back(column);
    return columns;
}

void PointGrid::share(const std::vector<int>& columns, int width) {
    // Equal parts, but none below its caption's width: the columns whose caption needs more
    // than an equal part take that first, the rest share what is left (each the part left
    // over divided by the columns still to come, so the last ones take what division kept
    // back). Where the width is too small for every caption, all columns still stay in
    // view, in equal parts.
    int least = 0;
    for (const int column : columns)
        least += captionWidth(column);
    std::vector<int> order = columns;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return captionWidth(a) > captionWidth(b); });
    int left = width;
    int count = int(order.size());
    for (const int column : order) {
        const int equal = left / count;
        const int part = least <= width ? std::max(captionWidth(column), equal) : equal;
        cells_->setColumnWidth(column, part);
        left -= part;
        --count;
    }
}

void PointGrid::stretchCellColumns() {
    const std::vector<int> columns = visibleCellColumns();
    const int available = cells_->viewport()->width();
    if (columns.empty() || available <= 0)
        return;
    const QScopedValueRollback<bool> arranging(arranging_, true);
    share(columns, available);
}

void PointGrid::cellColumnResized(int column, int width) {
    // The operator dragged a border: the column keeps its new width as far as the other
    // columns can give way without cutting their captions, and the others share the rest,
    // so that every column stays in view. Those right of it give way first, so the border
    // stays under the mouse.
    if (arranging_ || width <= 0 || cells_->isColumnHidden(column))
        return;
    const int available = cells_->viewport()->width();
    std::vector<int> before;
    std::vector<int> after;
    for (const int other : visibleCellColumns())
        if (other != column)
            (other < column ? before : after).push_back(other);
    const auto sum = [this](const std::vector<int>& columns, auto widthOf) {
        int total = 0;
        for (const int c : columns)
            total += (this->*widthOf)(c);
        return total;
    };
    const int beforeLeast = sum(before, &PointGrid::captionWidth);
    const int afterLeast = sum(after, &PointGrid::captionWidth);
    if (available <= 0 || available < beforeLeast + afterLeast + captionWidth(column)) {
        stretchCellColumns();
        return;
    }
    const QScopedValueRollback<bool> arranging(arranging_, true);
    const int kept = std::clamp(width, captionWidth(column), available - beforeLeast - afterLeast);
    if (kept != width)
        cells_->setColumnWidth(column, kept);
    const int beforeNow = sum(before, &PointGrid::columnWidth);
    if (!after.empty() && available - kept - beforeNow >= afterLeast) {
        share(after, available - kept - beforeNow);
        return;
    }
    share(after, afterLeast);
    share(before, available - kept - (after.empty() ? 0 : afterLeast));
}

void PointGrid::fixedColumnResized(int column) {
    if (!arranging_)
        fitFixedColumn(column);
    updateFixedWidth();
}

void PointGrid::fitFixedColumn(int column) {
    // A fixed column grows only as far as the data columns keep their captions whole.
    if (width() <= 0)
        return;
    int least = 0;
    for (const int other : visibleCellColumns())
        least += captionWidth(other);
    int fixedWidth = 0;
    for (int c = 0; c < kFixedColumns; ++c)
        fixedWidth += fixed_->columnWidth(c);
    const int room = width() - least - (fixedWidth - fixed_->columnWidth(column));
    if (fixed_->columnWidth(column) > room) {
        const QScopedValueRollback<bool> arranging(arranging_, true);
        fixed_->setColumnWidth(column, std::max(room, captionWidth(column)));
        updateFixedWidth();
    }
}

void PointGrid::setDiffColumnsHidden(bool hidden) {
    {
        const QScopedValueRollback<bool> arranging(arranging_, true);
        for (int column = Col::Diff1; column <= Col::Diff4; ++column)
            cells_->setColumnHidden(column, hidden);
    }
    // Shown again, they may need room the name column took.
    fitFixedColumn(Col::Name);
    stretchCellColumns();
}

bool PointGrid::eventFilter(QObject* watched, QEvent* event) {
    // The data columns fill the cells view whenever its width changes.
    if (watched == cells_->viewport() && event->type() == QEvent::Resize)
        stretchCellColumns();
    if (watched == cells_ && event->type() == QEvent::KeyPress &&
        tableKey(static_cast<QKeyEvent*>(event), nullptr))
        return true;
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (watched == cells_->viewport() || watched == fixed_->viewport())
            return touchScroll(static_cast<QWidget*>(watched), static_cast<QTouchEvent*>(event));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool PointGrid::touchScroll(QWidget* viewport, QTouchEvent* touch) {
    // A finger dragged over the table scrolls it by a whole row for every row height it
    // moves; a touch that does not move is a tap and clicks the cell under it.
    if (touch->points().isEmpty())
        return false;
    const QEventPoint& point = touch->points().first();
    switch (touch->type()) {
    case QEvent::TouchBegin:
        touchAnchorY_ = point.position().y();
        touchScrolled_ = false;
        break;
    case QEvent::TouchUpdate:
        if (const int rows = int((point.position().y() - touchAnchorY_) / kRowHeight)) {
            QScrollBar* bar = cells_->verticalScrollBar();
            bar->setValue(bar->value() - rows);
            touchAnchorY_ += rows * kRowHeight;
            touchScrolled_ = true;
        }
        break;
    case QEvent::TouchEnd:
        if (!touchScrolled_) {
            const QPointF at = point.position();
            const QPointF global = viewport->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &press);
            QCoreApplication::sendEvent(viewport, &release);
        }
        break;
    default:
        break;
    }
    touch->accept();
    return true;
}

} // namespace abgleich
