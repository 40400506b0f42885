// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The bench session against a peer on 127.0.0.1, without a window: what it logs, how it
// matches each answer to its request, how it connects, reconnects and follows a new address.
// What the answers do to the working state is the workbench's
// (tests/workflow/test_replyloading.cpp).
#include "bench/benchsession.h"
#include "core/ansicodec.h"
#include "support/qtprint.h"
#include "support/scriptedecho.h"
#include "support/testpeer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::TestPeer;
using End = Answer::End;

namespace {

const QString kHost = u"127.0.0.1"_s;

class Session : public ::testing::Test {
protected:
    Session() : session(makeEcho()) {
        EXPECT_TRUE(peer.listen());
        session.client().setPort(peer.port());
        QObject::connect(&session, &BenchSession::logLine,
                         [this](const QString& line) { log << line; });
        QObject::connect(&session, &BenchSession::connectionChanged,
                         [this](bool open) { log << (open ? u"[open]"_s : u"[closed]"_s); });
    }

    std::unique_ptr<EchoProbe> makeEcho() {
        auto made = std::make_unique<test::ScriptedEcho>();
        echo = made.get();
        return made;
    }
    bool waitForLog(const QString& line, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return log.contains(line); }, timeoutMs);
    }
    // Sends a request and keeps how it ended in `answer`.
    void ask(const QString& text, QChar letter, int timeoutMs = 5000) {
        answer.reset();
        session.request(kHost, {text, letter, timeoutMs, u"warten"_s},
                        [this](const Answer& a) { answer = a; });
    }
    bool answered(int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs);
    }
    void checkedConnection() {
        bool done = false;
        session.connectChecked(kHost, [&] { done = true; });
        EXPECT_TRUE(session.busy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        EXPECT_FALSE(session.busy());
    }

    test::ScriptedEcho* echo = nullptr;
    BenchSession session;
    TestPeer peer;
    QStringList log;
    std::optional<Answer> answer;
};

} // namespace

TEST_F(Session, CheckedConnection) {
    checkedConnection();
    EXPECT_EQ(
        log, (QStringList{u"Host 127.0.0.1 gefunden"_s, u"Connected to 127.0.0.1"_s, u"[open]"_s}));
    ASSERT_TRUE(peer.waitForClient());

    // The echo answers, the connection is refused.
    session.close();
    log.clear();
    peer.stopListening();
    checkedConnection();
    EXPECT_EQ(log, (QStringList{u"Host 127.0.0.1 gefunden"_s,
                                u"Host 127.0.0.1 nicht gefunden: Verbindung verweigert"_s}));

    // The echo answers, the controller never takes the connection: the time-out is the reason.
    log.clear();
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    session.client().setPort(silent.port());
    session.client().setConnectTimeout(300);
    checkedConnection();
    EXPECT_EQ(log,
              (QStringList{u"Host 127.0.0.1 gefunden"_s,
                           u"Host 127.0.0.1 nicht gefunden: Keine Antwort innerhalb von 0,3 s"_s}));
    EXPECT_FALSE(session.isOpen());
    session.client().setPort(peer.port());

    // No echo: no connection is attempted.
    log.clear();
    echo->answers = false;
    echo->calls = 0;
    ASSERT_TRUE(peer.listen(peer.port()));
    const int before = peer.connections();
    checkedConnection();
    EXPECT_EQ(echo->calls.load(), 1);
    EXPECT_EQ(log, QStringList{u"Host 127.0.0.1 nicht gefunden: Keine Antwort von '127.0.0.1'"_s});
    QTest::qWait(50);
    EXPECT_EQ(peer.connections(), before);
}

TEST_F(Session, PeerClosingIsFollowedByReconnection) {
    ask(u"Z;"_s, u'Z', 0);
    ASSERT_TRUE(answered());
    ASSERT_TRUE(peer.waitForClient());
    peer.stopListening();
    peer.closeClient();
    ASSERT_TRUE(waitForLog(u"Disconnected"_s));
    QTest::qWait(1200); // the first attempt is refused
    EXPECT_FALSE(session.isOpen());
    ASSERT_TRUE(peer.listen(peer.port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isOpen(); }, 5000));
    EXPECT_EQ(log, (QStringList{u"Connected to 127.0.0.1"_s, u"[open]"_s, u"-> Z;"_s,
                                u"Disconnected"_s, u"[closed]"_s, u"Reconnected"_s,
                                u"Connected to 127.0.0.1"_s, u"[open]"_s}));
}

TEST_F(Session, NewAddressWhileConnectedAndWhileReconnecting) {
    ask(u"Z;"_s, u'Z', 0);
    ASSERT_TRUE(answered());
    ASSERT_TRUE(session.isOpen());
    session.changeHost(u"127.0.0."_s); // the first keystroke closes
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(log.last(), u"[closed]"_s);
    EXPECT_EQ(session.client().host(), u"127.0.0."_s);
    session.changeHost(u"LocalHost"_s);
    answer.reset();
    session.request(u"LocalHost"_s, {u"A;"_s, u'A', 0, {}}, [&](const Answer& a) { answer = a; });
    ASSERT_TRUE(answered()); // the next command opens to the new address
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{u"Connected to LocalHost"_s, u"[open]"_s, u"-> A;"_s}));

    // Lost, then retargeted while reconnecting: the attempts go to the new host.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(u"127.0.0.2"_s), peer.port()));
    ASSERT_TRUE(peer.waitForClient());
    peer.stopListening();
    peer.closeClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.client().isReconnecting(); }, 5000));
    session.changeHost(u"127.0.0.2"_s);
    EXPECT_TRUE(session.client().isReconnecting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isOpen(); }, 5000));
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{u"Connected to 127.0.0.2"_s, u"[open]"_s}));
}

// Each answer goes to the request that waits for its letter, one protocol line per frame
// however it arrived; what no request waits for is named and dropped.
TEST_F(Session, AnswersAreMatchedToTheirRequestByLetter) {
    struct Case {
        const char* name;
        QString text;
        QChar letter;
        std::vector<QByteArray> chunks;
        End end;
        QString frame;
        QStringList lines; // what the protocol shows after "-> text"
    };
    const Case cases[] = {
        {"one byte at a time",
         u"U;"_s,
         u'U',
         {"U", "4", "7", "1", "1", ",", "X", "#"},
         End::Answered,
         u"U4711,X"_s,
         {u"<- U4711,X#"_s}},
        {"another letter first",
         u"Z;"_s,
         u'Z',
         {"T1#Z", "#"},
         End::Answered,
         u"Z"_s,
         {u"<- T1#"_s, u"Unerwartete Antwort der SPS verworfen: T1#"_s, u"<- Z#"_s}},
        {"the controller's error",
         u"U;"_s,
         u'U',
         {"UEKeine Daten#"},
         End::Answered,
         u"UEKeine Daten"_s,
         {u"<- UEKeine Daten#"_s}},
        {"not understood", u"A;"_s, u'A', {"?#"}, End::ErrorAnswer, u"?"_s, {u"<- ?#"_s}},
        {"a reply with a question mark",
         u"U;"_s,
         u'U',
         {"U1,?,#"},
         End::ErrorAnswer,
         u"U1,?,"_s,
         {u"<- U1,?,#"_s}},
        {"EA answered with E", u"EA1;"_s, u'E', {"##E0#"}, End::Answered, u"E0"_s, {u"<- E0#"_s}},
        {"free text: any answer",
         u"X;"_s,
         QChar(0),
         {"Q1#"},
         End::Answered,
         u"Q1"_s,
         {u"<- Q1#"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ask(c.text, c.letter);
        ASSERT_TRUE(peer.waitForClient());
        ASSERT_TRUE(peer.waitForReceived(encodeAnsi(c.text).size()));
        peer.clearReceived();
        log.clear();
        // Each chunk is read on its own before the next goes out.
        int reads = 0;
        const auto counting =
            QObject::connect(&session, &BenchSession::busyEnded, [&] { ++reads; });
        for (const QByteArray& chunk : c.chunks) {
            const int before = reads;
            peer.send(chunk);
            ASSERT_TRUE(QTest::qWaitFor([&] { return reads > before; }, 5000));
        }
        QObject::disconnect(counting);
        ASSERT_TRUE(answered());
        EXPECT_EQ(int(answer->end), int(c.end));
        EXPECT_EQ(answer->frame, c.frame);
        EXPECT_EQ(log, c.lines);
        EXPECT_FALSE(session.busy());
    }
}

// An answer that comes while no request waits never answers a later one.
TEST_F(Session, AnAnswerNoRequestWaitsForIsDropped) {
    ask(u"Z;"_s, u'Z', 0);
    ASSERT_TRUE(answered());
    ASSERT_TRUE(peer.waitForClient());
    log.clear();
    peer.send("UEKeine Daten#");
    ASSERT_TRUE(waitForLog(u"Unerwartete Antwort der SPS verworfen: UEKeine Daten#"_s));
    ask(u"U;"_s, u'U');
    peer.send("UF#");
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->frame, u"UF"_s);
}

// After a time-out, never before the time set, the link is closed: the answer that comes late
// cannot meet the next request, which opens the link afresh.
TEST_F(Session, ATimeOutClosesTheLinkSoALateAnswerMeetsNoOne) {
    QElapsedTimer waited;
    waited.start();
    ask(u"U;"_s, u'U', 200);
    ASSERT_TRUE(peer.waitForReceived(2));
    ASSERT_TRUE(answered());
    EXPECT_GE(waited.elapsed(), 200);
    EXPECT_EQ(int(answer->end), int(End::TimedOut));
    EXPECT_FALSE(session.isOpen());
    EXPECT_TRUE(log.contains(u"Keine Antwort der SPS auf „U;“ innerhalb von 0,2 s; die Verbindung "
                             "wird getrennt und vor der nächsten Anfrage neu aufgebaut"_s))
        << log.join(u'\n').toStdString();
    peer.send("UEKeine Daten#"); // to the connection that is gone
    const int before = peer.connections();
    ask(u"U;"_s, u'U');
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connections() > before; }, 5000));
    ASSERT_TRUE(peer.waitForClient());
    peer.send("U4711,neu#");
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->frame, u"U4711,neu"_s);
    EXPECT_FALSE(log.join(u'\n').contains(u"Keine Daten"_s));
}

// Text that never got its "#" is named and dropped when the next request goes out, and with
// a connection that goes.
TEST_F(Session, TextWithoutItsEndIsDroppedBeforeTheNextRequest) {
    ask(u"Z;"_s, u'Z');
    ASSERT_TRUE(peer.waitForReceived(2));
    peer.send("Z#U4711,ABC12,1.0,2203");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.receiveBuffer().empfangen == u"U4711,ABC12,1.0,2203"_s; }, 5000));
    ask(u"U;"_s, u'U');
    EXPECT_TRUE(log.contains(u"Unvollständige Antwort der SPS verworfen: U4711,ABC12,1.0,2203"_s));
    peer.send("U4711,C#");
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->frame, u"U4711,C"_s);

    log.clear();
    ask(u"U;"_s, u'U');
    peer.send("U47");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.receiveBuffer().empfangen.isEmpty(); }));
    peer.closeClient();
    ASSERT_TRUE(answered());
    EXPECT_EQ(int(answer->end), int(End::LinkLost));
    EXPECT_TRUE(log.contains(u"Unvollständige Antwort der SPS verworfen: U47"_s));
}

// A link that breaks ends the wait at once; a request written to a reset connection counts as
// possibly sent.
TEST_F(Session, ALostLinkEndsTheWaitAtOnce) {
    ask(u"Z;"_s, u'Z', 0);
    ASSERT_TRUE(answered());
    ASSERT_TRUE(peer.waitForClient());
    ask(u"U;"_s, u'U', 60000);
    ASSERT_TRUE(peer.waitForReceived(4));
    peer.resetClient();
    ASSERT_TRUE(answered(5000));
    EXPECT_EQ(int(answer->end), int(End::LinkLost));
    EXPECT_TRUE(answer->mayHaveArrived());

    // The controller resets the connection just before the request goes out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isOpen(); }, 5000)); // reconnected
    ASSERT_TRUE(peer.waitForClient());
    const auto* socket = session.client().findChild<QTcpSocket*>();
    peer.resetClient();
    ASSERT_TRUE(test::waitForSystemNews(*socket));
    log.clear();
    ask(u"U4711,X;"_s, u'U');
    ASSERT_TRUE(answered());
    EXPECT_EQ(int(answer->end), int(End::LinkLost));
    EXPECT_EQ(log.value(0), u"-> U4711,X;"_s);
    EXPECT_TRUE(log.contains(u"Disconnected"_s));
}

// Esc: a connection under way is given up with nothing sent; an answer no longer awaited
// closes the link.
TEST_F(Session, CancelBeforeAndAfterTheSend) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    session.client().setPort(silent.port());
    ask(u"U4711,X;"_s, u'U');
    EXPECT_TRUE(session.busy());
    session.cancel();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(int(answer->end), int(End::NotSent));
    EXPECT_FALSE(answer->mayHaveArrived());
    EXPECT_EQ(log, QStringList{u"Verbindungsaufbau zu 127.0.0.1 abgebrochen; nichts gesendet"_s});

    session.client().setPort(peer.port());
    ask(u"U;"_s, u'U');
    ASSERT_TRUE(peer.waitForReceived(2));
    session.cancel();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(int(answer->end), int(End::Cancelled));
    EXPECT_FALSE(session.isOpen());
    EXPECT_FALSE(session.busy());
}

// A new address typed while a request waits ends the wait: nothing hangs on the old address.
TEST_F(Session, ANewAddressEndsTheWait) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    session.client().setPort(silent.port());
    ask(u"U;"_s, u'U');
    ASSERT_TRUE(session.busy());
    session.changeHost(u"127.0.0.2"_s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(int(answer->end), int(End::NotSent));
    EXPECT_FALSE(session.busy());
    EXPECT_EQ(session.client().host(), u"127.0.0.2"_s);
}

TEST_F(Session, ARefusedConnectionIsNotSentWithTheSystemsReason) {
    peer.stopListening();
    ask(u"U;"_s, u'U');
    ASSERT_TRUE(answered());
    EXPECT_EQ(int(answer->end), int(End::NotSent));
    EXPECT_EQ(answer->reason, u"Verbindung verweigert"_s);
    EXPECT_EQ(log, QStringList{u"Verbindungsaufbau zu 127.0.0.1 fehlgeschlagen: Verbindung "
                               "verweigert; nichts gesendet"_s});
}
