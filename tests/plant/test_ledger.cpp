// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The plant ledger on a real PostgreSQL server as its administrator sets it up: a bench's
// login reads and appends and changes nothing, the tool creates nothing and names what it
// lacks, a server the benches made themselves is brought up by the administrator's script,
// and a push costs one round trip on an open connection.
#include "plant/plant_fixture.h"
#include "records/plantpush.h"
#include "records/recordschain.h"
#include "support/delayproxy.h"
#include "support/qtprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::PlantServer;

namespace {

class Ledger : public test::PlantTest {
protected:
    // A bench's records with an upload of `points` points, its report tied to it.
    std::unique_ptr<RecordsDb> benchWith(int points, int uploads = 1) {
        auto local = RecordsDb::openLocal(recordsFilePath(dir.path()));
        for (int u = 0; u < uploads; ++u) {
            UploadRow row;
            row.deviceId = u"4711"_s;
            row.deviceType = u"ABC12"_s;
            row.when = QDateTime(QDate(2026, 12, 11), QTime(9, u, 0));
            row.comment = u"Stand '%1'; DROP TABLE uploads; --"_s.arg(u);
            row.readBack = u"alle Messstellen bestätigt"_s;
            for (int k = 0; k < points; ++k)
                row.points.push_back({u"TA_%1"_s.arg(k),
                                      u"°C"_s,
                                      k,
                                      1000,
                                      -500 + k,
                                      1001,
                                      u"1 2 3 4 5"_s,
                                      0.1 * k,
                                      1.0 / 3.0,
                                      {}});
            row.largestBefore = 0.1 + u;
            const qint64 id = local->addUpload(row);
            local->setReport(id, u"Abgleichprotokoll_%1.pdf"_s.arg(id), QString(64, u'a'));
        }
        return local;
    }
    QTemporaryDir dir;
};

} // namespace

// Fault: the tool created the tables, so a bench's login owned them and could rewrite every
// row. Now the bench's login appends and reads; everything else is refused, and the
// triggers refuse changes to the owner as well.
TEST_F(Ledger, ABenchLoginAppendsAndReadsAndChangesNothing) {
    const auto local = benchWith(2);
    const auto plant = RecordsDb::openServer(server->settings());
    ASSERT_EQ(PlantPush(*local).pushTo(*plant), 1);
    const QString hash = local->upload(1).hash;
    ASSERT_EQ(server->number(u"SELECT COUNT(*) FROM uploads WHERE hash = '%1'"_s.arg(hash)), 1);

    for (const QString& forgery :
         {u"UPDATE uploads SET comment = 'geschönt', hash = 'x'"_s, u"DELETE FROM points"_s,
          u"DELETE FROM uploads"_s, u"TRUNCATE uploads CASCADE"_s,
          u"UPDATE upload_reports SET report_sha256 = 'b'"_s, u"DELETE FROM upload_reports"_s,
          u"UPDATE meta SET value = '4'"_s, u"ALTER TABLE uploads DISABLE TRIGGER ALL"_s,
          u"DROP TABLE points"_s, u"CREATE TABLE uploads_kopie (id INT)"_s}) {
        const QString error = server->run(forgery, u"pruefstand"_s);
        EXPECT_TRUE(error.contains(u"permission denied"_s) || error.contains(u"must be owner"_s))
            << forgery.toStdString() << ": " << error.toStdString();
    }
    // The owner's rights do not reach the rows either.
    for (const QString& accident : {u"UPDATE uploads SET comment = 'geschönt'"_s,
                                    u"DELETE FROM points"_s, u"TRUNCATE upload_reports"_s}) {
        const QString error = server->run(accident);
        EXPECT_TRUE(error.contains(u"werden nie geändert oder gelöscht"_s))
            << accident.toStdString() << ": " << error.toStdString();
    }
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads WHERE hash = '%1'"_s.arg(hash)), 1);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM points"_s), 2);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM upload_reports"_s), 1);
    const UploadRow held = plant->upload(server->number(u"SELECT id FROM uploads"_s));
    EXPECT_EQ(held.comment, local->upload(1).comment);
    EXPECT_EQ(held.reportHash, local->upload(1).reportHash);
    EXPECT_TRUE(RecordsChain(*plant).verify(held.benchId, u"4711"_s, QString()).ok);
}

// The tool creates nothing on a server and says in German what it lacks: the status line's
// short reason, and the message that names the schema or right.
TEST_F(Ledger, WhatTheServerLacksIsNamed) {
    PlantServer empty(false);
    ASSERT_TRUE(empty.ok());
    QTcpServer silent; // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ServerSettings away = server->settings();
    away.port = 1;
    ServerSettings slow = server->settings();
    slow.port = silent.serverPort();
    slow.connectSeconds = 1;
    struct Case {
        const char* what;
        ServerSettings settings;
        QString reason;
        QString says;
    };
    const std::vector<Case> cases{
        {"no ledger", empty.settings(), u"nicht eingerichtet"_s, u"sql/plant/create.sql"_s},
        {"no rights", server->settings(u"ohnerecht"_s), u"keine Berechtigung für Tabelle meta"_s,
         u"abgleich_pruefstand"_s},
        {"wrong password", server->settings(u"falsch"_s), u"Anmeldung abgelehnt"_s,
         u"Passwortdatei"_s},
        {"nobody listens", away, u"nicht erreichbar"_s, u"nicht erreichbar"_s},
        {"no answer", slow, u"Zeitüberschreitung"_s, u"Zeitüberschreitung"_s},
    };
    for (const Case& c : cases) {
        try {
            RecordsDb::openServer(c.settings);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.says))
                << c.what << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(empty.number(u"SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'"_s), 0);

    // A ledger of another schema: the one found and the one needed.
    ASSERT_TRUE(server->exec(u"UPDATE meta SET value = '4' WHERE key = 'schema_version'"_s));
    try {
        RecordsDb::openServer(server->settings());
        ADD_FAILURE() << "schema 4 opened";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.reason(), u"Schema 4 statt 7"_s);
        EXPECT_TRUE(e.message().contains(u"upgrade-7.sql"_s)) << e.message().toStdString();
    }
}

// Today's servers: the benches made the tables and own them. The administrator's script
// hands them to the owner role, leaves the bench's login read and append, moves the
// reports' ties into rows of their own, and the tool pushes on with that login.
TEST_F(Ledger, AServerTheBenchesMadeIsBroughtUpByTheAdministratorsScript) {
    server.reset();
    makeServer(false);
    // Made by the bench's login, which could create tables then.
    ASSERT_TRUE(server->exec(u"GRANT CREATE ON SCHEMA public TO altstand"_s));
    ASSERT_TRUE(
        server->runScript(u"" ABGLEICH_SOURCE_DIR "/tests/plant/schema4.sql"_s, u"altstand"_s));
    const auto local = benchWith(3, 2);
    // The first upload as the old tool pushed it, its report in the row.
    const UploadRow first = local->upload(1);
    const QString row =
        u"INSERT INTO uploads (bench_id, bench_name, local_id, device_id, device_type, "
        "controller_version, bench_host, uploaded_ms, comment, record, read_back, source, "
        "largest_before, largest_after, point_count, prev_hash, hash, report_file, "
        "report_sha256, report_hash, push_state, hash_version) VALUES ('%1', '%2', 1, '4711', "
        "'ABC12', '', '', %3, $c$%4$c$, '', '%5', 'programm', %6, NULL, 3, '', '%7', '%8', "
        "'%9', '%10', 0, %11)"_s.arg(first.benchId, first.benchName)
            .arg(first.when.toMSecsSinceEpoch())
            .arg(first.comment, first.readBack, QString::number(*first.largestBefore, 'g', 17),
                 first.hash, first.reportFile, first.reportSha256, first.reportHash)
            .arg(first.hashVersion);
    ASSERT_EQ(server->run(row, u"altstand"_s), QString());
    const qint64 id = server->number(u"SELECT MAX(id) FROM uploads"_s);
    for (std::size_t k = 0; k < first.points.size(); ++k) {
        const RecordedPoint& p = first.points[k];
        ASSERT_EQ(server->run(u"INSERT INTO points VALUES (%1, %2, '4711', '%3', '%4', %5, %6, "
                              "%7, %8, '%9', %10, %11)"_s.arg(id)
                                  .arg(k)
                                  .arg(p.name, p.unit)
                                  .arg(*p.aFound1000)
                                  .arg(*p.bFound1000)
                                  .arg(p.aSent1000)
                                  .arg(p.bSent1000)
                                  .arg(p.pairs, QString::number(*p.largestBefore, 'g', 17),
                                       QString::number(*p.largestAfter, 'g', 17)),
                              u"altstand"_s),
                  QString());
    }
    // The fault as it stands: the bench's login may rewrite its rows.
    ASSERT_EQ(server->run(u"UPDATE uploads SET comment = comment"_s, u"altstand"_s), QString());

    ASSERT_TRUE(server->runScript(PlantServer::plantScript(u"upgrade-5.sql"_s)));
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public' AND "
                             "tableowner <> 'abgleich_eigner'"_s),
              0);
    EXPECT_TRUE(server->run(u"UPDATE uploads SET comment = 'x'"_s, u"altstand"_s)
                    .contains(u"permission denied"_s));
    EXPECT_TRUE(
        server->run(u"CREATE TABLE y (a INT)"_s, u"altstand"_s).contains(u"permission denied"_s));
    // Run again, the script stops before it changes anything.
    EXPECT_FALSE(server->runScript(PlantServer::plantScript(u"upgrade-5.sql"_s)));
    ASSERT_TRUE(server->runScript(PlantServer::plantScript(u"upgrade-6.sql"_s)));
    EXPECT_FALSE(server->runScript(PlantServer::plantScript(u"upgrade-6.sql"_s)));
    ASSERT_TRUE(server->runScript(PlantServer::plantScript(u"upgrade-7.sql"_s)));
    EXPECT_FALSE(server->runScript(PlantServer::plantScript(u"upgrade-7.sql"_s)));

    const auto plant = RecordsDb::openServer(server->settings(u"altstand"_s));
    EXPECT_EQ(PlantPush(*local).pushTo(*plant), 2); // the first is held already
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM uploads"_s), 2);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM upload_reports"_s), 2);
    EXPECT_EQ(RecordsChain(*plant).hashes(first.benchId, u"4711"_s),
              RecordsChain(*local).hashes(first.benchId, u"4711"_s));
    EXPECT_EQ(plant->upload(1).reportHash, first.reportHash);
    EXPECT_TRUE(RecordsChain(*plant).verify(first.benchId, u"4711"_s, QString()).ok);
}

// Fault: one upload of 40 points took about 115 round trips (70 s over a link of 0.6 s).
// Now the batch is one statement: on an open connection one round trip, and one more the
// first time, to prepare it.
TEST_F(Ledger, AFortyPointUploadIsPushedInOneRoundTripOnAnOpenConnection) {
    const auto local = benchWith(40, 3);
    test::DelayProxy link(quint16(PlantServer::port().value_or(0)), 500);
    ServerSettings settings = server->settings();
    settings.port = link.port();
    // The password file names the server's port: the proxy's gets a line of its own.
    const QByteArray passwords = qgetenv("PGPASSFILE");
    QFile original(QString::fromLocal8Bit(passwords));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray lines = original.readAll();
    QFile viaProxy(dir.filePath(u"pgpass"_s));
    ASSERT_TRUE(viaProxy.open(QIODevice::WriteOnly));
    viaProxy.write(lines);
    for (const QByteArray& line : lines.split('\n'))
        if (line.contains(":pruefstand:"))
            viaProxy.write(QByteArray("127.0.0.1:") + QByteArray::number(link.port()) +
                           line.mid(line.indexOf(':', 10)) + '\n');
    viaProxy.close();
    viaProxy.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(viaProxy.fileName()));
    const auto restore = qScopeGuard([&passwords] { qputenv("PGPASSFILE", passwords); });
    const auto plant = RecordsDb::openServer(settings);
    // Connection set-up (TCP, password exchange, the schema's check) is counted apart.
    link.resetCount();
    EXPECT_EQ(PlantPush(*local).pushTo(*plant, 1), 1);
    EXPECT_LE(link.roundTrips(), 2) << "the first push prepares its statement";
    for (int k = 0; k < 2; ++k) {
        link.resetCount();
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(PlantPush(*local).pushTo(*plant, 1), 1);
        EXPECT_EQ(link.roundTrips(), 1);
        // For the record (the count above is what is held to): the time over this link.
        RecordProperty("push_ms_over_0_5_s_link", int(took.elapsed()));
    }
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM points"_s), 120);
    EXPECT_EQ(server->number(u"SELECT COUNT(*) FROM upload_reports"_s), 3);
    EXPECT_EQ(PlantPush(*local).pendingCount(), 0);
}

// TLS as the plant sets it: required, or with the server's certificate checked against the
// plant's root certificate (a path with a space and a quote in it); a certificate another
// root signed, or a root file that is missing, is refused and named.
TEST_F(Ledger, VerifiedTlsChecksTheServersCertificate) {
    const QString tls = qEnvironmentVariable("ABGLEICH_TEST_PG_DIR") + u"/tls/"_s;
    if (!QFile::exists(tls + u"ca.crt"_s))
        GTEST_SKIP() << "the test server has no TLS (openssl missing)";
    const QString root = dir.filePath(u"Wurzel 'Werk' CA/ca.crt"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(root).path()));
    ASSERT_TRUE(QFile::copy(tls + u"ca.crt"_s, root));
    const auto encrypted = [this] {
        return server->number(u"SELECT COUNT(*) FROM pg_stat_ssl s JOIN pg_stat_activity a ON "
                              "a.pid = s.pid WHERE a.usename = 'pruefstand' AND a.datname = '%1' "
                              "AND s.ssl"_s.arg(server->name()));
    };
    ServerSettings settings = server->settings();
    settings.tls = TlsMode::Require;
    EXPECT_EQ(encrypted(), 0);
    {
        const auto plant = RecordsDb::openServer(settings);
        EXPECT_EQ(encrypted(), 1);
    }
    settings.tls = TlsMode::VerifyFull;
    settings.rootCertificate = root;
    {
        const auto plant = RecordsDb::openServer(settings);
        EXPECT_EQ(encrypted(), 1);
    }
    const std::vector<std::pair<QString, QString>> refused{
        {tls + u"other-ca.crt"_s, u"nicht vom angegebenen Stammzertifikat bestätigt"_s},
        {dir.filePath(u"fehlt.crt"_s), u"Die Datei des Stammzertifikats fehlt"_s}};
    for (const auto& [wrong, says] : refused) {
        settings.rootCertificate = wrong;
        try {
            RecordsDb::openServer(settings);
            ADD_FAILURE() << wrong.toStdString() << ": opened";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.reason(), u"TLS-Fehler"_s) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(says)) << e.message().toStdString();
        }
    }
}
