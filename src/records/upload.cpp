// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/upload.h"

#include "core/ansicodec.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/csvimport.h"
#include "state/loadedrecord.h"

#include <QDir>

#include <cmath>

namespace abgleich {

namespace {

// Every line the change log and the correction record receive ends with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// Names and units are stripped of surrounding blanks and control characters everywhere. The
// record, the CSV body and the refusal checks therefore all see the same text.
QString trimmed(const QString& text) {
    return trimBlanksAndControls(text).toString();
}

// Going through withLf first keeps existing pairs from doubling: "a\r\nb" becomes "a\nb" and then
// "a\r\nb".
QString withCrLf(const QString& text) {
    return withLf(text).replace(QStringLiteral("\n"), kCrLf);
}

} // namespace

// CR LF must be replaced before lone CR. In the other order, "\r\n" would become "\n\n" and add an
// empty line.
QString withLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(u'\r', u'\n');
}

// The record carries whole thousandths; the neutral gain 1 goes out as "1000". A value
// recordThousandths cannot give raises instead of producing text.
QString recordNumberText(double value) {
    const auto scaled = recordThousandths(value);
    if (!scaled)
        throw AppError::invalidOperation();
    return QString::number(*scaled);
}

// A point is listed when the controller's shown value differs from the new one: "Offset" for a,
// "Gain" for b, or both on one line. `changed` counts the listed points, not the marks.
ChangeList buildChangeList(PointTable& table, int count) {
    ChangeList list;
    list.lines << QStringLiteral("geänderte Werte");
    for (int n = 1; n <= count; ++n) {
        QString mark;
        if (table.shownNumber(Col::ASps, n) != table.readCell(Col::ANeu, n).value)
            mark = QStringLiteral("  Offset ");
        if (table.shownNumber(Col::BSps, n) != table.readCell(Col::BNeu, n).value)
            mark += QStringLiteral(" Gain ");
        if (!mark.isEmpty()) {
            ++list.changed;
            list.lines << table.cellText(Col::Name, n) + mark;
        }
    }
    return list;
}

// Every problem of points 1 to count is collected, one line each naming its cell, so the operator
// sees them all at once. An empty list means the upload may go.
QStringList uploadRefusals(const PointTable& table, int count) {
    QStringList refusals;
    const auto quoted = [](const QString& text) {
        return QStringLiteral("„") + text + QStringLiteral("“");
    };
    for (int n = 1; n <= count; ++n) {
        const bool offset = isOffsetPoint(trimmed(table.cellText(Col::Name, n)));
        // The record's fields are cut at "," and the record ends at ";".
        for (const int column : {Col::Name, Col::Unit}) {
            const QString text = trimmed(table.cellText(column, n));
            if (text.contains(u',') || text.contains(u';'))
                refusals << table.cellName(column, n) + QStringLiteral(": ") + quoted(text) +
                                QStringLiteral(" enthält „,“ oder „;“, die die SPS als "
                                               "Trennzeichen liest");
            // The link carries Windows-1252: a character beyond it would reach the
            // controller, and every record, as "?".
            if (decodeAnsi(encodeAnsi(text)) != text)
                refusals << table.cellName(column, n) + QStringLiteral(": ") + quoted(text) +
                                QStringLiteral(" enthält Zeichen, die die SPS nicht darstellen "
                                               "kann (nur Windows-1252)");
        }
        // a and b are read once and serve both the number checks and the gain checks below. Empty
        // cells pass the number checks.
        const CellReading a = table.readCell(Col::ANeu, n);
        const CellReading b = table.readCell(Col::BNeu, n);
        for (const auto& [column, reading] : {std::pair{Col::ANeu, a}, std::pair{Col::BNeu, b}}) {
            if (reading.kind == CellReading::Kind::NotANumber)
                refusals << table.cellName(column, n) + QStringLiteral(": ") +
                                quoted(reading.shown) + QStringLiteral(" ist keine gültige Zahl");
            else if (reading.isNumber() && !recordThousandths(reading.value))
                refusals << table.cellName(column, n) + QStringLiteral(": ") +
                                quoted(reading.shown) +
                                QStringLiteral(" ist zu groß, um an die SPS gesendet zu werden");
        }
        // Without a new a the point goes out with the neutral correction; an offset point
        // has no gain in the controller.
        if (a.isEmpty() || offset)
            continue;
        // A gain that rounds to zero at three decimals, such as 0.0004, reaches the controller as
        // 0 just like a missing one, so both are refused.
        if (b.isEmpty())
            refusals << table.cellName(Col::BNeu, n) +
                            QStringLiteral(": fehlt, die SPS erhielte die Verstärkung 0");
        else if (b.isNumber() && recordThousandths(b.value) == 0)
            refusals << table.cellName(Col::BNeu, n) + QStringLiteral(": ") + quoted(b.shown) +
                            QStringLiteral(" ergibt auf drei Nachkommastellen die Verstärkung 0");
    }
    return refusals;
}

// Fields are "U" plus the device id, the type, two empty fields and the count, then name, unit, a
// and b for each point. For id "12", type "T" and one point "P1" in "bar" with no new a, the
// record is "U12,T,,,1,P1,bar,0,1000;".
UploadContent buildUpload(const WorkingState& state, int count) {
    const PointTable& table = state.table;
    UploadContent content;
    QStringList fields = {u'U' + state.device.geraeteId, state.device.geraetetyp, QString(),
                          QString(), QString::number(count)};
    for (int n = 1; n <= count; ++n) {
        const QString name = trimmed(table.cellText(Col::Name, n));
        const QString unit = trimmed(table.cellText(Col::Unit, n));
        fields << name << unit;
        QString aText = QStringLiteral("0");
        QString bText = QStringLiteral("1");
        // Only the text of the new-a cell decides between sending the cell values and sending the
        // neutral correction.
        if (!table.cellText(Col::ANeu, n).isEmpty()) {
            const double a = table.readCell(Col::ANeu, n).value;
            const double b = table.readCell(Col::BNeu, n).value;
            // The record gets thousandths, while the CSV keeps the cell text as shown.
            fields << recordNumberText(a) << recordNumberText(b);
            aText = table.cellText(Col::ANeu, n);
            bText = table.cellText(Col::BNeu, n);
            // Only points the coefficient store has a slot for are updated. An offset point stores
            // no gain.
            if (CoefficientStore::hasSlot(n))
                content.storeUpdates.push_back(
                    {n, a, isOffsetPoint(name) ? std::nullopt : std::optional<double>(b)});
        } else {
            fields << QStringLiteral("0") << QStringLiteral("1000");
            // The controller takes the neutral correction for such a point: the store must
            // say so, or the next report would find what the point held before.
            if (CoefficientStore::hasSlot(n))
                content.storeUpdates.push_back(
                    {n, 0.0, isOffsetPoint(name) ? std::nullopt : std::optional<double>(1.0)});
        }
        // The CSV gets one line per point: name, unit, a and b as the operator sees them. A
        // neutral point shows "0" and "1" here, not the record's "1000".
        content.csvBody +=
            name + kCsvSeparator + unit + kCsvSeparator + aText + kCsvSeparator + bText + kCrLf;
    }
    content.record = fields.join(u',') + u';';
    return content;
}

// Gives the regional date and time, a space, the comment with CR LF breaks, then the record on its
// own line. Every line ends with CR LF, so appended entries never run together.
QString changeLogEntry(const RegionalSettings& rs, const QDateTime& when, const QString& comment,
                       const QString& record) {
    return rs.formatDateTime(when) + u' ' + withCrLf(comment) + kCrLf + record + kCrLf;
}

// Gives the change log path: configdir, a native separator, then "Log_" plus the device id plus
// ".log".
QString changeLogPath(const QString& configdir, const QString& deviceId) {
    return configdir + QDir::separator() + QStringLiteral("Log_") + deviceId +
           QStringLiteral(".log");
}

// Gives the correction record path: configdir, a native separator, then "Abgleich_" plus the
// device id plus ".csv".
QString correctionRecordPath(const QString& configdir, const QString& deviceId) {
    return configdir + QDir::separator() + QStringLiteral("Abgleich_") + deviceId +
           QStringLiteral(".csv");
}

QString changeLogPath(const WorkingState& state) {
    return changeLogPath(state.configdir, state.device.geraeteId);
}

QString correctionRecordPath(const WorkingState& state) {
    return correctionRecordPath(state.configdir, state.device.geraeteId);
}

// The header holds date and time, id, type and comment, joined by kCsvSeparator; a comment with
// line breaks spans several lines. The body's lines already end with CR LF, so the final one
// closes the text with an empty line.
QString correctionRecordText(const RegionalSettings& rs, const QDateTime& when,
                             const DeviceFields& device, const QString& comment,
                             const QString& csvBody) {
    const QString header = rs.formatDateTime(when) + kCsvSeparator + device.geraeteId +
                           kCsvSeparator + device.geraetetyp + kCsvSeparator + withCrLf(comment) +
                           kCrLf;
    return header + kCsvHeading + kCrLf + csvBody + kCrLf;
}

} // namespace abgleich
