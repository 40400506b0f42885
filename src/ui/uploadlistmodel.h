// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/regionalsettings.h"
#include "records/recordsdb.h"

#include <QAbstractTableModel>

namespace abgleich {

// The uploads of the history, newest first.
class UploadListModel : public QAbstractTableModel {
public:
    // Keeps references to the history and the settings, not copies, so both must outlive the
    // model. Every call reads whatever they hold at that moment.
    UploadListModel(const DeviceHistory& history, const RegionalSettings& rs, QObject* parent)
        : QAbstractTableModel(parent), history_(history), rs_(rs) {}

    // Rows run from the newest upload. With 5 uploads, row 0 is upload 4 and row 4 is upload 0.
    // rowOf is the inverse. Both expect an index within range.
    std::size_t uploadAt(int row) const { return history_.uploads.size() - 1 - std::size_t(row); }
    int rowOf(std::size_t upload) const { return int(history_.uploads.size() - 1 - upload); }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: no index has child rows.
        return parent.isValid() ? 0 : int(history_.uploads.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 4;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const UploadSummary& upload = history_.uploads[uploadAt(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case 0:
                return rs_.formatDateTime(upload.when());
            case 1:
                // Line breaks in the comment become " / " so that the cell shows one line. The
                // tooltip gives the comment as stored.
                return QString(upload.comment).replace(u'\n', QStringLiteral(" / "));
            case 2:
                return QString::number(upload.points);
            default:
                return upload.stateShown();
            }
        case Qt::ToolTipRole:
            return index.column() == 1   ? QVariant(upload.comment)
                   : index.column() == 3 ? QVariant(upload.stateShown())
                                         : QVariant();
        case Qt::TextAlignmentRole:
            // Only the count of points is right-aligned; all cells are centred vertically.
            return QVariant::fromValue((index.column() == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only the horizontal header's display text is given; any other orientation or role gets
        // an empty value.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case 0:
            return QStringLiteral("Übertragen am");
        case 1:
            return QStringLiteral("Kommentar");
        case 2:
            return QStringLiteral("Messstellen");
        default:
            // The default case covers column 3, the state.
            return QStringLiteral("Zustand");
        }
    }

private:
    const DeviceHistory& history_;
    const RegionalSettings& rs_;
};

} // namespace abgleich
