// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Where a bench's records database belongs, and a new bench identity for a copy.
#include "records/benchidentity.h"

#include "records/recordssql.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <map>

namespace abgleich {

using namespace sql;

namespace {

// Metadata keys under which the records database keeps the bench home it was created on.
const QString kHostKey = QStringLiteral("home_host");
const QString kMachineKey = QStringLiteral("home_machine_id");
const QString kFolderKey = QStringLiteral("home_folder");

} // namespace

// canonicalFilePath resolves links and "..", but is empty for a folder that does not exist; the
// absolute path stands in then. Native separators keep the folder comparable with the stored one
// and fit for display.
BenchHome BenchHome::here(const QString& configDir) {
    const QFileInfo folder(configDir);
    const QString canonical = folder.canonicalFilePath();
    return {QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId()),
            QDir::toNativeSeparators(canonical.isEmpty() ? folder.absoluteFilePath() : canonical)};
}

// An empty stored folder means no home was ever recorded. Host and machine id are read only when a
// folder is present.
std::optional<BenchHome> BenchIdentity::home() {
    const QString folder = db_.metaValue(kFolderKey);
    if (folder.isEmpty())
        return std::nullopt;
    return BenchHome{db_.metaValue(kHostKey), db_.metaValue(kMachineKey), folder};
}

// Writes the three keys inside one inTransaction call, as renew does.
void BenchIdentity::settle(const BenchHome& here) {
    db_.inTransaction([&] {
        writeHome(here);
        return 0;
    });
}

void BenchIdentity::writeHome(const BenchHome& here) {
    db_.setMetaValue(kHostKey, here.host);
    db_.setMetaValue(kMachineKey, here.machineId);
    db_.setMetaValue(kFolderKey, here.folder);
}

// The identity is a new UUID without braces. After the transaction, the database's cached bench id
// and newest answer are cleared so that later reads pick up the new identity.
QString BenchIdentity::renew(const BenchHome& here, bool carryWaiting) {
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db_.inTransaction([&] {
        db_.setMetaValue(QStringLiteral("bench_id"), newId);
        writeHome(here);
        if (carryWaiting)
            carry(newId);
        return 0;
    });
    db_.benchId_.clear();
    db_.newestAnswer_.reset();
    return newId;
}

void BenchIdentity::carry(const QString& newId) {
    // Rows go to the server oldest first, so the waiting ones are the newest of each device:
    // the old identity keeps an unbroken chain, and the new one starts its own.
    std::map<QString, QString> newest; // device -> newest hash under the new identity
    // Rows with push_state 0 are taken in local_id order, so each device's new chain links them in
    // the order they were made.
    for (const qint64 id : db_.idsOf(QStringLiteral("SELECT id FROM uploads WHERE push_state = "
                                                    "0 ORDER BY local_id"),
                                     {})) {
        UploadRow row = db_.upload(id);
        row.benchId = newId;
        // The first carried row of each device finds no entry and gets an empty previous hash,
        // starting the new identity's chain.
        row.prevHash = newest[row.deviceId];
        // The hash is computed only after the bench id and previous hash have been set on the row.
        row.hash = uploadHash(row);
        newest[row.deviceId] = row.hash;
        // The report hash is recomputed only where the row had one; otherwise NULL is bound.
        const bool hasReport = !row.reportHash.isEmpty();
        QSqlQuery q = db_.prepare(QStringLiteral("UPDATE uploads SET bench_id = ?, prev_hash = ?, "
                                                 "hash = ?, report_hash = ? WHERE id = ?"));
        for (const QVariant& v : {text(row.benchId), text(row.prevHash), text(row.hash),
                                  hasReport ? QVariant(reportHash(row)) : QVariant(), QVariant(id)})
            q.addBindValue(v);
        db_.exec(q);
        // The row's states are rehashed in their order, positions from 1, each linked to the hash
        // before it, starting from the row's new hash.
        QString previous = row.hash;
        int position = 0;
        for (const UploadState& state : db_.states(id)) {
            const QString hash = stateHash(++position, state.ms, state.state, previous);
            QSqlQuery s = db_.prepare(QStringLiteral("UPDATE upload_states SET prev_hash = ?, hash "
                                                     "= ? WHERE upload_id = ? AND position = ?"));
            for (const QVariant& v :
                 {QVariant(previous), QVariant(hash), QVariant(id), QVariant(position)})
                s.addBindValue(v);
            db_.exec(s);
            previous = hash;
        }
        // Copies the row's point names under the new identity; names already recorded for the
        // device keep their first row.
        QSqlQuery names = db_.prepare(QStringLiteral(
            "INSERT INTO device_points (bench_id, device_id, name, first_id, position) SELECT ?, "
            "device_id, name, upload_id, position FROM points WHERE upload_id = ? ON CONFLICT "
            "(bench_id, device_id, name) DO NOTHING"));
        names.addBindValue(newId);
        names.addBindValue(id);
        db_.exec(names);
    }
    // Each device's count of rows and states and its newest hash, under both identities.
    for (const char* statement :
         {"DELETE FROM device_heads",
          "INSERT INTO device_heads (bench_id, device_id, uploads, newest_hash, states) SELECT "
          "u.bench_id, u.device_id, COUNT(*), (SELECT h.hash FROM uploads h WHERE h.bench_id = "
          "u.bench_id AND h.device_id = u.device_id ORDER BY h.local_id DESC LIMIT 1), (SELECT "
          "COUNT(*) FROM upload_states s JOIN uploads x ON x.id = s.upload_id WHERE x.bench_id = "
          "u.bench_id AND x.device_id = u.device_id) FROM uploads u GROUP BY u.bench_id, "
          "u.device_id"}) {
        // device_heads is emptied and rebuilt for every identity and device from the uploads as
        // they now stand.
        QSqlQuery q = db_.prepare(QString::fromLatin1(statement));
        db_.exec(q);
    }
}

QString movedRecordsQuestion(const QString& file, const BenchHome& home, const BenchHome& here) {
    // The same host name with a different machine id is worded as another computer of that name.
    // Otherwise the recorded host is named as it stands.
    const QString machine = home.host == here.host && home.machineId != here.machineId
                                ? QStringLiteral("einem anderen Rechner mit dem Namen „%1“")
                                : QStringLiteral("dem Rechner „%1“");
    return QStringLiteral(
               "Die Aufzeichnungen %1 wurden auf %2 im Ordner %3 angelegt und werden "
               "jetzt auf „%4“ im Ordner %5 geöffnet.\n\n"
               "Ist dies ein anderer Prüfstand (ein kopierter config-Ordner oder ein "
               "geklonter Rechner)? Dann bekommt er eine neue Prüfstandskennung, "
               "damit seine Einträge in der zentralen Datenbank nicht mit denen des "
               "ersten zusammenfallen; die bisherigen Einträge bleiben, wie sie sind. Einen "
               "eigenen Namen bekommt er unter „Zentrale Datenbank…“.\n\n"
               "Ja: neue Prüfstandskennung vergeben.\nNein: derselbe Prüfstand, nur "
               "umgezogen.")
        .arg(QDir::toNativeSeparators(file), machine.arg(home.host), home.folder, here.host,
             here.folder);
}

} // namespace abgleich
