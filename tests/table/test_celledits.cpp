// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The operator's edits of the table: a block pasted from a spreadsheet, a block copied, undo
// and redo.
#include "support/qtprint.h"
#include "table/celledits.h"

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;

namespace {

// Three points; their value pairs empty but one.
class Edits : public ::testing::Test {
protected:
    Edits() {
        table.setRows(4);
        for (int row = 1; row <= 3; ++row)
            table.setCellText(Col::Name, row, u"TA_%1"_s.arg(row));
        table.setCellText(Col::ref(1), 2, u"5"_s);
    }
    QStringList texts(int row) const {
        QStringList cells;
        for (int column = Col::Ref1; column <= Col::tm(Col::Pairs); ++column)
            cells << table.cellText(column, row);
        return cells;
    }

    PointTable table{RegionalSettings::german()};
    CellEdits edits{table};
};

} // namespace

// German or "." decimals, blanks around, an empty cell empties; each pasted cell holds a text
// the table reads as the number pasted. One undo takes the whole block back.
TEST_F(Edits, ABlockFromASpreadsheetFillsTheCellsFromTheCurrentOne) {
    EXPECT_EQ(edits.paste(Col::tm(1), 1, u"20,5\t30.25\t 40 \r\n\t-1.5E2\t7\r\n"_s), QString());
    EXPECT_EQ(texts(1),
              (QStringList{u""_s, u"20,5"_s, u"30,25"_s, u"40"_s, u""_s, u""_s, u""_s, u""_s}));
    EXPECT_EQ(texts(2),
              (QStringList{u"5"_s, u""_s, u"-1,5E2"_s, u"7"_s, u""_s, u""_s, u""_s, u""_s}));
    EXPECT_EQ(table.readCell(Col::ref(2), 1).value, 30.25);
    EXPECT_EQ(table.readCell(Col::ref(2), 2).value, -150.0);
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(texts(1), QStringList(8));
    EXPECT_EQ(texts(2).first(), u"5"_s);
    ASSERT_TRUE(edits.redo());
    EXPECT_EQ(table.cellText(Col::ref(2), 1), u"30,25"_s);
}

// A block is refused whole and named: past the tm column of the fourth pair, past the last
// point, into a column not of the pairs, with a value that is no number.
TEST_F(Edits, ABlockThatDoesNotFitOrHoldsNoNumberIsRefusedWhole) {
    struct Case {
        int column;
        int row;
        QString block;
        QString says;
    };
    for (const Case& c :
         {Case{Col::tm(4) - 1, 1, u"1\t2\t3"_s,
               u"Der Block (1 Zeile × 3 Spalten) reicht ab Messstelle 1 (TA_1), Ref 4"_s},
          Case{Col::ref(1), 2, u"1\n2\n3"_s,
               u"(3 Zeilen × 1 Spalte) reicht ab Messstelle 2 (TA_2), Ref 1 über die letzte "
               u"Messstelle (3) hinaus"_s},
          Case{Col::ANeu, 1, u"1\t2"_s, u"nur in die Spalten Ref und tm"_s},
          Case{Col::ref(1), 1, u"1\t2\n3\tzwei"_s,
               u"„zwei“ ist keine Zahl (für Messstelle 2 (TA_2), tm 1)"_s},
          Case{Col::ref(1), 1, u"1,5.3"_s, u"„1,5.3“ ist keine Zahl"_s}}) {
        const QString why = edits.paste(c.column, c.row, c.block);
        EXPECT_TRUE(why.contains(c.says)) << why.toStdString();
        EXPECT_TRUE(why.endsWith(u"nichts wurde eingefügt."_s)) << why.toStdString();
        EXPECT_EQ(texts(1), QStringList(8)) << c.block.toStdString();
        EXPECT_EQ(table.cellText(Col::ANeu, 1), QString());
    }
    EXPECT_FALSE(edits.canUndo());
}

// Typed edits undo in turn and redo; a new edit ends what could be redone; a cell the
// program wrote since (a computation, the upload emptying the pairs) is not undone over, and
// what could be undone is forgotten; so is all of it when a record is read.
TEST_F(Edits, UndoGoesBackOverTheOperatorsEditsOnly) {
    table.setCellText(Col::ref(1), 1, u"10"_s);
    edits.typed(Col::ref(1), 1, QString(), u"10"_s);
    table.setCellText(Col::tm(1), 1, u"10,4"_s);
    edits.typed(Col::tm(1), 1, QString(), u"10,4"_s);
    ASSERT_TRUE(edits.undo());
    EXPECT_EQ(table.cellText(Col::tm(1), 1), QString());
    EXPECT_EQ(table.cellText(Col::ref(1), 1), u"10"_s);
    ASSERT_TRUE(edits.redo());
    EXPECT_EQ(table.cellText(Col::tm(1), 1), u"10,4"_s);
    // Shown in the grid, "10,4" reads "10,400": still the operator's edit.
    EXPECT_EQ(table.normaliseCell(Col::tm(1), 1), u"10,400"_s);
    ASSERT_TRUE(edits.undo());
    ASSERT_TRUE(edits.redo());
    ASSERT_TRUE(edits.undo());
    table.setCellText(Col::tm(1), 1, u"11"_s);
    edits.typed(Col::tm(1), 1, QString(), u"11"_s);
    EXPECT_FALSE(edits.redo());

    table.setCellText(Col::tm(1), 1, QString()); // the program empties the pair
    EXPECT_FALSE(edits.undo());
    EXPECT_EQ(table.cellText(Col::tm(1), 1), QString());
    EXPECT_EQ(table.cellText(Col::ref(1), 1), u"10"_s);
    EXPECT_FALSE(edits.canUndo());

    edits.typed(Col::ref(1), 3, QString(), u"1"_s);
    ASSERT_TRUE(edits.canUndo());
    table.clear();
    EXPECT_FALSE(edits.canUndo());
    edits.typed(Col::ref(1), 3, QString(), u"1"_s);
    emit table.replaced(); // a record imported
    EXPECT_FALSE(edits.canUndo());
}

// A copied block reads as the table shows its cells: three decimals, tabs between cells.
TEST_F(Edits, ASelectionIsCopiedAsATabSeparatedBlock) {
    table.setCellNumber(Col::ASps, 1, 0.5);
    table.setCellText(Col::tm(1), 2, u"5,0004"_s);
    EXPECT_EQ(edits.copy(Col::Name, 1, Col::ASps, 2), u"TA_1\t\t0,500\nTA_2\t\t\n"_s);
    EXPECT_EQ(edits.copy(Col::ref(1), 2, Col::tm(1), 2), u"5,000\t5,000\n"_s);
}
