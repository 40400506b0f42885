// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The records database: rows and points as written, the chain of hashes per device and
// bench, and what "Verlauf prüfen" finds when a row, the chain or a report file changed.
#include "core/errors.h"
#include "records/recordschain.h"
#include "records/recordsdb.h"
#include "records/recordsregister.h"
#include "support/qtprint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;

namespace {

UploadRow row(const QString& device, int day, qint64 a1000) {
    UploadRow r;
    r.deviceId = device;
    r.deviceType = u"ABC12"_s;
    r.controllerVersion = u"2.1"_s;
    r.benchHost = u"127.0.0.1"_s;
    r.when = QDateTime(QDate(2026, 12, day), QTime(9, 0));
    r.comment = u"Abgleich\nzweite Zeile"_s;
    r.record = u"U%1,ABC12,,,1,TA_1,°C,%2,1000;"_s.arg(device).arg(a1000);
    r.readBack = u"alle 1 Messstellen bestätigt"_s;
    r.largestBefore = 0.5;
    r.largestAfter = -0.001;
    r.basis = u"{\"pruefmittel\":{\"id\":\"PM-1\",\"fassung\":1},\"regel\":\"schutzband\"}"_s;
    r.points.push_back({u"TA_1"_s, u"°C"_s, 100, 1000, a1000, 1000, u"100 100.5 0.5 -0.001"_s, 0.5,
                        -0.001, u"{\"toleranz\":0.5,\"U_nachher\":0.004}"_s});
    return r;
}

// A bench's records with three uploads of device 4711 and one of 4712.
struct ChainedRecords {
    ChainedRecords() : path(recordsFilePath(dir.path())), db(RecordsDb::openLocal(path)) {
        for (int day = 1; day <= 3; ++day)
            db->addUpload(row(u"4711"_s, day, 100 * day));
        db->addUpload(row(u"4712"_s, 2, 7));
    }
    // Changes the file behind the program's back.
    void tamper(const QString& sql) {
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tamper"_s);
            raw.setDatabaseName(path);
            ASSERT_TRUE(raw.open());
            QSqlQuery q(raw);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
            raw.close();
        }
        QSqlDatabase::removeDatabase(u"tamper"_s);
    }
    ChainCheck check() { return RecordsChain(*db).verify(db->benchId(), u"4711"_s, dir.path()); }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<RecordsDb> db;
};

} // namespace

TEST(Chain, RowsReadBackAsWrittenAndChainPerDevice) {
    ChainedRecords r;
    auto& db = r.db;
    const auto check = [&r] { return r.check(); };
    const DeviceHistory history = db->history(db->benchId(), u"4711"_s);
    ASSERT_EQ(history.uploads.size(), 3u);
    const UploadRow first = db->upload(history.uploads[0].id);
    const UploadRow second = db->upload(history.uploads[1].id);
    UploadRow expected = row(u"4711"_s, 1, 100);
    EXPECT_EQ(first.record, expected.record);
    EXPECT_EQ(first.points, expected.points);
    EXPECT_EQ(first.basis, expected.basis);
    EXPECT_EQ(first.largestBefore, expected.largestBefore);
    EXPECT_TRUE(first.prevHash.isEmpty());
    EXPECT_EQ(second.prevHash, first.hash);
    // The other device's chain starts on its own.
    const DeviceHistory other = db->history(db->benchId(), u"4712"_s);
    ASSERT_EQ(other.uploads.size(), 1u);
    EXPECT_TRUE(db->upload(other.uploads[0].id).prevHash.isEmpty());
    // An independent reading of the hash rule: SHA-256 over length-prefixed fields.
    EXPECT_EQ(first.hash.size(), 64);
    EXPECT_EQ(first.hash, uploadHash(first));
    UploadRow changed = first;
    changed.points[0].aSent1000 += 1;
    EXPECT_NE(uploadHash(changed), first.hash);
    changed = first;
    changed.comment = u"Abgleich"_s;
    changed.readBack = u"\nzweite Zeilealle 1 Messstellen bestätigt"_s; // same bytes joined
    EXPECT_NE(uploadHash(changed), first.hash);
    const ChainCheck ok = check();
    EXPECT_TRUE(ok.ok) << ok.finding.toStdString();
    EXPECT_EQ(ok.rows, 3);
}

TEST(Chain, VerifyNamesTheFirstRowThatDoesNotMatch) {
    ChainedRecords r;
    struct Case {
        const char* name;
        QString sql;
        QString finding;
    };
    const Case cases[] = {
        {"a coefficient as sent", u"UPDATE points SET a_sent = 999 WHERE upload_id = 2"_s,
         u"Eintrag Nr. 2 vom 02.12.2026 09:00:00: Der Inhalt passt nicht zu seinem Hash"_s},
        {"the comment", u"UPDATE uploads SET comment = 'anders' WHERE id = 1"_s,
         u"Eintrag Nr. 1 vom 01.12.2026 09:00:00: Der Inhalt passt nicht"_s},
        {"the time", u"UPDATE uploads SET uploaded_ms = uploaded_ms + 1000 WHERE id = 3"_s,
         u"Eintrag Nr. 3 vom 03.12.2026 09:00:01: Der Inhalt passt nicht"_s},
        {"a point removed", u"DELETE FROM points WHERE upload_id = 2"_s,
         u"Eintrag Nr. 2 vom 02.12.2026 09:00:00: Er nennt 1 Messstellen, gespeichert sind 0."_s},
        {"the count of points", u"UPDATE uploads SET point_count = 5 WHERE id = 2"_s,
         u"Eintrag Nr. 2 vom 02.12.2026 09:00:00: Er nennt 5 Messstellen, gespeichert sind 1."_s},
        {"the bench's name", u"UPDATE uploads SET bench_name = 'anders' WHERE id = 1"_s,
         u"Eintrag Nr. 1 vom 01.12.2026 09:00:00: Der Inhalt passt nicht"_s},
        // What the verdicts rested on: the standard's version, a point's tolerance.
        {"the standard used",
         u"UPDATE uploads SET basis = replace(basis, '\"fassung\":1', '\"fassung\":2') "
         "WHERE id = 2"_s,
         u"Eintrag Nr. 2 vom 02.12.2026 09:00:00: Der Inhalt passt nicht"_s},
        {"a point's tolerance",
         u"UPDATE points SET basis = replace(basis, '0.5', '5') WHERE upload_id = 1"_s,
         u"Eintrag Nr. 1 vom 01.12.2026 09:00:00: Der Inhalt passt nicht"_s},
        // Rule 1 left the bench's name out: set back to it, the row would hide a changed name.
        {"set back to the older rule", u"UPDATE uploads SET hash_version = 1 WHERE id = 3"_s,
         u"Eintrag Nr. 3 vom 03.12.2026 09:00:00: Seine Hash-Regel wurde auf eine ältere "
         "zurückgesetzt."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainedRecords fresh;
        fresh.tamper(c.sql);
        const ChainCheck found = fresh.check();
        EXPECT_FALSE(found.ok);
        EXPECT_TRUE(found.finding.startsWith(c.finding)) << found.finding.toStdString();
    }
    // A whole row taken out breaks the link of the one after it.
    r.tamper(u"DELETE FROM points WHERE upload_id = 2"_s);
    r.tamper(u"DELETE FROM uploads WHERE id = 2"_s);
    const ChainCheck gap = r.check();
    EXPECT_FALSE(gap.ok);
    EXPECT_TRUE(gap.finding.startsWith(
        u"Eintrag Nr. 3 vom 03.12.2026 09:00:00: Die Verkettung mit dem Eintrag davor ist "
        "unterbrochen"_s))
        << gap.finding.toStdString();
}

TEST(Chain, VerifyChecksTheReportFiles) {
    ChainedRecords r;
    auto& db = r.db;
    const auto check = [&r] { return r.check(); };
    const auto tamper = [&r](const QString& sql) { r.tamper(sql); };
    const QString report = r.dir.filePath(u"Abgleichprotokoll_4711.pdf"_s);
    {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 report");
    }
    db->setReport(2, u"Abgleichprotokoll_4711.pdf"_s, fileSha256(report));
    EXPECT_EQ(fileSha256(report),
              QString::fromLatin1(
                  QCryptographicHash::hash("%PDF-1.4 report", QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(check().ok) << check().finding.toStdString();

    {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" geändert");
    }
    ChainCheck found = check();
    EXPECT_FALSE(found.ok);
    EXPECT_EQ(found.finding, u"Eintrag Nr. 2 vom 02.12.2026 09:00:00: Das Abgleichprotokoll "
                             "'Abgleichprotokoll_4711.pdf' wurde verändert (sein SHA-256 weicht "
                             "ab)."_s);
    QFile::remove(report);
    found = check();
    EXPECT_TRUE(
        found.finding.endsWith(u"Das Abgleichprotokoll 'Abgleichprotokoll_4711.pdf' fehlt."_s));
    // The stored hash of the report changed to match another file: its own hash tells.
    tamper(u"UPDATE uploads SET report_sha256 = 'abc' WHERE id = 2"_s);
    EXPECT_TRUE(check().finding.contains(u"Die Angaben zum Abgleichprotokoll passen nicht"_s));
}

// A report that followed an upload (a check, a release, a copy) is an event among its
// states: chained with them, its file held to the hash it names; never the upload's outcome.
TEST(Chain, AReportEventHoldsItsFileToItsHash) {
    ChainedRecords r;
    const QString name = u"Abgleichprotokoll_4711_N.pdf"_s;
    {
        QFile f(r.dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 Nachmessung");
    }
    r.db->addState(2, 1000, u"alle 1 Messstellen bestätigt"_s);
    const QString event = reportEventState(u"N-PR-00001"_s, u"(Nachmessung)"_s, name,
                                           fileSha256(r.dir.filePath(name))) +
                          u"; Wertepaare: TA_1 [10 10.3 0.3 - 1]"_s;
    r.db->addState(2, 2000, event);
    EXPECT_EQ(r.db->lastState(2), u"alle 1 Messstellen bestätigt"_s);
    EXPECT_EQ(reportEventFile(event), std::pair(name, fileSha256(r.dir.filePath(name))));
    EXPECT_EQ(reportEventFile(u"alle 1 Messstellen bestätigt"_s), std::nullopt);
    EXPECT_TRUE(r.check().ok) << r.check().finding.toStdString();
    {
        QFile f(r.dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" geändert");
    }
    EXPECT_EQ(r.check().finding, u"Eintrag Nr. 2 vom 02.12.2026 09:00:00: Das Protokoll '"_s +
                                     name + u"' wurde verändert (sein SHA-256 weicht ab)."_s);
    QFile::remove(r.dir.filePath(name));
    EXPECT_TRUE(r.check().finding.endsWith(u"Das Protokoll '"_s + name + u"' fehlt."_s));
    // Its text changed (another pair): the states' chain tells.
    r.tamper(u"UPDATE upload_states SET state = replace(state, '10.3', '10.2')"_s);
    EXPECT_TRUE(r.check().finding.contains(u"passt nicht zu seinem Hash"_s))
        << r.check().finding.toStdString();
}

// An upload that drew a report number has its report, unless the controller refused it; the
// check names one that was never written (the tool ended before it, the disk was full).
TEST(Chain, VerifyNamesAReportThatWasNeverWritten) {
    ChainedRecords r;
    r.db->setBenchCode(u"K9"_s);
    QString number;
    const qint64 id = r.db->addUpload(row(u"4711"_s, 4, 400), &number);
    ChainCheck found = r.check();
    EXPECT_EQ(found.finding, u"Eintrag Nr. 5 vom 04.12.2026 09:00:00: Das Abgleichprotokoll Nr. "
                             "A-K9-00001 fehlt (es wurde nie geschrieben)."_s);
    EXPECT_EQ(r.db->reportsNeverWritten(), std::vector<qint64>{id});
    // Without the folder, only the rows are checked; a refused upload has no report.
    EXPECT_TRUE(RecordsChain(*r.db).verify(r.db->benchId(), u"4711"_s, QString()).ok);
    r.db->addState(id, 0, u"abgewiesen mit Fehler UE1"_s);
    found = r.check();
    EXPECT_TRUE(found.ok) << found.finding.toStdString();
    EXPECT_TRUE(r.db->reportsNeverWritten().empty());
}

// A file of the first schema gains tolerances, standards, report numbers and the uploads'
// states and keeps its rows, its bench ID and its chain; report numbers count per series, in
// the records.
TEST(Chain, AnOlderFileIsBroughtUpToDateAndNumbersReports) {
    ChainedRecords records;
    const QString bench = records.db->benchId();
    // Its rows as the first schema wrote them: hashed by rule 1, which left out the bench's
    // name and the stored count of points.
    std::vector<QString> rehash;
    for (const char* device : {"4711", "4712"}) {
        QString previous;
        for (const UploadSummary& s :
             records.db->history(bench, QString::fromLatin1(device)).uploads) {
            UploadRow old = records.db->upload(s.id);
            old.hashVersion = 1;
            old.prevHash = previous;
            previous = uploadHash(old);
            rehash.push_back(u"UPDATE uploads SET prev_hash = '%1', hash = '%2' WHERE id = %3"_s
                                 .arg(old.prevHash, previous)
                                 .arg(s.id));
        }
    }
    records.db.reset();
    for (const QString& sql : rehash)
        records.tamper(sql);
    for (const char* sql :
         {"DROP TABLE tolerances", "DROP TABLE standards", "DROP TABLE reports",
          "DROP TABLE upload_states", "DROP TABLE device_heads",
          "ALTER TABLE uploads DROP COLUMN hash_version",
          "ALTER TABLE uploads DROP COLUMN states_pushed", "DROP TABLE device_types",
          "DROP TABLE standard_versions", "ALTER TABLE uploads DROP COLUMN basis",
          "ALTER TABLE points DROP COLUMN basis", "DROP TABLE intervals",
          "UPDATE meta SET value = '1' WHERE key = 'schema_version'"})
        records.tamper(QString::fromLatin1(sql));
    records.db = RecordsDb::openLocal(records.path);
    EXPECT_EQ(records.db->benchId(), bench);
    EXPECT_TRUE(records.check().ok) << records.check().finding.toStdString();
    // Its old rows keep their rule; a changed name goes unseen there, as it did before.
    records.tamper(u"UPDATE uploads SET bench_name = 'anders' WHERE id = 1"_s);
    EXPECT_TRUE(records.check().ok) << records.check().finding.toStdString();
    EXPECT_EQ(records.db->history(bench, u"4711"_s).uploads.size(), 3u);

    RecordsRegister(*records.db).setTolerances(u"ABC12"_s, {{u"TA_1"_s, 0.5}, {u"TB_1"_s, 1.25}});
    RecordsRegister(*records.db).setTolerances(u"ABC12"_s, {{u"TB_1"_s, std::nullopt}});
    RecordsRegister(*records.db).setTolerances(u"XYZ"_s, {{u"TA_1"_s, 9.0}});
    EXPECT_EQ(RecordsRegister(*records.db).tolerances(u"ABC12"_s),
              (QHash<QString, double>{{u"TA_1"_s, 0.5}}));

    // A change to a standard is its next version; the earlier one stays readable.
    ReferenceStandard pm1;
    pm1.id = u"PM-1"_s;
    pm1.description = u"Druckwaage"_s;
    pm1.certificate = u"K-1"_s;
    pm1.validUntil = QDate(2027, 1, 31);
    pm1.laboratory = u"DAkkS D-K-12345"_s;
    pm1.uncertainty = StandardUncertainty{0.0005, 2, true};
    ReferenceStandard pm2;
    pm2.id = u"PM-2"_s;
    pm2.description = u"Thermometer"_s;
    pm2.certificate = u"K-2"_s;
    pm2.validUntil = QDate(2026, 1, 1);
    RecordsRegister(*records.db).setStandards({pm1, pm2}, 1000);
    pm1.version = 1;
    pm2.version = 1;
    EXPECT_EQ(RecordsRegister(*records.db).standards(), (std::vector{pm1, pm2}));
    ReferenceStandard extended = pm1;
    extended.validUntil = QDate(2028, 1, 31);
    extended.uncertainty = StandardUncertainty{0.02, 2, false};
    RecordsRegister(*records.db).setStandards({extended, pm2}, 2000);
    extended.version = 2;
    EXPECT_EQ(RecordsRegister(*records.db).standards(), (std::vector{extended, pm2}));
    EXPECT_EQ(RecordsRegister(*records.db).standardVersion(u"PM-1"_s, 1), pm1);
    EXPECT_EQ(RecordsRegister(*records.db).standardVersion(u"PM-1"_s, 2), extended);
    EXPECT_EQ(RecordsRegister(*records.db).standardVersion(u"PM-2"_s, 2), std::nullopt);
    // Removed from the register: its versions stay.
    RecordsRegister(*records.db).setStandards({pm2}, 3000);
    EXPECT_EQ(RecordsRegister(*records.db).standards(), (std::vector{pm2}));
    EXPECT_EQ(RecordsRegister(*records.db).standardVersion(u"PM-1"_s, 2), extended);

    // Numbers carry the bench's code: six characters of its ID until one is set.
    const QString derived =
        QString::fromLatin1(QCryptographicHash::hash(bench.toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(6)
                                .toUpper());
    QString number;
    const qint64 fifth = records.db->addUpload(row(u"4711"_s, 4, 400), &number);
    EXPECT_EQ(number, u"A-"_s + derived + u"-00001"_s);
    EXPECT_EQ(records.db->uploadReportNumber(fifth), number);
    records.db->setBenchCode(u" pr7 "_s);
    records.db->setBenchCode(u"ZU-LANG!"_s); // not a code: the one set stays
    EXPECT_EQ(records.db->drawReportNumber(ReportSeries::Table, 0, 0), u"P-PR7-00001"_s);
    EXPECT_EQ(records.db->drawReportNumber(ReportSeries::Table, 0, 0), u"P-PR7-00002"_s);
    records.db->addUpload(row(u"4711"_s, 5, 500), &number);
    EXPECT_EQ(number, u"A-PR7-00002"_s);
    // The first upload's number keeps the code it was drawn with.
    EXPECT_EQ(records.db->uploadReportNumber(fifth), u"A-"_s + derived + u"-00001"_s);
    // A row that cannot be written takes no number.
    UploadRow broken = row(u"4711"_s, 6, 600);
    records.tamper(u"CREATE TRIGGER refuse BEFORE INSERT ON uploads BEGIN SELECT "
                   "RAISE(ABORT, 'voll'); END"_s);
    EXPECT_THROW(records.db->addUpload(broken, &number), AppError);
    records.tamper(u"DROP TRIGGER refuse"_s);
    records.db->addUpload(row(u"4711"_s, 7, 700), &number);
    EXPECT_EQ(number, u"A-PR7-00003"_s);
}

// A report number is handed out only with the transaction that holds it: when the commit
// fails (here a check the database makes only at the commit), the upload gets no number, and
// the next upload gets the number that was not kept.
TEST(ReportNumbers, OnlyANumberTheDatabaseHoldsIsHandedOut) {
    ChainedRecords r;
    r.tamper(u"CREATE TABLE guard (upload BIGINT REFERENCES uploads (id) DEFERRABLE INITIALLY "
             "DEFERRED)"_s);
    r.tamper(u"CREATE TRIGGER guard_reports AFTER INSERT ON reports BEGIN INSERT INTO guard "
             "VALUES (-1); END"_s);
    r.db->setBenchCode(u"B1"_s);
    QString number;
    EXPECT_THROW(r.db->addUpload(row(u"4711"_s, 4, 400), &number), AppError);
    EXPECT_TRUE(number.isEmpty()) << number.toStdString();
    EXPECT_EQ(r.db->history(r.db->benchId(), u"4711"_s).uploads.size(), 3u);

    r.tamper(u"DROP TRIGGER guard_reports"_s);
    r.db->addUpload(row(u"4711"_s, 5, 500), &number);
    EXPECT_EQ(number, u"A-B1-00001"_s);
}

// Every read of the controller asks for the device's newest upload; what another
// connection (another program on the same file) commits in between is in the next answer.
TEST(Chain, TheNewestUploadFollowsWhatAnyConnectionCommits) {
    ChainedRecords r;
    const auto newest = [&](bool takenOnly) {
        const auto upload = r.db->newestUpload(r.db->benchId(), u"4711"_s, takenOnly);
        return upload ? upload->id : 0;
    };
    const qint64 third = newest(true);
    ASSERT_GT(third, 0);
    EXPECT_EQ(newest(true), third); // asked again, unchanged

    const auto other = RecordsDb::openLocal(r.path);
    const qint64 fourth = other->addUpload(row(u"4711"_s, 4, 400));
    EXPECT_EQ(newest(true), fourth);
    // Refused by the controller: no longer what it may hold, though still the newest row.
    other->addState(fourth, fourth, u"abgewiesen mit Fehler Datensatz unlesbar"_s);
    EXPECT_EQ(newest(true), third);
    EXPECT_EQ(newest(false), fourth);
    r.tamper(u"DELETE FROM upload_states"_s);
    EXPECT_EQ(newest(true), fourth);
    // Switched to WAL by another program, where a commit leaves the file's header as it was.
    r.tamper(u"PRAGMA journal_mode = WAL"_s);
    EXPECT_EQ(newest(true), fourth);
    const qint64 fifth = other->addUpload(row(u"4711"_s, 5, 500));
    EXPECT_EQ(newest(true), fifth);
}

// How an upload ended is appended to its row, chained to it: a row written ahead of its send
// counts as unanswered until a state follows, and a state changed or removed afterwards is
// named by the chain check.
TEST(Chain, StatesFollowTheirRowInTheChain) {
    ChainedRecords r;
    UploadRow ahead = row(u"4711"_s, 4, 400);
    ahead.readBack = kAnswerPending;
    const qint64 id = r.db->addUpload(ahead);
    EXPECT_EQ(r.db->unanswered(), std::vector<qint64>{id});
    EXPECT_EQ(r.db->lastState(id), kAnswerPending);

    r.db->addState(id, 1000, u"nicht bestätigt (keine Antwort der SPS)"_s);
    r.db->addState(id, 2000, u"bestätigt (nachträglich gelesen)"_s);
    EXPECT_TRUE(r.db->unanswered().empty());
    EXPECT_EQ(r.db->lastState(id), u"bestätigt (nachträglich gelesen)"_s);
    EXPECT_TRUE(r.check().ok) << r.check().finding.toStdString();

    r.tamper(
        u"UPDATE upload_states SET state = 'alle 1 Messstellen bestätigt' WHERE position = 1"_s);
    EXPECT_TRUE(r.check().finding.contains(
        u"Der Zustand „alle 1 Messstellen bestätigt“ passt nicht zu seinem Hash"_s))
        << r.check().finding.toStdString();
    r.tamper(u"DELETE FROM upload_states WHERE position = 1"_s);
    EXPECT_TRUE(r.check().finding.contains(u"Die Verkettung seiner Zustände ist unterbrochen"_s))
        << r.check().finding.toStdString();
    // The last state deleted: the chain looks whole, the count kept beside it does not.
    r.tamper(u"DELETE FROM upload_states"_s);
    EXPECT_TRUE(r.check().finding.contains(
        u"Die Datenbank zählt für Gerät 4711 4 Einträge mit 2 Zuständen, vorhanden sind 4 mit "
        "0"_s))
        << r.check().finding.toStdString();
}

// Deleting a device's newest row leaves a chain that looks whole; the count and newest hash
// kept beside the rows name it, and an upload made afterwards does not hide it.
TEST(Chain, ADeletedNewestRowIsNamed) {
    ChainedRecords r;
    EXPECT_TRUE(r.check().ok) << r.check().finding.toStdString();
    const qint64 newest = r.db->history(r.db->benchId(), u"4711"_s).uploads.back().id;
    r.tamper(u"DELETE FROM points WHERE upload_id = %1"_s.arg(newest));
    r.tamper(u"DELETE FROM uploads WHERE id = %1"_s.arg(newest));
    ChainCheck check = r.check();
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.finding.contains(
        u"Die Datenbank zählt für Gerät 4711 3 Einträge mit 0 Zuständen, vorhanden sind 2 "
        "mit 0"_s))
        << check.finding.toStdString();
    r.db->addUpload(row(u"4711"_s, 9, 900));
    EXPECT_FALSE(r.check().ok);
    EXPECT_TRUE(RecordsChain(*r.db).verify(r.db->benchId(), u"4712"_s, r.dir.path()).ok);
}

// Two programs (or a bench's window and its plant pusher) opening a new records file at the
// same moment: one makes the tables, the other waits and finds them, and both hold the same
// bench ID. Rounds on fresh files, since the moment two openings meet cannot be forced.
TEST(Chain, TwoConnectionsMakingOneNewFileAtOnceBothOpenIt) {
    QTemporaryDir dir;
    constexpr int kRounds = 12;
    constexpr int kOpeners = 4;
    for (int round = 0; round < kRounds; ++round) {
        const QString path = dir.filePath(u"Abgleich%1.sqlite"_s.arg(round));
        std::array<QString, kOpeners> ids;
        std::array<QString, kOpeners> errors;
        std::atomic<int> ready = 0;
        std::vector<std::thread> openers;
        for (int k = 0; k < kOpeners; ++k)
            openers.emplace_back([&, k] {
                ++ready;
                while (ready.load() < kOpeners) { // start together
                }
                try {
                    ids[k] = RecordsDb::openLocal(path)->benchId();
                } catch (const AppError& e) {
                    errors[k] = e.message();
                }
            });
        for (std::thread& t : openers)
            t.join();
        for (int k = 0; k < kOpeners; ++k) {
            EXPECT_EQ(errors[k], QString()) << "round " << round;
            EXPECT_EQ(ids[k], ids[0]) << "round " << round;
        }
        ASSERT_FALSE(ids[0].isEmpty());
    }
}
