// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The upload as one transaction: what the operator confirmed is what the controller gets,
// nothing goes out that the records cannot follow, and the controller is read back.
#include "core/ansicodec.h"
#include "core/errors.h"
#include "support/adjustment.h"
#include "support/commands.h"
#include "support/numberedreports.h"
#include "support/pointrows.h"
#include "support/qtprint.h"
#include "support/smalldisk.h"
#include "workflow/loopbackbench.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::fileBytes;
using test::LoopbackBench;
using test::ScriptedDialogs;

namespace {

// A controller on 127.0.0.1 that acknowledges an upload record ("UF#") and answers "U;" with
// the record it is given (nothing when there is none), as the test says.
class AnsweringController : public QObject {
public:
    AnsweringController() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* client = server_.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        });
    }
    quint16 port() const { return server_.serverPort(); }

    bool acknowledge = true;
    QString rejection;      // "UE…#": the controller's answer to an upload it does not take
    QString readBackRecord; // "U…#": the controller's values as it answers "U;"
    QStringList received;

private:
    void read(QTcpSocket* client) {
        for (const QString& command : test::takeCommands(buffer_, client->readAll())) {
            received << command;
            if (command == u"U;"_s && !readBackRecord.isEmpty())
                client->write(encodeAnsi(readBackRecord));
            else if (command.startsWith(u"U4711,"_s) && !rejection.isEmpty())
                client->write(encodeAnsi(rejection));
            else if (command.startsWith(u"U4711,"_s) && acknowledge)
                client->write("UF#");
        }
    }

    QTcpServer server_;
    QString buffer_;
};

// Two points of device 4711 in the table, the second with new coefficients, the operator's
// password ready, and a controller that acknowledges and reads back what it got.
class Transaction : public ::testing::Test {
protected:
    Transaction() : state(lb.state()), dialogs(lb.dialogs) {
        lb.session.client().setPort(controller.port());
        lb.bench.setReadBackWait(2000);
        test::fillPoints(state, u"4711"_s, u"ABC12"_s,
                         {{u" TA_1 "_s, u" °C "_s, u"-0,5"_s, u"1"_s, u"-0,5"_s, u"1"_s},
                          {u" of Druck "_s, u" bar "_s, u"0"_s, u""_s, u"-0,6"_s, u""_s}});
        state.device.spsVersion = u"1.0"_s;
        state.anzMS = 2;
        dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, u"Prüfung"_s});
        // The controller's own version and date: none of it may reach the device fields.
        controller.readBackRecord = u"U4711,ABC12,9.9,260101120000,2,TA_1,°C,-500,1000,"
                                    "of Druck,bar,-600,1000,#"_s;
    }

    QString file(const QString& name) const { return lb.configFile(name); }
    QStringList protocol() const { return protocol_; }
    void recordProtocol() {
        QObject::connect(&lb.bench, &Workbench::logLine,
                         [this](const QString& line) { protocol_ << line; });
    }
    std::vector<ScriptedDialogs::Shown> boxesOf(ScriptedDialogs::Kind kind) const {
        std::vector<ScriptedDialogs::Shown> boxes;
        for (const auto& shown : dialogs.shown)
            if (shown.kind == kind)
                boxes.push_back(shown);
        return boxes;
    }

    AnsweringController controller;
    test::NumberedReports reports;
    LoopbackBench lb{RegionalSettings::german(), &reports};
    WorkingState& state;
    ScriptedDialogs& dialogs;
    QStringList protocol_;
};

const QString kSent = u"U4711,ABC12,,,2,TA_1,°C,-500,1000,of Druck,bar,-600,0;"_s;

} // namespace

// The read-back is a read: columns a (SPS) and b (SPS) show what the controller confirmed,
// and a second F2 finds nothing changed. Nothing else moves: not the new coefficients, not
// the device fields.
TEST_F(Transaction, ReadBackConfirmsIntoTheControllersColumnsAndTouchesNothingElse) {
    recordProtocol();
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    EXPECT_EQ(controller.received, (QStringList{kSent, u"U;"_s}));
    EXPECT_TRUE(protocol().contains(u"Rücklesen: alle 2 Messstellen bestätigt"_s))
        << protocol().join(u'\n').toStdString();
    EXPECT_TRUE(protocol().contains(
        u"Spalten a (SPS) und b (SPS) zeigen die von der SPS bestätigten Werte."_s));
    EXPECT_TRUE(boxesOf(ScriptedDialogs::Kind::Warning).empty());
    EXPECT_EQ(state.table.shownNumber(Col::ASps, 2), -0.6);
    EXPECT_EQ(state.table.shownNumber(Col::ASps, 1), -0.5);
    EXPECT_EQ(state.table.shownNumber(Col::BSps, 1), 1.0);
    EXPECT_TRUE(state.table.cellText(Col::BSps, 2).isEmpty()); // an offset point has no b
    EXPECT_TRUE(state.table.cellNote(Col::ASps, 2).isEmpty());
    EXPECT_EQ(state.table.cellText(Col::ANeu, 2), u"-0,6"_s);
    EXPECT_EQ(state.device.spsVersion, u"1.0"_s);
    dialogs.answers.push_back(false);
    dialogs.shown.clear();
    lb.bench.upload();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].text, u"Es wurden keine Änderungen vorgenommen. Trotzdem senden"_s);
    EXPECT_EQ(controller.received.size(), 2);
    EXPECT_TRUE(fileBytes(file(u"Log_4711.log"_s)).endsWith(encodeAnsi(kSent) + "\r\n"));
    EXPECT_TRUE(fileBytes(file(u"Abgleich_4711.csv"_s)).contains("of Druck;bar;-0,6;"));
}

TEST_F(Transaction, ValuesTheControllerDidNotTakeAreNamed) {
    controller.readBackRecord = u"U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1001,"
                                "of Druck,bar,-599,1000,#"_s;
    // The warning waits for the operator; the records of what the controller got do not.
    QByteArray logWhileWarned;
    dialogs.onShown = [&](const ScriptedDialogs::Shown& box) {
        if (box.kind == ScriptedDialogs::Kind::Warning)
            logWhileWarned = fileBytes(file(u"Log_4711.log"_s));
    };
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    EXPECT_TRUE(logWhileWarned.endsWith(encodeAnsi(kSent) + "\r\n")) << logWhileWarned.constData();
    const auto warnings = boxesOf(ScriptedDialogs::Kind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text,
              u"Übertragung vom 15.03.2022 14:30:05 an Gerät 4711:\n"
              "Die SPS hält nach dem Übertragen andere Werte als gesendet (Werte mal 1000):\n"
              "MS 1 TA_1: gesendet a = -500, b = 1000; gelesen a = -500, b = 1001\n"
              "MS 2 of Druck: gesendet a = -600; gelesen a = -599\n"
              "Mit F1 prüfen, was die SPS hält."_s);
    // The table shows what was read; the cells that differ from what was sent are marked
    // and say what was sent.
    EXPECT_EQ(state.table.cellText(Col::BSps, 1), u"1,001"_s);
    EXPECT_EQ(state.table.cellText(Col::ASps, 2), u"-0,599"_s);
    EXPECT_EQ(state.table.cellNote(Col::BSps, 1),
              u"b (SPS): Die SPS hält nach dem Übertragen diesen Wert; gesendet wurde 1,000."_s);
    EXPECT_EQ(state.table.cellNote(Col::ASps, 2),
              u"a (SPS): Die SPS hält nach dem Übertragen diesen Wert; gesendet wurde -0,600."_s);
    EXPECT_TRUE(state.table.cellNote(Col::ASps, 1).isEmpty());
    EXPECT_EQ(state.table.cellText(Col::ANeu, 2), u"-0,6"_s);
    // Pairs typed from now on are read with what the controller holds, and the history
    // compares with it.
    EXPECT_EQ(state.coef.b(1), 1.001);
    EXPECT_EQ(state.coef.a(2), -0.599);
    // The records are written all the same: the values went out.
    EXPECT_TRUE(QFile::exists(file(u"Log_4711.log"_s)));
}

// The report judges the points as left with what the controller holds, not with what it was
// sent: TA_1 (a = -0,5, b = 1 before and sent) holds b = 1,001, which moves a pair at
// Ref 10, tm 10,2 from 0,2 to -0,5 + 1,001 · 10,7 - 10 = 0,2107, outside a tolerance of 0,21.
TEST_F(Transaction, TheReportJudgesAsLeftWithTheValuesReadBack) {
    dialogs.toleranceEdits.push_back(
        std::vector<ToleranceRow>{{u"TA_1"_s, u"°C"_s, 0.21}, {u"of Druck"_s, u"bar"_s, {}}});
    lb.bench.editTolerances();
    state.table.setCellText(Col::ref(1), 1, u"10"_s);
    state.table.setCellText(Col::tm(1), 1, u"10,2"_s);
    state.chart.uncorrected = {{10, 0.2}}; // the chart shows the pair
    state.chart.corrected = {{10, 0.2}};
    controller.readBackRecord = u"U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1001,"
                                "of Druck,bar,-600,1000,#"_s;
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    // The pairs go from the table (read with the coefficients before), and so from the chart.
    EXPECT_TRUE(state.table.cellText(Col::ref(1), 1).isEmpty());
    EXPECT_TRUE(state.chart.uncorrected.empty() && state.chart.recalculated.empty() &&
                state.chart.corrected.empty());
    lb.bench.finishReports();
    ASSERT_EQ(reports.reports.size(), 1u);
    const AdjustmentReport& report = reports.reports[0];
    EXPECT_TRUE(report.asLeftAsHeld);
    const ReportPoint& ta = report.points[0];
    ASSERT_EQ(ta.pairs.size(), 1u);
    EXPECT_NEAR(*ta.pairs[0].after, -0.5 + 1.001 * 10.7 - 10, 1e-9);
    EXPECT_EQ(ta.asLeft(), Verdict::Fail);
    EXPECT_EQ(report.asLeft(), Verdict::Fail);
    // As found stays what the bench showed: tm - Ref.
    EXPECT_NEAR(ta.pairs[0].before, 0.2, 1e-9);
}

TEST_F(Transaction, NoAnswerIsNotConfirmedAndALateAnswerIsNotLoaded) {
    recordProtocol();
    // The busy indicator stops with the upload, answered or not.
    int busy = 0;
    QObject::connect(&lb.bench, &Workbench::busyStarted, [&] { ++busy; });
    QObject::connect(&lb.bench, &Workbench::busyEnded, [&] { busy = 0; });
    const QString late = controller.readBackRecord;
    controller.readBackRecord.clear();
    lb.bench.setReadBackWait(300);
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    EXPECT_TRUE(
        protocol().contains(u"Rücklesen: nicht bestätigt (keine Antwort der SPS beim Rücklesen)"_s))
        << protocol().join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(file(u"Abgleich_4711.csv"_s)));
    EXPECT_EQ(busy, 0);
    // Without a read the table keeps what it showed, and the protocol says why.
    EXPECT_EQ(state.table.shownNumber(Col::ASps, 2), 0.0);
    EXPECT_TRUE(protocol().contains(u"Spalten a (SPS) und b (SPS) unverändert: ohne gelesene "
                                    "Werte ist nicht bekannt, was die SPS jetzt hält (F1 liest "
                                    "es)."_s));
    // The operator is told which upload is uncertain, and what to do.
    const auto warnings = boxesOf(ScriptedDialogs::Kind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text,
              u"Übertragung vom 15.03.2022 14:30:05 an Gerät 4711: Rücklesen nicht bestätigt "
              "(keine Antwort der SPS beim Rücklesen)\nMit F1 prüfen, was die SPS hält."_s);
    EXPECT_FALSE(lb.session.isOpen()); // closed after the time-out

    // The answer comes after all: no request waits for it, so it is named and dropped.
    lb.session.receive(encodeAnsi(late));
    EXPECT_TRUE(protocol().contains(u"Unerwartete Antwort der SPS verworfen: "_s + late))
        << protocol().join(u'\n').toStdString();
    EXPECT_EQ(state.device.spsVersion, u"1.0"_s);
    EXPECT_EQ(state.table.cellText(Col::ANeu, 2), u"-0,6"_s);

    // Without an acknowledgement nothing is read back; Esc ends the wait as well.
    protocol_.clear();
    controller.received.clear();
    controller.acknowledge = false;
    lb.bench.setReadBackWait(60000);
    dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, {}});
    lb.bench.upload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.received.size() == 1; }, 5000));
    EXPECT_TRUE(lb.bench.waiting());
    lb.bench.cancelWait();
    EXPECT_FALSE(lb.bench.waiting());
    EXPECT_EQ(controller.received, QStringList{kSent});
    EXPECT_TRUE(protocol().contains(u"Rücklesen: nicht bestätigt (abgebrochen)"_s))
        << protocol().join(u'\n').toStdString();
}

TEST_F(Transaction, AReplyWhileTheDialogIsOpenSendsNothing) {
    // The operator pressed F2; behind the open dialog the answer to an earlier F1 arrives
    // and rebuilds the table with four points.
    dialogs.whileAuthorising = [this] {
        lb.bench.awaitCorrectionData();
        lb.session.receive(encodeAnsi(u"U4711,ABC12,1.0,220315143005,4,P1,bar,1,1000,P2,bar,2,"
                                      "1000,P3,bar,3,1000,P4,bar,4,1000,#"_s));
    };
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    EXPECT_EQ(state.anzMS, 4);
    const auto warnings = boxesOf(ScriptedDialogs::Kind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].text.contains(u"Es wurde nichts gesendet."_s))
        << warnings[0].text.toStdString();
    QTest::qWait(100);
    EXPECT_TRUE(controller.received.isEmpty());
    EXPECT_FALSE(QFile::exists(file(u"Log_4711.log"_s)));

    // A repaint that only writes a shown number anew is no change.
    dialogs.whileAuthorising = [this] {
        state.table.setCellText(Col::ANeu, 1, state.table.cellText(Col::ANeu, 1) + u"0"_s);
    };
    dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, {}});
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    EXPECT_EQ(controller.received.value(0).left(18), u"U4711,ABC12,,,4,P1"_s);
}

TEST_F(Transaction, RecordsThatCannotBeWrittenStopTheSend) {
    struct Case {
        const char* name;
        bool readOnly;
        QString reason;
    };
    const Case cases[] = {
        {"read-only configuration directory", true, u"Schreibgeschützt"_s},
        {"full disk", false, u"Kein Speicherplatz mehr auf dem Datenträger (frei: "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk(256 * 1024, state.configdir);
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a small file system needs an administrator";
        const QString log = file(u"Log_4711.log"_s);
        const QString csv = file(u"Abgleich_4711.csv"_s);
        for (const QString& path : {log, csv}) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("alter Inhalt\r\n");
        }
        if (c.readOnly)
            ASSERT_TRUE(disk.setReadOnly(true));
        else
            disk.fill(8192);
        dialogs.shown.clear();
        dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, {}});
        lb.bench.upload();
        ASSERT_TRUE(lb.bench.settle());
        const auto errors = boxesOf(ScriptedDialogs::Kind::ErrorBox);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(
            errors[0].text.startsWith(u"Es wurde nichts an die SPS gesendet.\nDie Datei '"_s))
            << errors[0].text.toStdString();
        EXPECT_TRUE(errors[0].text.contains(c.reason)) << errors[0].text.toStdString();
        EXPECT_EQ(fileBytes(log), QByteArray("alter Inhalt\r\n"));
        EXPECT_EQ(fileBytes(csv), QByteArray("alter Inhalt\r\n"));
        QTest::qWait(50);
        EXPECT_TRUE(controller.received.isEmpty());
        EXPECT_EQ(state.coef.a(2), 0.0); // the store still says what the controller holds
    }
}

// A controller that answers the upload with an error has not taken the values: nothing is
// recorded as uploaded, the store keeps what the controller holds, and the box says so.
TEST_F(Transaction, AnUploadTheControllerRejectsIsNotRecorded) {
    recordProtocol();
    controller.rejection = u"UEDatensatz unlesbar#"_s;
    // The second point is the one the upload changes (a from 0 to -0,6).
    const std::pair<double, double> stored[] = {{state.coef.a(1), state.coef.b(1)},
                                                {state.coef.a(2), state.coef.b(2)}};
    ASSERT_EQ(stored[1].first, 0.0);
    lb.bench.upload();
    ASSERT_TRUE(lb.bench.settle());
    EXPECT_EQ(controller.received, QStringList{kSent});
    EXPECT_TRUE(
        protocol().contains(u"Übertragung: von der SPS abgewiesen (Fehler Datensatz unlesbar)"_s))
        << protocol().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(file(u"Log_4711.log"_s)));
    EXPECT_FALSE(QFile::exists(file(u"Abgleich_4711.csv"_s)));
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(state.coef.a(n), stored[n - 1].first) << n;
        EXPECT_EQ(state.coef.b(n), stored[n - 1].second) << n;
    }
    const auto errors = boxesOf(ScriptedDialogs::Kind::ErrorBox);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith(
        u"Die SPS hat die Abgleichwerte vom 15.03.2022 14:30:05 für Gerät 4711 nicht "
        "übernommen: Fehler Datensatz unlesbar"_s))
        << errors[0].text.toStdString();
}
