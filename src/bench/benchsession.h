// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "bench/icmpecho.h"
#include "bench/replyparser.h"
#include "bench/tcpclient.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace abgleich {

// How a request to the controller ended.
struct Answer {
    enum class End {
        Answered,    // its answer came: `frame` (letter and body)
        ErrorAnswer, // the controller answered "?": it did not understand the request
        NotAwaited,  // written; no answer was to be awaited
        NotSent,     // never written: the link could not be opened (`reason`), or cancelled
        TimedOut,    // written; no answer within the time-out
        Cancelled,   // written; the operator ended the wait
        LinkLost,    // written (or being written); the link broke before the answer came
    };
    End end = End::NotSent;
    QString frame;  // the answer, its letter first, without "#"
    QString reason; // why it was not sent (empty: cancelled by the operator)

    // Whether the request's bytes may have reached the controller.
    bool mayHaveArrived() const { return end != End::NotSent; }
    // The frame without its letter.
    QString body() const { return frame.mid(1); }
};
using AnswerHandler = std::function<void(const Answer&)>;

// A request to the controller: the text sent, the letter its answer begins with (0: any
// answer, as for a free text), how long its answer is awaited (0: not at all), what the
// operator is told while it waits, and what must be done before it leaves.
struct Request {
    QString text;
    QChar letter{0};
    int timeoutMs = 0;
    QString waitText;
    // Runs once the link is open, right before the bytes leave (the upload writes its records
    // ahead); what it answers other than empty is why nothing is sent.
    std::function<QString()> beforeWrite = {};
};

// The session with the bench controller: the TCP client, the echo check of the connect
// button and the receive buffer. The link is request/answer: one request at a time, sent
// when the link is open and its answer matched to it by its letter; an answer no request
// waits for is logged and dropped, never taken for a later request's. Every wait (the echo,
// the connection, the answer) is a step that goes on from the event loop when its answer, its
// time-out or the operator's cancel comes; nothing here blocks the thread. After a time-out
// or a cancel of an answer the link is closed, so that no late answer meets a newer request.
// It knows no window and tells what happened through signals.
class BenchSession : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kDefaultHost = "192.168.100.10";

    explicit BenchSession(std::unique_ptr<EchoProbe> echo = std::make_unique<IcmpEcho>(),
                          QObject* parent = nullptr);
    ~BenchSession() override;

    TcpClient& client() { return client_; }
    const TcpClient& client() const { return client_; }
    bool isOpen() const { return client_.isOpen(); }
    const ReceiveBuffer& receiveBuffer() const { return rx_; }
    // The letter of the answer a written request awaits (0: none).
    QChar expectedReply() const {
        return phase_ == Phase::Awaiting && !pending_.letter.isNull() ? pending_.letter : QChar(0);
    }
    // Something waits: the echo, the connection or an answer.
    bool busy() const { return phase_ != Phase::Idle; }
    // What it waits for, in the operator's words.
    const QString& waitText() const { return waitText_; }

    // Sends the request to `host` (opened first when the link is closed, without the echo
    // check) and calls `done` once with how it ended. Refused while busy().
    void request(const QString& host, const Request& request, AnswerHandler done);
    // Awaits the answer to a request that went out by other means, without sending it: the
    // replay of a controller's bytes (the window probe, benchmarks, tests). No time-out.
    void awaitWithoutSending(const Request& request, AnswerHandler done);
    // Ends the wait under way: an echo or a connection is given up ("nichts gesendet"); an
    // answer no longer awaited closes the link. The request's handler is told.
    void cancel();
    // The connect button's checked connection: an echo to `host`, then the open. Logs
    // "Host <host> gefunden" / "nicht gefunden: <reason>"; `done` follows once it ended.
    void connectChecked(const QString& host, std::function<void()> done = {});
    // A new bench address: the link is closed and takes the new host; errors are ignored.
    void changeHost(const QString& host);
    void close() { client_.close(); }

    // One chunk from the link: decoded and appended to the buffer; each complete frame is
    // logged and matched with the request that waits.
    void receive(QByteArrayView bytes);

signals:
    void logLine(const QString& line);
    void connectionChanged(bool open);
    // A connection was made or an answer arrived: whatever waited for the bench is over.
    void busyEnded();
    // A wait began (its text for the operator) or ended.
    void waitStarted(const QString& text);
    void waitEnded();

private:
    enum class Phase { Idle, Echo, Connecting, Awaiting };

    void connected();
    void disconnected();
    void openFailed(const QString& reason);
    // failure: none when the echo answered, else its reason (empty: none known).
    void echoEnded(const QString& host, const std::optional<QString>& failure);
    void write();
    void timedOut();
    // Ends the request under way with `answer`: back to idle, then its handler.
    // closeLink: the link is closed first, so that a late answer cannot meet the next request.
    void finish(Answer answer, bool closeLink = false);
    void enter(Phase phase, const QString& waitText);
    // Text that never got its "#" is logged and dropped.
    void dropUnfinished();
    bool answers(const QString& frame) const;

    TcpClient client_;
    std::shared_ptr<EchoProbe> echo_;
    ReceiveBuffer rx_;
    Phase phase_ = Phase::Idle;
    Request pending_;
    QString waitText_;
    AnswerHandler done_;            // the request's handler
    std::function<void()> checked_; // the checked connection's end
    QString checkedHost_;           // the checked connection's host
    QTimer answerTimer_;
    // Counts echoes started, so that one that was cancelled reports to no one.
    quint64 echoRun_ = 0;
};

} // namespace abgleich
