// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The states of an upload: its row is written before the record leaves the tool, and how
// the upload ended (the controller's answer, or none) is appended to it, chained by hashes
// to the row and to the state before; nothing is rewritten.
#include "records/recordsdb.h"
#include "records/recordssql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace abgleich {

// Builds a report event's state text: the report-event prefix, the number and what happened, then
// ": Datei <name>, SHA-256 <hash>", the tail that reportEventFile reads back.
QString reportEventState(const QString& number, const QString& what, const QString& fileName,
                         const QString& sha256) {
    return sql::kReportEventPrefix + number + u' ' + what +
           QStringLiteral(": Datei %1, SHA-256 %2").arg(fileName, sha256);
}

// Gives for example "alle 12 Messstellen bestätigt" for 12 points; isConfirmedState accepts this
// text for any count.
QString confirmedState(qsizetype points) {
    return QStringLiteral("alle %1 Messstellen bestätigt").arg(points);
}

// A state counts as confirmed when it is kConfirmedLater or matches the confirmed text exactly,
// with any number of digits for the count.
bool isConfirmedState(const QString& state) {
    static const QRegularExpression confirmed(QStringLiteral("^alle \\d+ Messstellen bestätigt$"));
    return state == kConfirmedLater || confirmed.match(state).hasMatch();
}

// Only an empty state, the pending answer and states beginning with "abgewiesen" or "nicht
// übernommen" rule out an adjustment; every other text, an unknown one too, counts as one that may
// have changed the controller.
bool mayHaveAdjusted(const QString& state) {
    return !state.isEmpty() && state != kAnswerPending &&
           !state.startsWith(QStringLiteral("abgewiesen")) &&
           !state.startsWith(QStringLiteral("nicht übernommen"));
}

bool isReportEvent(const QString& state) {
    return state.startsWith(sql::kReportEventPrefix);
}

// The match is made before the prefix test, but both must hold. The lazy name group ends at the
// first ", SHA-256 " that follows, and the hash group may be empty: "…: Datei p.pdf, SHA-256 ab12"
// gives ("p.pdf", "ab12").
std::optional<std::pair<QString, QString>> reportEventFile(const QString& state) {
    static const QRegularExpression file(QStringLiteral(": Datei (.+?), SHA-256 ([0-9a-f]*)"));
    const QRegularExpressionMatch m = file.match(state);
    if (!isReportEvent(state) || !m.hasMatch())
        return std::nullopt;
    return std::pair(m.captured(1), m.captured(2));
}

// The states of one upload, oldest first, in the order of their positions.
std::vector<UploadState> RecordsDb::states(qint64 uploadId) {
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT state_ms, state FROM upload_states WHERE upload_id = ? ORDER BY position"));
    q.addBindValue(uploadId);
    exec(q);
    std::vector<UploadState> states;
    while (q.next())
        states.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return states;
}
// Report events do not end an upload, so they are skipped from the newest back; with no other
// state the upload's read_back column stands as its state.
QString RecordsDb::lastState(qint64 uploadId) {
    const std::vector<UploadState> all = states(uploadId);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!isReportEvent(it->state))
            return it->state;
    return upload(uploadId).readBack;
}
// Appends a state at the next position and chains it: if the upload has states at positions 1 and
// 2, the new one gets position 3 and the hash of position 2 as prev_hash; the first state chains
// to the upload row's own hash.
void RecordsDb::addState(qint64 uploadId, qint64 ms, const QString& state) {
    QString prevHash;
    int position = 1;
    {
        QSqlQuery last = prepare(QStringLiteral("SELECT position, hash FROM upload_states WHERE "
                                                "upload_id = ? ORDER BY position DESC LIMIT 1"));
        last.addBindValue(uploadId);
        exec(last);
        if (last.next()) {
            position = last.value(0).toInt() + 1;
            prevHash = last.value(1).toString();
        } else {
            prevHash = upload(uploadId).hash;
        }
    }
    QSqlQuery q = prepare(QStringLiteral("INSERT INTO upload_states (upload_id, position, "
                                         "state_ms, state, prev_hash, hash) VALUES (?, ?, ?, ?, "
                                         "?, ?)"));
    // The stored hash covers the position, time, text and previous hash, so a changed or reordered
    // state breaks the chain from there on.
    for (const QVariant& v :
         {QVariant(uploadId), QVariant(position), QVariant(ms), QVariant(state), QVariant(prevHash),
          QVariant(stateHash(position, ms, state, prevHash))})
        q.addBindValue(v);
    exec(q);
    // A server instance keeps no device heads, so only a local database counts the state there.
    if (server_)
        return;
    // Counts one more state on the head of the device and bench the upload belongs to.
    QSqlQuery head = prepare(QStringLiteral(
        "UPDATE device_heads SET states = states + 1 WHERE (bench_id, device_id) = (SELECT "
        "bench_id, device_id FROM uploads WHERE id = ?)"));
    head.addBindValue(uploadId);
    exec(head);
}

// The cache is used only when the change counter could be read and the bench, device and takenOnly
// all match; without a counter, nothing is cached or reused.
std::optional<RecordsDb::NewestUpload>
RecordsDb::newestUpload(const QString& benchId, const QString& deviceId, bool takenOnly) {
    // Every read of the controller asks. The answer stands while the file is unchanged; read
    // the counter first, so a commit during the query makes the next call ask again.
    const std::optional<quint32> counter = changeCounter();
    if (counter && newestAnswer_ && newestAnswer_->counter == *counter &&
        newestAnswer_->takenOnly == takenOnly && newestAnswer_->deviceId == deviceId &&
        newestAnswer_->benchId == benchId)
        return newestAnswer_->newest;
    // Walks the device's uploads from the newest back and stops at the first that counts;
    // the statement is prepared once.
    QSqlQuery& q = kept(
        KeptQuery::NewestUpload,
        QStringLiteral(
            "SELECT id, uploaded_ms FROM (SELECT u.id, u.uploaded_ms, u.local_id, COALESCE((SELECT "
            "s.state FROM upload_states s WHERE s.upload_id = u.id AND %1 ORDER BY s.position DESC "
            "LIMIT "
            "1), u.read_back) AS last FROM uploads u WHERE u.device_id = ? AND u.bench_id = ?) "
            "WHERE ? = 0 OR NOT (last LIKE 'abgewiesen%' OR last LIKE 'nicht übernommen%') ORDER "
            "BY uploaded_ms DESC, local_id DESC LIMIT 1")
            .arg(sql::kNotAnEvent));
    // The query takes each upload's newest state that is no report event, or its read_back when it
    // has none; with takenOnly set, uploads ending refused or not taken are skipped; equal upload
    // times are ordered by local_id.
    q.addBindValue(deviceId);
    q.addBindValue(benchId);
    q.addBindValue(takenOnly ? 1 : 0);
    exec(q);
    std::optional<NewestUpload> newest;
    if (q.next())
        newest = NewestUpload{q.value(0).toLongLong(), q.value(1).toLongLong()};
    // Ends the kept statement's result so the same prepared query can be bound and run again on
    // the next call.
    q.finish();
    if (counter)
        newestAnswer_ = NewestAnswer{*counter, benchId, deviceId, takenOnly, newest};
    return newest;
}

// Uploads of this bench still waiting for an answer and holding no state row yet, oldest first.
std::vector<qint64> RecordsDb::unanswered() {
    return idsOf(QStringLiteral("SELECT id FROM uploads u WHERE bench_id = ? AND read_back = ? AND "
                                "NOT EXISTS (SELECT 1 FROM upload_states s WHERE s.upload_id = "
                                "u.id) ORDER BY uploaded_ms, id"),
                 {benchId(), kAnswerPending});
}

} // namespace abgleich
