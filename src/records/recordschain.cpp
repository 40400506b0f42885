// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The check of a device's chain ("Verlauf prüfen"): its rows, their states and reports, and
// the counts and newest hash kept beside them.
#include "records/recordschain.h"

#include "records/recordssql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace abgleich {

// Walks the row's states by position. Each state must have the next position, starting at 1, and a
// prev_hash equal to the hash before it, starting with the row's own hash. Its stored hash must
// then match stateHash. The first finding is returned; an empty string means all states passed.
QString RecordsChain::checkStates(const UploadRow& row, const QString& reportDir) {
    // The plant server knows a state by its row's bench and number.
    QSqlQuery q = db_.prepare(
        db_.server_ ? QStringLiteral("SELECT position, state_ms, state, prev_hash, hash FROM "
                                     "upload_states WHERE bench_id = ? AND local_id = ? ORDER BY "
                                     "position")
                    : QStringLiteral("SELECT position, state_ms, state, prev_hash, hash FROM "
                                     "upload_states WHERE upload_id = ? ORDER BY position"));
    if (db_.server_) {
        q.addBindValue(row.benchId);
        q.addBindValue(row.localId);
    } else {
        q.addBindValue(row.id);
    }
    db_.exec(q);
    // Positions 1 and 3 fail at the second state, because expected is 2 there.
    QString previous = row.hash;
    int expected = 1;
    while (q.next()) {
        const int position = q.value(0).toInt();
        const QString state = q.value(2).toString();
        if (position != expected || q.value(3).toString() != previous)
            return QStringLiteral("Die Verkettung seiner Zustände ist unterbrochen (ein Zustand "
                                  "wurde entfernt, eingefügt oder verändert).");
        if (stateHash(position, q.value(1).toLongLong(), state, previous) != q.value(4).toString())
            return QStringLiteral("Der Zustand „%1“ passt nicht zu seinem Hash (er wurde "
                                  "nachträglich verändert).")
                .arg(state);
        previous = q.value(4).toString();
        ++expected;
        // A report that followed the upload (a release, a check, a copy) is the file named.
        const auto file = reportDir.isEmpty() ? std::nullopt : reportEventFile(state);
        if (!file)
            continue;
        const QString path = reportDir + QDir::separator() + file->first;
        if (!QFileInfo::exists(path))
            return QStringLiteral("Das Protokoll '%1' fehlt.").arg(file->first);
        if (fileSha256(path) != file->second)
            return QStringLiteral("Das Protokoll '%1' wurde verändert (sein SHA-256 weicht ab).")
                .arg(file->first);
    }
    return {};
}

QString RecordsChain::checkHead(const QString& benchId, const QString& deviceId, qint64 rows,
                                const QString& newestHash) {
    // No head check is made on the plant server; it returns an empty finding there.
    if (db_.server_)
        return {};
    QSqlQuery counted = db_.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM upload_states s JOIN uploads u ON u.id = s.upload_id WHERE "
        "u.bench_id = ? AND u.device_id = ?"));
    counted.addBindValue(benchId);
    counted.addBindValue(deviceId);
    db_.exec(counted);
    const qint64 states = counted.next() ? counted.value(0).toLongLong() : 0;
    QSqlQuery head =
        db_.prepare(QStringLiteral("SELECT uploads, newest_hash, states FROM "
                                   "device_heads WHERE bench_id = ? AND device_id = ?"));
    head.addBindValue(benchId);
    head.addBindValue(deviceId);
    db_.exec(head);
    // A device with no head row passes. Otherwise the row count, the newest hash and the state
    // count must all match.
    if (!head.next() ||
        (head.value(0).toLongLong() == rows && head.value(1).toString() == newestHash &&
         head.value(2).toLongLong() == states))
        return {};
    return QStringLiteral("Die Datenbank zählt für Gerät %1 %2 Einträge mit %3 Zuständen, "
                          "vorhanden sind %4 mit %5, oder ihr neuester ist ein anderer (ein "
                          "Eintrag oder Zustand wurde entfernt).")
        .arg(deviceId)
        .arg(head.value(0).toLongLong())
        .arg(head.value(2).toLongLong())
        .arg(rows)
        .arg(states);
}

// Checks run in a fixed order: hash rule, point count, content hash, states, then report. The
// first finding is returned, or an empty string.
QString RecordsChain::checkRow(const UploadRow& row, int previousVersion, const QString& reportDir,
                               const FileRules& rules) {
    // A row set back to the older rule would escape what only the newer one covers.
    if (row.hashVersion < previousVersion ||
        (rules.rule2From > 0 && row.localId >= rules.rule2From &&
         row.hashVersion < kRowHashVersion))
        return QStringLiteral("Seine Hash-Regel wurde auf eine ältere zurückgesetzt.");
    if (row.pointCount != qint64(row.points.size()))
        return QStringLiteral("Er nennt %1 Messstellen, gespeichert sind %2.")
            .arg(row.pointCount)
            .arg(row.points.size());
    if (uploadHash(row) != row.hash)
        return QStringLiteral("Der Inhalt passt nicht zu seinem Hash (der Eintrag wurde "
                              "nachträglich verändert).");
    if (const QString finding = checkStates(row, reportDir); !finding.isEmpty())
        return finding;
    // A row with no report details is faulted only if reportDir is given and the row is among the
    // reports never written.
    if (row.reportHash.isEmpty() && row.reportFile.isEmpty()) {
        // An upload that took a number and was not refused has its report (the same rule
        // by which a restart makes it again).
        if (!reportDir.isEmpty() && rules.neverWritten.count(row.id) > 0)
            return QStringLiteral("Das Abgleichprotokoll Nr. %1 fehlt (es wurde nie "
                                  "geschrieben).")
                .arg(db_.uploadReportNumber(row.id));
        return {};
    }
    // The report details have a hash of their own, separate from the row's, so a report that came
    // after the row leaves the row's hash unchanged.
    if (reportHash(row) != row.reportHash)
        return QStringLiteral("Die Angaben zum Abgleichprotokoll passen nicht zu ihrem Hash.");
    if (reportDir.isEmpty())
        return {};
    const QString path = reportDir + QDir::separator() + row.reportFile;
    if (!QFileInfo::exists(path))
        return QStringLiteral("Das Abgleichprotokoll '%1' fehlt.").arg(row.reportFile);
    if (fileSha256(path) != row.reportSha256)
        return QStringLiteral("Das Abgleichprotokoll '%1' wurde verändert (sein SHA-256 "
                              "weicht ab).")
            .arg(row.reportFile);
    return {};
}

// Reads the device's rows by local_id. The first row's prevHash must be empty and each later one
// must equal the previous row's hash. It stops at the first finding, and check.rows then counts
// the failing row too.
ChainCheck RecordsChain::verify(const QString& benchId, const QString& deviceId,
                                const QString& reportDir) {
    const std::vector<qint64> ids = db_.idsOf(
        QStringLiteral("SELECT id FROM uploads WHERE bench_id = ? AND device_id = ? ORDER BY "
                       "local_id"),
        {benchId, deviceId});
    // What holds for the whole file, read once.
    FileRules rules;
    // On the server the rules stay at their defaults: rule2From 0 turns the newer-rule check off
    // and neverWritten stays empty.
    if (!db_.server_) {
        rules.rule2From = db_.metaValue(sql::kRule2FromKey).toLongLong();
        if (!reportDir.isEmpty())
            for (const qint64 id : db_.reportsNeverWritten())
                rules.neverWritten.insert(id);
    }
    ChainCheck check;
    QString previous;
    int version = 0;
    for (const qint64 id : ids) {
        const UploadRow row = db_.upload(id);
        ++check.rows;
        // Marks the check failed, prefixes the finding with the row's number and time, and returns
        // a copy to leave verify.
        const auto stop = [&](const QString& why) {
            check.ok = false;
            check.finding = QStringLiteral("Eintrag Nr. %1 vom %2: %3")
                                .arg(row.localId)
                                .arg(row.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), why);
            return check;
        };
        if (row.prevHash != previous)
            return stop(QStringLiteral("Die Verkettung mit dem Eintrag davor ist unterbrochen (ein "
                                       "Eintrag wurde entfernt, eingefügt oder verändert)."));
        if (const QString finding = checkRow(row, version, reportDir, rules); !finding.isEmpty())
            return stop(finding);
        // The next row's version is compared with this one, so versions may rise but never fall
        // along the chain.
        version = row.hashVersion;
        previous = row.hash;
    }
    // A deleted newest row or state leaves a chain that looks whole; the device's counts and
    // newest hash, kept beside the rows, do not.
    if (const QString finding = checkHead(benchId, deviceId, check.rows, previous);
        !finding.isEmpty()) {
        // A head mismatch is reported without a row prefix, since no single row is at fault.
        check.ok = false;
        check.finding = finding;
    }
    return check;
}

// Returns each of the device's local_id and hash pairs in chain order; the list is empty when the
// device has no rows.
std::vector<std::pair<qint64, QString>> RecordsChain::hashes(const QString& benchId,
                                                             const QString& deviceId) {
    QSqlQuery q =
        db_.prepare(QStringLiteral("SELECT local_id, hash FROM uploads WHERE bench_id = ? "
                                   "AND device_id = ? ORDER BY local_id"));
    q.addBindValue(benchId);
    q.addBindValue(deviceId);
    db_.exec(q);
    std::vector<std::pair<qint64, QString>> result;
    while (q.next())
        result.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    return result;
}

} // namespace abgleich
