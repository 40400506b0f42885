// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/gridview.h"

namespace abgleich {

// The cells view: Enter moves to the next column and opens its editor.
class CellsView : public GridView {
    Q_OBJECT

public:
    using GridView::GridView;

    // Writes the text of an open cell editor into the table and closes the editor, so that
    // an operation started now sees what the operator typed.
    void commitOpenEditor();
    // No search by typed letters: it would read, and so round, the shown text of every row.
    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A right click opens the table's context menu only: the current cell stays and no
    // editor opens.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void moveToNextColumn();
};

} // namespace abgleich
