// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "bench/benchsession.h"

#include "core/ansicodec.h"
#include "core/errors.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace abgleich {

namespace {

QString seconds(int ms) {
    return QString::number(ms / 1000.0).replace(u'.', u',');
}

// A request as the protocol names it: a long one (an upload record) by its beginning; the
// protocol shows it whole where it was sent.
QString named(const QString& text) {
    constexpr qsizetype kNamed = 24;
    return QStringLiteral("„%1“").arg(text.size() > kNamed ? text.left(kNamed) + u'…' : text);
}

} // namespace

BenchSession::BenchSession(std::unique_ptr<EchoProbe> echo, QObject* parent)
    : QObject(parent), echo_(std::move(echo)) {
    client_.setHost(QLatin1String(kDefaultHost));
    client_.setEvents({
        [this] { connected(); },
        [this] { disconnected(); },
        [this] { emit logLine(QStringLiteral("Reconnected")); },
        [this](QByteArrayView bytes) { receive(bytes); },
        [this](const QString& reason) { openFailed(reason); },
    });
    // Never before the time the settings give: a coarse timer may end the wait up to 5 %
    // early, on an answer that was still in time.
    answerTimer_.setTimerType(Qt::PreciseTimer);
    answerTimer_.setSingleShot(true);
    connect(&answerTimer_, &QTimer::timeout, this, &BenchSession::timedOut);
}

BenchSession::~BenchSession() {
    // Nobody is told any more; an echo still running reports to no one.
    done_ = {};
    checked_ = {};
    ++echoRun_;
    client_.setEvents({});
}

void BenchSession::request(const QString& host, const Request& request, AnswerHandler done) {
    if (busy())
        throw AppError(QStringLiteral("Bitte warten: ") + waitText());
    dropUnfinished();
    pending_ = request;
    done_ = std::move(done);
    if (client_.isOpen()) {
        write();
        return;
    }
    client_.setHost(host);
    enter(Phase::Connecting,
          QStringLiteral("Verbindung zu %1 wird aufgebaut … (Esc bricht ab)").arg(host));
    client_.open();
}

void BenchSession::awaitWithoutSending(const Request& request, AnswerHandler done) {
    if (busy())
        throw AppError(QStringLiteral("Bitte warten: ") + waitText());
    pending_ = request;
    done_ = std::move(done);
    enter(Phase::Awaiting, request.waitText);
}

void BenchSession::write() {
    if (pending_.beforeWrite) {
        if (const QString refusal = pending_.beforeWrite(); !refusal.isEmpty()) {
            finish({Answer::End::NotSent, {}, refusal});
            return;
        }
    }
    enter(Phase::Awaiting, pending_.waitText);
    // From here on the bytes may reach the controller, whatever happens to the link.
    emit logLine(QStringLiteral("-> ") + pending_.text);
    const bool written = client_.send(pending_.text);
    if (phase_ != Phase::Awaiting || !done_)
        return; // the link broke while writing, and the request was told so
    if (!written) {
        finish({Answer::End::LinkLost, {}, {}});
        return;
    }
    if (pending_.timeoutMs <= 0) {
        finish({Answer::End::NotAwaited, {}, {}});
        return;
    }
    answerTimer_.start(pending_.timeoutMs);
}

void BenchSession::timedOut() {
    if (phase_ != Phase::Awaiting)
        return;
    emit logLine(QStringLiteral("Keine Antwort der SPS auf %1 innerhalb von %2 s; die Verbindung "
                                "wird getrennt und vor der nächsten Anfrage neu aufgebaut")
                     .arg(named(pending_.text), seconds(pending_.timeoutMs)));
    finish({Answer::End::TimedOut, {}, {}}, true);
}

void BenchSession::cancel() {
    switch (phase_) {
    case Phase::Idle:
        return;
    case Phase::Echo:
        ++echoRun_; // its result, when it comes, goes to no one
        [[fallthrough]];
    case Phase::Connecting:
        client_.cancelOpen();
        if (done_) {
            emit logLine(QStringLiteral("Verbindungsaufbau zu %1 abgebrochen; nichts gesendet")
                             .arg(client_.host()));
            finish({Answer::End::NotSent, {}, {}});
        } else {
            emit logLine(QStringLiteral("Verbindungsaufbau zu %1 abgebrochen").arg(client_.host()));
            finish({}, false);
        }
        return;
    case Phase::Awaiting:
        emit logLine(QStringLiteral("Warten auf die Antwort der SPS auf %1 abgebrochen; die "
                                    "Verbindung wird getrennt")
                         .arg(named(pending_.text)));
        finish({Answer::End::Cancelled, {}, {}}, true);
        return;
    }
}

void BenchSession::finish(Answer answer, bool closeLink) {
    answerTimer_.stop();
    phase_ = Phase::Idle;
    waitText_.clear();
    AnswerHandler done = std::move(done_);
    done_ = {};
    std::function<void()> checked = std::move(checked_);
    checked_ = {};
    // Closed before anyone is told, so that no late answer can meet the next request.
    if (closeLink)
        client_.close();
    emit waitEnded();
    if (done)
        done(answer);
    if (checked)
        checked();
}

void BenchSession::enter(Phase phase, const QString& waitText) {
    phase_ = phase;
    waitText_ = waitText;
    emit waitStarted(waitText);
}

void BenchSession::connectChecked(const QString& host, std::function<void()> done) {
    if (busy())
        throw AppError(QStringLiteral("Bitte warten: ") + waitText());
    client_.setHost(host);
    checked_ = std::move(done);
    enter(Phase::Echo, QStringLiteral("Host %1 wird gesucht … (Esc bricht ab)").arg(host));
    const quint64 run = ++echoRun_;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, host] {
        watcher->deleteLater();
        if (run == echoRun_)
            echoEnded(host, watcher->result());
    });
    // The echo blocks for up to its time-out: it runs on a worker, which keeps the probe alive.
    watcher->setFuture(QtConcurrent::run([echo = echo_, host]() -> std::optional<QString> {
        try {
            echo->echo(host);
            return std::nullopt;
        } catch (const AppError& e) {
            return e.message();
        } catch (const std::exception&) {
            return QString();
        }
    }));
}

void BenchSession::echoEnded(const QString& host, const std::optional<QString>& failure) {
    if (phase_ != Phase::Echo)
        return;
    if (failure) {
        // Each failure says why: no answer, or no permission to send an echo at all.
        emit logLine(QStringLiteral("Host ") + host + QStringLiteral(" nicht gefunden") +
                     (failure->isEmpty() ? QString() : QStringLiteral(": ") + *failure));
        finish({}, false);
        return;
    }
    emit logLine(QStringLiteral("Host ") + host + QStringLiteral(" gefunden"));
    if (client_.isOpen()) {
        finish({}, false);
        return;
    }
    enter(Phase::Connecting,
          QStringLiteral("Verbindung zu %1 wird aufgebaut … (Esc bricht ab)").arg(host));
    client_.open();
}

void BenchSession::openFailed(const QString& reason) {
    if (phase_ != Phase::Connecting)
        return;
    if (done_) {
        emit logLine(QStringLiteral("Verbindungsaufbau zu %1 fehlgeschlagen: %2; nichts gesendet")
                         .arg(client_.host(), reason));
        finish({Answer::End::NotSent, {}, reason});
        return;
    }
    // Refused or unanswered: the operator checks the controller or the network.
    emit logLine(QStringLiteral("Host ") + client_.host() + QStringLiteral(" nicht gefunden: ") +
                 reason);
    finish({}, false);
}

void BenchSession::changeHost(const QString& host) {
    // A wait for the old address ends as cancelled (a connection under way, too).
    cancel();
    try {
        client_.close();
        client_.setHost(host);
    } catch (const std::exception&) {
    }
}

void BenchSession::connected() {
    emit logLine(QStringLiteral("Connected to ") + client_.host());
    emit connectionChanged(true);
    if (phase_ == Phase::Connecting && done_) {
        write(); // the wait goes on: the answer ends it
        return;
    }
    emit busyEnded();
    if (phase_ == Phase::Connecting)
        finish({}, false);
}

void BenchSession::disconnected() {
    emit logLine(QStringLiteral("Disconnected"));
    // A reply cut off with its connection can never be completed.
    dropUnfinished();
    emit connectionChanged(false);
    if (phase_ == Phase::Awaiting) {
        emit logLine(QStringLiteral("Verbindung verloren, bevor die SPS auf %1 geantwortet hat")
                         .arg(named(pending_.text)));
        finish({Answer::End::LinkLost, {}, {}});
    }
}

void BenchSession::dropUnfinished() {
    if (rx_.empfangen.isEmpty())
        return;
    emit logLine(QStringLiteral("Unvollständige Antwort der SPS verworfen: ") + rx_.empfangen);
    rx_.clear();
}

bool BenchSession::answers(const QString& frame) const {
    return phase_ == Phase::Awaiting &&
           (pending_.letter.isNull() || frame.front() == u'?' || frame.front() == pending_.letter);
}

void BenchSession::receive(QByteArrayView bytes) {
    rx_.empfangen += decodeAnsi(bytes);
    while (const std::optional<QString> frame = takeFrame(rx_)) {
        emit logLine(QStringLiteral("<- ") + *frame + u'#');
        if (!answers(*frame)) {
            emit logLine(QStringLiteral("Unerwartete Antwort der SPS verworfen: ") + *frame + u'#');
            continue;
        }
        // A reply holds no "?": one that does is the controller's "not understood".
        const bool understood = !frame->contains(u'?');
        finish({understood ? Answer::End::Answered : Answer::End::ErrorAnswer, *frame, {}});
    }
    emit busyEnded();
}

} // namespace abgleich
