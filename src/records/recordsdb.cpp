// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/recordsdb.h"

#include "core/errors.h"
#include "records/recordsschema.h"
#include "records/recordssql.h"
#include "state/loadedrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

#include <atomic>

#include <unistd.h>

namespace abgleich {

using namespace sql;

namespace {

// Each RecordsDb takes the next value as its Qt connection name, so two databases open at once
// never share or replace one connection; fetch_add keeps the numbers distinct when threads open
// databases at the same moment.
std::atomic<int> connections{0};

// Gives "abgleich-records-0" on the first call and "abgleich-records-1" on the second; a number is
// never handed out again, even after its connection was removed.
QString connectionName() {
    return QStringLiteral("abgleich-records-%1").arg(connections.fetch_add(1));
}

// The order matters twice: insertRow binds its values in this order, and upload reads the columns
// back by index 0 to 23.
const QString kUploadColumns = QStringLiteral(
    "id, bench_id, bench_name, local_id, device_id, device_type, controller_version, "
    "bench_host, uploaded_ms, comment, record, read_back, source, largest_before, "
    "largest_after, prev_hash, hash, report_file, report_sha256, report_hash, point_count, "
    "push_state, hash_version, basis");
// The same on the plant server, where a report's tie is a row of its own.
const QString kServerUploadColumns = QStringLiteral(
    "u.id, u.bench_id, u.bench_name, u.local_id, u.device_id, u.device_type, "
    "u.controller_version, u.bench_host, u.uploaded_ms, u.comment, u.record, u.read_back, "
    "u.source, u.largest_before, u.largest_after, u.prev_hash, u.hash, r.report_file, "
    "r.report_sha256, r.report_hash, u.point_count, 0, u.hash_version, u.basis");

} // namespace

// Only names the connection; openLocal or openServer adds and opens it.
RecordsDb::RecordsDb(QString name, bool server)
    : connection_(connectionName()), name_(std::move(name)), server_(server) {}

// Runs as well when openLocal raises after addDatabase, because the unique_ptr that owns the
// half-opened object removes its connection here.
RecordsDb::~RecordsDb() {
    for (std::unique_ptr<QSqlQuery>& query : kept_)
        query.reset(); // before the connection goes
    {
        // The inner scope destroys this handle before removeDatabase, since Qt expects no
        // QSqlDatabase copy of a connection to remain when it is removed.
        QSqlDatabase d = QSqlDatabase::database(connection_, false);
        if (d.isValid())
            d.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// false: the connection is looked up by name and not opened; before addDatabase the handle is
// invalid.
QSqlDatabase RecordsDb::db() const {
    return QSqlDatabase::database(connection_, false);
}

// On the server the status is the one given, else the reason's, else "Fehler"; either way the call
// never returns.
void RecordsDb::fail(const QString& what, const QString& driverText, const QString& status) const {
    const FailureReason reason = failureReason(driverText, server_);
    if (!server_)
        throw AppError(QStringLiteral("Die Datenbank '%1' %2: %3").arg(name_, what, reason.text));
    throw ServerError(
        QStringLiteral("Die zentrale Datenbank '%1' %2: %3").arg(name_, what, reason.text),
        !status.isEmpty()         ? status
        : reason.status.isEmpty() ? QStringLiteral("Fehler")
                                  : reason.status);
}

// The statement is prepared on the first call for a slot only; later calls ignore sql, so each
// KeptQuery must always be asked with the same text.
QSqlQuery& RecordsDb::kept(KeptQuery which, const QString& sql) {
    std::unique_ptr<QSqlQuery>& query = kept_[std::size_t(which)];
    if (!query)
        query = std::make_unique<QSqlQuery>(prepare(sql));
    return *query;
}

// The header file is opened once and kept open; when it cannot be opened it is dropped, so the
// next call tries again.
std::optional<quint32> RecordsDb::changeCounter() {
    if (server_)
        return std::nullopt;
    if (!header_) {
        header_ = std::make_unique<QFile>(db().databaseName());
        if (!header_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            header_.reset();
            return std::nullopt;
        }
    }
    // Bytes 18 and 19 say whether the file is in WAL mode (2), where commits go to the
    // write-ahead log and leave the counter as it was: then it tells nothing.
    unsigned char bytes[10];
    // The 10 bytes read start at file offset 18: bytes[0] and bytes[1] are offsets 18 and 19, and
    // bytes[6..9] are offsets 24 to 27; pread leaves the file position as it was. A short read
    // gives nothing.
    if (::pread(header_->handle(), bytes, sizeof bytes, 18) != ssize_t(sizeof bytes) ||
        bytes[0] == 2 || bytes[1] == 2)
        return std::nullopt;
    // Big-endian: the bytes 00 00 01 2A give 298.
    return quint32(bytes[6]) << 24 | quint32(bytes[7]) << 16 | quint32(bytes[8]) << 8 | bytes[9];
}

// Forward-only lets the driver drop rows already read. A statement that does not prepare raises
// "kann nicht gelesen werden", also for a write.
QSqlQuery RecordsDb::prepare(const QString& sql) {
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(QStringLiteral("kann nicht gelesen werden"), query.lastError().text());
    return query;
}

void RecordsDb::exec(QSqlQuery& query) {
    if (!query.exec())
        fail(QStringLiteral("kann nicht gelesen oder geschrieben werden"),
             query.lastError().text());
}

std::unique_ptr<RecordsDb> RecordsDb::openLocal(const QString& path) {
    // Constructed with new because the constructor is private and std::make_unique cannot reach
    // it.
    std::unique_ptr<RecordsDb> records(new RecordsDb(QDir::toNativeSeparators(path), false));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        records->fail(QStringLiteral("kann nicht geöffnet werden"),
                      QStringLiteral("Der SQLite-Treiber von Qt (libqt6sql6-sqlite) fehlt"));
    // The folder is made before the checks, so a path whose folder was missing still opens; the
    // isDir check then refuses a folder standing where the file belongs.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).isDir())
        records->fail(QStringLiteral("kann nicht geöffnet werden"),
                      QStringLiteral("An ihrer Stelle steht ein Ordner"));
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), records->connection_);
    d.setDatabaseName(path);
    // A file another process holds locked is waited for up to 5000 ms before a statement fails.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!d.open())
        records->fail(QStringLiteral("kann nicht geöffnet werden"), d.lastError().text());
    // Histories of thousands of uploads are read from memory-mapped pages and a cache that
    // holds them, not page by page from the file.
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL",
                               "PRAGMA cache_size = -65536", "PRAGMA mmap_size = 268435456"}) {
        // foreign_keys holds per connection in SQLite, so it is set on each open; synchronous FULL
        // syncs at each commit; a negative cache_size counts KiB, -65536 being 64 MiB; mmap_size
        // 268435456 is 256 MiB.
        QSqlQuery q = records->prepare(QString::fromLatin1(pragma));
        records->exec(q);
    }
    RecordsSchema(*records).create(QFileInfo(path).absolutePath());
    return records;
}

// A missing key and a stored empty value both give an empty string.
QString RecordsDb::metaValue(const QString& key) {
    QSqlQuery q = prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(key);
    exec(q);
    return q.next() ? q.value(0).toString() : QString();
}

void RecordsDb::setMetaValue(const QString& key, const QString& value) {
    QSqlQuery q =
        prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO "
                               "UPDATE SET value = excluded.value"));
    q.addBindValue(key);
    q.addBindValue(value);
    exec(q);
}

// An empty ID counts as not read yet, so an empty stored value is looked up on every call.
QString RecordsDb::benchId() {
    // Made with the file and never changed: read once.
    if (benchId_.isEmpty())
        benchId_ = metaValue(QStringLiteral("bench_id"));
    return benchId_;
}

QString RecordsDb::benchName() {
    return metaValue(QStringLiteral("bench_name"));
}

void RecordsDb::setBenchName(const QString& name) {
    // A blank name is ignored, and an unchanged one is not written again; the name is stored
    // trimmed.
    if (!name.trimmed().isEmpty() && name.trimmed() != benchName())
        setMetaValue(QStringLiteral("bench_name"), name.trimmed());
}

// BEGIN IMMEDIATE takes SQLite's write lock at once, so a locked or read-only file fails here or
// in the probe write, after the busy timeout.
void RecordsDb::checkWritable() {
    QSqlDatabase d = db();
    QSqlQuery q(d);
    const QString what = QStringLiteral("kann nicht geschrieben werden");
    if (!q.exec(server_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        fail(what, q.lastError().text());
    const bool wrote =
        q.exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schreibprobe', '1') ON "
                              "CONFLICT (key) DO UPDATE SET value = excluded.value"));
    // Taken before ROLLBACK, whose exec on the same query would replace the error text.
    const QString error = q.lastError().text();
    // The probe is always rolled back, so meta keeps no trace of it.
    q.exec(QStringLiteral("ROLLBACK"));
    if (!wrote)
        fail(what, error);
}

// Binds 24 values for 24 columns: localId as the id, 20 values, push_state as the literal 0, then
// hashVersion and basis. A local row's id therefore equals its local number.
qint64 RecordsDb::insertRow(const UploadRow& row) {
    QSqlQuery q = prepare(
        QStringLiteral("INSERT INTO uploads (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, 0, ?, ?) ON CONFLICT (bench_id, local_id) DO NOTHING "
                       "RETURNING id")
            .arg(kUploadColumns));
    q.addBindValue(row.localId);
    for (const QVariant& v : {text(row.benchId),         text(row.benchName),
                              QVariant(row.localId),     text(row.deviceId),
                              text(row.deviceType),      text(row.controllerVersion),
                              text(row.benchHost),       QVariant(row.when.toMSecsSinceEpoch()),
                              text(row.comment),         text(row.record),
                              text(row.readBack),        text(rowSourceText(row.source)),
                              orNull(row.largestBefore), orNull(row.largestAfter),
                              text(row.prevHash),        text(row.hash),
                              orNull(row.reportFile),    orNull(row.reportSha256),
                              orNull(row.reportHash),    QVariant(row.pointCount)})
        q.addBindValue(v);
    q.addBindValue(row.hashVersion);
    q.addBindValue(text(row.basis));
    exec(q);
    // ON CONFLICT DO NOTHING returns no row, so a bench and local number already held gives 0
    // rather than an error.
    if (!q.next())
        return 0; // held already
    const qint64 id = q.value(0).toLongLong();
    // Ends the insert before the points' statements run on the same connection.
    q.finish();

    QSqlQuery p = prepare(QStringLiteral(
        "INSERT INTO points (upload_id, position, device_id, name, unit, a_found, b_found, "
        "a_sent, b_sent, pairs, largest_before, largest_after, basis) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?)"));
    // Keeps only the first upload and position at which a device showed a point name; later
    // uploads with that name leave the row as it is.
    QSqlQuery names = prepare(QStringLiteral(
        "INSERT INTO device_points (bench_id, device_id, name, first_id, position) VALUES (?, "
        "?, ?, ?, ?) ON CONFLICT (bench_id, device_id, name) DO NOTHING"));
    // k becomes the point's position, which points() sorts on to give the points back in this
    // order.
    for (std::size_t k = 0; k < row.points.size(); ++k) {
        const RecordedPoint& point = row.points[k];
        for (const QVariant& v :
             {QVariant(id), QVariant(qint64(k)), text(row.deviceId), text(point.name),
              text(point.unit), orNull(point.aFound1000), orNull(point.bFound1000),
              QVariant(point.aSent1000), QVariant(point.bSent1000), text(point.pairs),
              orNull(point.largestBefore), orNull(point.largestAfter), text(point.basis)})
            p.addBindValue(v);
        exec(p);
        for (const QVariant& v : {text(row.benchId), text(row.deviceId), text(point.name),
                                  QVariant(id), QVariant(qint64(k))})
            names.addBindValue(v);
        exec(names);
    }
    return id;
}

qint64 RecordsDb::addUpload(UploadRow row, QString* reportNumber) {
    std::vector<UploadRow> rows;
    rows.push_back(std::move(row));
    if (!reportNumber)
        return addUploads(std::move(rows)).front();
    const qint64 ms = rows.front().when.toMSecsSinceEpoch();
    // The row and its report number commit or roll back together, so a number is never drawn for
    // an upload that was not recorded.
    const auto [id, number] = inTransaction([&] {
        const qint64 made = insertUploads(std::move(rows)).front();
        return std::pair{made, nextReportNumber(ReportSeries::Upload, made, ms)};
    });
    // Only a number the database holds: one drawn in a transaction that did not commit
    // would be drawn again for the next upload.
    *reportNumber = number;
    return id;
}

QString RecordsDb::drawReportNumber(ReportSeries series, qint64 uploadId, qint64 ms) {
    return inTransaction([&] { return nextReportNumber(series, uploadId, ms); });
}

std::vector<qint64> RecordsDb::addUploads(std::vector<UploadRow> rows) {
    return inTransaction([&] { return insertUploads(std::move(rows)); });
}

// Runs only inside a transaction the caller began; a raise in any row rolls back every row of the
// call.
std::vector<qint64> RecordsDb::insertUploads(std::vector<UploadRow> rows) {
    const QString what = QStringLiteral("kann nicht geschrieben werden");
    {
        std::vector<qint64> ids;
        const QString bench = metaValue(QStringLiteral("bench_id"));
        const QString benchLabel = metaValue(QStringLiteral("bench_name"));
        for (UploadRow& row : rows) {
            row.benchId = bench;
            row.benchName = benchLabel;
            // Counts on from the largest id: with ids 1 to 41 the row gets 42, with none it gets
            // 1. Asked per row, so each row of a batch sees the one written before it.
            QSqlQuery next =
                prepare(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM uploads"));
            exec(next);
            next.next();
            row.localId = next.value(0).toLongLong();
            // The device's newest row on this bench by local number; empty for its first row,
            // which starts the chain.
            QSqlQuery last = prepare(QStringLiteral(
                "SELECT hash FROM uploads WHERE bench_id = ? AND device_id = ? ORDER BY "
                "local_id DESC LIMIT 1"));
            last.addBindValue(row.benchId);
            last.addBindValue(row.deviceId);
            exec(last);
            row.prevHash = last.next() ? last.value(0).toString() : QString();
            last.finish();
            // A new row never carries a report; setReport ties one on later without touching the
            // row's hash.
            row.reportFile.clear();
            row.reportSha256.clear();
            row.reportHash.clear();
            row.hashVersion = kRowHashVersion;
            row.pointCount = qint64(row.points.size());
            // Made last, after the bench, local number, previous hash, rule and point count are
            // set, since the hash covers them.
            row.hash = uploadHash(row);
            const qint64 id = insertRow(row);
            // Raising here rolls the whole batch back.
            if (id == 0)
                fail(what, QStringLiteral("Der Eintrag ist schon vorhanden"));
            // Counts the device's rows and keeps its newest hash beside them, in the same
            // transaction, for a chain check to compare with the rows.
            QSqlQuery head = prepare(QStringLiteral(
                "INSERT INTO device_heads (bench_id, device_id, uploads, newest_hash) VALUES (?, "
                "?, 1, ?) ON CONFLICT (bench_id, device_id) DO UPDATE SET uploads = "
                "device_heads.uploads + 1, newest_hash = excluded.newest_hash"));
            head.addBindValue(row.benchId);
            head.addBindValue(row.deviceId);
            head.addBindValue(row.hash);
            exec(head);
            ids.push_back(id);
        }
        return ids;
    }
}

// Reads the whole row so that reportHash is made over its content with the new file name and
// SHA-256. Only the three report columns change, so the row's hash and its chain stay as they
// were; an unknown id raises in upload().
void RecordsDb::setReport(qint64 id, const QString& fileName, const QString& sha256) {
    UploadRow row = upload(id);
    row.reportFile = fileName;
    row.reportSha256 = sha256;
    row.reportHash = reportHash(row);
    QSqlQuery q = prepare(QStringLiteral(
        "UPDATE uploads SET report_file = ?, report_sha256 = ?, report_hash = ? WHERE id = ?"));
    q.addBindValue(row.reportFile);
    q.addBindValue(row.reportSha256);
    q.addBindValue(row.reportHash);
    q.addBindValue(id);
    exec(q);
}

// A null found value comes back as nothing; points come in the order they were written.
std::vector<RecordedPoint> RecordsDb::points(qint64 id) {
    QSqlQuery q = prepare(
        QStringLiteral("SELECT name, unit, a_found, b_found, a_sent, b_sent, pairs, "
                       "largest_before, largest_after, basis FROM points WHERE upload_id = ? "
                       "ORDER BY position"));
    q.addBindValue(id);
    exec(q);
    std::vector<RecordedPoint> points;
    while (q.next())
        points.push_back({q.value(0).toString(), q.value(1).toString(), wholeOrNone(q.value(2)),
                          wholeOrNone(q.value(3)), q.value(4).toLongLong(), q.value(5).toLongLong(),
                          q.value(6).toString(), numberOrNone(q.value(7)), numberOrNone(q.value(8)),
                          q.value(9).toString()});
    return points;
}

UploadRow RecordsDb::upload(qint64 id) {
    // On the server a report is its own row, joined by bench and local number; LEFT JOIN keeps an
    // upload with no report, its report fields empty.
    QSqlQuery q = prepare(
        server_ ? QStringLiteral("SELECT %1 FROM uploads u LEFT JOIN upload_reports r ON "
                                 "r.bench_id = u.bench_id AND r.local_id = u.local_id WHERE u.id "
                                 "= ?")
                      .arg(kServerUploadColumns)
                : QStringLiteral("SELECT %1 FROM uploads WHERE id = ?").arg(kUploadColumns));
    q.addBindValue(id);
    exec(q);
    // An id with no row raises rather than giving an empty row.
    if (!q.next())
        fail(QStringLiteral("kann nicht gelesen werden"),
             QStringLiteral("Der Eintrag Nr. %1 fehlt").arg(id));
    UploadRow row;
    row.id = q.value(0).toLongLong();
    row.benchId = q.value(1).toString();
    row.benchName = q.value(2).toString();
    row.localId = q.value(3).toLongLong();
    row.deviceId = q.value(4).toString();
    row.deviceType = q.value(5).toString();
    row.controllerVersion = q.value(6).toString();
    row.benchHost = q.value(7).toString();
    row.when = QDateTime::fromMSecsSinceEpoch(q.value(8).toLongLong());
    row.comment = q.value(9).toString();
    row.record = q.value(10).toString();
    row.readBack = q.value(11).toString();
    row.source = sourceOf(q.value(12).toString());
    row.largestBefore = numberOrNone(q.value(13));
    row.largestAfter = numberOrNone(q.value(14));
    row.prevHash = q.value(15).toString();
    row.hash = q.value(16).toString();
    row.reportFile = q.value(17).toString();
    row.reportSha256 = q.value(18).toString();
    row.reportHash = q.value(19).toString();
    row.pointCount = q.value(20).toLongLong();
    // Index 21, the push state, is not read into the row.
    row.hashVersion = q.value(22).toInt();
    row.basis = q.value(23).toString();
    // Ends this statement before points() runs its own on the same connection.
    q.finish();
    row.points = points(id);
    return row;
}

// Each value is bound to the next '?' in order; the first column of each result row is read as a
// number.
std::vector<qint64> RecordsDb::idsOf(const QString& sql, std::initializer_list<QVariant> values) {
    QSqlQuery q = prepare(sql);
    for (const QVariant& value : values)
        q.addBindValue(value);
    exec(q);
    std::vector<qint64> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    return ids;
}

QString recordsFilePath(const QString& configdir) {
    return configdir + QDir::separator() + QStringLiteral("Abgleich.sqlite");
}

QString RecordsSource::describe() const {
    // The server is named when its host is set, whatever the local path holds.
    return server.configured()
               ? QStringLiteral("zentrale Datenbank %1@%2:%3")
                     .arg(server.database, server.host)
                     .arg(server.port)
               : QStringLiteral("lokale Datenbank %1").arg(QDir::toNativeSeparators(localPath));
}

} // namespace abgleich
