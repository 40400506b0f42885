// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The plant push: pending rows with their points and reports appended to the plant ledger in
// one statement per batch, marked sent only once the server has them.
#include "records/plantpush.h"

#include "records/recordssql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace abgleich {

using namespace sql;

namespace {

// The batch goes as three JSON texts (uploads, points, reports), each value as text, so that
// numbers arrive exactly as the bench holds them; the server appends in one statement, and
// only when none of the batch's row numbers is held with another hash.
const QString kPushStatement = QStringLiteral(
    "WITH r AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS r(bench_id text, bench_name "
    "text, local_id bigint, device_id text, device_type text, controller_version text, "
    "bench_host text, uploaded_ms bigint, comment text, record text, read_back text, source "
    "text, largest_before float8, largest_after float8, point_count integer, prev_hash text, "
    "hash text, hash_version integer)), "
    "p AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS p(bench_id text, local_id "
    "bigint, position integer, name text, unit text, a_found bigint, b_found bigint, a_sent "
    "bigint, b_sent bigint, pairs text, largest_before float8, largest_after float8)), "
    "rep AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS rep(bench_id text, local_id "
    "bigint, report_file text, report_sha256 text, report_hash text)), "
    "clash AS (SELECT u.bench_id, u.local_id, u.bench_name FROM uploads u JOIN r ON u.bench_id = "
    "r.bench_id "
    "AND u.local_id = r.local_id WHERE u.hash <> r.hash UNION ALL SELECT x.bench_id, "
    "x.local_id, u.bench_name FROM upload_reports x JOIN rep ON x.bench_id = rep.bench_id AND "
    "x.local_id = "
    "rep.local_id JOIN uploads u ON u.bench_id = x.bench_id AND u.local_id = x.local_id WHERE "
    "x.report_hash <> rep.report_hash), "
    "ins AS (INSERT INTO uploads (bench_id, bench_name, local_id, device_id, device_type, "
    "controller_version, bench_host, uploaded_ms, comment, record, read_back, source, "
    "largest_before, largest_after, point_count, prev_hash, hash, hash_version) SELECT "
    "bench_id, bench_name, local_id, device_id, device_type, controller_version, bench_host, "
    "uploaded_ms, comment, record, read_back, source, largest_before, largest_after, "
    "point_count, prev_hash, hash, hash_version FROM r WHERE NOT EXISTS (SELECT 1 FROM clash) "
    "ORDER BY local_id ON CONFLICT DO NOTHING RETURNING id, bench_id, local_id, device_id), "
    "pts AS (INSERT INTO points (upload_id, position, device_id, name, unit, a_found, b_found, "
    "a_sent, b_sent, pairs, largest_before, largest_after) SELECT ins.id, p.position, "
    "ins.device_id, p.name, p.unit, p.a_found, p.b_found, p.a_sent, p.b_sent, p.pairs, "
    "p.largest_before, p.largest_after FROM p JOIN ins ON ins.bench_id = p.bench_id AND "
    "ins.local_id = p.local_id), "
    "names AS (INSERT INTO device_points (bench_id, device_id, name, first_id, position) SELECT "
    "DISTINCT ON (ins.bench_id, ins.device_id, p.name) ins.bench_id, ins.device_id, p.name, "
    "ins.id, p.position FROM p JOIN ins ON ins.bench_id = p.bench_id AND ins.local_id = "
    "p.local_id ORDER BY ins.bench_id, ins.device_id, p.name, ins.id, p.position ON CONFLICT "
    "DO NOTHING), "
    "reps AS (INSERT INTO upload_reports (bench_id, local_id, report_file, report_sha256, "
    "report_hash) SELECT bench_id, local_id, report_file, report_sha256, report_hash FROM rep "
    "WHERE NOT EXISTS (SELECT 1 FROM clash) ON CONFLICT DO NOTHING) "
    "SELECT bench_id, local_id, bench_name FROM clash ORDER BY local_id LIMIT 1");

QJsonValue jsonText(qint64 value) {
    return QString::number(value);
}
QJsonValue jsonText(const std::optional<qint64>& value) {
    return value ? jsonText(*value) : QJsonValue();
}
QJsonValue jsonText(const std::optional<double>& value) {
    return value ? QJsonValue(QString::number(*value, 'g', 17)) : QJsonValue();
}

// A batch as the push statement takes it.
struct Batch {
    QJsonArray uploads;
    QJsonArray points;
    QJsonArray reports;

    void addRow(const UploadRow& row) {
        uploads.append(
            QJsonObject{{QStringLiteral("bench_id"), row.benchId},
                        {QStringLiteral("bench_name"), row.benchName},
                        {QStringLiteral("local_id"), jsonText(row.localId)},
                        {QStringLiteral("device_id"), row.deviceId},
                        {QStringLiteral("device_type"), row.deviceType},
                        {QStringLiteral("controller_version"), row.controllerVersion},
                        {QStringLiteral("bench_host"), row.benchHost},
                        {QStringLiteral("uploaded_ms"), jsonText(row.when.toMSecsSinceEpoch())},
                        {QStringLiteral("comment"), row.comment},
                        {QStringLiteral("record"), row.record},
                        {QStringLiteral("read_back"), row.readBack},
                        {QStringLiteral("source"), rowSourceText(row.source)},
                        {QStringLiteral("largest_before"), jsonText(row.largestBefore)},
                        {QStringLiteral("largest_after"), jsonText(row.largestAfter)},
                        {QStringLiteral("point_count"), jsonText(row.pointCount)},
                        {QStringLiteral("prev_hash"), row.prevHash},
                        {QStringLiteral("hash"), row.hash},
                        {QStringLiteral("hash_version"), jsonText(qint64(row.hashVersion))}});
        for (std::size_t k = 0; k < row.points.size(); ++k) {
            const RecordedPoint& point = row.points[k];
            points.append(
                QJsonObject{{QStringLiteral("bench_id"), row.benchId},
                            {QStringLiteral("local_id"), jsonText(row.localId)},
                            {QStringLiteral("position"), jsonText(qint64(k))},
                            {QStringLiteral("name"), point.name},
                            {QStringLiteral("unit"), point.unit},
                            {QStringLiteral("a_found"), jsonText(point.aFound1000)},
                            {QStringLiteral("b_found"), jsonText(point.bFound1000)},
                            {QStringLiteral("a_sent"), jsonText(point.aSent1000)},
                            {QStringLiteral("b_sent"), jsonText(point.bSent1000)},
                            {QStringLiteral("pairs"), point.pairs},
                            {QStringLiteral("largest_before"), jsonText(point.largestBefore)},
                            {QStringLiteral("largest_after"), jsonText(point.largestAfter)}});
        }
    }
    void addReport(const UploadRow& row) {
        reports.append(QJsonObject{{QStringLiteral("bench_id"), row.benchId},
                                   {QStringLiteral("local_id"), jsonText(row.localId)},
                                   {QStringLiteral("report_file"), row.reportFile},
                                   {QStringLiteral("report_sha256"), row.reportSha256},
                                   {QStringLiteral("report_hash"), row.reportHash}});
    }
};

QString compact(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

int PlantPush::pendingCount() {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT COUNT(*) FROM uploads WHERE push_state = 0 OR "
                                             "(push_state = 1 AND report_hash IS NOT NULL)"));
    db_.exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}

int PlantPush::pushTo(RecordsDb& server, int atMost) {
    QSqlQuery q = db_.prepare(QStringLiteral(
        "SELECT id, push_state FROM uploads WHERE push_state = 0 OR (push_state = 1 AND "
        "report_hash IS NOT NULL) ORDER BY id LIMIT ?"));
    q.addBindValue(atMost);
    db_.exec(q);
    std::vector<std::pair<qint64, int>> pending;
    while (q.next())
        pending.emplace_back(q.value(0).toLongLong(), q.value(1).toInt());
    q.finish();
    if (pending.empty())
        return 0;
    Batch batch;
    struct Mark {
        qint64 id;
        int state;    // once the server has the row
        QString hash; // as sent: a row given a new identity meanwhile stays to be pushed
    };
    std::vector<Mark> marks;
    for (const auto& [id, state] : pending) {
        const UploadRow row = db_.upload(id);
        if (state == 0)
            batch.addRow(row);
        if (!row.reportHash.isEmpty())
            batch.addReport(row);
        marks.push_back({id, row.reportHash.isEmpty() ? 1 : 2, row.hash});
    }
    QSqlQuery& push = server.kept(RecordsDb::KeptQuery::Push, kPushStatement);
    push.addBindValue(compact(batch.uploads));
    push.addBindValue(compact(batch.points));
    push.addBindValue(compact(batch.reports));
    server.exec(push);
    if (push.next()) {
        const QString benchId = push.value(0).toString();
        const qint64 number = push.value(1).toLongLong();
        const QString holder = push.value(2).toString();
        push.finish();
        throw ServerError(
            QStringLiteral("Die Prüfstandskennung %1 ist schon von Prüfstand „%2“ belegt "
                           "(config-Ordner kopiert?): Die zentrale Datenbank hält Eintrag Nr. %3 "
                           "dieser Kennung mit anderem Inhalt; die wartenden Einträge bleiben "
                           "ausstehend. Abhilfe: "
                           "Zentrale Datenbank… → „Neue Prüfstandskennung“ (kein Eintrag geht "
                           "verloren).")
                .arg(benchId, holder)
                .arg(number),
            QStringLiteral("Prüfstandskennung belegt"));
    }
    push.finish();
    // Sent twice at worst (the server keeps one): the rows are marked after the server has
    // them.
    db_.inTransaction([&] {
        QSqlQuery done = db_.prepare(
            QStringLiteral("UPDATE uploads SET push_state = ? WHERE id = ? AND hash = ?"));
        for (const Mark& mark : marks) {
            done.addBindValue(mark.state);
            done.addBindValue(mark.id);
            done.addBindValue(mark.hash);
            db_.exec(done);
        }
        return 0;
    });
    return int(marks.size());
}

} // namespace abgleich
