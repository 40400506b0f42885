// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The reports that follow an upload, each an event among its chained states, appended once
// the report is written, with its file name and hash: the release of an accredited type's
// report (a draft until then), its amendments, checks and copies.
#include "core/errors.h"
#include "records/recordsregister.h"
#include "records/recordssql.h"
#include "workflow/reportcontent.h"
#include "workflow/workbench.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace abgleich {

namespace {

// Followed by the releaser's name, this forms the wording that releasedBy's pattern reads the name
// back from.
const QString kReleasedBy = QStringLiteral("freigegeben von ");

} // namespace

std::optional<QString> releasedBy(const QString& state) {
    // Compiled once and shared by every call. The capture is the name before ": Datei ".
    static const QRegularExpression release(
        QStringLiteral("^Protokoll \\S+ freigegeben von (.+): Datei "));
    const QRegularExpressionMatch m = release.match(state);
    // The state must both be a report event and use the release wording. Amendment and check
    // events fail the pattern.
    if (!isReportEvent(state) || !m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

namespace {

// Who released the report `number` of an upload, among its states; nothing: not released.
std::optional<QString> releasedIn(const std::vector<UploadState>& states, const QString& number) {
    // Only releases of this exact number count. The event prefix must be followed by the number
    // and then a space. For example, number "12" does not match a release of "12-B1".
    for (const UploadState& s : states)
        if (const std::optional<QString> by = releasedBy(s.state);
            by && s.state.startsWith(sql::kReportEventPrefix + number + u' '))
            return by;
    return std::nullopt;
}

// An amendment among an upload's states: its number, the one it replaces, why, and the
// version of the standard it was made with (0: none).
struct Amendment {
    // The number of the amendment itself.
    QString number;
    // The number that was standing before this amendment, which may itself be an amendment.
    QString replaces;
    QString reason;
    // 0 when the event names no version.
    int standardVersion = 0;
};
std::optional<Amendment> amendmentIn(const QString& state) {
    // Matches the text amendReport builds as `what`. The reason is captured lazily so it stops
    // before the optional version part. For example, "Protokoll 7-B1 berichtigt 7 (Grund:
    // Tippfehler; Prüfmittel Fassung 3): Datei x" gives 7-B1, 7, "Tippfehler" and 3.
    static const QRegularExpression amendment(QStringLiteral(
        "^Protokoll (\\S+) berichtigt (\\S+) \\(Grund: (.*?)(; Prüfmittel Fassung (\\d+))?\\): "
        "Datei "));
    const QRegularExpressionMatch m = amendment.match(state);
    if (!m.hasMatch())
        return std::nullopt;
    // When group 5 is absent it is empty, and toInt turns it into 0.
    return Amendment{m.captured(1), m.captured(2), m.captured(3), m.captured(5).toInt()};
}

} // namespace

// Loads the newest upload of the current device and its report, then lays the newest amendment
// over it. When there is nothing to work on it shows a warning naming `what` and returns nothing.
std::optional<Workbench::StandingReport> Workbench::standingReport(const QString& what) {
    const QString device = state_.device.geraeteId.trimmed();
    RecordsDb& db = records();
    const auto newest = db.newestUpload(db.benchId(), device, false);
    if (device.isEmpty() || !newest) {
        dialogs_.showWarning(QStringLiteral("Für Gerät „%1“ ist keine Übertragung aufgezeichnet: "
                                            "es gibt kein Abgleichprotokoll %2.")
                                 .arg(device, what));
        return std::nullopt;
    }
    StandingReport s;
    s.row = db.upload(newest->id);
    s.state = db.lastState(s.row.id);
    s.states = db.states(s.row.id);
    const QString number = db.uploadReportNumber(s.row.id);
    // Reuses this session's last upload report when it belongs to this row; otherwise rebuilds it
    // from the row with its type's tolerances.
    s.report = lastUpload_ && lastUpload_->id == s.row.id
                   ? lastUpload_->report
                   : reportOfRow(s.row, number, s.state, QDateTime(), state_.regional,
                                 RecordsRegister(db).tolerances(s.row.deviceType.trimmed()));
    s.report.readBack = s.state;
    // Cleared for both sources, including the kept report.
    s.report.remadeAt = QDateTime();
    // Fills only the laboratory fields that are empty, from the settings file.
    nameLaboratory(s.report);
    // The newest amendment stands in for the report it replaced.
    for (const UploadState& state : s.states)
        if (const std::optional<Amendment> a = amendmentIn(state.state)) {
            s.report.number = a->number;
            s.report.replaces = a->replaces;
            s.report.amendmentReason = a->reason;
            // Needs both a standard on the report and a version named in the event. A version
            // missing from the register keeps the current standard.
            if (s.report.standard && a->standardVersion > 0)
                if (auto standard = RecordsRegister(db).standardVersion(s.report.standard->id,
                                                                        a->standardVersion))
                    s.report.standard = standard;
            assessReport(s.report);
        }
    // Uses the number of the newest amendment when there is one.
    s.which = QStringLiteral("Abgleichprotokoll Nr. %1 vom %2")
                  .arg(s.report.number, state_.regional.formatDateTime(s.row.when));
    return s;
}

void Workbench::nameLaboratory(AdjustmentReport& report) const {
    if (report.laboratory.isEmpty())
        report.laboratory = reportSettings_.laboratory;
    if (report.laboratoryAddress.isEmpty())
        report.laboratoryAddress = reportSettings_.laboratoryAddress;
    if (report.procedure.isEmpty())
        report.procedure = reportSettings_.procedure;
}

void Workbench::takeNewestDraft(StandingReport& s) {
    // A draft is a report of an accredited type with no release recorded for its own number.
    const auto draft = [&](const AdjustmentReport& report) {
        return report.type.accredited && !releasedIn(s.states, report.number);
    };
    // The index of the newest amendment's state, or -1 when there is none. It marks where the
    // standing report sits among the states.
    int standingAt = -1;
    for (int i = 0; i < int(s.states.size()); ++i)
        if (amendmentIn(s.states[std::size_t(i)].state))
            standingAt = i;
    const QString uploadNumber = records().uploadReportNumber(s.row.id);
    // Walks from the newest state back to -1. Index -1 stands for the upload itself. The first
    // draft found wins. For example, with states [upload, C1, amendment, C2], the order tried is
    // C2, then the standing report, then C1. When nothing qualifies, `s` is left unchanged.
    for (int i = int(s.states.size()) - 1; i >= -1; --i) {
        if (i == standingAt) {
            if (draft(s.report))
                return;
            continue;
        }
        // Index -1 only stands for the standing report, so it is not tried as a check.
        if (i < 0)
            continue;
        std::optional<AdjustmentReport> check = checkReportOfEvent(
            s.row, uploadNumber, s.states[std::size_t(i)].state, state_.regional);
        if (check && draft(*check)) {
            nameLaboratory(*check);
            s.which = QStringLiteral("Nachmessungsprotokoll Nr. %1 vom %2")
                          .arg(check->number, state_.regional.formatDateTime(check->when));
            s.report = std::move(*check);
            return;
        }
    }
}

// The number of the last amendment in state order, or an empty string when there is none.
QString Workbench::newestAmendment(qint64 uploadId) {
    QString number;
    for (const UploadState& state : records().states(uploadId))
        if (const std::optional<Amendment> a = amendmentIn(state.state))
            number = a->number;
    return number;
}

void Workbench::releaseReport() {
    guarded([this] {
        // Any failure has already shown its warning inside standingReport.
        std::optional<StandingReport> s = standingReport(QStringLiteral("freizugeben"));
        if (!s)
            return;
        // The release may end up targeting a check's report rather than the upload's.
        takeNewestDraft(*s);
        const QString& which = s->which;
        QString refusal;
        // The checks run in order: type not accredited, already released under this number,
        // laboratory data missing, then the upload's last state.
        if (!s->report.type.accredited)
            refusal = which + QStringLiteral(": Geräteart „%1“ wird betriebsintern kalibriert; "
                                             "ihr Protokoll gilt ohne Freigabe.")
                                  .arg(s->row.deviceType);
        else if (const std::optional<QString> by = releasedIn(s->states, s->report.number))
            refusal = which + QStringLiteral(" ist bereits von %1 freigegeben.").arg(*by);
        else if (s->report.laboratory.isEmpty() || s->report.laboratoryAddress.isEmpty() ||
                 s->report.procedure.isEmpty())
            refusal = which + QStringLiteral(": ein freigegebenes Protokoll nennt das Labor mit "
                                             "Anschrift und das Kalibrierverfahren. Bitte in "
                                             "config/Abgleich.ini im Abschnitt [Protokoll] "
                                             "Labor=, Anschrift= und Verfahren= eintragen.");
        else if (!mayHaveAdjusted(s->state))
            refusal = which + QStringLiteral(": die SPS hat die Übertragung nicht übernommen "
                                             "(%1); es kann nicht freigegeben werden.")
                                  .arg(s->state);
        if (!refusal.isEmpty()) {
            dialogs_.showWarning(refusal);
            return;
        }
        const std::optional<QString> name = dialogs_.askText(
            QStringLiteral("Protokoll freigeben"),
            which + QStringLiteral(" (Gerät %1, Bearbeiter %2) freigeben: Name der Person, die "
                                   "die Ergebnisse prüft und freigibt.")
                        .arg(s->row.deviceId, s->report.operatorName),
            QStringLiteral("Freigeben"));
        if (!name || name->trimmed().isEmpty())
            return;
        // `which` is a reference into *s. The lambda below captures it by value, so the callback
        // keeps its own copy.
        AdjustmentReport report = std::move(s->report);
        report.releasedBy = name->trimmed();
        report.releasedAt = clock_.now();
        // The report's issue time is the moment of release.
        report.issuedAt = report.releasedAt;
        // Copied before the move, because `report` cannot be read afterwards.
        const QString number = report.number;
        const QString by = report.releasedBy;
        const QDateTime at = report.releasedAt;
        const qint64 id = s->row.id;
        reports_.start(std::move(report), state_.configdir,
                       [this, id, number, by, at, which](const ReportOutcome& outcome) {
                           releaseWritten(outcome, id, number, kReleasedBy + by, at, which);
                       });
    });
}

// Writes the standing report again under a new number that names the one it replaces. The report
// is re-assessed with the register's current entry for its standard, and the amendment is recorded
// once the file is written.
void Workbench::amendReport() {
    guarded([this] {
        std::optional<StandingReport> s = standingReport(QStringLiteral("zu berichtigen"));
        if (!s)
            return;
        const std::optional<QString> reason = dialogs_.askText(
            QStringLiteral("Protokoll berichtigen"),
            s->which +
                (s->report.standard
                     ? QStringLiteral(" berichtigen: Das Programm schreibt es neu, mit dem "
                                      "heutigen Eintrag des Prüfmittels %1 im Register, als "
                                      "neues Protokoll, das das bisherige ersetzt und nennt. "
                                      "Grund der Berichtigung:")
                           .arg(s->report.standard->id)
                     : QStringLiteral(" berichtigen: Das Programm schreibt es neu, als neues "
                                      "Protokoll, das das bisherige ersetzt und nennt. Grund der "
                                      "Berichtigung:")),
            QStringLiteral("Berichtigen"));
        if (!reason || reason->trimmed().isEmpty())
            return;
        AdjustmentReport report = std::move(s->report);
        // One more than the amendments already recorded. After two earlier amendments of "17", the
        // new number is "17-B3".
        int amendments = 1;
        for (const UploadState& state : s->states)
            amendments += amendmentIn(state.state) ? 1 : 0;
        // Always based on the upload's number, so amending an amendment still gives "17-B3" and
        // never "17-B2-B1".
        const QString original = records().uploadReportNumber(s->row.id);
        // The number standing now, which may be an earlier amendment's.
        report.replaces = report.number;
        report.number = original + QStringLiteral("-B%1").arg(amendments);
        report.amendmentReason = reason->trimmed();
        report.issuedAt = clock_.now();
        // The amended report is a new draft. Releases are matched by number, so the new number
        // starts out unreleased.
        report.releasedBy.clear();
        int version = 0;
        if (report.standard) {
            // The register entry with the same id replaces the standard; if several match, the
            // last one wins. With no match, the old entry stays.
            for (const ReferenceStandard& entry : RecordsRegister(records()).standards())
                if (entry.id == report.standard->id)
                    report.standard = entry;
            // Stored in the event, so that standingReport can later load this exact version
            // through amendmentIn.
            version = report.standard->version;
        }
        assessReport(report);
        // This wording must keep matching the pattern in amendmentIn, or the amendment will not be
        // found among the states.
        QString what =
            QStringLiteral("berichtigt %1 (Grund: %2").arg(report.replaces, report.amendmentReason);
        if (version > 0)
            what += QStringLiteral("; Prüfmittel Fassung %1").arg(version);
        what += u')';
        const qint64 id = s->row.id;
        const QString number = report.number;
        reports_.start(std::move(report), state_.configdir,
                       [this, id, number, what](const ReportOutcome& outcome) {
                           // When writing fails, no amendment is recorded.
                           if (!outcome.error.isEmpty()) {
                               dialogs_.showErrorBox(outcome.error);
                               return;
                           }
                           // Stamped with the current clock time, unlike a release, which uses the
                           // time chosen before writing.
                           recordReportEvent(outcome, id, number, what);
                           dialogs_.showNotice(
                               QStringLiteral("Die Berichtigung wurde gespeichert:\n") +
                               QDir::toNativeSeparators(outcome.path));
                       });
    });
}

void Workbench::recordReportEvent(const ReportOutcome& outcome, qint64 uploadId,
                                  const QString& number, const QString& what,
                                  const QString& keeps) {
    // Nothing is recorded after a write error or for an upload id of 0 or below. `keeps` follows
    // directly after the file name and hash.
    if (!outcome.error.isEmpty() || uploadId <= 0)
        return;
    try {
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

// Records the release with the time `at` chosen when it was asked for, not the time writing ended.
void Workbench::releaseWritten(const ReportOutcome& outcome, qint64 uploadId, const QString& number,
                               const QString& what, const QDateTime& at, const QString& which) {
    // When writing fails nothing is recorded, so the report stays a draft and can be released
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
