// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "calc/recalculation.h"
#include "core/ansicodec.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/recordsregister.h"
#include "workflow/authorisation.h"
#include "workflow/reportcontent.h"
#include "workflow/workbench.h"

#include <QCryptographicHash>

namespace abgleich {

namespace {

// A point's row as it bears on a report: name, unit, coefficients, pairs and new values
// (not the deviations, which follow from them).
QString rowText(const PointTable& table, int n) {
    // Columns from Name up to Count are taken, except Diff1 to Diff4. They are joined with the
    // 0x1F control character, so that cells "ab","c" and "a","bc" give different texts unless a
    // cell itself holds that character.
    QStringList cells;
    for (int column = Col::Name; column < Col::Count; ++column)
        if (column < Col::Diff1 || column > Col::Diff4)
            cells << table.cellText(column, n);
    return cells.join(u'\x1f');
}

std::vector<QString> rowTexts(const PointTable& table, int count) {
    // Index 0 stays empty so that entry n is row n. For example, a count of 3 gives four entries,
    // 1 to 3 filled. A negative count gives one empty entry, and rows past the table's last row
    // stay empty.
    std::vector<QString> rows(std::size_t(std::max(count, 0)) + 1);
    for (int n = 1; n <= count && n < table.rows(); ++n)
        rows[std::size_t(n)] = rowText(table, n);
    return rows;
}

} // namespace

const QHash<QString, double>& Workbench::tolerances() {
    const QString type = state_.device.geraetetyp.trimmed();
    // Cached per trimmed device type and read again only when the type changes or the cache is
    // reset. On an AppError the records handle is reset and an empty hash is cached for this type,
    // so the read is not retried until then.
    if (!tolerances_ || tolerances_->first != type) {
        QHash<QString, double> read;
        try {
            read = RecordsRegister(records()).tolerances(type);
        } catch (const AppError&) {
            records_.reset(); // judged without tolerances: nothing passes
        }
        tolerances_.emplace(type, std::move(read));
    }
    return tolerances_->second;
}

const DeviceTypeSettings& Workbench::typeSettings() {
    const QString type = state_.device.geraetetyp.trimmed();
    // Same caching as tolerances(): on an AppError, default-constructed settings are cached for
    // the type.
    if (!typeSettings_ || typeSettings_->first != type) {
        DeviceTypeSettings read;
        try {
            read = RecordsRegister(records()).deviceType(type);
        } catch (const AppError&) {
            records_.reset();
        }
        typeSettings_.emplace(type, read);
    }
    return typeSettings_->second;
}

std::optional<Workbench::PointJudgement> Workbench::judgePoint(int n) {
    // Rows are numbered from 1; row 0 and rows past the table give no judgement.
    if (n < 1 || n >= state_.table.rows())
        return std::nullopt;
    // A row as it stood at the last upload was judged by that upload's report: its pairs
    // were read with the coefficients the controller held before.
    const std::size_t k = std::size_t(n);
    // Reused only if the upload kept a text for this row, its report has at least n points, and
    // the row text is unchanged. Report points are indexed from 0, table rows from 1, hence k - 1.
    if (lastUpload_ && k < lastUpload_->rows.size() && k <= lastUpload_->report.points.size() &&
        lastUpload_->rows[k] == rowText(state_.table, n)) {
        const ReportPoint& point = lastUpload_->report.points[k - 1];
        if (point.pairs.empty())
            return std::nullopt;
        return PointJudgement{
            point.asFound(), point.asLeft(),
            verdictsToolTip(point, state_.regional) +
                QStringLiteral("\n(Stand der Übertragung Nr. %1)").arg(lastUpload_->report.number)};
    }
    // A row without pairs has no verdict: the tolerances (and the records that hold them) are
    // not asked, so that the first frame of the window does not wait for the records file.
    if (presentPairs(state_.table, n).pairs.empty())
        return std::nullopt;
    // Otherwise the row is judged afresh, with the current tolerances, the standard now in use and
    // the device type's settings; standardInUse reads the register on each call.
    ReportPoint point = reportPoint(state_, n, ReportKind::Upload, tolerances());
    assessPoint(point, standardInUse(), typeSettings());
    return PointJudgement{point.asFound(), point.asLeft(), verdictsToolTip(point, state_.regional)};
}

std::optional<ReferenceStandard> Workbench::standardInUse() {
    // An empty id means no standard is chosen. Otherwise the register's standards are searched for
    // the id; an AppError resets the records handle and gives no standard.
    if (reportSettings_.standardId.isEmpty())
        return std::nullopt;
    try {
        for (const ReferenceStandard& standard : RecordsRegister(records()).standards())
            if (standard.id == reportSettings_.standardId)
                return standard;
    } catch (const AppError&) {
        records_.reset();
    }
    return std::nullopt;
}

// The result has three cases: nullopt stops the caller, an empty string lets it go on with nothing
// to record, and a non-empty string is the reason given for using an expired standard.
std::optional<QString> Workbench::acceptStandard() {
    const std::optional<ReferenceStandard> standard = standardInUse();
    const QDate today = clock_.now().date();
    const QString type = state_.device.geraetetyp.trimmed();
    // An accredited type needs a chosen standard with no missing entries before expiry is looked
    // at; either lack stops with a warning.
    if (typeSettings().accredited) {
        const QString stop =
            QStringLiteral("Geräteart „%1“ wird akkreditiert kalibriert: ").arg(type);
        if (!standard) {
            dialogs_.showWarning(stop + QStringLiteral("Es ist kein Prüfmittel gewählt. Bitte "
                                                       "unter „Prüfmittel…“ eines wählen."));
            return std::nullopt;
        }
        if (const QString missing = standard->missingEntries(); !missing.isEmpty()) {
            dialogs_.showWarning(stop + QStringLiteral("Das Prüfmittel „%1“ ist dafür nicht "
                                                       "geeignet. %2")
                                            .arg(standard->id, missing));
            return std::nullopt;
        }
    }
    // Past this point, a type that is not accredited may go on with no standard at all; any
    // standard that has not expired passes for either kind.
    if (!standard || !standard->expiredOn(today))
        return QString();
    const QString expired = QStringLiteral("Das Prüfmittel „%1“ (%2) ist nur bis %3 kalibriert.")
                                .arg(standard->id, standard->description,
                                     state_.regional.formatDate(standard->validUntil.startOfDay()));
    if (typeSettings().accredited) {
        const std::optional<QString> reason = dialogs_.askText(
            QStringLiteral("Begründung"),
            expired + QStringLiteral(" Geräteart „%1“ wird akkreditiert kalibriert: "
                                     "fortfahren nur mit einer Begründung, die das Protokoll "
                                     "und die Aufzeichnungen festhalten.")
                          .arg(type),
            QStringLiteral("Fortfahren"));
        if (!reason)
            return std::nullopt;
        // A reason made only of blanks counts as none; the stored reason is trimmed.
        if (reason->trimmed().isEmpty()) {
            dialogs_.showWarning(QStringLiteral("Ohne Begründung wird mit dem abgelaufenen "
                                                "Prüfmittel nicht fortgefahren."));
            return std::nullopt;
        }
        return reason->trimmed();
    }
    // A type that is not accredited only needs a yes; an empty reason is returned, so nothing is
    // recorded as a reason.
    if (!dialogs_.askYesNo(expired + QStringLiteral(" Das Abgleichprotokoll vermerkt, dass es "
                                                    "abgelaufen war. Trotzdem fortfahren")))
        return std::nullopt;
    return QString();
}

bool Workbench::acceptConditions(AdjustmentReport& report) {
    const std::optional<QString> reason = acceptStandard();
    if (!reason)
        return false;
    // Stored even when empty, which overwrites any earlier reason on the report.
    report.expiredReason = *reason;
    if (!typeSettings().accredited)
        return true;
    // Only accredited types are asked for the environment; cancelling leaves it empty and the
    // caller stops.
    report.environment = dialogs_.askEnvironment(
        QStringLiteral("Geräteart „%1“ wird akkreditiert kalibriert: bitte die "
                       "Umgebungsbedingungen während der Messung eintragen; das Protokoll nennt "
                       "sie.")
            .arg(state_.device.geraetetyp.trimmed()));
    return report.environment.has_value();
}

void Workbench::identify(AdjustmentReport& report) {
    // An empty operator name in the settings falls back to the system user's full name.
    report.operatorName = reportSettings_.operatorName.isEmpty() ? systemUserFullName()
                                                                 : reportSettings_.operatorName;
    try {
        // If the bench name cannot be read, the records handle is reset and the report keeps
        // whatever bench name it already had.
        report.benchName = records().benchName();
    } catch (const AppError&) {
        records_.reset();
    }
    // Standard and type are overwritten with those in use now, and assessReport then judges the
    // report with them.
    report.standard = standardInUse();
    report.laboratory = reportSettings_.laboratory;
    report.laboratoryAddress = reportSettings_.laboratoryAddress;
    report.procedure = reportSettings_.procedure;
    report.type = typeSettings();
    assessReport(report);
}

void Workbench::writeTableReport() {
    guarded([this] {
        if (!checkDeviceId(state_.device.geraeteId, dialogs_) || !reports_.enabled())
            return;
        const int count = strToInt(state_.device.anzMS);
        AdjustmentReport report;
        // The upload's report is reused only when the device record matches and the row texts
        // match. Since rowTexts has count + 1 entries, a changed point count also fails the match
        // and a new report is built.
        if (lastUpload_ && lastUpload_->report.device == state_.device &&
            lastUpload_->rows == rowTexts(state_.table, count)) {
            // Nothing changed since the upload: its report again, as a copy that says the
            // values were sent.
            report = lastUpload_->report;
            report.kind = ReportKind::Table;
            report.uploadNumber = lastUpload_->report.number;
            report.uploadedAt = lastUpload_->report.when;
            report.replacedBy = newestAmendment(lastUpload_->id);
        } else {
            report = buildAdjustmentReport(state_, count, ReportKind::Table, tolerances());
        }
        // The copy gets the current time; uploadedAt keeps when the upload was made.
        report.when = clock_.now();
        // A copy keeps what the upload's verdicts rested on: its standard and type.
        const std::optional<ReferenceStandard> standard = report.standard;
        const DeviceTypeSettings type = report.type;
        identify(report);
        if (!report.uploadNumber.isEmpty()) {
            report.standard = standard;
            report.type = type;
            assessReport(report);
        }
        try {
            // A copy is numbered against its upload's id; without an upload, 0 is passed.
            report.number =
                records().drawReportNumber(ReportSeries::Table, lastUpload_ ? lastUpload_->id : 0,
                                           report.when.toMSecsSinceEpoch());
        } catch (const AppError&) {
            records_.reset(); // the report is written without a number, and says so
        }
        const QString saved =
            report.uploadNumber.isEmpty()
                ? QStringLiteral("Das Abgleichprotokoll (nicht übertragen) wurde gespeichert:\n")
                : QStringLiteral("Die Abschrift des Abgleichprotokolls Nr. %1 wurde "
                                 "gespeichert:\n")
                      .arg(report.uploadNumber);
        // A copy of an upload's report is recorded with that upload.
        const qint64 copyOf = report.uploadNumber.isEmpty() || !lastUpload_ ? 0 : lastUpload_->id;
        // Taken before the report is moved into the queue, since the callback needs it afterwards.
        const QString number = report.number;
        reports_.start(std::move(report), state_.configdir,
                       [this, saved, copyOf, number](const ReportOutcome& outcome) {
                           reportEnded(outcome, false, 0, saved);
                           recordReportEvent(outcome, copyOf, number,
                                             QStringLiteral("(Abschrift)"));
                       });
    });
}

void Workbench::recordCheck() {
    guarded([this] {
        if (!checkDeviceId(state_.device.geraeteId, dialogs_) || !reports_.enabled())
            return;
        // A check needs an upload in this session to the same device id.
        if (!lastUpload_ || lastUpload_->report.device.geraeteId != state_.device.geraeteId) {
            dialogs_.showWarning(QStringLiteral(
                "Eine Nachmessung lässt sich nur nach einer Übertragung an dieses Gerät "
                "protokollieren (F2)."));
            return;
        }
        const int count = strToInt(state_.device.anzMS);
        // The upload emptied the pairs: those in the table now were typed after it, read with
        // its coefficients.
        AdjustmentReport report =
            buildAdjustmentReport(state_, count, ReportKind::Check, tolerances());
        // At least one point must have pairs.
        if (std::none_of(report.points.begin(), report.points.end(),
                         [](const ReportPoint& p) { return !p.pairs.empty(); })) {
            dialogs_.showWarning(QStringLiteral(
                "Seit der Übertragung wurden keine Wertepaare neu eingegeben. Für die "
                "Nachmessung bitte Ref und tm der nachgemessenen Messstellen eingeben."));
            return;
        }
        if (!acceptConditions(report))
            return;
        report.when = clock_.now();
        report.uploadNumber = lastUpload_->report.number;
        report.uploadedAt = lastUpload_->report.when;
        identify(report);
        // Unlike writeTableReport, an AppError here is not caught in this function, so the pairs
        // are not emptied and no report is started.
        report.number = records().drawReportNumber(ReportSeries::Check, lastUpload_->id,
                                                   report.when.toMSecsSinceEpoch());
        // Each pair counts in one check only: a later check takes the pairs typed after this.
        emptyPairs(count, QStringLiteral("festgehalten im Protokoll der Nachmessung Nr. ") +
                              report.number + QStringLiteral("."));
        // The check is recorded with its upload, with the pairs it took.
        const QString keeps = checkEventKeeps(report);
        const qint64 uploadId = lastUpload_->id;
        const QString number = report.number;
        // Here the event is recorded before the end is told, the reverse of the order in
        // writeTableReport.
        reports_.start(std::move(report), state_.configdir,
                       [=, this](const ReportOutcome& outcome) {
                           recordReportEvent(outcome, uploadId, number,
                                             QStringLiteral("(Nachmessung)"), keeps);
                           reportEnded(outcome, false, 0,
                                       QStringLiteral("Das Protokoll der Nachmessung wurde "
                                                      "gespeichert:\n"));
                       });
    });
}

void Workbench::editTolerances() {
    guarded([this] {
        const QString type = state_.device.geraetetyp.trimmed();
        if (type.isEmpty()) {
            dialogs_.showWarning(QStringLiteral(
                "Toleranzen gelten je Geräteart: bitte zuerst die Geräteart eintragen."));
            return;
        }
        const QHash<QString, double> held = RecordsRegister(records()).tolerances(type);
        std::vector<ToleranceRow> rows;
        // Limited to the table's last row (row 0 is not a point), so a point count larger than the
        // table is cut down.
        const int count = std::min(strToInt(state_.device.anzMS), state_.table.rows() - 1);
        for (int n = 1; n <= count; ++n) {
            ToleranceRow row;
            row.name = trimBlanksAndControls(state_.table.cellText(Col::Name, n)).toString();
            // Rows without a name have no tolerance to edit and are left out.
            if (row.name.isEmpty())
                continue;
            row.unit = trimBlanksAndControls(state_.table.cellText(Col::Unit, n)).toString();
            if (const auto it = held.constFind(row.name); it != held.cend())
                row.tolerance = *it;
            rows.push_back(row);
        }
        RecordsRegister reg(records());
        const QString device = state_.device.geraeteId.trimmed();
        const ToleranceEdit current{rows, reg.typeInterval(type), reg.deviceInterval(device)};
        const std::optional<ToleranceEdit> edited = dialogs_.editTolerances(type, device, current);
        if (!edited)
            return;
        // The intervals are written only when one of them changed.
        if (edited->typeMonths != current.typeMonths ||
            edited->deviceMonths != current.deviceMonths) {
            reg.setIntervals(type, edited->typeMonths, device, edited->deviceMonths);
            emit logLine(QStringLiteral("Kalibrierintervall der Geräteart %1: %2 Monate%3")
                             .arg(type)
                             .arg(edited->typeMonths)
                             .arg(edited->deviceMonths && !device.isEmpty()
                                      ? QStringLiteral(", für Gerät %1: %2 Monate")
                                            .arg(device)
                                            .arg(*edited->deviceMonths)
                                      : QString()));
        }
        QHash<QString, std::optional<double>> changes;
        // A row counts as changed when its tolerance differs from the stored one, including a new
        // entry or a removed one. For example, stored {"U1": 0.5} with U1 cleared to no value
        // gives changes {"U1": nullopt}.
        for (const ToleranceRow& row : edited->rows)
            if (row.tolerance !=
                (held.contains(row.name) ? std::optional(held.value(row.name)) : std::nullopt))
                changes.insert(row.name, row.tolerance);
        if (changes.isEmpty())
            return;
        // The cache is dropped so that the next tolerances() call reads the saved values.
        tolerances_.reset();
        reg.setTolerances(type, changes);
        emit logLine(QStringLiteral("Toleranzen für Geräteart %1 gespeichert (%2 geändert)")
                         .arg(type)
                         .arg(changes.size()));
        emit tolerancesChanged();
    });
}

void Workbench::editDeviceType() {
    guarded([this] {
        const QString type = state_.device.geraetetyp.trimmed();
        if (type.isEmpty()) {
            dialogs_.showWarning(QStringLiteral("Die Kalibrierung gilt je Geräteart: bitte "
                                                "zuerst die Geräteart eintragen."));
            return;
        }
        const DeviceTypeSettings current = RecordsRegister(records()).deviceType(type);
        const std::optional<DeviceTypeSettings> edited = dialogs_.editDeviceType(type, current);
        // A cancelled dialog or unchanged settings writes nothing and emits nothing.
        if (!edited || *edited == current)
            return;
        RecordsRegister(records()).setDeviceType(type, *edited);
        // The cache is dropped after the write, so typeSettings() reads the new settings.
        typeSettings_.reset();
        emit logLine(QStringLiteral("Geräteart %1: %2, Entscheidungsregel %3")
                         .arg(type,
                              edited->accredited ? QStringLiteral("akkreditierte Kalibrierung")
                                                 : QStringLiteral("nicht akkreditiert"),
                              ruleName(edited->rule)));
        emit tolerancesChanged();
    });
}

void Workbench::editStandards() {
    guarded([this] {
        const StandardsChoice current{RecordsRegister(records()).standards(),
                                      reportSettings_.standardId};
        const std::optional<StandardsChoice> edited = dialogs_.editStandards(current);
        if (!edited)
            return;
        // The list is written with the current time only if it changed; the choice in use is kept
        // in the report settings, not in the register.
        if (edited->standards != current.standards)
            RecordsRegister(records()).setStandards(edited->standards,
                                                    clock_.now().toMSecsSinceEpoch());
        if (edited->inUse != reportSettings_.standardId) {
            reportSettings_.standardId = edited->inUse;
            emit reportSettingsChanged(reportSettings_);
            emit logLine(edited->inUse.isEmpty()
                             ? QStringLiteral("Kein Prüfmittel gewählt")
                             : QStringLiteral("Prüfmittel in Gebrauch: ") + edited->inUse);
        }
    });
}

// The upload's report, signed and numbered, and what the next report compares with.
void Workbench::noteUpload(AdjustmentReport& report, qint64 uploadId, const QString& record) {
    // The hex SHA-256 of the record, hashed after encodeAnsi.
    report.recordSha256 = QString::fromLatin1(
        QCryptographicHash::hash(encodeAnsi(record), QCryptographicHash::Sha256).toHex());
    const int count = int(report.points.size());
    // Keeps a copy of the report, the upload's id and the row texts for as many rows as the report
    // has points; judgePoint and writeTableReport compare with these.
    lastUpload_ = LastUpload{report, uploadId, rowTexts(state_.table, count)};
}

} // namespace abgleich
