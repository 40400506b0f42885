// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Uploads whose end was never recorded: the tool wrote their row before the record left and
// then ended (killed, or the machine went down) while it waited for the controller. At start
// they are named, the change log entry and the correction-data record they lack are written
// from the row, and the next read of that device's controller settles what it holds.
#include "core/numbers.h"
#include "core/text.h"
#include "records/history.h"
#include "records/textfile.h"
#include "records/upload.h"
#include "state/loadedrecord.h"
#include "workflow/uploadtexts.h"
#include "workflow/workbench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace abgleich {

namespace {

QString uploadName(const RegionalSettings& rs, const UploadRow& row) {
    return QStringLiteral("Übertragung vom %1 an Gerät %2")
        .arg(rs.formatDateTime(row.when), row.deviceId);
}

// The correction-data record's points as the row holds them, each a and b with the three
// decimals the table shows; an offset point has no gain in the table (it goes out as 0), so
// its b stays empty as the upload itself writes it.
QString csvBodyOf(const UploadRow& row, const RegionalSettings& rs) {
    QString body;
    for (const RecordedPoint& p : row.points) {
        const QString b = isOffsetPoint(p.name) && p.bSent1000 == 0
                              ? QString()
                              : formatFixed3(double(p.bSent1000) / 1000.0, rs);
        body += p.name + u';' + p.unit + u';' + formatFixed3(double(p.aSent1000) / 1000.0, rs) +
                u';' + b + QStringLiteral("\r\n");
    }
    return body;
}

} // namespace

void Workbench::namePendingUploads() {
    // No records yet: nothing can be pending, and none are made just to look.
    if (!QFileInfo::exists(recordsPath()))
        return;
    guarded([this] {
        RecordsDb& db = records();
        QStringList named;
        for (const qint64 id : db.unanswered()) {
            const UploadRow row = db.upload(id);
            named << uploadName(state_.regional, row);
            emit logLine(uploadName(state_.regional, row) +
                         QStringLiteral(": Antwort der SPS ausstehend (das Programm wurde "
                                        "beendet, bevor sie kam)"));
            catchUpRecords(row);
        }
        remakeMissingReports();
        if (named.isEmpty())
            return;
        dialogs_.showWarning(
            QStringLiteral("Für diese Übertragungen ist nicht aufgezeichnet, ob die SPS die "
                           "Werte übernommen hat (das Programm wurde beendet, während es auf "
                           "ihre Antwort wartete):\n") +
            atMost(named, kBoxLines, QStringLiteral(" (alle im Protokoll)")).join(u'\n') +
            QStringLiteral("\nMit F1 lesen: Das Programm vergleicht dann, was die SPS hält."));
    });
}

void Workbench::catchUpRecords(const UploadRow& row) {
    const QString now = state_.regional.formatDateTime(clock_.now());
    const QString logPath = changeLogPath(state_.configdir, row.deviceId);
    QFile log(logPath);
    const QString text =
        log.open(QIODevice::ReadOnly) ? decodeTextFile(log.readAll()).text : QString();
    log.close();
    const ParsedLog parsed = parseChangeLog(text, state_.regional);
    const bool held = std::any_of(
        parsed.uploads.begin(), parsed.uploads.end(), [&row](const LoggedUpload& entry) {
            return entry.when == row.when && entry.recordText == row.record;
        });
    if (!held) {
        // Marked in its comment, so that a reader of the log sees it was written later.
        appendTextFile(logPath, changeLogEntry(state_.regional, row.when,
                                               row.comment + QStringLiteral("\n(nachgetragen am "
                                                                            "%1)")
                                                                 .arg(now),
                                               row.record));
        emit logLine(QStringLiteral("Änderungsprotokoll nachgetragen am %1: %2")
                         .arg(now, uploadName(state_.regional, row)));
    }
    // The correction-data record always describes the device's last upload.
    RecordsDb& db = records();
    const std::optional<RecordsDb::NewestUpload> newest =
        db.newestUpload(db.benchId(), row.deviceId, false);
    if (!newest || newest->id != row.id)
        return;
    DeviceFields device;
    device.geraeteId = row.deviceId;
    device.geraetetyp = row.deviceType;
    replaceTextFile(correctionRecordPath(state_.configdir, row.deviceId),
                    correctionRecordText(state_.regional, row.when, device, row.comment,
                                         csvBodyOf(row, state_.regional)));
    emit logLine(QStringLiteral("CSV-Datei nachgetragen am %1: %2")
                     .arg(now, uploadName(state_.regional, row)));
}

void Workbench::settlePendingUploads(const ControllerRecord& held) {
    const QString deviceId = held.geraeteId.trimmed();
    if (!pendingMaybe_)
        return;
    RecordsDb& db = records();
    const std::vector<qint64> unanswered = db.unanswered();
    pendingMaybe_ = !unanswered.empty();
    if (unanswered.empty())
        return;
    const std::optional<RecordsDb::NewestUpload> newestUpload =
        db.newestUpload(db.benchId(), deviceId, false);
    for (const qint64 id : unanswered) {
        const UploadRow row = db.upload(id);
        if (row.deviceId.trimmed() != deviceId)
            continue;
        const std::optional<LoggedRecord> sent = parseUploadRecord(row.record);
        if (!sent)
            continue;
        // What the controller holds now tells only of the device's newest upload: a later one
        // may have replaced what this one sent.
        const bool newest = newestUpload && newestUpload->id == id;
        const QStringList differences = heldDifferences(*sent, held);
        const QString state =
            !newest ? QStringLiteral("nicht mehr feststellbar (eine spätere Übertragung folgte)")
            : differences.isEmpty() ? kConfirmedLater
                                    : QStringLiteral("nicht übernommen (nachträglich gelesen): ") +
                                          differences.join(QStringLiteral("; "));
        db.addState(id, clock_.now().toMSecsSinceEpoch(), state);
        plant_.pushSoon();
        emit logLine(uploadName(state_.regional, row) + QStringLiteral(": ") + state);
    }
}

void Workbench::compareWithLastUpload(const ControllerRecord& held) {
    RecordsDb& db = records();
    const QString deviceId = held.geraeteId.trimmed();
    // The newest upload the controller may have taken: not one it refused or was found
    // without. Named once a run: the operator knows after the first read.
    const std::optional<RecordsDb::NewestUpload> newest =
        db.newestUpload(db.benchId(), deviceId, true);
    if (!newest || differingUploads_.count(newest->id) > 0)
        return;
    if (!comparedUpload_ || comparedUpload_->first != newest->id)
        comparedUpload_.emplace(newest->id, db.record(newest->id));
    const QStringList differences = heldDifferences(comparedUpload_->second, held);
    if (differences.isEmpty())
        return;
    differingUploads_.insert(newest->id);
    const QString text =
        QStringLiteral("Die SPS hält für Gerät %1 andere Werte als die letzte aufgezeichnete "
                       "Übertragung vom %2: ")
            .arg(deviceId,
                 state_.regional.formatDateTime(QDateTime::fromMSecsSinceEpoch(newest->ms)));
    emit logLine(text + differences.join(QStringLiteral("; ")));
    dialogs_.showWarning(
        text + u'\n' +
        atMost(differences, kBoxLines, QStringLiteral(" (alle im Protokoll)")).join(u'\n') +
        QStringLiteral("\n(Werte mal 1000; geändert von einem anderen Programm, am "
                       "Bedienfeld der SPS oder eine ersetzte SPS?)"));
}

} // namespace abgleich
