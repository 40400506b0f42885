// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "table/celledits.h"

#include "core/numbers.h"
#include "core/text.h"

namespace abgleich {

namespace {

// Pasting covers the columns from Ref 1 to the last tm column; Ref and tm alternate, so the last
// tm lies 2 × (Pairs − 1) columns after tm 1.
constexpr int kFirstPasted = Col::Ref1;
constexpr int kLastPasted = Col::Tm1 + 2 * (Col::Pairs - 1);

// The lines and cells of a block as spreadsheets copy it: CR LF or LF between rows, a tab
// between cells, the last line ended or not.
std::vector<QStringList> blockCells(const QString& block) {
    // "1\t2\r\n3\t4\r\n" splits into "1\t2\r", "3\t4\r" and a final empty line, which is dropped;
    // the CRs are cut below, giving two rows of two cells.
    QStringList lines = block.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    std::vector<QStringList> rows;
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        rows.push_back(line.split(u'\t'));
    }
    return rows;
}

// A pasted value as the table holds it: as typed where the table reads it as a number, with
// the regional separator where it came with "." instead; nothing where it is no number.
std::optional<QString> pastedText(const QString& value, const RegionalSettings& rs) {
    // An empty value is kept as empty, so a pasted gap clears its cell.
    const QString text = trimBlanksAndControls(value).toString();
    if (text.isEmpty() || tryStrToFloat(text, rs))
        return text;
    // Tried only when the regional separator is not "." and the text does not already hold it:
    // with "," as separator "1.5" becomes "1,5", while "1.234,5" stays a refusal.
    if (rs.decimalSeparator != u'.' && !text.contains(rs.decimalSeparator) &&
        parseDecimal(text, u'.', false)) {
        QString regional = text;
        regional.replace(u'.', rs.decimalSeparator);
        if (tryStrToFloat(regional, rs))
            return regional;
    }
    return std::nullopt;
}

} // namespace

CellEdits::CellEdits(PointTable& table, QObject* parent) : QObject(parent), table_(table) {
    connect(&table_, &PointTable::replaced, this, &CellEdits::forget);
}

// Typing that changes nothing is not recorded; any new edit drops what could be redone.
void CellEdits::typed(int column, int row, const QString& before, const QString& after) {
    if (before == after)
        return;
    done_.push_back({{column, row, before, after}});
    undone_.clear();
}

QString CellEdits::paste(int column, int row, const QString& block) {
    const std::vector<QStringList> rows = blockCells(block);
    if (rows.empty())
        return QString();
    // Rows may differ in length; the widest decides whether the block fits.
    qsizetype width = 0;
    for (const QStringList& cells : rows)
        width = std::max(width, cells.size());
    const QString size = QStringLiteral("%1 × %2").arg(rows.size()).arg(width);
    const QString sized = QStringLiteral("%1 %2 × %3 %4")
                              .arg(rows.size())
                              .arg(rows.size() == 1 ? u"Zeile" : u"Zeilen")
                              .arg(width)
                              .arg(width == 1 ? u"Spalte" : u"Spalten");
    // The start column, the width and the rows are checked in this order, and the first that fails
    // refuses the whole block.
    if (column < kFirstPasted || column > kLastPasted)
        return QStringLiteral("Ein Block (%1) wird nur in die Spalten Ref und tm eingefügt; "
                              "nichts wurde eingefügt.")
            .arg(size);
    if (column + width - 1 > kLastPasted)
        return QStringLiteral("Der Block (%1) reicht ab %2 über die Spalten Ref und tm hinaus; "
                              "nichts wurde eingefügt.")
            .arg(sized, table_.cellName(column, row));
    const int last = lastPointRow();
    // A paste starting in the header row, or running past the last named point, is refused.
    if (row < 1 || row + int(rows.size()) - 1 > last)
        return QStringLiteral("Der Block (%1) reicht ab %2 über die letzte Messstelle (%3) "
                              "hinaus; nichts wurde eingefügt.")
            .arg(sized, table_.cellName(column, row))
            .arg(last);
    Step step;
    // Every value is checked and the step collected before anything is written, so one bad value
    // leaves the table unchanged.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const int at = row + int(r);
            const int into = column + int(c);
            const std::optional<QString> text = pastedText(rows[r][c], table_.regional());
            if (!text)
                return QStringLiteral("„%1“ ist keine Zahl (für %2); nichts wurde eingefügt.")
                    .arg(rows[r][c].trimmed(), table_.cellName(into, at));
            // The text before the paste is kept so that undo can restore it.
            step.push_back({into, at, table_.cellText(into, at), *text});
        }
    {
        // All the cells are written in one batch and kept as a single undo step.
        BatchUpdate batch(table_);
        for (const Change& change : step)
            table_.setCellText(change.column, change.row, change.after);
    }
    done_.push_back(std::move(step));
    undone_.clear();
    return QString();
}

// Cells are read through normaliseCell, so number cells come out with three decimals and are
// stored that way; each line, the last too, ends with LF.
QString CellEdits::copy(int left, int top, int right, int bottom) const {
    QStringList lines;
    for (int row = top; row <= bottom; ++row) {
        QStringList cells;
        for (int column = left; column <= right; ++column)
            cells << table_.normaliseCell(column, row).trimmed();
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

bool CellEdits::undo() {
    return apply(done_, undone_, true);
}

bool CellEdits::redo() {
    return apply(undone_, done_, false);
}

// The step leaves its stack before the check, so a step that fails is lost together with the rest
// of the history.
bool CellEdits::apply(std::vector<Step>& from, std::vector<Step>& to, bool back) {
    if (from.empty())
        return false;
    Step step = std::move(from.back());
    from.pop_back();
    for (const Change& change : step)
        if (!table_.holds(change.column, change.row, back ? change.after : change.before)) {
            // The program wrote the cell since: going back would mix its values with old ones.
            forget();
            return false;
        }
    {
        BatchUpdate batch(table_);
        for (const Change& change : step)
            table_.setCellText(change.column, change.row, back ? change.before : change.after);
    }
    to.push_back(std::move(step));
    return true;
}

void CellEdits::forget() {
    done_.clear();
    undone_.clear();
}

// When no row has a name, the table's last row is used; a table with only the header row gives 0,
// so every paste is then refused.
int CellEdits::lastPointRow() const {
    for (int row = table_.rows() - 1; row >= 1; --row)
        if (!trimBlanksAndControls(table_.cellText(Col::Name, row)).isEmpty())
            return row;
    return table_.rows() - 1;
}

} // namespace abgleich
