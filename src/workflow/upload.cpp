// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/upload.h"
#include "bench/commands.h"
#include "bench/replyparser.h"
#include "core/ansicodec.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/history.h"
#include "records/logimport.h"
#include "records/textfile.h"
#include "state/loadedrecord.h"
#include "workflow/authorisation.h"
#include "workflow/reportcontent.h"
#include "workflow/uploadtexts.h"
#include "workflow/workbench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cmath>
#include <optional>

namespace abgleich {

namespace {

// Shown instead of an upload while the table holds a point list that broke off part-way.
const QString kReadBrokeOffWarning =
    QStringLiteral("Die Abgleichwerte wurden nicht vollständig von der SPS gelesen. Bitte vor "
                   "dem Senden neu abfragen (F1) oder eine CSV-Datei importieren (F3).");
const QString kChangedWhileAsked = QStringLiteral(
    "Die Tabelle oder die Gerätedaten haben sich geändert, während die Freigabe offen war (zum "
    "Beispiel durch eine Antwort der SPS). Es wurde nichts gesendet. Bitte die Werte prüfen und "
    "erneut übertragen (F2).");
// Room kept free beyond the change log's entry for the report and what follows it.
constexpr qint64 kRoomForReport = 4 * 1024 * 1024;

// What the upload sends, records and reports, taken from the table, the device fields and the
// point count at once when the upload starts.
struct UploadSnapshot {
    DeviceFields device;
    int count = 0;
    ChangeList changes;
    UploadContent content;
    std::optional<AdjustmentReport> report;

    // The same upload: what the controller would get and what the operator was shown.
    bool sameAs(const UploadSnapshot& other) const {
        return device == other.device && count == other.count &&
               changes.lines == other.changes.lines && content.record == other.content.record;
    }
};

// With tolerances, the report is built too.
UploadSnapshot snapshotOf(WorkingState& state, const QHash<QString, double>* tolerances) {
    UploadSnapshot s;
    s.device = state.device;
    s.count = strToInt(state.device.anzMS);
    // The record never names more points than the table holds.
    if (s.count > state.table.rows() - 1)
        throw AppError(kNothingSent +
                       QStringLiteral("Die Gerätedaten nennen %1 Messstellen, die Tabelle enthält "
                                      "nur %2.")
                           .arg(s.count)
                           .arg(std::max(0, state.table.rows() - 1)));
    if (const QStringList refusals = uploadRefusals(state.table, s.count); !refusals.isEmpty())
        throw AppError(kNothingSent + QStringLiteral("Diese Zellen lassen sich nicht senden:\n") +
                       atMost(refusals).join(u'\n'));
    s.changes = buildChangeList(state.table, s.count);
    s.content = buildUpload(state, s.count);
    // The report shows the deviations as the bench displayed them, with the coefficients
    // the store holds until the upload.
    if (tolerances)
        s.report = buildAdjustmentReport(state, s.count, ReportKind::Upload, *tolerances);
    return s;
}

// Everything the upload will write can be written: the configuration directory takes a
// file, the new correction-data record is ready beside the old one, and the disk has room
// for the change log's entry and the report. Otherwise the error names the file and why.
FileReplacement prepareRecords(const QString& configdir, const QString& logPath,
                               const QString& logEntry, const QString& csvPath,
                               const QString& csvText) {
    const auto refuse = [](const QString& path, const QString& reason) {
        throw AppError(kNothingSent + QStringLiteral("Die Datei '%1' kann nicht geschrieben "
                                                     "werden: %2")
                                          .arg(QDir::toNativeSeparators(path), reason));
    };
    if (!QDir().mkpath(configdir))
        refuse(logPath, fileErrorReason(errno));
    const QString probePath = configdir + QDir::separator() + QStringLiteral(".schreibprobe");
    {
        QFile probe(probePath);
        errno = 0;
        if (!probe.open(QIODevice::WriteOnly))
            refuse(logPath, fileErrorReason(errno));
    }
    QFile::remove(probePath);
    // The change log itself takes the entry: a file that is write-protected (or anything
    // else standing under its name) would refuse it only after the send.
    if (QFileInfo::exists(logPath)) {
        QFile log(logPath);
        errno = 0;
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
            refuse(logPath, fileErrorReason(errno));
    }
    FileReplacement csv;
    QString reason;
    if (!csv.prepare(csvPath, encodeAnsi(csvText), &reason))
        refuse(csvPath, reason);
    const QStorageInfo disk(configdir);
    const qint64 needed = encodeAnsi(logEntry).size() + kRoomForReport;
    if (disk.isValid() && disk.bytesAvailable() < needed)
        refuse(logPath,
               fileErrorReason(ENOSPC) + QStringLiteral(" (frei: %1 KB; für Änderungsprotokoll und "
                                                        "Abgleichprotokoll nötig: %2 KB)")
                                             .arg(disk.bytesAvailable() / 1024)
                                             .arg((needed + 1023) / 1024));
    return csv;
}

} // namespace

// What an upload carries from its send to its records: the snapshot, the record file ready
// beside the old one, and when, where and with which comment it is recorded.
struct Workbench::PendingUpload {
    qint64 id = 0; // its row, written ahead of the send
    UploadSnapshot snapshot;
    FileReplacement csv;
    QDateTime when;
    QString logPath;
    QString logEntry;
    QString csvPath;
    QString comment;
    // The rows whose columns a (SPS) and b (SPS) show what the read-back read; nothing where
    // nothing was read.
    std::optional<std::vector<int>> heldRows;
};

// The correction-data upload as one transaction: a snapshot when it starts; the device-ID
// check, the change list (and the question when nothing changed) and the authorisation with
// the comment; the snapshot taken again, and nothing sent when the table changed meanwhile;
// every record checked to be writable before anything is sent. Then the record goes out, and
// the steps that follow run as the controller answers: its acknowledgement, its values read
// back, then the coefficient store, the change log, the correction-data record and the
// report. A refusal, a failed check or a send cancelled before the record left sends and
// writes nothing; once the record was written to the link the upload is recorded with the
// state that ended it, and the operator is told of every state but a confirmed one.
void Workbench::uploadCorrectionData() {
    if (refusedWhileWaiting())
        return;
    // The rows after a break-off hold no name and no coefficients; sent, they would give
    // those points the neutral correction in the controller.
    if (state_.readBrokeOff) {
        dialogs_.showWarning(kReadBrokeOffWarning);
        return;
    }
    if (!checkDeviceId(state_.device.geraeteId, dialogs_))
        return;
    // The report's content also gives the records' row, so it is built with or without a
    // report writer.
    tolerances_.reset(); // read afresh for the record of this upload
    const QHash<QString, double> pointTolerances = tolerances();
    UploadSnapshot snapshot = snapshotOf(state_, &pointTolerances);
    if (!acceptConditions(*snapshot.report))
        return;
    if (snapshot.changes.changed == 0 &&
        !dialogs_.askYesNo(
            QStringLiteral("Es wurden keine Änderungen vorgenommen. Trotzdem senden")))
        return;
    QString comment;
    if (!askAuthorisation(AuthorisationForm::Full, snapshot.changes.lines.join(u'\n'),
                          PasswordRule::Upload, snapshot.device, dialogs_, &comment))
        return;
    // While a dialog is open the link still delivers: a reply may have rebuilt the table.
    const UploadSnapshot afterwards = snapshotOf(state_, nullptr);
    if (!snapshot.sameAs(afterwards)) {
        dialogs_.showWarning(kChangedWhileAsked);
        return;
    }
    // The same numbers; the record file takes their texts as the table shows them now (a
    // cell shown meanwhile holds its number with three decimals).
    snapshot.content.csvBody = afterwards.content.csvBody;

    auto upload = std::make_shared<PendingUpload>();
    upload->when = clock_.now();
    upload->logPath = changeLogPath(state_);
    upload->csvPath = correctionRecordPath(state_);
    upload->comment = comment;
    upload->logEntry =
        changeLogEntry(state_.regional, upload->when, comment, snapshot.content.record);
    upload->csv =
        prepareRecords(state_.configdir, upload->logPath, upload->logEntry, upload->csvPath,
                       correctionRecordText(state_.regional, upload->when, snapshot.device, comment,
                                            snapshot.content.csvBody));
    // The records database takes the row, too. A connection that fails is tried once more
    // afresh: its file may have been moved, mended or replaced while the tool ran.
    for (int attempt = 0;; ++attempt) {
        try {
            records().checkWritable();
            break;
        } catch (const AppError& e) {
            records_.reset();
            if (attempt > 0)
                throw AppError(kNothingSent + e.message());
        }
    }
    upload->snapshot = std::move(snapshot);

    emit busyStarted();
    // With the read-back switched off, the controller's answer is not awaited either. The
    // row goes into the records once the link is open, before the record leaves.
    session_.request(
        host_,
        {upload->snapshot.content.record, u'U', readBackWaitMs_,
         QStringLiteral("Die SPS übernimmt die Abgleichwerte … (Esc bricht ab)"),
         [this, upload] { return writeAhead(*upload); }},
        [this, upload](const Answer& answer) { guarded([&] { uploadAnswered(upload, answer); }); });
    // An answer that follows goes to the read-back, which holds the upload meanwhile.
}

namespace {

// How a wait for the controller ended, for the records and the operator.
QString unanswered(const Answer& answer, const QString& step) {
    switch (answer.end) {
    case Answer::End::TimedOut:
        return notConfirmed(QStringLiteral("keine Antwort der SPS") + step);
    case Answer::End::Cancelled:
        return notConfirmed(QStringLiteral("abgebrochen") + step);
    case Answer::End::LinkLost:
        return notConfirmed(QStringLiteral("Verbindung verloren") + step);
    case Answer::End::NotSent:
        return notConfirmed(
            QStringLiteral("nicht gesendet") + step +
            (answer.reason.isEmpty() ? QString() : QStringLiteral(": ") + answer.reason));
    default:
        return notConfirmed(QStringLiteral("unerwartete Antwort der SPS") + step);
    }
}

} // namespace

QString Workbench::writeAhead(PendingUpload& upload) {
    // Committed before the bytes leave: whatever stops the tool from here on, the records
    // know that this record may have reached the controller.
    try {
        AdjustmentReport& report = *upload.snapshot.report;
        report.when = upload.when;
        report.comment = withLf(upload.comment);
        // Signed before it leaves: the row records what the verdicts rest on.
        identify(report);
        pendingMaybe_ = true; // until its end is recorded
        UploadRow row = uploadRow(report, upload.snapshot.content.record, upload.when,
                                  upload.comment, kAnswerPending);
        row.basis = scheduledBasis(report, row.basis);
        upload.id = records().addUpload(row, &report.number);
        return {};
    } catch (const AppError& e) {
        records_.reset();
        return e.message();
    }
}

void Workbench::recordState(qint64 uploadId, const QString& state) {
    try {
        records().addState(uploadId, clock_.now().toMSecsSinceEpoch(), state);
        plant_.pushSoon();
    } catch (const AppError& e) {
        records_.reset();
        dialogs_.showErrorBox(kAlreadySent + e.message());
    }
}

void Workbench::uploadAnswered(const std::shared_ptr<PendingUpload>& pending,
                               const Answer& answer) {
    PendingUpload& upload = *pending;
    switch (answer.end) {
    case Answer::End::NotSent:
        // Cancelled or refused before the record left: nothing to record.
        emit busyEnded();
        if (!answer.reason.isEmpty())
            throw AppError(kNothingSent + answer.reason);
        return;
    case Answer::End::NotAwaited:
        finishUpload(upload, kNotReadBack, true);
        return;
    case Answer::End::ErrorAnswer:
        uploadRefused(upload, answer.frame);
        return;
    case Answer::End::Answered:
        break;
    default:
        finishUpload(upload, unanswered(answer, QString()), false);
        return;
    }
    const CorrectionReply reply = parseCorrectionReply(answer.body(), state_.regional);
    if (const auto* error = std::get_if<ControllerError>(&reply)) {
        uploadRefused(upload, error->text);
        return;
    }
    if (!std::holds_alternative<UploadAcknowledged>(reply)) {
        finishUpload(upload, notConfirmed(QStringLiteral("unerwartete Antwort der SPS")), false);
        return;
    }
    emit logLine(QStringLiteral("Die SPS hat die Abgleichwerte übernommen; sie werden "
                                "zurückgelesen"));
    readBackUpload(pending);
}

void Workbench::readBackUpload(const std::shared_ptr<PendingUpload>& upload) {
    session_.request(
        host_,
        {command::kReadCorrectionData, u'U', readBackWaitMs_,
         QStringLiteral("Die Abgleichwerte werden von der SPS zurückgelesen … (Esc bricht ab)")},
        [this, upload](const Answer& answer) {
            guarded([&] { readBackAnswered(*upload, answer); });
        });
}

void Workbench::readBackAnswered(PendingUpload& upload, const Answer& answer) {
    if (answer.end != Answer::End::Answered) {
        finishUpload(upload, unanswered(answer, QStringLiteral(" beim Rücklesen")), false);
        return;
    }
    QString warning;
    const QString result = compareReadBack(
        upload.snapshot.content.record, answer.body(), &warning,
        upload.snapshot.report ? &*upload.snapshot.report : nullptr, &upload.heldRows);
    finishUpload(upload, result, warning.isEmpty() && !result.startsWith(u"nicht"_qs), warning);
}

void Workbench::uploadRefused(const PendingUpload& upload, const QString& error) {
    emit busyEnded();
    emit logLine(QStringLiteral("Übertragung: von der SPS abgewiesen (Fehler %1)").arg(error));
    // The row stays as the evidence of what was sent; no change log, CSV or report.
    recordState(upload.id, QStringLiteral("abgewiesen mit Fehler %1").arg(error));
    // The controller holds what it held, and no record may say otherwise.
    throw AppError(
        QStringLiteral("Die SPS hat die Abgleichwerte vom %1 für Gerät %2 nicht "
                       "übernommen: Fehler ")
            .arg(state_.regional.formatDateTime(upload.when), upload.snapshot.device.geraeteId) +
        error +
        QStringLiteral("\nÄnderungsprotokoll, CSV-Datei und Abgleichprotokoll "
                       "wurden nicht geschrieben. Bitte mit F1 prüfen, was die "
                       "SPS hält."));
}

void Workbench::finishUpload(PendingUpload& upload, const QString& readBackResult, bool confirmed,
                             const QString& warning) {
    UploadSnapshot& snapshot = upload.snapshot;
    // Nothing more comes from the controller for this upload, answered or not.
    emit busyEnded();
    emit logLine(QStringLiteral("Rücklesen: ") + readBackResult);
    emit logLine(!upload.heldRows
                     ? QStringLiteral("Spalten a (SPS) und b (SPS) unverändert: ohne gelesene "
                                      "Werte ist nicht bekannt, was die SPS jetzt hält (F1 liest "
                                      "es).")
                 : warning.isEmpty()
                     ? QStringLiteral("Spalten a (SPS) und b (SPS) zeigen die von der SPS "
                                      "bestätigten Werte.")
                     : QStringLiteral("Spalten a (SPS) und b (SPS) zeigen die zurückgelesenen "
                                      "Werte; abweichende sind markiert."));
    // The record left: the store says what the controller was sent, or where its values were
    // read back, what it holds (what columns a (SPS) and b (SPS) now show): pairs typed from
    // now on are read with those.
    for (const UploadContent::StoreUpdate& update : snapshot.content.storeUpdates) {
        state_.coef.setA(update.slot, update.a);
        if (update.b)
            state_.coef.setB(update.slot, *update.b);
    }
    for (const int row : upload.heldRows.value_or(std::vector<int>())) {
        if (!CoefficientStore::hasSlot(row))
            continue;
        state_.coef.setA(row, state_.table.storedNumber(Col::ASps, row));
        if (!state_.table.cellText(Col::BSps, row).isEmpty())
            state_.coef.setB(row, state_.table.storedNumber(Col::BSps, row));
    }
    // The value pairs were read with the coefficients held before: recalculated or reported
    // with the new ones they would mislead, so they go (the upload's report and records keep
    // them). Pairs typed from now on are read with the new ones.
    emptyPairs(snapshot.count, QStringLiteral("gelesen mit den Koeffizienten vor der "
                                              "Übertragung, festgehalten mit ihr. Neue Paare für "
                                              "eine Nachmessung jetzt eingeben."));

    // The records are written before any box waits for the operator: the controller may
    // hold the values, so the files must say so whatever happens next.
    QString failure;
    try {
        const auto [logSize, logModified] = logStamp(upload.logPath);
        appendTextFile(upload.logPath, upload.logEntry);
        QString reason;
        if (!upload.csv.commit(&reason))
            throwFileError(upload.csvPath, reason);
        const qint64 uploadId = upload.id;
        AdjustmentReport& report = *snapshot.report;
        report.readBack = readBackResult;
        try {
            RecordsDb& db = records();
            db.addState(uploadId, clock_.now().toMSecsSinceEpoch(), readBackResult);
            plant_.pushSoon();
            try {
                noteOwnAppend(db, upload.logPath, snapshot.device.geraeteId, logSize, logModified);
            } catch (const AppError&) {
                // Nothing lost: the log is read again next time, and its entry is held.
            }
        } catch (const AppError& e) {
            records_.reset();
            // The row was written ahead; only how the upload ended is missing from it.
            failure = kAlreadySent + e.message() +
                      QStringLiteral("\nDie Übertragung ist aufgezeichnet; ihr Ergebnis („%1“) "
                                     "steht im Protokoll und im Änderungsprotokoll.")
                          .arg(readBackResult);
        }
        noteUpload(report, uploadId, snapshot.content.record);
        if (reports_.enabled()) {
            reports_.start(std::move(report), state_.configdir,
                           [this, uploadId](const ReportOutcome& outcome) {
                               reportEnded(outcome, true, uploadId);
                           });
        }
    } catch (const AppError& e) {
        failure = kAlreadySent + e.message();
    }
    if (!confirmed) {
        // Whether the controller holds the values is not known for sure: the operator checks.
        const QString upload_ =
            QStringLiteral("Übertragung vom %1 an Gerät %2")
                .arg(state_.regional.formatDateTime(upload.when), snapshot.device.geraeteId);
        dialogs_.showWarning(upload_ +
                             (warning.isEmpty() ? QStringLiteral(": Rücklesen ") + readBackResult
                                                : QStringLiteral(":\n") + warning) +
                             QStringLiteral("\nMit F1 prüfen, was die SPS hält."));
    }
    if (!failure.isEmpty())
        throw AppError(failure);
}

} // namespace abgleich
