// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QSortFilterProxyModel>

namespace abgleich {

// Shows the table's data rows with row 0 (the captions) as the views' header, so the
// caption row stays in view when the table scrolls.
class CaptionRowProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit CaptionRowProxy(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* source) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

} // namespace abgleich
