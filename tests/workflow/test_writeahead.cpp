// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The tool killed (SIGKILL, as kill -9) at every step of an upload, then started again on the
// same folder: what the records say always fits what the controller holds. The upload runs in
// a process of its own (upload_child) against a controller the test plays on 127.0.0.1.
#include "core/ansicodec.h"
#include "core/errors.h"
#include "records/recordschain.h"
#include "records/upload.h"
#include "scripted/fixedclock.h"
#include "scripted/scripteddialogs.h"
#include "support/adjustment.h"
#include "support/commands.h"
#include "support/numberedreports.h"
#include "support/pointrows.h"
#include "support/qtprint.h"
#include "support/scriptedecho.h"
#include "support/testpeer.h"
#include "support/testworkbench.h"
#include "workflow/loopbackbench.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace abgleich;
using namespace Qt::StringLiterals;
using Kind = test::ScriptedDialogs::Kind;

namespace {

const QString kOld = u"U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1000,TB_1,°C,0,1000,#"_s;
const QString kNew = u"U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1000,TB_1,°C,-600,998,#"_s;

// A controller that holds the device's values: it takes an upload record (or not), answers it
// with "UF#" when told, and answers "U;" with what it holds when told.
class HoldingController : public QObject {
public:
    HoldingController() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection())
                connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        });
    }
    quint16 port() const { return server_.serverPort(); }

    bool takes = true;        // an upload record changes what it holds
    bool acknowledges = true; // answers an upload with "UF#"
    bool answersReads = true; // answers "U;"
    bool holdsNew = false;
    QStringList received;

private:
    void read(QTcpSocket* client) {
        for (const QString& command : test::takeCommands(buffer_, client->readAll())) {
            received << command;
            if (command.startsWith(u"U4711,"_s)) {
                holdsNew = holdsNew || takes;
                if (acknowledges)
                    client->write("UF#");
            } else if (command == u"U;"_s && answersReads) {
                client->write(encodeAnsi(holdsNew ? kNew : kOld));
            }
        }
    }

    QTcpServer server_;
    QString buffer_;
};

enum class KillAt { Connecting, RecordArrived, ReadBackAsked, Never };

struct KillCase {
    const char* name;
    KillAt killAt;
    bool takes;        // whether the controller takes the record
    QString rowState;  // the row's last state after the restart and F1; empty: no row
    bool namedAtStart; // the restart names an upload whose end is not recorded
};

} // namespace

TEST(WriteAhead, KilledAtEveryStepTheRecordsFitTheController) {
    const KillCase cases[] = {
        {"killed while connecting", KillAt::Connecting, true, {}, false},
        {"killed once the record arrived", KillAt::RecordArrived, true,
         u"bestätigt (nachträglich gelesen)"_s, true},
        {"killed once the record arrived, not taken", KillAt::RecordArrived, false,
         u"nicht übernommen (nachträglich gelesen): MS 2 TB_1: gesendet a = -600, b = 998; "
         "gelesen a = 0, b = 1000"_s,
         true},
        {"killed while reading back", KillAt::ReadBackAsked, true,
         u"bestätigt (nachträglich gelesen)"_s, true},
        {"not killed", KillAt::Never, true, u"alle 2 Messstellen bestätigt"_s, false},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        HoldingController controller;
        controller.takes = c.takes;
        controller.acknowledges = c.killAt != KillAt::RecordArrived;
        controller.answersReads = c.killAt == KillAt::Never;
        test::SilentListener silent;
        QTemporaryDir dir;
        const quint16 port = c.killAt == KillAt::Connecting ? silent.port() : controller.port();

        QProcess child;
        child.start(QStringLiteral(UPLOAD_CHILD), {dir.path(), QString::number(port), u"60000"_s});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray said;
        const auto childSaid = [&](const QByteArray& text) {
            return QTest::qWaitFor(
                [&] {
                    said += child.readAllStandardOutput();
                    return said.contains(text);
                },
                20000);
        };
        switch (c.killAt) {
        case KillAt::Connecting:
            ASSERT_TRUE(childSaid("warte: Verbindung zu 127.0.0.1 wird aufgebaut"));
            break;
        case KillAt::RecordArrived:
            ASSERT_TRUE(QTest::qWaitFor([&] { return controller.received.size() == 1; }, 20000));
            break;
        case KillAt::ReadBackAsked:
            ASSERT_TRUE(QTest::qWaitFor([&] { return controller.received.size() == 2; }, 20000));
            break;
        case KillAt::Never:
            ASSERT_TRUE(childSaid("fertig"));
            break;
        }
        if (c.killAt != KillAt::Never)
            child.kill(); // SIGKILL: no handler runs, nothing is flushed
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(10000))
            << said.constData() << child.readAllStandardError().constData();

        // Started again on the same folder: the upload it waited for is named, and the next
        // read of the controller settles it.
        test::ScriptedDialogs dialogs;
        const test::FixedClock clock;
        BenchSession session(std::make_unique<test::ScriptedEcho>());
        session.client().setPort(controller.port());
        test::NumberedReports reports;
        test::TestWorkbench again(WorkbenchServices{dialogs, session, clock, &reports},
                                  RegionalSettings::german(), dir.path());
        again.changeHost(u"127.0.0.1"_s);
        again.namePendingUploads();
        again.finishReports();
        const bool named =
            std::any_of(dialogs.shown.begin(), dialogs.shown.end(),
                        [](const auto& shown) { return shown.kind == Kind::Warning; });
        EXPECT_EQ(named, c.namedAtStart);
        controller.answersReads = true;
        again.readCorrectionData(Trigger::FunctionKey);
        ASSERT_TRUE(again.settle());

        RecordsDb& db = again.records();
        const DeviceHistory history = db.history(db.benchId(), u"4711"_s);
        ASSERT_EQ(history.uploads.size(), c.rowState.isEmpty() ? 0u : 1u);
        if (c.rowState.isEmpty())
            continue;
        const qint64 id = history.uploads[0].id;
        EXPECT_EQ(db.upload(id).record, test::kTwoPointRecord);
        EXPECT_EQ(db.lastState(id), c.rowState);
        // Never "confirmed" for values the controller does not hold.
        const QString state = db.lastState(id);
        if (state.startsWith(u"bestätigt"_s) || state.startsWith(u"alle"_s)) {
            EXPECT_TRUE(controller.holdsNew);
        }
        // The change log holds the upload once, written from the row where the kill came
        // first.
        const QString log =
            decodeAnsi(test::fileBytes(changeLogPath(again.state().configdir, u"4711"_s)));
        EXPECT_EQ(log.count(test::kTwoPointRecord), 1) << log.toStdString();
        // Written later from the row, and marked so in its comment.
        EXPECT_EQ(log.contains(u"(nachgetragen am 15.03.2022 14:30:05)"_s), c.namedAtStart);
        EXPECT_TRUE(db.unanswered().empty());
        // The report the upload never got (the child writes none) is made from its row at
        // the restart, under the number the row drew before the send.
        ASSERT_EQ(reports.reports.size(), 1u);
        const AdjustmentReport& remade = reports.reports[0];
        EXPECT_EQ(remade.number, db.uploadReportNumber(id));
        EXPECT_TRUE(remade.number.startsWith(u"A-"_s + db.benchCode() + u"-"_s));
        EXPECT_EQ(remade.remadeAt, clock.now());
        ASSERT_EQ(remade.points.size(), 2u);
        EXPECT_EQ(remade.points[1].aAfter, -0.6);
        EXPECT_EQ(remade.points[1].bAfter, 0.998);
        EXPECT_TRUE(db.reportsNeverWritten().empty());
        const ChainCheck chain =
            RecordsChain(db).verify(db.benchId(), u"4711"_s, again.state().configdir);
        EXPECT_TRUE(chain.ok) << chain.finding.toStdString();
    }
}

// The upload in the test's own process against the holding controller: device 4711 with two
// points, the second with new coefficients, read back.
class ReadAgainstRecords : public ::testing::Test {
protected:
    ReadAgainstRecords() {
        b.session.client().setPort(controller.port());
        b.bench.setReadBackWait(5000);
        test::fillPoints(b.state(), u"4711"_s, u"ABC12"_s,
                         {{u" TA_1 "_s, u" °C "_s, u"-0,5"_s, u"1"_s, u"-0,5"_s, u"1"_s},
                          {u" TB_1 "_s, u" °C "_s, u"0"_s, u"1"_s, u"-0,6"_s, u"0,998"_s}});
    }
    HoldingController controller;
    test::LoopbackBench b;
};

// Every read compares what the controller holds with the device's last recorded upload: values
// changed behind the tool's back (another program, the controller's panel, a replaced
// controller) are named, once.
TEST_F(ReadAgainstRecords, AReadNamesValuesTheControllerHoldsOtherThanRecorded) {
    b.dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, {}});
    b.bench.upload();
    ASSERT_TRUE(b.bench.settle());
    RecordsDb& db = b.bench.records();
    ASSERT_EQ(db.lastState(db.history(db.benchId(), u"4711"_s).uploads.at(0).id),
              u"alle 2 Messstellen bestätigt"_s);

    controller.holdsNew = false; // set back at the controller's panel
    b.dialogs.shown.clear();
    for (int read = 0; read < 2; ++read) {
        b.bench.readCorrectionData(Trigger::FunctionKey);
        ASSERT_TRUE(b.bench.settle());
    }
    ASSERT_EQ(b.dialogs.shown.size(), 1u);
    EXPECT_EQ(b.dialogs.shown[0].kind, Kind::Warning);
    EXPECT_TRUE(b.dialogs.shown[0].text.startsWith(
        u"Die SPS hält für Gerät 4711 andere Werte als die letzte aufgezeichnete Übertragung "
        "vom 15.03.2022 14:30:05: \nMS 2 TB_1: gesendet a = -600, b = 998; gelesen a = 0, "
        "b = 1000"_s))
        << b.dialogs.shown[0].text.toStdString();
}

// An upload whose end was never recorded, with a later upload of the same device after it:
// what the controller holds now tells only of the later one, so the earlier one is not
// judged by it.
TEST_F(ReadAgainstRecords, AnOlderPendingUploadIsNotJudgedByANewerOnesValues) {
    RecordsDb& db = b.bench.records();
    UploadRow earlier;
    earlier.deviceId = u"4711"_s;
    earlier.deviceType = u"ABC12"_s;
    earlier.when = QDateTime(QDate(2022, 3, 14), QTime(9, 0));
    earlier.record = u"U4711,ABC12,,,2,TA_1,°C,-500,1000,TB_1,°C,-650,998;"_s;
    earlier.readBack = kAnswerPending;
    const qint64 pending = db.addUpload(earlier);
    b.dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, {}});
    b.bench.upload();
    ASSERT_TRUE(b.bench.settle());
    b.bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(b.bench.settle());
    EXPECT_EQ(db.lastState(pending),
              u"nicht mehr feststellbar (eine spätere Übertragung folgte)"_s);
}

// The correction-data record written later from the row is the one the upload itself writes:
// an offset point's gain stays empty there, as the table shows it.
TEST_F(ReadAgainstRecords, ARecordWrittenFromTheRowIsTheOneTheUploadWrote) {
    test::fillPoints(b.state(), u"4711"_s, u"ABC12"_s,
                     {{u" TA_1 "_s, u" °C "_s, u"-0,500"_s, u"1,000"_s, u"-0,500"_s, u"1,000"_s},
                      {u" of_Null "_s, u" bar "_s, u"0,100"_s, {}, u"0,200"_s, {}}});
    b.dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, u"Sensor getauscht"_s});
    b.bench.upload();
    ASSERT_TRUE(b.bench.settle());
    const QString csv = correctionRecordPath(b.state().configdir, u"4711"_s);
    const QByteArray written = test::fileBytes(csv);
    ASSERT_TRUE(written.contains("of_Null;bar;0,200;\r\n")) << written.toStdString();

    // The same upload once more, as if the tool had ended while it waited for its answer.
    RecordsDb& db = b.bench.records();
    UploadRow row = db.upload(db.history(db.benchId(), u"4711"_s).uploads.at(0).id);
    row.readBack = kAnswerPending;
    db.addUpload(row);
    ASSERT_TRUE(QFile::remove(csv));
    b.bench.namePendingUploads();
    EXPECT_EQ(test::fileBytes(csv), written);
}
