// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "state/loadedrecord.h"

#include "core/errors.h"
#include "core/text.h"

namespace abgleich {

// Only the first two characters are compared, ignoring case: "Offset1" and "OF" are offset points;
// a name of one character or none never equals "of" and so is not one.
bool isOffsetPoint(QStringView name) {
    return name.first(qMin<qsizetype>(2, name.size())).compare(u"of", Qt::CaseInsensitive) == 0;
}

void applyRecord(WorkingState& state, ControllerRecord&& record) {
    DeviceFields& device = state.device;
    device.geraeteId = record.geraeteId;
    device.geraetetyp = record.geraetetyp;
    device.spsVersion = record.spsVersion;
    // A record without a last correction leaves the field's earlier value in place.
    if (record.lastCorrection)
        device.lastCorrection = *record.lastCorrection;
    device.anzMS = record.countText;
    state.anzMS = record.count;
    // Both the count and its upper bound take the record's count; the count's text goes to the
    // device field as read.
    state.msUpperBound = record.count;

    {
        PointTable& table = state.table;
        BatchUpdate batch(table);
        // Until the last point has been written, the table holds a broken-off list.
        state.readBrokeOff = true;
        table.clear();
        // Row 0 holds the headings, so count points need count + 1 rows.
        table.setRows(record.count + 1);
        table.writeHeaderRow();
        table.writeRowNumbers();
        int k = 0;
        for (ControllerRecord::Point& point : record.points) {
            ++k;
            table.setCellText(Col::Name, k, std::move(point.name));
            // An offset point's new a and b are emptied before its a is checked, so they stay
            // empty even when the list breaks off at that point.
            if (point.offset) {
                table.setCellText(Col::ANeu, k, QString());
                table.setCellText(Col::BNeu, k, QString());
            }
            table.setCellText(Col::Unit, k, std::move(point.unit));
            // A point without a, or a non-offset point without b, ends the walk: its name and unit
            // stay, its coefficient cells stay empty, as do all later rows after the clear.
            if (!point.a)
                break;
            state.coef.setA(k, *point.a);
            if (!point.offset) {
                if (!point.b)
                    break;
                state.coef.setB(k, *point.b);
            }
            // The cells are filled from what coef now holds, so the table and coef agree for every
            // point read.
            table.setCellNumber(Col::ASps, k, state.coef.a(k));
            table.setCellNumber(Col::ANeu, k, state.coef.a(k));
            if (point.offset) {
                table.setCellText(Col::BSps, k, QString());
                table.setCellText(Col::BNeu, k, QString());
            } else {
                table.setCellNumber(Col::BSps, k, state.coef.b(k));
                table.setCellNumber(Col::BNeu, k, state.coef.b(k));
            }
        }
        // The flag ends as the record reports it, even when the walk stopped early at a missing a
        // or b.
        state.readBrokeOff = record.brokeOff;
    }
    // The chart series are cleared only after a complete read.
    if (!record.brokeOff)
        state.clearChartSeries();
    state.notifyDeviceFieldsChanged();
}

void applyRecord(WorkingState& state, const FileRecord& record) {
    state.device.lastCorrection = record.lastCorrection;
    state.device.geraeteId = record.geraeteId;
    state.device.geraetetyp = record.geraetetyp;
    // A file ending after its first line still updates and announces the device fields, then
    // throws; the table is left untouched.
    if (record.endsAfterFirstLine) {
        state.notifyDeviceFieldsChanged();
        throw AppError::listIndexOutOfBounds(0);
    }
    const int count = int(record.points.size());
    state.anzMS = count;
    state.device.anzMS = QString::number(count);
    state.notifyDeviceFieldsChanged();

    PointTable& table = state.table;
    BatchUpdate batch(table);
    // The table is not cleared: rows past the count are dropped, while kept rows keep their other
    // cells, such as Ref and tm.
    table.setRows(count + 1);
    state.readBrokeOff = false; // every row now comes from the file
    const int columns[] = {Col::Name, Col::Unit, Col::ANeu, Col::BNeu};
    for (int k = 1; k <= count; ++k) {
        const QStringList& fields = record.points[std::size_t(k - 1)];
        // Up to four fields fill name, unit, new a and new b in that order; further fields are
        // ignored, and missing ones leave those cells as they were.
        for (qsizetype f = 0; f < fields.size() && f < 4; ++f)
            table.setCellText(columns[f], k, fields[f]);
        // The cells show their numbers with three decimals from now on; a field that is no
        // number gives the neutral correction, as an empty one does.
        table.normaliseCell(Col::ANeu, k);
        table.normaliseCell(Col::BNeu, k);
        const CellReading a = table.readCell(Col::ANeu, k);
        const CellReading b = table.readCell(Col::BNeu, k);
        // A field such as "x" or an empty one gives a = 0 and b = 1.
        state.coef.setA(k, a.isNumber() ? a.value : 0.0);
        state.coef.setB(k, b.isNumber() ? b.value : 1.0);
    }
    // Announcing the replaced table makes CellEdits forget its undo history.
    emit table.replaced();
}

} // namespace abgleich
