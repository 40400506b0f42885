// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The moments where the tool meets a controller that answers late, in pieces, with an error
// meant for an earlier request, or not at all: a scripted controller on 127.0.0.1 answers each
// command as the case says, and each case checks what reached the controller, what the
// records hold and what the operator was told.
#include "core/ansicodec.h"
#include "support/adjustment.h"
#include "support/commands.h"
#include "support/pointrows.h"
#include "support/qtprint.h"
#include "workflow/loopbackbench.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::LoopbackBench;
using test::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

namespace {

// What the controller does when a command beginning with `on` arrives: after `afterMs` it
// sends `answer` (byte by byte when asked), or resets the connection, or does nothing.
struct Step {
    QString on;
    QByteArray answer;
    int afterMs = 0;
    bool byteByByte = false;
    bool reset = false;
};

// A controller on 127.0.0.1 that plays a script; every command it received is kept.
class ScriptedController : public QObject {
public:
    explicit ScriptedController(std::vector<Step> script) : script_(std::move(script)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection())
                connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        });
    }
    quint16 port() const { return server_.serverPort(); }

    QStringList received;
    int triggered = 0; // steps a command started
    int acted = 0;     // steps carried out to their end

private:
    void read(QTcpSocket* client) {
        for (const QString& command : test::takeCommands(buffer_, client->readAll())) {
            received << command;
            const auto step = std::find_if(script_.begin(), script_.end(),
                                           [&](const Step& s) { return command.startsWith(s.on); });
            if (step == script_.end())
                continue;
            const Step taken = *step;
            script_.erase(step);
            ++triggered;
            QPointer<QTcpSocket> to(client);
            QTimer::singleShot(taken.afterMs, this, [this, to, taken] { act(to, taken); });
        }
    }
    void act(QPointer<QTcpSocket> client, const Step& step) {
        if (client && step.reset) {
            const linger immediately{1, 0};
            ::setsockopt(int(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                         sizeof immediately);
            client->abort();
        } else if (client && step.byteByByte && step.answer.size() > 1) {
            client->write(step.answer.left(1));
            client->flush();
            Step rest = step;
            rest.answer = step.answer.mid(1);
            rest.afterMs = 1;
            QTimer::singleShot(1, this, [this, client, rest] { act(client, rest); });
            return;
        } else if (client) {
            client->write(step.answer);
            client->flush();
        }
        ++acted;
    }

    QTcpServer server_;
    std::vector<Step> script_;
    QString buffer_;
};

const QByteArray kHeld = encodeAnsi(u"U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1000,"
                                    "TB_1,°C,-600,998,#"_s);
const QString kUploadTold = u"Übertragung vom 15.03.2022 14:30:05 an Gerät 4711: "_s;
const QString kCheck = u"\nMit F1 prüfen, was die SPS hält."_s;

struct Case {
    const char* name;
    std::vector<Step> script;
    int readBackMs;
    int answerMs;    // how long any other answer is awaited
    bool neverTaken; // the controller never takes the connection
    // What the operator does; `f1` and `f2` press the keys, `esc` ends the wait.
    std::function<void(test::TestWorkbench& bench, ScriptedController& controller)> act;
    QStringList sent;
    QString recorded; // how the upload's row says it ended; empty: no row
    bool files;       // change log and CSV written
    std::vector<ScriptedDialogs::Shown> told;
    QString protocolHas;
};

void readThenUpload(test::TestWorkbench& bench, ScriptedController& controller) {
    bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.received.size() == 1; }, 5000));
    bench.upload(); // F2 while F1 waits
}

void uploadAlone(test::TestWorkbench& bench, ScriptedController&) {
    bench.upload();
}

} // namespace

TEST(RequestAnswer, EveryAnswerBelongsToItsRequest) {
    const Case cases[] = {
        {"acknowledged and read back alike",
         {{u"U4711,"_s, "UF#"}, {u"U;"_s, kHeld}},
         2000,
         5000,
         false,
         uploadAlone,
         {test::kTwoPointRecord, u"U;"_s},
         u"alle 2 Messstellen bestätigt"_s,
         true,
         {{Kind::Authorisation, u"geänderte Werte\n TB_1   Offset  Gain "_s}},
         u"Rücklesen: alle 2 Messstellen bestätigt"_s},
        // F2 within a moment of F1: it waits; the late error answers F1, not the upload.
        {"a late error to an earlier read",
         {{u"U;"_s, "UEKeine Daten#", 200}, {u"U4711,"_s, "UF#"}},
         2000,
         5000,
         false,
         readThenUpload,
         {u"U;"_s},
         {},
         false,
         {{Kind::Message, u"Fehler Keine Daten"_s}},
         u"Bitte warten: Die Abgleichwerte werden von der SPS gelesen … (Esc bricht ab)"_s},
        // F1's answer never ends; after its time-out the link is opened afresh, and the
        // upload's error is the upload's.
        {"a partial reply, then the upload's error",
         {{u"U;"_s, "U4711,ABC12,1.0,220315143005,2,TA_1,V,0,1000,TB_1,ba"},
          {u"U4711,"_s, "UEDatensatz unlesbar#"}},
         2000,
         300,
         false,
         [](test::TestWorkbench& bench, ScriptedController&) {
             bench.readCorrectionData(Trigger::FunctionKey);
             ASSERT_TRUE(bench.settle());
             bench.upload();
         },
         {u"U;"_s, test::kTwoPointRecord},
         u"abgewiesen mit Fehler Datensatz unlesbar"_s,
         false,
         {{Kind::Authorisation, u"geänderte Werte\n TB_1   Offset  Gain "_s},
          {Kind::ErrorBox,
           u"Die SPS hat die Abgleichwerte vom 15.03.2022 14:30:05 für Gerät 4711 nicht "
           "übernommen: Fehler Datensatz unlesbar\nÄnderungsprotokoll, CSV-Datei und "
           "Abgleichprotokoll wurden nicht geschrieben. Bitte mit F1 prüfen, was die SPS hält."_s}},
         u"Unvollständige Antwort der SPS verworfen: "
         "U4711,ABC12,1.0,220315143005,2,TA_1,V,0,1000,TB_1,ba"_s},
        {"Esc while the upload's connection waits",
         {},
         2000,
         5000,
         true,
         [](test::TestWorkbench& bench, ScriptedController&) {
             bench.upload();
             ASSERT_TRUE(bench.waiting());
             bench.cancelWait();
         },
         {},
         {},
         false,
         {{Kind::Authorisation, u"geänderte Werte\n TB_1   Offset  Gain "_s}},
         u"Verbindungsaufbau zu 127.0.0.1 abgebrochen; nichts gesendet"_s},
        // The controller's error comes after the wait: the link is closed by then, so it
        // reaches no one, and the upload is recorded as unanswered.
        {"an error after the wait",
         {{u"U4711,"_s, "UEzu spaet#", 360}},
         300,
         5000,
         false,
         uploadAlone,
         {test::kTwoPointRecord},
         u"nicht bestätigt (keine Antwort der SPS)"_s,
         true,
         {{Kind::Authorisation, u"geänderte Werte\n TB_1   Offset  Gain "_s},
          {Kind::Warning,
           kUploadTold + u"Rücklesen nicht bestätigt (keine Antwort der SPS)"_s + kCheck}},
         u"Rücklesen: nicht bestätigt (keine Antwort der SPS)"_s},
        // A reset right after the record ends the wait at once, long before its time-out.
        {"a reset right after the record",
         {{u"U4711,"_s, {}, 0, false, true}},
         60000,
         5000,
         false,
         uploadAlone,
         {test::kTwoPointRecord},
         u"nicht bestätigt (Verbindung verloren)"_s,
         true,
         {{Kind::Authorisation, u"geänderte Werte\n TB_1   Offset  Gain "_s},
          {Kind::Warning,
           kUploadTold + u"Rücklesen nicht bestätigt (Verbindung verloren)"_s + kCheck}},
         u"Verbindung verloren, bevor die SPS auf „"_s + test::kTwoPointRecord.left(24) +
             u"…“ geantwortet hat"_s},
        {"a read-back that differs",
         {{u"U4711,"_s, "UF#"},
          {u"U;"_s,
           encodeAnsi(u"U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1000,"
                      "TB_1,°C,-601,998,#"_s),
           0, true}},
         2000,
         5000,
         false,
         uploadAlone,
         {test::kTwoPointRecord, u"U;"_s},
         u"1 von 2 Messstellen weichen ab: MS 2 TB_1: gesendet a = -600, b = 998; "
         "gelesen a = -601, b = 998"_s,
         true,
         {{Kind::Authorisation, u"geänderte Werte\n TB_1   Offset  Gain "_s},
          {Kind::Warning,
           kUploadTold.chopped(1) +
               u"\nDie SPS hält nach dem Übertragen andere Werte als gesendet (Werte mal "
               "1000):\nMS 2 TB_1: gesendet a = -600, b = 998; gelesen a = -601, b = 998"_s +
               kCheck}},
         u"<- U4711,ABC12,1.0,220315143005,2,TA_1,°C,-500,1000,TB_1,°C,-601,998,#"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller(c.script);
        test::SilentListener silent;
        LoopbackBench lb;
        lb.session.client().setPort(c.neverTaken ? silent.port() : controller.port());
        lb.bench.setReadBackWait(c.readBackMs);
        lb.bench.setConnectTimeout(c.answerMs);
        test::fillPoints(lb.state(), u"4711"_s, u"ABC12"_s,
                         {{u" TA_1 "_s, u" °C "_s, u"-0,5"_s, u"1"_s, u"-0,5"_s, u"1"_s},
                          {u" TB_1 "_s, u" °C "_s, u"0"_s, u"1"_s, u"-0,6"_s, u"0,998"_s}});
        lb.dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, {}});
        QStringList protocol;
        QObject::connect(&lb.bench, &Workbench::logLine,
                         [&](const QString& line) { protocol << line; });

        c.act(lb.bench, controller);
        ASSERT_TRUE(lb.bench.settle(10000));
        // Whatever the script still does (a late answer) has been done.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return controller.acted == controller.triggered; }, 5000));
        QCoreApplication::processEvents();

        EXPECT_EQ(controller.received, c.sent);
        EXPECT_EQ(lb.dialogs.shown, c.told);
        EXPECT_TRUE(protocol.contains(c.protocolHas)) << protocol.join(u'\n').toStdString();
        // One protocol line per answer, however it arrived.
        for (const QString& line : protocol) {
            if (line.startsWith(u"<- "_s)) {
                EXPECT_TRUE(line.endsWith(u'#')) << line.toStdString();
            }
        }
        RecordsDb& db = lb.bench.records();
        const DeviceHistory history = db.history(db.benchId(), u"4711"_s);
        EXPECT_EQ(QFile::exists(lb.configFile(u"Log_4711.log"_s)), c.files);
        EXPECT_EQ(QFile::exists(lb.configFile(u"Abgleich_4711.csv"_s)), c.files);
        ASSERT_EQ(history.uploads.size(), c.recorded.isEmpty() ? 0u : 1u);
        if (!c.recorded.isEmpty()) {
            // The row was written before the record left; how it ended is its last state.
            EXPECT_EQ(db.upload(history.uploads[0].id).readBack, kAnswerPending);
            EXPECT_EQ(db.lastState(history.uploads[0].id), c.recorded);
        }
        EXPECT_FALSE(lb.bench.waiting());
    }
}
