// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/captionrowproxy.h"

#include "table/pointtable.h"
#include "ui/gridstyle.h"

namespace abgleich {

CaptionRowProxy::CaptionRowProxy(QObject* parent) : QSortFilterProxyModel(parent) {}

void CaptionRowProxy::setSourceModel(QAbstractItemModel* source) {
    QSortFilterProxyModel::setSourceModel(source);
    // A row added, removed or a reset can change what row 0 holds, so every caption is announced
    // again.
    const auto allCaptions = [this] { emit headerDataChanged(Qt::Horizontal, 0, Col::Count - 1); };
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Only a change whose range starts at row 0 reaches the captions; its column range
                // is passed on as it is.
                if (from.row() == 0)
                    emit headerDataChanged(Qt::Horizontal, from.column(), to.column());
            });
    // These handlers are added on every call, the earlier source's included.
    connect(source, &QAbstractItemModel::rowsInserted, this, allCaptions);
    connect(source, &QAbstractItemModel::rowsRemoved, this, allCaptions);
    connect(source, &QAbstractItemModel::modelReset, this, allCaptions);
}

QVariant CaptionRowProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !sourceModel())
        return QSortFilterProxyModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        // Row 0 is read with EditRole, not the display request of the table.
        return sourceModel()->index(0, section).data(Qt::EditRole);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(gridstyle::columnAlignment(section) | Qt::AlignVCenter);
    default:
        // Other roles give nothing, so the header shows neither tooltips nor decorations from the
        // table.
        return {};
    }
}

bool CaptionRowProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // Row 0 is filtered out, so proxy row r shows source row r + 1.
    return sourceRow != 0;
}

} // namespace abgleich
