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

// The batch goes as four JSON texts (uploads, points, reports, states), each value as text, so that
// numbers arrive exactly as the bench holds them; the server appends in one statement, and
// only when none of the batch's row numbers is held with another hash.
const QString kPushStatement = QStringLiteral(
    "WITH r AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS r(bench_id text, bench_name "
    "text, local_id bigint, device_id text, device_type text, controller_version text, "
    "bench_host text, uploaded_ms bigint, comment text, record text, read_back text, source "
    "text, largest_before float8, largest_after float8, point_count integer, prev_hash text, "
    "hash text, hash_version integer, basis text)), "
    "p AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS p(bench_id text, local_id "
    "bigint, position integer, name text, unit text, a_found bigint, b_found bigint, a_sent "
    "bigint, b_sent bigint, pairs text, largest_before float8, largest_after float8, basis "
    "text)), "
    "rep AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS rep(bench_id text, local_id "
    "bigint, report_file text, report_sha256 text, report_hash text)), "
    "st AS (SELECT * FROM json_to_recordset(CAST(? AS json)) AS st(bench_id text, local_id "
    "bigint, position integer, state_ms bigint, state text, prev_hash text, hash text)), "
    "clash AS (SELECT u.bench_id, u.local_id, u.bench_name FROM uploads u JOIN r ON u.bench_id = "
    "r.bench_id "
    "AND u.local_id = r.local_id WHERE u.hash <> r.hash UNION ALL SELECT x.bench_id, "
    "x.local_id, u.bench_name FROM upload_reports x JOIN rep ON x.bench_id = rep.bench_id AND "
    "x.local_id = "
    "rep.local_id JOIN uploads u ON u.bench_id = x.bench_id AND u.local_id = x.local_id WHERE "
    "x.report_hash <> rep.report_hash UNION ALL SELECT x.bench_id, x.local_id, u.bench_name FROM "
    "upload_states x JOIN st ON x.bench_id = st.bench_id AND x.local_id = st.local_id AND "
    "x.position = st.position JOIN uploads u ON u.bench_id = x.bench_id AND u.local_id = "
    "x.local_id WHERE x.hash <> st.hash), "
    "ins AS (INSERT INTO uploads (bench_id, bench_name, local_id, device_id, device_type, "
    "controller_version, bench_host, uploaded_ms, comment, record, read_back, source, "
    "largest_before, largest_after, point_count, prev_hash, hash, hash_version, basis) SELECT "
    "bench_id, bench_name, local_id, device_id, device_type, controller_version, bench_host, "
    "uploaded_ms, comment, record, read_back, source, largest_before, largest_after, "
    "point_count, prev_hash, hash, hash_version, basis FROM r WHERE NOT EXISTS (SELECT 1 FROM "
    "clash) "
    "ORDER BY local_id ON CONFLICT DO NOTHING RETURNING id, bench_id, local_id, device_id), "
    "pts AS (INSERT INTO points (upload_id, position, device_id, name, unit, a_found, b_found, "
    "a_sent, b_sent, pairs, largest_before, largest_after, basis) SELECT ins.id, p.position, "
    "ins.device_id, p.name, p.unit, p.a_found, p.b_found, p.a_sent, p.b_sent, p.pairs, "
    "p.largest_before, p.largest_after, p.basis FROM p JOIN ins ON ins.bench_id = p.bench_id AND "
    "ins.local_id = p.local_id), "
    "names AS (INSERT INTO device_points (bench_id, device_id, name, first_id, position) SELECT "
    "DISTINCT ON (ins.bench_id, ins.device_id, p.name) ins.bench_id, ins.device_id, p.name, "
    "ins.id, p.position FROM p JOIN ins ON ins.bench_id = p.bench_id AND ins.local_id = "
    "p.local_id ORDER BY ins.bench_id, ins.device_id, p.name, ins.id, p.position ON CONFLICT "
    "DO NOTHING), "
    "reps AS (INSERT INTO upload_reports (bench_id, local_id, report_file, report_sha256, "
    "report_hash) SELECT bench_id, local_id, report_file, report_sha256, report_hash FROM rep "
    "WHERE NOT EXISTS (SELECT 1 FROM clash) ON CONFLICT DO NOTHING), "
    "sts AS (INSERT INTO upload_states (bench_id, local_id, position, state_ms, state, "
    "prev_hash, hash) SELECT bench_id, local_id, position, state_ms, state, prev_hash, hash FROM "
    "st WHERE NOT EXISTS (SELECT 1 FROM clash) ORDER BY local_id, position ON CONFLICT DO "
    "NOTHING) "
    "SELECT bench_id, local_id, bench_name FROM clash ORDER BY local_id LIMIT 1");

// Integers go as decimal text rather than JSON numbers, so a value above 2^53 keeps every digit;
// the statement's json_to_recordset casts the text back into the bigint or integer column.
QJsonValue jsonText(qint64 value) {
    return QString::number(value);
}
// An absent value becomes JSON null, which json_to_recordset reads as SQL NULL in that column.
QJsonValue jsonText(const std::optional<qint64>& value) {
    return value ? jsonText(*value) : QJsonValue();
}
// Seventeen significant digits are enough to round-trip any double; for example 0.1 goes as
// "0.10000000000000001" and comes back as the same float8.
QJsonValue jsonText(const std::optional<double>& value) {
    return value ? QJsonValue(QString::number(*value, 'g', 17)) : QJsonValue();
}

} // namespace

// A batch as the push statement takes it.
struct PlantPush::Batch {
    // One array for each of the statement's four JSON parameters; send binds them in this order
    // (uploads, points, reports, states) to match the r, p, rep and st recordsets.
    QJsonArray uploads;
    QJsonArray points;
    QJsonArray reports;
    QJsonArray states;

    // Each point carries its row's bench_id and local_id instead of a server id; on the server the
    // pts and names inserts join the points to the id that the ins insert returned for that pair.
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
                        {QStringLiteral("hash_version"), jsonText(qint64(row.hashVersion))},
                        {QStringLiteral("basis"), row.basis}});
        // Position is the point's index in row.points, counted from 0, so a row with three points
        // sends positions 0, 1 and 2.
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
                            {QStringLiteral("largest_after"), jsonText(point.largestAfter)},
                            {QStringLiteral("basis"), point.basis}});
        }
    }
    // A state of the row as the bench holds it, its hashes included.
    void addState(const UploadRow& row, QSqlQuery& state) {
        // The columns are read by index in the order of collect's states query (position,
        // state_ms, state, prev_hash, hash) and sent as text for the server to cast.
        states.append(QJsonObject{{QStringLiteral("bench_id"), row.benchId},
                                  {QStringLiteral("local_id"), jsonText(row.localId)},
                                  {QStringLiteral("position"), state.value(0).toString()},
                                  {QStringLiteral("state_ms"), state.value(1).toString()},
                                  {QStringLiteral("state"), state.value(2).toString()},
                                  {QStringLiteral("prev_hash"), state.value(3).toString()},
                                  {QStringLiteral("hash"), state.value(4).toString()}});
    }
    // The report is keyed by bench_id and local_id, not by the server's row id, so it can go in a
    // later batch than its row.
    void addReport(const UploadRow& row) {
        reports.append(QJsonObject{{QStringLiteral("bench_id"), row.benchId},
                                   {QStringLiteral("local_id"), jsonText(row.localId)},
                                   {QStringLiteral("report_file"), row.reportFile},
                                   {QStringLiteral("report_sha256"), row.reportSha256},
                                   {QStringLiteral("report_hash"), row.reportHash}});
    }
};

namespace {

// An empty array becomes "[]", which gives no records on the server; a batch holding only states
// therefore inserts nothing else.
QString compact(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

namespace {

// An upload waits while its row, its report or one of its states is not on the server.
const QString kWaiting = QStringLiteral(
    "push_state = 0 OR (push_state = 1 AND report_hash IS NOT NULL) OR (SELECT COUNT(*) FROM "
    "upload_states s WHERE s.upload_id = uploads.id) > states_pushed");

} // namespace

// Counts every upload that matches kWaiting, with no limit, so the count can exceed what one
// pushTo sends; it is 0 when the query yields no row.
int PlantPush::pendingCount() {
    // An upload waits when any one of these holds: push_state 0 (row not sent), push_state 1 with
    // a report hash (report not sent), or fewer states_pushed than it has stored states.
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT COUNT(*) FROM uploads WHERE ") + kWaiting);
    db_.exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}

// An upload of the batch, and what it is marked once the server has it.
struct PlantPush::Mark {
    // The local upload id; pushTo's UPDATE matches on it together with hash.
    qint64 id = 0;
    int pushState = 0;    // 1: its row is on the server, 2: its report as well
    int statesPushed = 0; // how many of its states are
    QString hash;         // as sent: a row given a new identity meanwhile stays to be pushed
};

// Works in two passes. The first reads the ids of waiting uploads and closes that result. The
// second loads each full row and adds only what the server lacks: the row when push_state is 0,
// the report when there is one and push_state is below 2, and the states past states_pushed. Each
// Mark then holds the values the upload gets once the batch has landed.
std::vector<PlantPush::Mark> PlantPush::collect(int atMost, Batch& batch) {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT id, push_state, states_pushed FROM uploads "
                                             "WHERE %1 ORDER BY id LIMIT ?")
                                  .arg(kWaiting));
    // atMost limits uploads, not JSON entries; one upload can add many points and states.
    q.addBindValue(atMost);
    db_.exec(q);
    std::vector<Mark> marks;
    while (q.next())
        marks.push_back({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt(), {}});
    // The first result is released before the states query runs on the same connection.
    q.finish();
    // One prepared query serves every upload; its two values are bound again for each mark, after
    // finish has closed the previous run.
    QSqlQuery states = db_.prepare(
        QStringLiteral("SELECT position, state_ms, state, prev_hash, hash FROM upload_states "
                       "WHERE upload_id = ? AND position > ? ORDER BY position"));
    for (Mark& mark : marks) {
        const UploadRow row = db_.upload(mark.id);
        if (mark.pushState == 0)
            batch.addRow(row);
        // push_state 1 with a report hash means the report came after the row was sent; at 2 it
        // has been sent already.
        if (!row.reportHash.isEmpty() && mark.pushState < 2)
            batch.addReport(row);
        // Only states with a position above states_pushed go. Positions start at 1, so with
        // states_pushed 2 positions 3 onwards are sent, and finding two of them raises it to 4.
        states.addBindValue(mark.id);
        states.addBindValue(mark.statesPushed);
        db_.exec(states);
        while (states.next()) {
            batch.addState(row, states);
            ++mark.statesPushed;
        }
        states.finish();
        // After the batch the row is on the server (1), and so is its report when it has one (2);
        // a row at 1 with no report stays at 1.
        mark.pushState = row.reportHash.isEmpty() ? 1 : 2;
        // The hash is kept as read here. pushTo's UPDATE requires the same hash, so a row whose
        // hash changed after collect is not marked and is collected again.
        mark.hash = row.hash;
    }
    return marks;
}

// kept returns a prepared query that is reused across pushes under the Push key.
void PlantPush::send(RecordsDb& server, const Batch& batch) {
    QSqlQuery& push = server.kept(RecordsDb::KeptQuery::Push, kPushStatement);
    for (const QJsonArray* part : {&batch.uploads, &batch.points, &batch.reports, &batch.states})
        push.addBindValue(compact(*part));
    server.exec(push);
    // A row comes back only from the clash recordset. A clash stops the uploads, reports and
    // states inserts through NOT EXISTS, and the points and names inserts then have no ins rows to
    // join, so nothing of the batch is written. With no row, ON CONFLICT DO NOTHING has skipped
    // whatever the server already held with the same hash, so sending again after a lost mark does
    // no harm.
    if (!push.next()) {
        push.finish();
        return;
    }
    // The clash with the lowest local_id supplies the bench identity, the entry number and the
    // bench name that the server holds for that entry; the message shows that name as the holder.
    const QString benchId = push.value(0).toString();
    const qint64 number = push.value(1).toLongLong();
    const QString holder = push.value(2).toString();
    // The kept query is finished before the throw so that the next push can use it again.
    push.finish();
    throw ServerError(QStringLiteral("Die Prüfstandskennung %1 ist schon von Prüfstand „%2“ belegt "
                                     "(config-Ordner kopiert?): Die zentrale Datenbank hält "
                                     "Eintrag Nr. %3 dieser Kennung mit anderem Inhalt; die "
                                     "wartenden Einträge bleiben ausstehend. Abhilfe: Zentrale "
                                     "Datenbank… → „Neue Prüfstandskennung“ (kein Eintrag geht "
                                     "verloren).")
                          .arg(benchId, holder)
                          .arg(number),
                      QStringLiteral("Prüfstandskennung belegt"));
}

// The order is: collect locally, send to the server, then mark locally. If send throws, no mark is
// written and the same uploads are collected again next time. When nothing waits, it returns 0
// without contacting the server.
int PlantPush::pushTo(RecordsDb& server, int atMost) {
    Batch batch;
    const std::vector<Mark> marks = collect(atMost, batch);
    if (marks.empty())
        return 0;
    send(server, batch);
    // Sent twice at worst (the server keeps one): the rows are marked after the server has
    // them.
    db_.inTransaction([&] {
        QSqlQuery done = db_.prepare(QStringLiteral(
            "UPDATE uploads SET push_state = ?, states_pushed = ? WHERE id = ? AND hash = ?"));
        for (const Mark& mark : marks) {
            // The values are bound in the order of the UPDATE's placeholders: push_state,
            // states_pushed, id, hash.
            for (const QVariant& v : {QVariant(mark.pushState), QVariant(mark.statesPushed),
                                      QVariant(mark.id), QVariant(mark.hash)})
                done.addBindValue(v);
            db_.exec(done);
        }
        return 0;
    });
    // Counts every upload in the batch, including those that sent only a report or new states.
    return int(marks.size());
}

} // namespace abgleich
