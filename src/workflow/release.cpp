// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Releasing an accredited type's upload report: until then it is a draft. The release is a
// state of the upload's row, chained like its answer, appended once the released report is
// written, with that report's file name and hash.
#include "core/errors.h"
#include "records/recordsregister.h"
#include "workflow/reportcontent.h"
#include "workflow/workbench.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace abgleich {

namespace {

// Prefix of the `what` handed to releaseWritten; followed by the releaser's name, it gives the
// wording that the pattern in releasedBy reads the name back from.
const QString kReleasedBy = QStringLiteral("freigegeben von ");

// An upload the controller took, or one whose answer was not checked: not one still waiting
// or turned down.
bool releasable(const QString& state) {
    // A state counts as releasable unless it equals kAnswerPending or starts with one of the two
    // refusal texts. Any other text passes, including one whose answer was not checked. For
    // example, a state beginning "abgewiesen" gives false.
    return state != kAnswerPending && !state.startsWith(QStringLiteral("abgewiesen")) &&
           !state.startsWith(QStringLiteral("nicht übernommen"));
}

} // namespace

std::optional<QString> releasedBy(const QString& state) {
    // Static, so the pattern is compiled once and then shared by every call. The capture is the
    // name between "freigegeben von " and ": Datei ".
    static const QRegularExpression release(
        QStringLiteral("^Protokoll \\S+ freigegeben von (.+): Datei "));
    const QRegularExpressionMatch m = release.match(state);
    // Both tests must pass. The state must be a report event by isReportEvent, and it must use the
    // release wording. An amendment's text ("… berichtigt …") never matches.
    if (!isReportEvent(state) || !m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

namespace {

// Who released an upload's report, among its states; nothing: not released.
std::optional<QString> releasedIn(const std::vector<UploadState>& states) {
    // Returns the first release found, in the order db.states gives. Nothing is returned when no
    // state matches.
    for (const UploadState& s : states)
        if (const std::optional<QString> by = releasedBy(s.state))
            return by;
    return std::nullopt;
}

} // namespace

// Releases the report of the newest upload of the bench's current device. It checks the row, asks
// for the releaser's name, then starts writing the report. The release is recorded only later, in
// releaseWritten, once the file exists.
void Workbench::releaseReport() {
    guarded([this] {
        const QString device = state_.device.geraeteId.trimmed();
        RecordsDb& db = records();
        const auto newest = db.newestUpload(db.benchId(), device, false);
        // An empty device id also ends here; the warning then names an empty device.
        if (device.isEmpty() || !newest) {
            dialogs_.showWarning(QStringLiteral("Für Gerät „%1“ ist keine Übertragung "
                                                "aufgezeichnet: es gibt kein Abgleichprotokoll "
                                                "freizugeben.")
                                     .arg(device));
            return;
        }
        const UploadRow row = db.upload(newest->id);
        const QString number = db.uploadReportNumber(row.id);
        const QString state = db.lastState(row.id);
        // Reuses the report kept from this session's last upload when it belongs to this same row.
        // Otherwise it rebuilds the report from the row, using the tolerances of its trimmed
        // device type and an invalid remadeAt.
        AdjustmentReport report =
            lastUpload_ && lastUpload_->id == row.id
                ? lastUpload_->report
                : reportOfRow(row, number, state, QDateTime(), state_.regional,
                              RecordsRegister(db).tolerances(row.deviceType.trimmed()));
        const QString which = QStringLiteral("Abgleichprotokoll Nr. %1 vom %2")
                                  .arg(number, state_.regional.formatDateTime(row.when));
        // The checks run in order and the first one that fails sets the refusal. A type that is
        // not accredited is therefore never reported as already released.
        QString refusal;
        if (!report.type.accredited)
            refusal = which + QStringLiteral(": Geräteart „%1“ wird betriebsintern kalibriert; "
                                             "ihr Protokoll gilt ohne Freigabe.")
                                  .arg(row.deviceType);
        else if (const std::optional<QString> by = releasedIn(db.states(row.id)))
            refusal = which + QStringLiteral(" ist bereits von %1 freigegeben.").arg(*by);
        else if (!releasable(state))
            refusal = which + QStringLiteral(": die SPS hat die Übertragung nicht übernommen "
                                             "(%1); es kann nicht freigegeben werden.")
                                  .arg(state);
        if (!refusal.isEmpty()) {
            dialogs_.showWarning(refusal);
            return;
        }
        const std::optional<QString> name = dialogs_.askText(
            QStringLiteral("Protokoll freigeben"),
            which + QStringLiteral(" (Gerät %1, Bearbeiter %2) freigeben: Name der Person, die "
                                   "die Ergebnisse prüft und freigibt.")
                        .arg(row.deviceId, report.operatorName),
            QStringLiteral("Freigeben"));
        // Cancelling and entering a blank name both end here, without writing anything.
        if (!name || name->trimmed().isEmpty())
            return;
        report.releasedBy = name->trimmed();
        // This time is also the timestamp of the state recorded later, so the record and the
        // written report show the same moment.
        report.releasedAt = clock_.now();
        report.readBack = state;
        // Copied before `report` is moved into reports_.start, because the moved-from report
        // cannot be read afterwards.
        const QString by = report.releasedBy;
        const QDateTime at = report.releasedAt;
        const qint64 id = row.id;
        // The callback runs once writing has ended. It captures copies only, so it needs nothing
        // from this scope.
        reports_.start(std::move(report), state_.configdir,
                       [this, id, number, by, at, which](const ReportOutcome& outcome) {
                           releaseWritten(outcome, id, number, kReleasedBy + by, at, which);
                       });
    });
}

// Appends a report event for a file already written, stamped with the current clock time. Nothing
// happens after a write error or when uploadId is 0 or negative. `keeps` follows directly after
// the file name and hash.
void Workbench::recordReportEvent(const ReportOutcome& outcome, qint64 uploadId,
                                  const QString& number, const QString& what,
                                  const QString& keeps) {
    if (!outcome.error.isEmpty() || uploadId <= 0)
        return;
    try {
        // Stores the file name without its directory, plus the SHA-256 of the file's contents.
        // This ties the state to that exact file.
        records().addState(uploadId, clock_.now().toMSecsSinceEpoch(),
                           reportEventState(number, what, QFileInfo(outcome.path).fileName(),
                                            fileSha256(outcome.path)) +
                               keeps);
        plant_.pushSoon();
    } catch (const AppError& e) {
        dialogs_.showErrorBox(QStringLiteral("Das Protokoll Nr. %1 wurde gespeichert, kann aber "
                                             "nicht in den Aufzeichnungen vermerkt werden. ")
                                  .arg(number) +
                              e.message());
    }
}

// Records the release using the time `at` chosen when the release was asked for, not the time
// writing ended.
void Workbench::releaseWritten(const ReportOutcome& outcome, qint64 uploadId, const QString& number,
                               const QString& what, const QDateTime& at, const QString& which) {
    // When writing fails, nothing is recorded, so the report stays a draft and can be released
    // again.
    if (!outcome.error.isEmpty()) {
        dialogs_.showErrorBox(which +
                              QStringLiteral(": das freigegebene Protokoll kann nicht "
                                             "geschrieben werden, die Freigabe ist nicht "
                                             "aufgezeichnet. ") +
                              outcome.error);
        return;
    }
    try {
        records().addState(uploadId, at.toMSecsSinceEpoch(),
                           reportEventState(number, what, QFileInfo(outcome.path).fileName(),
                                            fileSha256(outcome.path)));
        plant_.pushSoon();
    } catch (const AppError& e) {
        dialogs_.showErrorBox(which +
                              QStringLiteral(": die Freigabe kann nicht aufgezeichnet "
                                             "werden. ") +
                              e.message());
        // After a failed record there is neither a log line nor a success notice.
        return;
    }
    emit logLine(which + QStringLiteral(" freigegeben: ") + QDir::toNativeSeparators(outcome.path));
    dialogs_.showNotice(QStringLiteral("Das freigegebene Protokoll wurde gespeichert:\n") +
                        QDir::toNativeSeparators(outcome.path));
}

} // namespace abgleich
