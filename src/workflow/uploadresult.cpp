// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// What an upload ends with: the pairs emptied, the values read back compared with those sent,
// and the report's end.
#include "bench/replyparser.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/history.h"
#include "records/logimport.h"
#include "records/textfile.h"
#include "records/upload.h"
#include "workflow/uploadtexts.h"
#include "workflow/workbench.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace abgleich {

void Workbench::emptyPairs(int count, const QString& why) {
    PointTable& table = state_.table;
    bool emptied = false;
    for (int n = 1; n <= count && n < table.rows(); ++n)
        for (int column = Col::Ref1; column <= Col::Diff4; ++column) {
            emptied = emptied || (column < Col::Diff1 && !table.cellText(column, n).isEmpty());
            table.setCellText(column, n, QString());
        }
    if (!emptied)
        return;
    emit logLine(QStringLiteral("Wertepaare geleert: ") + why);
    // Nor does the chart show them any longer.
    state_.clearChartSeries();
}

bool holdsAsSent(const LoggedPoint& out, const ControllerRecord::Point* in) {
    return in && in->a && thousandths(*in->a) == out.a1000 &&
           (isOffsetPoint(out.name) || (in->b && thousandths(*in->b) == out.b1000));
}

QStringList heldDifferences(const LoggedRecord& sent, const ControllerRecord& held) {
    QStringList differences;
    const auto thousandthsOf = [](const std::optional<double>& value) {
        const std::optional<qint64> scaled = value ? thousandths(*value) : std::nullopt;
        return scaled ? QString::number(*scaled) : QStringLiteral("–");
    };
    for (std::size_t k = 0; k < sent.points.size(); ++k) {
        const LoggedPoint& out = sent.points[k];
        const ControllerRecord::Point* in = k < held.points.size() ? &held.points[k] : nullptr;
        const bool offset = isOffsetPoint(out.name);
        if (holdsAsSent(out, in))
            continue;
        QString line =
            QStringLiteral("MS %1 %2: gesendet a = %3").arg(k + 1).arg(out.name).arg(out.a1000);
        if (!offset)
            line += QStringLiteral(", b = %1").arg(out.b1000);
        line += in ? QStringLiteral("; gelesen a = %1").arg(thousandthsOf(in->a))
                   : QStringLiteral("; nicht in der Antwort");
        if (in && !offset)
            line += QStringLiteral(", b = %1").arg(thousandthsOf(in->b));
        differences << line;
    }
    return differences;
}

std::vector<int> Workbench::showHeld(const LoggedRecord& sent, const ControllerRecord& held) {
    PointTable& table = state_.table;
    const RegionalSettings& rs = state_.regional;
    const auto note = [&rs](const char* column, qint64 sent1000) {
        return QStringLiteral("%1: Die SPS hält nach dem Übertragen diesen Wert; gesendet wurde "
                              "%2.")
            .arg(QLatin1String(column), formatFixed3(double(sent1000) / 1000.0, rs));
    };
    BatchUpdate batch(table);
    std::vector<int> rows;
    for (std::size_t k = 0; k < sent.points.size() && k < held.points.size(); ++k) {
        const int row = int(k) + 1;
        const LoggedPoint& out = sent.points[k];
        const ControllerRecord::Point& in = held.points[k];
        // A point the table no longer shows where it was sent from stays as it is.
        if (table.cellText(Col::Name, row).trimmed() != out.name.trimmed() || !in.a)
            continue;
        table.setCellNumber(Col::ASps, row, *in.a);
        rows.push_back(row);
        if (thousandths(*in.a) != out.a1000)
            table.markCell(Col::ASps, row, note("a (SPS)", out.a1000));
        if (isOffsetPoint(out.name) || !in.b)
            continue;
        table.setCellNumber(Col::BSps, row, *in.b);
        if (thousandths(*in.b) != out.b1000)
            table.markCell(Col::BSps, row, note("b (SPS)", out.b1000));
    }
    return rows;
}

// The values read back compared with those sent (a and b times 1000; only a for an offset
// point). What was read goes into columns a (SPS) and b (SPS), as a read with F1 puts it
// there; the store, the new coefficients, the pairs and the device fields stay as they are.
// Returns the result for the protocol and the report; a difference also gives the warning
// for the operator, which is shown once the records are written, and the report's verdict as
// left is worked out with what the controller holds.
QString Workbench::compareReadBack(const QString& sentRecord, const QString& body, QString* warning,
                                   AdjustmentReport* report,
                                   std::optional<std::vector<int>>* heldRows) {
    const CorrectionReply held = parseCorrectionReply(body, state_.regional);
    const auto* record = std::get_if<ControllerRecord>(&held);
    const std::optional<LoggedRecord> sent = parseUploadRecord(sentRecord);
    if (!record || !sent)
        return notConfirmed(QStringLiteral("die SPS sendet keine lesbare Liste"));
    *heldRows = showHeld(*sent, *record);
    const QStringList differences = heldDifferences(*sent, *record);

    if (differences.isEmpty())
        return confirmedState(qsizetype(sent->points.size()));
    if (report)
        judgeAsHeld(*report, *sent, *record);
    // The box stays on the screen however many points differ; the protocol has them all.
    *warning = QStringLiteral("Die SPS hält nach dem Übertragen andere Werte als "
                              "gesendet (Werte mal 1000):\n") +
               atMost(differences, kBoxLines, QStringLiteral(" (alle im Protokoll)")).join(u'\n');
    return QStringLiteral("%1 von %2 Messstellen weichen ab: ")
               .arg(differences.size())
               .arg(sent->points.size()) +
           differences.join(QStringLiteral("; "));
}

// A report written after an upload goes into the protocol; one of the table as it stands is
// shown in a box. A report that could not be written is an error, after an upload one that
// says the values went out.
void Workbench::reportEnded(const ReportOutcome& outcome, bool uploaded, qint64 uploadId,
                            const QString& saved) {
    if (!outcome.error.isEmpty()) {
        dialogs_.showErrorBox(uploaded ? kAlreadySent + outcome.error : outcome.error);
    } else if (uploaded) {
        emit logLine(QStringLiteral("Abgleichprotokoll gespeichert: ") +
                     QDir::toNativeSeparators(outcome.path));
        if (uploadId > 0) {
            // The report's hash goes with the upload's row.
            try {
                records().setReport(uploadId, QFileInfo(outcome.path).fileName(),
                                    fileSha256(outcome.path));
                plant_.pushSoon();
            } catch (const AppError& e) {
                dialogs_.showErrorBox(kAlreadySent + e.message());
            }
        }
    } else
        dialogs_.showNotice(saved + QDir::toNativeSeparators(outcome.path));
}

} // namespace abgleich
