// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// What the history and plant views read: a device's uploads, a point's drift, each device's
// last adjustment, the uploads held (against the change log) and the change log's state.
#include "records/recordsdb.h"

#include "records/recordssql.h"
#include "state/loadedrecord.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace abgleich {

using namespace sql;

QString UploadSummary::stateShown() const {
    return source == RowSource::ChangeLog ? QStringLiteral("aus Protokolldatei übernommen") : state;
}

// What an upload sent: its device and each point's name, unit, a and b.
LoggedRecord RecordsDb::record(qint64 id) {
    QSqlQuery q =
        prepare(QStringLiteral("SELECT device_id, device_type FROM uploads WHERE id = ?"));
    q.addBindValue(id);
    exec(q);
    LoggedRecord record;
    if (q.next()) {
        record.deviceId = q.value(0).toString();
        record.deviceType = q.value(1).toString();
    }
    q.finish();
    QSqlQuery p = prepare(QStringLiteral(
        "SELECT name, unit, a_sent, b_sent FROM points WHERE upload_id = ? ORDER BY position"));
    p.addBindValue(id);
    exec(p);
    while (p.next())
        record.points.push_back({p.value(0).toString(), p.value(1).toString(),
                                 p.value(2).toLongLong(), p.value(3).toLongLong()});
    return record;
}

DeviceHistory RecordsDb::history(const QString& benchId, const QString& deviceId) {
    DeviceHistory history;
    history.benchId = benchId;
    history.deviceId = deviceId;
    // How each upload ended: its last state, else its row's. The plant server lists an upload
    // that came a second time under another bench identity (a change log imported again)
    // once.
    QSqlQuery q = prepare(
        server_
            ? QStringLiteral("SELECT id, uploaded_ms, comment, point_count, source, "
                             "bench_name, COALESCE((SELECT s.state FROM upload_states s WHERE "
                             "s.bench_id = u.bench_id AND s.local_id = u.local_id AND %1 ORDER BY "
                             "s.position DESC LIMIT 1), read_back), basis FROM uploads u WHERE "
                             "device_id = ? AND bench_id = ? AND duplicate_of IS NULL ORDER "
                             "BY uploaded_ms, local_id")
                  .arg(sql::kNotAnEvent)
            : QStringLiteral("SELECT id, uploaded_ms, comment, point_count, source, "
                             "bench_name, COALESCE((SELECT s.state FROM upload_states s WHERE "
                             "s.upload_id = u.id AND %1 ORDER BY "
                             "s.position DESC LIMIT 1), "
                             "read_back), basis FROM uploads u WHERE device_id = ? AND "
                             "bench_id = ? "
                             "ORDER BY uploaded_ms, local_id")
                  .arg(sql::kNotAnEvent));
    q.addBindValue(deviceId);
    q.addBindValue(benchId);
    exec(q);
    while (q.next()) {
        history.uploads.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(),
                                   q.value(2).toString(), q.value(3).toInt(),
                                   sourceOf(q.value(4).toString()), q.value(6).toString(),
                                   q.value(7).toString()});
        history.benchName = q.value(5).toString();
    }
    q.finish();
    QSqlQuery n = prepare(QStringLiteral("SELECT name FROM device_points WHERE bench_id = ? AND "
                                         "device_id = ? ORDER BY first_id, position"));
    n.addBindValue(benchId);
    n.addBindValue(deviceId);
    exec(n);
    while (n.next())
        history.pointNames << n.value(0).toString();
    return history;
}

std::vector<DriftValue> RecordsDb::drift(const DeviceHistory& history, const QString& pointName) {
    // The points come from the covering index alone; the history knows each upload's moment
    // and order, and which uploads are of its bench.
    QHash<qint64, std::size_t> order;
    order.reserve(qsizetype(history.uploads.size()));
    for (std::size_t k = 0; k < history.uploads.size(); ++k)
        order.insert(history.uploads[k].id, k);
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT upload_id, a_sent, b_sent, largest_before, basis FROM points WHERE device_id = ? "
        "AND name = ? ORDER BY upload_id, position"));
    q.addBindValue(history.deviceId);
    q.addBindValue(pointName);
    exec(q);
    const bool offset = isOffsetPoint(pointName);
    std::vector<std::optional<DriftValue>> byUpload(history.uploads.size());
    while (q.next()) {
        const auto at = order.constFind(q.value(0).toLongLong());
        // Another bench's upload, or a name twice in one upload (its first point counts).
        if (at == order.cend() || byUpload[*at])
            continue;
        const UploadSummary& upload = history.uploads[*at];
        const QJsonObject basis = QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object();
        const auto number = [&](const char* key) {
            const QJsonValue v = basis.value(QLatin1String(key));
            return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
        };
        byUpload[*at] = DriftValue{upload.id,
                                   upload.ms,
                                   q.value(1).toLongLong(),
                                   offset ? std::nullopt : std::optional(q.value(2).toLongLong()),
                                   numberOrNone(q.value(3)),
                                   number("toleranz"),
                                   number("U_vorher")};
    }
    std::vector<DriftValue> values;
    values.reserve(history.uploads.size());
    for (const std::optional<DriftValue>& value : byUpload)
        if (value)
            values.push_back(*value);
    return values;
}

std::vector<FoundDeviation> RecordsDb::foundDeviations(const QString& benchId,
                                                       const QString& deviceId) {
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT u.uploaded_ms, p.name, p.largest_before FROM uploads u JOIN points p ON "
        "p.upload_id = u.id WHERE u.bench_id = ? AND u.device_id = ? AND p.largest_before IS "
        "NOT NULL ORDER BY u.uploaded_ms, u.id, p.position"));
    q.addBindValue(benchId);
    q.addBindValue(deviceId);
    exec(q);
    std::vector<FoundDeviation> found;
    while (q.next())
        found.push_back(
            {q.value(0).toLongLong(), q.value(1).toString().trimmed(), q.value(2).toDouble()});
    return found;
}

std::vector<PlantDevice> RecordsDb::plant() {
    std::vector<PlantDevice> devices;
    // The plant server keeps each device's newest upload and count as rows arrive (an upload
    // that came a second time under another bench identity counts once), in the list's order
    // (by bytes, as the bench's own file orders text).
    // On the bench's own file: the newest upload in time of each device on each bench.
    // With the newest upload's basis, its last state that is no report's event, its newest
    // check, whether a report of it was amended and the newest upload the controller took:
    // kept with each device's row on the plant server as states arrive, looked up here on the
    // bench's own file.
    QSqlQuery q = prepare(
        server_
            ? QStringLiteral("SELECT bench_id, bench_name, device_id, device_type, newest_ms, "
                             "uploads, largest_before, largest_after, '', last_state, "
                             "checked_ms, amended, confirmed_ms, desk_found, desk_interval, "
                             "desk_own_interval, desk_standard, desk_standard_until, "
                             "desk_reason, desk_rel_before, desk_rel_after, desk_advice_months, "
                             "desk_advice_point, desk_advice_date, desk_advice_why FROM "
                             "device_summary ORDER BY device_id COLLATE \"C\", bench_name "
                             "COLLATE \"C\", bench_id COLLATE \"C\"")
            : QStringLiteral(
                  "SELECT u.bench_id, u.bench_name, u.device_id, u.device_type, u.uploaded_ms, "
                  "c.n, u.largest_before, u.largest_after, u.basis, (SELECT t.state FROM "
                  "upload_states t WHERE t.upload_id = u.id AND t.state NOT LIKE 'Protokoll %' "
                  "ORDER BY t.position DESC LIMIT 1), (SELECT MAX(t.state_ms) FROM "
                  "upload_states t WHERE t.upload_id = u.id AND t.state LIKE 'Protokoll % "
                  "(Nachmessung)%'), EXISTS (SELECT 1 FROM upload_states t WHERE t.upload_id = "
                  "u.id AND t.state LIKE 'Protokoll % berichtigt %'), (SELECT MAX(v.uploaded_ms) "
                  "FROM uploads v WHERE v.bench_id = u.bench_id AND v.device_id = u.device_id "
                  "AND EXISTS (SELECT 1 FROM upload_states t WHERE t.upload_id = v.id AND ") +
                  kTakenState +
                  QStringLiteral(
                      ")) FROM uploads u JOIN (SELECT bench_id, device_id, MAX(uploaded_ms) AS "
                      "newest, COUNT(*) AS n FROM uploads GROUP BY bench_id, device_id) c ON "
                      "u.bench_id = c.bench_id AND u.device_id = c.device_id AND u.uploaded_ms = "
                      "c.newest ORDER BY u.device_id, u.bench_name, u.bench_id, u.local_id DESC"));
    exec(q);
    while (q.next()) {
        const QString bench = q.value(0).toString();
        const QString device = q.value(2).toString();
        // Two uploads of the same second: the one written last.
        if (!devices.empty() && devices.back().benchId == bench &&
            devices.back().deviceId == device)
            continue;
        devices.push_back({bench, q.value(1).toString(), device, q.value(3).toString(),
                           q.value(4).toLongLong(), q.value(5).toInt(), numberOrNone(q.value(6)),
                           numberOrNone(q.value(7)), q.value(8).toString(), q.value(9).toString(),
                           q.value(10).toLongLong(), q.value(11).toBool(), q.value(12).toLongLong(),
                           std::nullopt});
        if (server_) {
            const auto whole = [&q](int at) {
                return q.isNull(at) ? std::nullopt : std::optional(q.value(at).toInt());
            };
            devices.back().desk = DeskFields{q.value(13).toString(),
                                             whole(14),
                                             q.value(15).toBool(),
                                             q.value(16).toString(),
                                             q.value(17).toString(),
                                             q.value(18).toString(),
                                             numberOrNone(q.value(19)),
                                             numberOrNone(q.value(20)),
                                             whole(21),
                                             q.value(22).toString(),
                                             q.value(23).toString(),
                                             q.value(24).toString()};
        }
    }
    return devices;
}

QSet<RecordsDb::HeldUpload> RecordsDb::held(const QString& deviceId) {
    QSqlQuery q = prepare(QStringLiteral("SELECT uploaded_ms, record FROM uploads WHERE "
                                         "device_id = ?"));
    q.addBindValue(deviceId);
    exec(q);
    QSet<HeldUpload> result;
    while (q.next())
        result.insert({q.value(0).toLongLong(), q.value(1).toString()});
    return result;
}

RecordsDb::LogState RecordsDb::logState(const QString& deviceId) {
    QSqlQuery q = prepare(
        QStringLiteral("SELECT size, modified_ms, unreadable FROM log_files WHERE device_id = ?"));
    q.addBindValue(deviceId);
    exec(q);
    LogState state;
    if (q.next()) {
        state.size = q.value(0).toLongLong();
        state.modifiedMs = q.value(1).toLongLong();
        const QString unreadable = q.value(2).toString();
        if (!unreadable.isEmpty())
            state.unreadable = unreadable.split(u'\n');
    }
    return state;
}

void RecordsDb::setLogState(const QString& deviceId, const LogState& state) {
    QSqlQuery q = prepare(QStringLiteral(
        "INSERT INTO log_files (device_id, size, modified_ms, unreadable) VALUES (?, ?, ?, ?) ON "
        "CONFLICT (device_id) DO UPDATE SET size = excluded.size, modified_ms = "
        "excluded.modified_ms, unreadable = excluded.unreadable"));
    q.addBindValue(deviceId);
    q.addBindValue(state.size);
    q.addBindValue(state.modifiedMs);
    q.addBindValue(text(state.unreadable.join(u'\n')));
    exec(q);
}

} // namespace abgleich
