// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The plant's records on a real PostgreSQL server: two benches pushing into one database,
// the plant view over both, an outage during an upload, and the history's check against
// the server's copy.
#include "core/errors.h"
#include "plant/plant_fixture.h"
#include "records/devicestatus.h"
#include "records/plantpush.h"
#include "records/recordschain.h"
#include "support/numberedreports.h"
#include "support/pdftext.h"
#include "support/qtprint.h"
#include "workflow/plantsync.h"
#include "workflow/records_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::LoopbackBench;
using test::PlantServer;

namespace {

QDateTime at(int day, int hour) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0, 0));
}

// A bench whose records go to the test's server.
void joinPlant(LoopbackBench& b, const PlantServer& server, const QString& name) {
    b.bench.plantSync().setRetryInterval(200);
    b.bench.setPlantServer(server.settings(), name);
}

bool settles(LoopbackBench& b, const QString& status) {
    return QTest::qWaitFor([&] { return b.bench.plantSync().status() == status; }, 30000);
}

// Waits until the server holds `count` uploads and the bench has none left to push: a status
// of "verbunden" alone can come before the row has gone.
bool pushed(LoopbackBench& b, PlantServer& server, int count) {
    return QTest::qWaitFor(
        [&] {
            return server.number(u"SELECT COUNT(*) FROM uploads"_s) == count &&
                   PlantPush(b.bench.records()).pendingCount() == 0;
        },
        30000);
}

class Plant : public test::PlantTest {
protected:
    // A first bench with one upload on the server, and a second started from a copy of its
    // config folder, the operator answering whether it is another bench.
    void startFromCopy(LoopbackBench& first, LoopbackBench& second, bool anotherBench);
};

} // namespace

TEST_F(Plant, TwoBenchesWriteToOneServerAndThePlantViewListsBoth) {
    LoopbackBench first;
    LoopbackBench second;
    joinPlant(first, *server, u"Prüfstand 1"_s);
    joinPlant(second, *server, u"Prüfstand 2"_s);
    test::fillRecordsDevice(first.state());
    test::fillRecordsDevice(second.state());
    test::uploadAt(first, at(10, 8), u"erster Stand"_s, 0.25);
    test::uploadAt(second, at(11, 9), u"zweiter Stand"_s, 0.5);
    second.state().device.geraeteId = u"4712"_s;
    test::uploadAt(second, at(11, 10), u"anderes Gerät"_s, 0.75);
    ASSERT_EQ(second.sent().size(), 2);
    ASSERT_TRUE(settles(first, u"Zentrale Datenbank: verbunden"_s))
        << first.bench.plantSync().status().toStdString();
    ASSERT_TRUE(settles(second, u"Zentrale Datenbank: verbunden"_s));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server->number(u"SELECT COUNT(*) FROM uploads"_s) == 3; }, 30000));
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM points"_s), 6);

    // The plant view from the first bench lists every device of both, and opens the second
    // bench's history of 4711.
    first.dialogs.plantOpens.push_back(1);
    first.bench.showPlant();
    ASSERT_TRUE(first.dialogs.plantError.isEmpty()) << first.dialogs.plantError.toStdString();
    const std::vector<PlantDevice>& devices = first.dialogs.plantDevices;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].deviceId, u"4711"_s);
    EXPECT_EQ(devices[0].benchName, u"Prüfstand 1"_s);
    EXPECT_EQ(devices[1].deviceId, u"4711"_s);
    EXPECT_EQ(devices[1].benchName, u"Prüfstand 2"_s);
    EXPECT_EQ(devices[1].last(), at(11, 9));
    EXPECT_EQ(devices[2].deviceId, u"4712"_s);
    EXPECT_EQ(devices[2].uploads, 1);
    ASSERT_TRUE(first.dialogs.shownHistory);
    EXPECT_EQ(first.dialogs.shownHistory->benchName, u"Prüfstand 2"_s);
    ASSERT_EQ(first.dialogs.shownHistory->uploads.size(), 1u);
    EXPECT_EQ(first.dialogs.shownHistory->uploads[0].comment, u"zweiter Stand"_s);
    ASSERT_EQ(first.dialogs.shownRecords.size(), 1u);
    EXPECT_EQ(first.dialogs.shownRecords[0].points[0].a1000, 500);
    // How the upload ended follows its row (written before the record left): the server's
    // history says what the bench's says, and the states' chain holds there too.
    RecordsDb& local = second.bench.records();
    const DeviceHistory own = local.history(local.benchId(), u"4711"_s);
    ASSERT_EQ(own.uploads.size(), 1u);
    EXPECT_NE(own.uploads[0].state, kAnswerPending);
    EXPECT_EQ(first.dialogs.shownHistory->uploads[0].state, own.uploads[0].state);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM upload_states WHERE bench_id = '%1'"_s.arg(
                  local.benchId())),
              qint64(local.states(1).size() + local.states(2).size()));
    const auto plant = RecordsDb::openServer(server->settings());
    const ChainCheck check = RecordsChain(*plant).verify(local.benchId(), u"4711"_s, QString());
    EXPECT_TRUE(check.ok) << check.finding.toStdString();
}

// The server goes away before an upload: the upload completes on the bench, the row waits
// in the queue, and it reaches the server once, when the server is back.
TEST_F(Plant, AnOutageDuringAnUploadLosesAndDoublesNothing) {
    LoopbackBench b;
    joinPlant(b, *server, u"Prüfstand 1"_s);
    test::fillRecordsDevice(b.state());
    test::uploadAt(b, at(10, 8), u"vorher"_s, 0.25);
    ASSERT_TRUE(pushed(b, *server, 1));

    ASSERT_TRUE(PlantServer::halt());
    test::uploadAt(b, at(10, 9), u"während der Störung"_s, 0.5);
    EXPECT_EQ(b.sent().size(), 2);
    // Only the two authorisations: no error for the operator.
    EXPECT_EQ(b.dialogs.shown.size(), 2u);
    ASSERT_TRUE(settles(b, u"Zentrale Datenbank: nicht erreichbar, 1 ausstehend"_s))
        << b.bench.plantSync().status().toStdString();
    RecordsDb& local = b.bench.records();
    EXPECT_EQ(local.history(local.benchId(), u"4711"_s).uploads.size(), 2u);

    ASSERT_TRUE(PlantServer::resume());
    ASSERT_TRUE(settles(b, u"Zentrale Datenbank: verbunden"_s))
        << b.bench.plantSync().status().toStdString();
    test::uploadAt(b, at(10, 10), u"nachher"_s, 0.75);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server->number(u"SELECT COUNT(*) FROM uploads"_s) == 3; }, 30000));
    EXPECT_TRUE(settles(b, u"Zentrale Datenbank: verbunden"_s));
    EXPECT_EQ(server->number(u"SELECT COUNT(DISTINCT local_id) FROM uploads"_s), 3);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM points"_s), 6);
    EXPECT_EQ(PlantPush(local).pendingCount(), 0);
}

// Someone who edits the bench's file and works out its chain again passes the local check;
// the server's copy gives the change away.
TEST_F(Plant, TheHistoryCheckComparesTheLocalChainWithTheServer) {
    test::NumberedReports reports;
    LoopbackBench b{RegionalSettings::german(), &reports};
    joinPlant(b, *server, u"Prüfstand 1"_s);
    test::fillRecordsDevice(b.state());
    test::uploadAt(b, at(10, 8), u"echt"_s, 0.25);
    b.bench.finishReports();
    ASSERT_TRUE(pushed(b, *server, 1));
    b.dialogs.checkHistory = true;
    b.bench.showHistory();
    EXPECT_TRUE(
        b.dialogs.checkResult.contains(u"Die zentrale Datenbank hält dieselben 1 Einträge."_s))
        << b.dialogs.checkResult.toStdString();

    RecordsDb& local = b.bench.records();
    UploadRow forged = local.upload(1);
    forged.comment = u"geschönt"_s;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"forge"_s);
        raw.setDatabaseName(recordsFilePath(b.state().configdir));
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        q.prepare(u"UPDATE uploads SET comment = ?, hash = ?, report_hash = ? WHERE id = 1"_s);
        q.addBindValue(forged.comment);
        forged.hash = uploadHash(forged);
        q.addBindValue(forged.hash);
        q.addBindValue(reportHash(forged)); // the report's tie to the row as well
        ASSERT_TRUE(q.exec());
        // The upload's state, chained to the row, is worked out again as well.
        const std::vector<UploadState> states = local.states(1);
        ASSERT_EQ(states.size(), 1u);
        QSqlQuery s(raw);
        s.prepare(u"UPDATE upload_states SET prev_hash = ?, hash = ? WHERE upload_id = 1"_s);
        s.addBindValue(uploadHash(forged));
        s.addBindValue(stateHash(1, states[0].ms, states[0].state, uploadHash(forged)));
        ASSERT_TRUE(s.exec());
        // And the device's newest hash kept beside the rows.
        QSqlQuery h(raw);
        h.prepare(u"UPDATE device_heads SET newest_hash = ?"_s);
        h.addBindValue(uploadHash(forged));
        ASSERT_TRUE(h.exec());
        raw.close();
    }
    QSqlDatabase::removeDatabase(u"forge"_s);
    EXPECT_TRUE(RecordsChain(local).verify(local.benchId(), u"4711"_s, QString()).ok);
    // The same change on the server's copy, with the bench's own login, is refused.
    const QString refused =
        server->run(u"UPDATE uploads SET comment = 'geschönt', hash = '%1'"_s.arg(forged.hash),
                    u"pruefstand"_s);
    EXPECT_TRUE(refused.contains(u"permission denied"_s)) << refused.toStdString();
    b.bench.showHistory();
    EXPECT_TRUE(b.dialogs.checkResult.contains(
        u"Abweichung zur zentralen Datenbank: Eintrag Nr. 1 wurde lokal verändert"_s))
        << b.dialogs.checkResult.toStdString();
}

TEST_F(Plant, AServerThatCannotBeReachedIsSaidInThePlantView) {
    LoopbackBench b;
    ServerSettings away = server->settings();
    away.port = 1; // nothing listens there
    b.bench.setPlantServer(away, QString());
    b.bench.showPlant();
    EXPECT_TRUE(b.dialogs.plantDevices.empty());
    EXPECT_TRUE(b.dialogs.plantError.startsWith(u"Die zentrale Datenbank '"_s))
        << b.dialogs.plantError.toStdString();
    EXPECT_TRUE(b.dialogs.plantError.endsWith(
        u"kann nicht geöffnet werden: Der Server ist nicht erreichbar"_s))
        << b.dialogs.plantError.toStdString();
}

// A row is marked as pushed only once the server's commit went through: a commit the server
// refuses (here a check it makes only at the commit) leaves the row to be pushed again, and
// the server holds it once; its report, written after it, follows with its file name and
// hashes.
TEST_F(Plant, ARowIsPushedWithItsReportOnlyByACommitThatWentThrough) {
    QTemporaryDir dir;
    const std::unique_ptr<RecordsDb> local = RecordsDb::openLocal(recordsFilePath(dir.path()));
    UploadRow row;
    row.deviceId = u"4711"_s;
    row.deviceType = u"ABC12"_s;
    row.when = at(11, 9);
    row.record = u"U4711,ABC12,,,1,TA_1,°C,-500,1000;"_s;
    row.readBack = u"alle 1 Messstellen bestätigt"_s;
    row.points.push_back({u"TA_1"_s, u"°C"_s, 0, 1000, -500, 1000, QString(), {}, {}, {}});
    const qint64 id = local->addUpload(row);
    const std::unique_ptr<RecordsDb> plant = RecordsDb::openServer(server->settings());
    ASSERT_TRUE(server->exec(
        u"CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'voll'; END $$ "
        "LANGUAGE plpgsql"_s));
    ASSERT_TRUE(server->exec(u"CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON "
                             "uploads DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE "
                             "FUNCTION refuse()"_s));
    EXPECT_THROW(PlantPush(*local).pushTo(*plant), AppError);
    EXPECT_EQ(PlantPush(*local).pendingCount(), 1);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads"_s), 0);

    ASSERT_TRUE(server->exec(u"DROP TRIGGER refuse_at_commit ON uploads"_s));
    EXPECT_EQ(PlantPush(*local).pushTo(*plant), 1);
    EXPECT_EQ(PlantPush(*local).pendingCount(), 0);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads"_s), 1);
    // The report follows its row (written after the answer): it is pushed on its own.
    local->setReport(id, u"Abgleichprotokoll_4711_20261211-090000.pdf"_s, QString(64, u'a'));
    EXPECT_EQ(PlantPush(*local).pendingCount(), 1);
    EXPECT_EQ(PlantPush(*local).pushTo(*plant), 1);
    EXPECT_EQ(PlantPush(*local).pendingCount(), 0);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads"_s), 1);
    const UploadRow sent = local->upload(id);
    const UploadRow held = plant->upload(server->number(u"SELECT id FROM uploads"_s));
    EXPECT_EQ(held.hash, sent.hash);
    EXPECT_EQ(held.reportFile, sent.reportFile);
    EXPECT_EQ(held.reportSha256, sent.reportSha256);
    EXPECT_EQ(held.reportHash, sent.reportHash);
    EXPECT_FALSE(held.reportHash.isEmpty());
}

namespace {

// A second bench started from a copy of the first one's config folder (its records file
// and change log), in a folder of its own.
void copyConfig(const LoopbackBench& from, LoopbackBench& to) {
    QDir().mkpath(to.state().configdir);
    for (const QFileInfo& file : QDir(from.state().configdir).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(file.filePath(), to.state().configdir + u'/' + file.fileName()));
}

} // namespace

void Plant::startFromCopy(LoopbackBench& first, LoopbackBench& second, bool anotherBench) {
    joinPlant(first, *server, u"Prüfstand 1"_s);
    test::fillRecordsDevice(first.state());
    test::uploadAt(first, at(10, 8), u"vor der Kopie"_s, 0.25);
    ASSERT_TRUE(pushed(first, *server, 1));
    copyConfig(first, second);
    second.dialogs.answers.push_back(anotherBench);
    second.bench.checkBenchIdentity();
}

// A copied config folder started elsewhere is noticed at start, before any upload: the
// operator gives the second bench an identity of its own, and the server holds every upload
// of both once.
TEST_F(Plant, ACopiedConfigFolderIsNoticedAtStartAndGetsAnIdentityOfItsOwn) {
    LoopbackBench first;
    LoopbackBench second;
    ASSERT_NO_FATAL_FAILURE(startFromCopy(first, second, true));
    ASSERT_EQ(second.dialogs.shown.size(), 1u);
    EXPECT_TRUE(second.dialogs.shown[0].text.contains(u"kopierter config-Ordner"_s))
        << second.dialogs.shown[0].text.toStdString();
    EXPECT_NE(second.bench.records().benchId(), first.bench.records().benchId());
    // Asked once: the file belongs here now.
    second.bench.checkBenchIdentity();
    EXPECT_EQ(second.dialogs.shown.size(), 1u);

    joinPlant(second, *server, u"Prüfstand 2"_s);
    test::fillRecordsDevice(second.state());
    test::uploadAt(first, at(11, 8), u"erster nach der Kopie"_s, 0.5);
    test::uploadAt(second, at(11, 9), u"zweiter nach der Kopie"_s, 0.75);
    ASSERT_TRUE(pushed(first, *server, 3));
    ASSERT_TRUE(pushed(second, *server, 3));
    EXPECT_TRUE(settles(second, u"Zentrale Datenbank: verbunden"_s));
    EXPECT_EQ(server->number(u"SELECT COUNT(DISTINCT hash) FROM uploads"_s), 3);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads WHERE bench_name = 'Prüfstand 2'"_s),
              1);
}

// Fault: a copy that was not noticed (taken for the same bench) numbered its rows like the
// first; the server dropped the second bench's upload while that bench marked it pushed.
// Now its pushes stop with the reason, nothing is marked, and the remedy gives it a new
// identity without losing or renumbering a row.
TEST_F(Plant, ABenchUsingAnotherBenchsIdentityStopsAndIsGivenANewOne) {
    LoopbackBench first;
    LoopbackBench second;
    // "The same bench, moved": the copy goes unnoticed.
    ASSERT_NO_FATAL_FAILURE(startFromCopy(first, second, false));
    const QString shared = first.bench.records().benchId();
    ASSERT_EQ(second.bench.records().benchId(), shared);
    QStringList protocol;
    QObject::connect(&second.bench, &Workbench::logLine,
                     [&protocol](const QString& line) { protocol << line; });
    joinPlant(second, *server, u"Prüfstand 2"_s);
    test::fillRecordsDevice(second.state());
    test::uploadAt(first, at(11, 8), u"erster nach der Kopie"_s, 0.5);
    ASSERT_TRUE(pushed(first, *server, 2));
    test::uploadAt(second, at(11, 9), u"zweiter nach der Kopie"_s, 0.75);
    test::uploadAt(second, at(11, 10), u"dritter nach der Kopie"_s, 1.0);
    ASSERT_TRUE(settles(second, u"Zentrale Datenbank: Prüfstandskennung belegt, 2 ausstehend"_s))
        << second.bench.plantSync().status().toStdString();
    EXPECT_EQ(protocol
                  .filter(u"ist schon von Prüfstand „Prüfstand 1“ belegt (config-Ordner "
                          "kopiert?)"_s)
                  .size(),
              1)
        << protocol.join(u'\n').toStdString();
    // Nothing of the batch: not even the row whose number the server does not hold yet.
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads WHERE comment LIKE '%nach der Kopie' "
                             "AND comment <> 'erster nach der Kopie'"_s),
              0);

    second.dialogs.answers.push_back(true);
    second.bench.renewBenchIdentity();
    ASSERT_TRUE(pushed(second, *server, 4));
    EXPECT_TRUE(settles(second, u"Zentrale Datenbank: verbunden"_s));
    RecordsDb& records = second.bench.records();
    const QString renewed = records.benchId();
    EXPECT_NE(renewed, shared);
    // Every local row kept with its number; the waiting one under the new identity, and both
    // chains whole.
    EXPECT_EQ(RecordsChain(records).hashes(shared, u"4711"_s).size(), 1u);
    const auto moved = RecordsChain(records).hashes(renewed, u"4711"_s);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].first, 2);
    EXPECT_EQ(moved[1].first, 3);
    EXPECT_TRUE(RecordsChain(records).verify(shared, u"4711"_s, QString()).ok);
    const ChainCheck check = RecordsChain(records).verify(renewed, u"4711"_s, QString());
    EXPECT_TRUE(check.ok) << check.finding.toStdString();
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads WHERE bench_id = '%1' AND local_id "
                             "= 2 AND comment = 'zweiter nach der Kopie'"_s.arg(renewed)),
              1);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads WHERE bench_id = '%1'"_s.arg(shared)),
              2);
    EXPECT_TRUE(settles(first, u"Zentrale Datenbank: verbunden"_s));
}

// Fault: a damaged records file renamed (as the guide advises) and the change log imported
// into a new one sent every upload a second time under a new identity. The plant view and
// the history count each upload once.
TEST_F(Plant, UploadsImportedAgainIntoANewRecordsFileCountOnce) {
    LoopbackBench first;
    joinPlant(first, *server, u"Prüfstand 1"_s);
    test::fillRecordsDevice(first.state());
    test::uploadAt(first, at(10, 8), u"erster"_s, 0.25);
    test::uploadAt(first, at(10, 9), u"zweiter"_s, 0.5);
    ASSERT_TRUE(pushed(first, *server, 2));

    LoopbackBench again; // the same bench with its records file set aside
    copyConfig(first, again);
    ASSERT_TRUE(QFile::rename(recordsFilePath(again.state().configdir),
                              again.state().configdir + u"/Abgleich.sqlite.defekt"_s));
    joinPlant(again, *server, u"Prüfstand 1"_s);
    again.state().device.geraeteId = u"4711"_s;
    again.bench.showHistory();
    ASSERT_EQ(again.dialogs.shownHistory->uploads.size(), 2u);
    ASSERT_TRUE(pushed(again, *server, 4));

    again.bench.showPlant();
    ASSERT_TRUE(again.dialogs.plantError.isEmpty()) << again.dialogs.plantError.toStdString();
    ASSERT_EQ(again.dialogs.plantDevices.size(), 1u);
    EXPECT_EQ(again.dialogs.plantDevices[0].uploads, 2);
    EXPECT_EQ(again.dialogs.plantDevices[0].benchId, first.bench.records().benchId());
    const auto plant = RecordsDb::openServer(server->settings());
    EXPECT_EQ(plant->history(first.bench.records().benchId(), u"4711"_s).uploads.size(), 2u);
    EXPECT_TRUE(plant->history(again.bench.records().benchId(), u"4711"_s).uploads.empty());
}

// The status names the reason and keeps true while nothing waits: a light check finds a
// server that went away, and each change is one protocol line.
TEST_F(Plant, TheStatusNamesTheReasonAndKeepsTrueWhileIdle) {
    QTemporaryDir dir;
    PlantSync sync(recordsFilePath(dir.path()));
    sync.setRetryInterval(200);
    sync.setIdleCheckInterval(200);
    QStringList protocol;
    QObject::connect(&sync, &PlantSync::protocolLine,
                     [&protocol](const QString& line) { protocol << line; });
    const auto shows = [&sync](const QString& status) {
        return QTest::qWaitFor([&] { return sync.status() == status; }, 30000);
    };
    sync.configure(server->settings(u"falsch"_s));
    ASSERT_TRUE(shows(u"Zentrale Datenbank: Anmeldung abgelehnt"_s)) << sync.status().toStdString();
    sync.configure(server->settings(u"ohnerecht"_s));
    ASSERT_TRUE(shows(u"Zentrale Datenbank: keine Berechtigung für Tabelle meta"_s))
        << sync.status().toStdString();
    sync.configure(server->settings());
    ASSERT_TRUE(shows(u"Zentrale Datenbank: verbunden"_s)) << sync.status().toStdString();
    ASSERT_TRUE(PlantServer::halt());
    const bool noticed = shows(u"Zentrale Datenbank: nicht erreichbar"_s);
    ASSERT_TRUE(PlantServer::resume());
    ASSERT_TRUE(noticed) << sync.status().toStdString();
    ASSERT_TRUE(shows(u"Zentrale Datenbank: verbunden"_s)) << sync.status().toStdString();
    ASSERT_EQ(protocol.size(), 5) << protocol.join(u'\n').toStdString();
    EXPECT_TRUE(protocol[0].contains(u"Anmeldung abgelehnt"_s));
    EXPECT_TRUE(protocol[1].contains(u"Keine Berechtigung für Tabelle meta"_s));
    EXPECT_EQ(protocol[2], u"Zentrale Datenbank: verbunden"_s);
    EXPECT_TRUE(protocol[3].contains(u"nicht erreichbar"_s));
    EXPECT_EQ(protocol[4], u"Zentrale Datenbank: verbunden"_s);
}

// The quality desk over a made-up plant: one bench adjusts 4711 every 180 days for two years
// while its point drifts by exactly 0,001 °C a day as found; another bench adjusts 4712 once,
// with an interval of its own. The server lists the due dates, the verdicts as found and the
// advice each bench worked out when it recorded the upload, as the bench's own list does.
TEST_F(Plant, TheQualityDeskSeesDueDatesVerdictsAndTheDriftAdvice) {
    LoopbackBench first;
    LoopbackBench second;
    joinPlant(first, *server, u"Prüfstand 1"_s);
    joinPlant(second, *server, u"Prüfstand 2"_s);
    for (LoopbackBench* b : {&first, &second}) {
        test::fillRecordsDevice(b->state());
        // Verdicts without uncertainty, so that the limit is the tolerance itself.
        b->dialogs.deviceTypeEdits.push_back(
            DeviceTypeSettings{false, DecisionRule::SimpleWithoutUncertainty, {0.001, 0.0}});
        b->bench.editDeviceType();
    }
    first.dialogs.toleranceEdits.push_back(
        ToleranceEdit{{{u"TA_1"_s, u"°C"_s, 1.0}, {u"of Druck"_s, u"bar"_s, {}}}, 12, {}});
    first.bench.editTolerances();
    second.state().device.geraeteId = u"4712"_s;
    second.dialogs.toleranceEdits.push_back(
        ToleranceEdit{{{u"TA_1"_s, u"°C"_s, 0.5}, {u"of Druck"_s, u"bar"_s, {}}}, 12, 3});
    second.bench.editTolerances();
    EXPECT_EQ(second.dialogs.toleranceShown.typeMonths, 12);

    const QDateTime start(QDate(2024, 12, 2), QTime(9, 0));
    const auto typeAsFound = [](LoopbackBench& b, double deviation) {
        b.state().table.setCellText(Col::ref(1), 1, u"20"_s);
        b.state().table.setCellNumber(Col::tm(1), 1, 20 + deviation);
    };
    for (int k = 0; k < 5; ++k) {
        typeAsFound(first, 0.1 + 0.001 * 180 * k);
        test::uploadAt(first, start.addDays(180 * k), u"Abgleich %1"_s.arg(k), 0.25 + 0.01 * k);
    }
    typeAsFound(second, 0.7); // beyond its tolerance of 0,5: out of tolerance as found
    const QDateTime secondAt(QDate(2026, 11, 20), QTime(8, 0));
    test::uploadAt(second, secondAt, u"einmal"_s);
    ASSERT_TRUE(pushed(first, *server, 6));
    ASSERT_TRUE(pushed(second, *server, 6));

    first.bench.showPlant();
    ASSERT_TRUE(first.dialogs.plantError.isEmpty()) << first.dialogs.plantError.toStdString();
    const std::vector<PlantDevice> listed = first.dialogs.plantDevices;
    ASSERT_EQ(listed.size(), 2u);
    const DeviceStatus drifting = deviceStatus(listed[0]);
    const DeviceStatus once = deviceStatus(listed[1]);
    EXPECT_EQ(listed[0].deviceId, u"4711"_s);
    EXPECT_EQ(listed[0].uploads, 5);
    // d = 0,1 + 0,001 · t reaches 1,0 on day 900; the last upload was on day 720: 180 days,
    // five whole months of 30,44 days.
    ASSERT_TRUE(drifting.adviceMonths);
    EXPECT_EQ(*drifting.adviceMonths, 5);
    EXPECT_EQ(drifting.advicePoint, u"TA_1"_s);
    EXPECT_EQ(drifting.adviceReaches, start.date().addDays(900));
    EXPECT_EQ(drifting.asFound, u"i. O."_s);
    EXPECT_EQ(drifting.due, start.date().addDays(720).addMonths(12));
    // These benches do not read back: the controller confirmed nothing.
    EXPECT_EQ(listed[0].lastState, u"nicht geprüft (ausgeschaltet)"_s);
    EXPECT_FALSE(drifting.confirmed);
    EXPECT_FALSE(drifting.ownInterval);
    // 0,82 of 1,0 as found.
    ASSERT_TRUE(drifting.relativeBefore);
    EXPECT_NEAR(*drifting.relativeBefore, 82.0, 1e-9);

    EXPECT_EQ(listed[1].deviceId, u"4712"_s);
    EXPECT_EQ(once.intervalMonths, 3);
    EXPECT_TRUE(once.ownInterval);
    EXPECT_EQ(once.due, secondAt.date().addMonths(3));
    EXPECT_TRUE(once.outOfTolerance);
    EXPECT_FALSE(once.adviceMonths);
    EXPECT_EQ(once.adviceWhy, u"weniger als drei Übertragungen mit Toleranz"_s);

    // The bench's own list says the same of its device.
    RecordsDb& own = first.bench.records();
    const std::vector<PlantDevice> local = own.plant();
    ASSERT_EQ(local.size(), 1u);
    // The server keeps the basis's figures in columns; the bench reads them from the basis.
    ASSERT_TRUE(listed[0].desk);
    EXPECT_FALSE(local[0].desk);
    EXPECT_EQ(*listed[0].desk, deskFields(local[0].basis));
    EXPECT_EQ(listed[0].desk->adviceMonths, 5);
    EXPECT_EQ(local[0].lastState, listed[0].lastState);
    const DeviceHistory history = own.history(own.benchId(), u"4711"_s);
    EXPECT_EQ(history.uploads.back().basis, local[0].basis);
    EXPECT_EQ(deskFields(history.uploads.back().basis), *listed[0].desk);
    // The history's drift chart reads each upload's deviation as found and its tolerance.
    const std::vector<DriftValue> drift = own.drift(history, u"TA_1"_s);
    ASSERT_EQ(drift.size(), 5u);
    for (std::size_t k = 0; k < drift.size(); ++k) {
        ASSERT_TRUE(drift[k].found && drift[k].tolerance) << k;
        EXPECT_NEAR(*drift[k].found, 0.1 + 0.18 * double(k), 1e-9);
        EXPECT_EQ(*drift[k].tolerance, 1.0);
    }
    // Its export: newest first, each upload with what it recorded; the newest's advice above.
    const ExportTable uploads = historyTable(history, RegionalSettings::german());
    ASSERT_EQ(uploads.rows.size(), 5u);
    EXPECT_EQ(uploads.rows[0][0], RegionalSettings::german().formatDateTime(start.addDays(720)));
    EXPECT_EQ(uploads.rows[0][1], u"Abgleich 4"_s);
    EXPECT_EQ(uploads.rows[4][1], u"Abgleich 0"_s);
    EXPECT_EQ(uploads.rows[0][4], u"i. O."_s);
    EXPECT_EQ(uploads.rows[0][8], u"82,0"_s);
    EXPECT_EQ(uploads.notes, QStringList{adviceText(drifting, RegionalSettings::german())});

    // The nightly export of the bench's own records, with no display: the same file as the
    // list's; a list it does not know is refused and nothing is written.
    const QDate today(2026, 12, 13);
    QProcess exporter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    exporter.setProcessEnvironment(env);
    const QString out = first.state().configdir + u"/liste.csv"_s;
    const auto run = [&](const QStringList& args) {
        exporter.start(u"" ABGLEICH_EXPORT ""_s,
                       QStringList{u"--konfiguration"_s, first.state().configdir, u"--stichtag"_s,
                                   today.toString(Qt::ISODate), u"--ausgabe"_s, out} +
                           args);
        EXPECT_TRUE(exporter.waitForFinished(60000));
        return exporter.exitCode();
    };
    EXPECT_EQ(run({u"--liste"_s, u"faellig"_s, u"--tage"_s, u"3650"_s}), 0)
        << exporter.readAllStandardError().toStdString();
    QFile csv(out);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), exportCsv(plantTable(local, today, RegionalSettings::german())));
    csv.close();
    ASSERT_TRUE(QFile::remove(out));
    // A name ending in .pdf: the PDF list, which list and how many above the device's row.
    const QString pdfOut = first.state().configdir + u"/liste.pdf"_s;
    exporter.start(u"" ABGLEICH_EXPORT ""_s,
                   {u"--konfiguration"_s, first.state().configdir, u"--stichtag"_s,
                    today.toString(Qt::ISODate), u"--ausgabe"_s, pdfOut});
    ASSERT_TRUE(exporter.waitForFinished(60000));
    EXPECT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();
    QFile pdf(pdfOut);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QString paper = test::pdfText(pdf.readAll());
    for (const QString& text : {u"Anlagenübersicht"_s, u"Liste: Alle Geräte; Stichtag 13.12.2026"_s,
                                u"1 Gerät, davon 0 überfällig"_s,
                                u"4711 ABC12 Prüfstand 1 "_s +
                                    RegionalSettings::german().formatDateTime(start.addDays(720)),
                                u"Seite 1 von 1"_s})
        EXPECT_TRUE(paper.contains(text)) << text.toStdString() << "\n" << paper.toStdString();
    // Wrong options end with 2, a folder or database that cannot be read with 1; neither
    // writes a file.
    struct Refused {
        QStringList args;
        int code;
        const char* says;
    };
    for (const Refused& r :
         {Refused{{u"--liste"_s, u"irgendwas"_s}, 2, "unbekannte Liste"},
          Refused{{u"--unbekannt"_s}, 2, "falsche Option"},
          Refused{{u"faellig"_s}, 2, "unerwartetes Argument „faellig“"},
          Refused{{u"--von"_s, u"2027-01-01"_s, u"--bis"_s, u"2026-01-01"_s}, 2, "--von liegt"},
          Refused{{u"--von"_s, u"1.1.2026"_s}, 2, "--von: „1.1.2026“ ist kein Datum"},
          Refused{
              {u"--konfiguration"_s, first.state().configdir + u"/fehlt"_s}, 1, "gibt es nicht"}}) {
        EXPECT_EQ(run(r.args), r.code) << r.says;
        EXPECT_TRUE(
            QString::fromUtf8(exporter.readAllStandardError()).contains(QString::fromUtf8(r.says)))
            << r.says;
        EXPECT_FALSE(QFile::exists(out)) << r.says;
    }

    // A newer upload the controller did not take as sent (another value read back): it is
    // the device's last adjustment, and its due date still runs from the last one it took.
    RecordsDb& records = first.bench.records();
    UploadRow refused = records.upload(history.uploads.back().id);
    refused.when = start.addDays(810);
    refused.comment = u"Nachjustiert"_s;
    refused.readBack = kAnswerPending;
    refused.points.clear();
    refused.pointCount = 0;
    const qint64 refusedId = records.addUpload(refused);
    records.addState(
        refusedId, start.addDays(810).toMSecsSinceEpoch() + 5000,
        u"1 von 2 Messstellen weichen ab: MS 1 TA_1: gesendet a = 290; gelesen a = 280"_s);
    ASSERT_TRUE(pushed(first, *server, 7));
    first.bench.showPlant();
    ASSERT_EQ(first.dialogs.plantDevices.size(), 2u);
    for (const PlantDevice& d : {first.dialogs.plantDevices[0], records.plant()[0]}) {
        EXPECT_EQ(d.uploads, 6);
        EXPECT_EQ(d.lastMs, start.addDays(810).toMSecsSinceEpoch());
        EXPECT_EQ(d.confirmedMs, start.addDays(720).toMSecsSinceEpoch());
        EXPECT_EQ(deviceStatus(d).due, start.date().addDays(720).addMonths(12));
        EXPECT_FALSE(deviceStatus(d).confirmed);
    }
}
