// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The records database's schema: made whole in a new file (local or on the plant server), and
// brought up step by step from an older one.
#include "records/recordsschema.h"

#include "records/benchidentity.h"
#include "records/recordssql.h"

#include <QSysInfo>
#include <QUuid>

namespace abgleich {

using namespace sql;

namespace {

const char* const kSchema[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    ("CREATE TABLE uploads (id INTEGER PRIMARY KEY, bench_id TEXT NOT NULL, bench_name TEXT NOT "
     "NULL, "
     "local_id BIGINT NOT NULL, device_id TEXT NOT NULL, device_type TEXT NOT NULL, "
     "controller_version TEXT NOT NULL, bench_host TEXT NOT NULL, uploaded_ms BIGINT NOT NULL, "
     "comment TEXT NOT NULL, record TEXT NOT NULL, read_back TEXT NOT NULL, source TEXT NOT NULL, "
     "largest_before DOUBLE PRECISION, largest_after DOUBLE PRECISION, "
     "point_count INTEGER NOT NULL, prev_hash TEXT NOT NULL, hash TEXT NOT NULL, "
     "report_file TEXT, report_sha256 TEXT, report_hash TEXT, "
     "push_state INTEGER NOT NULL DEFAULT 0, UNIQUE (bench_id, local_id))"),
    "CREATE INDEX uploads_device ON uploads (device_id, bench_id, uploaded_ms)",
    ("CREATE TABLE points (upload_id BIGINT NOT NULL REFERENCES uploads (id), "
     "position INTEGER NOT NULL, device_id TEXT NOT NULL, name TEXT NOT NULL, "
     "unit TEXT NOT NULL, a_found BIGINT, b_found BIGINT, a_sent BIGINT NOT NULL, "
     "b_sent BIGINT NOT NULL, pairs TEXT NOT NULL, largest_before DOUBLE PRECISION, "
     "largest_after DOUBLE PRECISION, PRIMARY KEY (upload_id, position))"),
    "CREATE INDEX points_drift ON points (device_id, name, upload_id, position, a_sent, b_sent)",
    ("CREATE TABLE device_points (bench_id TEXT NOT NULL, device_id TEXT NOT NULL, "
     "name TEXT NOT NULL, first_id BIGINT NOT NULL, position INTEGER NOT NULL, "
     "PRIMARY KEY (bench_id, device_id, name))"),
    ("CREATE TABLE log_files (device_id TEXT PRIMARY KEY, size BIGINT NOT NULL, "
     "modified_ms BIGINT NOT NULL, unreadable TEXT NOT NULL)"),
};

// Added in schema 2: tolerances, reference standards and report numbers.
const char* const kSchema2[] = {
    ("CREATE TABLE tolerances (device_type TEXT NOT NULL, point_name TEXT NOT NULL, "
     "tolerance DOUBLE PRECISION NOT NULL, PRIMARY KEY (device_type, point_name))"),
    ("CREATE TABLE standards (id TEXT PRIMARY KEY, description TEXT NOT NULL, "
     "certificate TEXT NOT NULL, valid_until TEXT NOT NULL)"),
    ("CREATE TABLE reports (series TEXT NOT NULL, number BIGINT NOT NULL, upload_id BIGINT, "
     "made_ms BIGINT NOT NULL, PRIMARY KEY (series, number))"),
};

// Added in schema 3: how each upload ended, appended to its row written ahead of the send;
// and each device's count of rows and newest hash, which a deleted newest row cannot take
// along (filled from the rows an older file holds).
const char* const kSchema3[] = {
    ("CREATE TABLE upload_states (upload_id BIGINT NOT NULL REFERENCES uploads (id), "
     "position INTEGER NOT NULL, state_ms BIGINT NOT NULL, state TEXT NOT NULL, "
     "prev_hash TEXT NOT NULL, hash TEXT NOT NULL, PRIMARY KEY (upload_id, position))"),
    ("CREATE TABLE device_heads (bench_id TEXT NOT NULL, device_id TEXT NOT NULL, "
     "uploads BIGINT NOT NULL, newest_hash TEXT NOT NULL, states BIGINT NOT NULL DEFAULT 0, "
     "PRIMARY KEY (bench_id, device_id))"),
    ("INSERT INTO device_heads (bench_id, device_id, uploads, newest_hash) SELECT u.bench_id, "
     "u.device_id, COUNT(*), (SELECT h.hash FROM uploads h WHERE h.bench_id = u.bench_id AND "
     "h.device_id = u.device_id ORDER BY h.local_id DESC LIMIT 1) FROM uploads u GROUP BY "
     "u.bench_id, u.device_id"),
};

// Added in schema 4: the hash rule of each row (rows written before keep rule 1), and the
// bench code of each report number.
const char* const kSchema4[] = {
    "ALTER TABLE uploads ADD COLUMN hash_version INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE reports ADD COLUMN code TEXT NOT NULL DEFAULT ''",
};

// Added in schema 5: how many of an upload's states the plant server has.
const char* const kSchema5[] = {
    "ALTER TABLE uploads ADD COLUMN states_pushed INTEGER NOT NULL DEFAULT 0",
};

// Added in schema 6: each device type's calibration (accredited, decision rule, resolution,
// repeatability); the reference standards' laboratory, uncertainty and version, with every
// version kept; and what each upload's and point's verdicts rested on.
const char* const kSchema6[] = {
    ("CREATE TABLE device_types (device_type TEXT PRIMARY KEY, accredited INTEGER NOT NULL, "
     "rule TEXT NOT NULL, resolution DOUBLE PRECISION NOT NULL, repeatability DOUBLE PRECISION "
     "NOT NULL)"),
    "ALTER TABLE standards ADD COLUMN laboratory TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE standards ADD COLUMN expanded DOUBLE PRECISION",
    "ALTER TABLE standards ADD COLUMN coverage DOUBLE PRECISION",
    "ALTER TABLE standards ADD COLUMN relative INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE standards ADD COLUMN version INTEGER NOT NULL DEFAULT 1",
    ("CREATE TABLE standard_versions (id TEXT NOT NULL, version INTEGER NOT NULL, "
     "description TEXT NOT NULL, certificate TEXT NOT NULL, valid_until TEXT NOT NULL, "
     "laboratory TEXT NOT NULL, expanded DOUBLE PRECISION, coverage DOUBLE PRECISION, "
     "relative INTEGER NOT NULL, changed_ms BIGINT NOT NULL, PRIMARY KEY (id, version))"),
    ("INSERT INTO standard_versions (id, version, description, certificate, valid_until, "
     "laboratory, expanded, coverage, relative, changed_ms) SELECT id, 1, description, "
     "certificate, valid_until, '', NULL, NULL, 0, 0 FROM standards"),
    "ALTER TABLE uploads ADD COLUMN basis TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE points ADD COLUMN basis TEXT NOT NULL DEFAULT ''",
};

// Added in schema 7: calibration intervals, of a device type or of one device.
const char* const kSchema7[] = {
    ("CREATE TABLE intervals (scope TEXT NOT NULL, name TEXT NOT NULL, months INTEGER NOT NULL, "
     "PRIMARY KEY (scope, name))"),
};

} // namespace

int RecordsSchema::version() {
    if (!db_.db().tables().contains(QStringLiteral("meta")))
        return 0;
    const int version = db_.metaValue(QStringLiteral("schema_version")).toInt();
    if (version > RecordsDb::kSchemaVersion)
        db_.fail(QStringLiteral("kann nicht verwendet werden"),
                 QStringLiteral("Sie wurde von einer neueren Programmversion angelegt (Schema "
                                "%1, dieses Programm kennt Schema %2)")
                     .arg(version)
                     .arg(RecordsDb::kSchemaVersion));
    return version;
}

void RecordsSchema::requireServer() {
    // The ledger is set up by the plant's database administrator from the scripts in
    // sql/plant; a bench's login creates nothing there.
    const QString what = QStringLiteral("kann nicht verwendet werden");
    const int needed = RecordsDb::kServerSchemaVersion;
    QSqlQuery q(db_.db());
    if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"))) {
        if (q.lastError().nativeErrorCode() == QStringLiteral("42P01"))
            db_.fail(what,
                     QStringLiteral("Sie ist nicht eingerichtet (Schema %1 fehlt: der "
                                    "Datenbankverwalter spielt sql/plant/create.sql ein)")
                         .arg(needed),
                     QStringLiteral("nicht eingerichtet"));
        db_.fail(what, q.lastError().text());
    }
    const int found = q.next() ? q.value(0).toString().toInt() : 0;
    if (found == needed)
        return;
    db_.fail(what,
             found < needed
                 ? QStringLiteral("Sie hat Schema %1, dieses Programm braucht Schema %2 (der "
                                  "Datenbankverwalter spielt sql/plant/upgrade-%2.sql ein)")
                       .arg(found)
                       .arg(needed)
                 : QStringLiteral("Sie hat Schema %1 einer neueren Programmversion, dieses "
                                  "Programm kennt Schema %2")
                       .arg(found)
                       .arg(needed),
             QStringLiteral("Schema %1 statt %2").arg(found).arg(needed));
}

void RecordsSchema::create(const QString& reportFolder) {
    // An up-to-date file is opened without a write lock: a write-protected one can be read.
    if (version() == RecordsDb::kSchemaVersion)
        return;
    // Made or brought up under the write lock and looked at again there: another program (or
    // this bench's plant pusher) opening the same new file may have made it meanwhile.
    QSqlDatabase d = db_.db();
    QSqlQuery begin(d);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        db_.fail(QStringLiteral("kann nicht angelegt werden"), begin.lastError().text());
    try {
        const int version = this->version();
        if (version < RecordsDb::kSchemaVersion)
            upgrade(version, reportFolder);
        QSqlQuery commit(d);
        if (!commit.exec(QStringLiteral("COMMIT")))
            db_.fail(QStringLiteral("kann nicht angelegt werden"), commit.lastError().text());
    } catch (...) {
        QSqlQuery(d).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void RecordsSchema::upgrade(int version, const QString& reportFolder) {
    // A new database gets every step; an older one the steps it lacks.
    QSqlDatabase d = db_.db();
    const bool exists = d.tables().contains(QStringLiteral("meta"));
    std::vector<const char*> statements;
    if (!exists)
        statements.assign(std::begin(kSchema), std::end(kSchema));
    if (version < 2)
        statements.insert(statements.end(), std::begin(kSchema2), std::end(kSchema2));
    if (version < 3)
        statements.insert(statements.end(), std::begin(kSchema3), std::end(kSchema3));
    if (version < 4)
        statements.insert(statements.end(), std::begin(kSchema4), std::end(kSchema4));
    if (version < 5)
        statements.insert(statements.end(), std::begin(kSchema5), std::end(kSchema5));
    if (version < 6)
        statements.insert(statements.end(), std::begin(kSchema6), std::end(kSchema6));
    if (version < 7)
        statements.insert(statements.end(), std::begin(kSchema7), std::end(kSchema7));
    for (const char* statement : statements) {
        QString sql = QString::fromLatin1(statement);
        QSqlQuery q(d);
        if (!q.exec(sql))
            db_.fail(QStringLiteral("kann nicht angelegt werden"), q.lastError().text());
    }
    db_.setMetaValue(QStringLiteral("schema_version"), QString::number(RecordsDb::kSchemaVersion));
    if (!exists) {
        db_.setMetaValue(QStringLiteral("bench_id"),
                         QUuid::createUuid().toString(QUuid::WithoutBraces));
        db_.setMetaValue(QStringLiteral("bench_name"), QSysInfo::machineHostName());
        // The machine and folder it belongs to: a copy started elsewhere is noticed.
        BenchIdentity(db_).writeHome(BenchHome::here(reportFolder));
        db_.continueReportNumbers(reportFolder);
    }
    if (version < 4)
        markRule2Rows();
}

void RecordsSchema::markRule2Rows() {
    QSqlQuery next = db_.prepare(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM uploads"));
    db_.exec(next);
    next.next();
    db_.setMetaValue(kRule2FromKey, next.value(0).toString());
}

} // namespace abgleich
