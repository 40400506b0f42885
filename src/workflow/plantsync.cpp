// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/plantsync.h"
#include "records/plantpush.h"

#include "core/errors.h"

#include <QFileInfo>
#include <QTimer>

namespace abgleich {

// Lives on the sync thread: both database connections are opened and used there only.
class PlantSyncWorker : public QObject {
    Q_OBJECT

public:
    // Only keeps the path; neither database is opened here, because both connections must be
    // opened and used on the sync thread, which the worker only reaches after moveToThread.
    explicit PlantSyncWorker(QString localPath) : localPath_(std::move(localPath)) {}

    // Runs as the first queued call on the sync thread, so the timer is created there with the
    // worker as parent; every later queued call (configure, run, stop) runs after it and can rely
    // on timer_ being set.
    void start() {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        // Single shot: each run restarts it at its end, so the next attempt is timed from when the
        // previous one finished, not from when it started.
        connect(timer_, &QTimer::timeout, this, &PlantSyncWorker::run);
    }
    // Equal settings are ignored, so a repeated configure keeps the open connection; changed
    // settings drop it and run at once, so the status reflects the new server without waiting for
    // the timer.
    void configure(const ServerSettings& server) {
        if (server == settings_)
            return;
        settings_ = server;
        server_.reset();
        run();
    }
    // Clamped to at least 50 ms: for example 0 or -5 becomes 50.
    void setRetryInterval(int ms) { retryMs_ = std::max(50, ms); }
    void setIdleCheckInterval(int ms) { idleMs_ = std::max(50, ms); }
    // Invoked with a blocking queued call from ~PlantSync, so the connections are released on the
    // thread that opened them before that thread quits.
    void stop() {
        timer_->stop();
        server_.reset();
        local_.reset();
    }

    // Stopping the timer first means a run started by pushSoon or configure replaces the scheduled
    // one instead of adding a second attempt.
    void run() {
        timer_->stop();
        PlantState now;
        now.configured = settings_.configured();
        // Without a server, the timer is not restarted: nothing more happens until configure or
        // pushSoon runs again.
        if (!now.configured) {
            server_.reset();
            emit state(now);
            return;
        }
        try {
            // The bench's file is created by its first upload, not here.
            if (!local_ && QFileInfo::exists(localPath_))
                local_ = RecordsDb::openLocal(localPath_);
            // Counted before the server step, because the count decides whether an existing
            // connection gets only a ping.
            now.pending = local_ ? PlantPush(*local_).pendingCount() : 0;
            // A fresh open already proves the server is reachable, and while entries are pending
            // the push itself exercises the connection, so a ping is needed only for an open
            // connection with nothing waiting.
            if (!server_)
                server_ = RecordsDb::openServer(settings_);
            else if (now.pending == 0)
                server_->ping(); // the light check while nothing waits
            // Pushes in batches of 50 and re-reads the count after each batch; a failing batch
            // leaves the loop through the catch blocks with the last count kept in now.pending.
            while (local_ && now.pending > 0) {
                PlantPush(*local_).pushTo(*server_, 50);
                now.pending = PlantPush(*local_).pendingCount();
            }
        } catch (const ServerError& e) {
            // Only the server connection is dropped here; the local file stays open because it did
            // not fail.
            server_.reset(); // afresh next time
            now.reason = e.reason();
            now.detail = e.message();
        } catch (const AppError& e) {
            // The bench's own file failed: opened afresh next time as well.
            server_.reset();
            local_.reset();
            now.reason = QStringLiteral("lokale Datenbank gestört");
            now.detail = e.message();
        }
        // Emitted after every attempt, even an unchanged one; PlantSync::takeState filters out the
        // repeats.
        emit state(now);
        // After a failure or while entries wait, the shorter retry interval applies, otherwise the
        // idle check. With the defaults: server down gives 10000 ms, connected and empty gives
        // 15000 ms.
        timer_->start(now.pending > 0 || !server_ ? retryMs_ : idleMs_);
    }

signals:
    // Reaches PlantSync::takeState across threads as a queued call, so the state is copied into
    // the receiver's event.
    void state(const abgleich::PlantState& state);

private:
    QString localPath_;
    ServerSettings settings_;
    // Both are owned by the worker and are created, used and reset only on the sync thread.
    std::unique_ptr<RecordsDb> local_;
    std::unique_ptr<RecordsDb> server_;
    QTimer* timer_ = nullptr;
    int retryMs_ = PlantSync::kDefaultRetryMs;
    int idleMs_ = PlantSync::kDefaultIdleCheckMs;
};

namespace {
// Shared by reading and writing, so both use the same section.
const QString kPlantSection = QStringLiteral("ZentraleDatenbank");
} // namespace

// Missing keys read as empty strings and every value is trimmed; a number outside its range leaves
// the field as PlantSettings starts it.
PlantSettings plantSettingsIn(const IniFile& file) {
    const auto text = [&file](const char* key) {
        return file.value(kPlantSection, QString::fromLatin1(key)).value_or(QString()).trimmed();
    };
    PlantSettings settings;
    settings.server.host = text("Host");
    bool ok = false;
    // For example "0", "70000" or "abc" leave the port unchanged.
    const int port = text("Port").toInt(&ok);
    if (ok && port > 0 && port <= 65535)
        settings.server.port = port;
    settings.server.database = text("Datenbank");
    settings.server.user = text("Benutzer");
    const int seconds = text("Verbindungsaufbau_s").toInt(&ok);
    if (ok && seconds >= 1 && seconds <= kMaxConnectSeconds)
        settings.server.connectSeconds = seconds;
    // Unknown or empty text falls back to Prefer.
    settings.server.tls = tlsModeFrom(text("TLS")).value_or(TlsMode::Prefer);
    settings.server.rootCertificate = text("Stammzertifikat");
    settings.benchName = text("Pruefstand");
    settings.benchCode = benchCodeFrom(text("Kuerzel")).value_or(QString());
    return settings;
}

void storePlantSettings(IniFile& file, const PlantSettings& settings) {
    file.setValue(kPlantSection, QStringLiteral("Host"), settings.server.host);
    file.setValue(kPlantSection, QStringLiteral("Port"), QString::number(settings.server.port));
    file.setValue(kPlantSection, QStringLiteral("Datenbank"), settings.server.database);
    file.setValue(kPlantSection, QStringLiteral("Benutzer"), settings.server.user);
    file.setValue(kPlantSection, QStringLiteral("Verbindungsaufbau_s"),
                  QString::number(settings.server.connectSeconds));
    file.setValue(kPlantSection, QStringLiteral("TLS"), tlsModeText(settings.server.tls));
    file.setValue(kPlantSection, QStringLiteral("Stammzertifikat"),
                  settings.server.rootCertificate);
    file.setValue(kPlantSection, QStringLiteral("Pruefstand"), settings.benchName);
    file.setValue(kPlantSection, QStringLiteral("Kuerzel"), settings.benchCode);
}

// Example: reason "nicht erreichbar" with 3 pending gives "Zentrale Datenbank: nicht erreichbar, 3
// ausstehend"; no reason with 2 pending gives "Zentrale Datenbank: 2 ausstehend"; "verbunden"
// appears only with no reason and nothing pending.
QString plantStatusText(const PlantState& state) {
    if (!state.configured)
        return {};
    QStringList parts;
    if (!state.reason.isEmpty())
        parts << state.reason;
    else if (state.pending == 0)
        parts << QStringLiteral("verbunden");
    if (state.pending > 0)
        parts << QStringLiteral("%1 ausstehend").arg(state.pending);
    return QStringLiteral("Zentrale Datenbank: ") + parts.join(QStringLiteral(", "));
}

// The worker is created without a parent because moveToThread refuses objects that have one; start
// is queued so that it runs on the new thread.
PlantSync::PlantSync(QString localPath, QObject* parent)
    : QObject(parent), worker_(new PlantSyncWorker(std::move(localPath))) {
    thread_.setObjectName(QStringLiteral("Zentrale Datenbank"));
    worker_->moveToThread(&thread_);
    connect(worker_, &PlantSyncWorker::state, this, &PlantSync::takeState);
    thread_.start();
    QMetaObject::invokeMethod(worker_, &PlantSyncWorker::start, Qt::QueuedConnection);
}

// Deleting the worker is possible only after wait, once its thread no longer runs its events.
PlantSync::~PlantSync() {
    // The connections close on the thread that opened them.
    QMetaObject::invokeMethod(worker_, &PlantSyncWorker::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

// The settings are kept on this side so server() answers without asking the worker; the lambda
// captures its own copy for the sync thread.
void PlantSync::configure(const ServerSettings& server) {
    server_ = server;
    QMetaObject::invokeMethod(
        worker_, [w = worker_, server] { w->configure(server); }, Qt::QueuedConnection);
}

void PlantSync::pushSoon() {
    QMetaObject::invokeMethod(worker_, &PlantSyncWorker::run, Qt::QueuedConnection);
}

void PlantSync::setRetryInterval(int ms) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_, ms] { w->setRetryInterval(ms); }, Qt::QueuedConnection);
}

void PlantSync::setIdleCheckInterval(int ms) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_, ms] { w->setIdleCheckInterval(ms); }, Qt::QueuedConnection);
}

void PlantSync::takeState(const PlantState& state) {
    const PlantState before = std::exchange(state_, state);
    // A line for each change of the reason, not for each wording of the same one (an outage
    // reads "server closed the connection" first, then "connection refused").
    if (state.configured && (!before.configured || before.reason != state.reason))
        emit protocolLine(state.reason.isEmpty()
                              ? QStringLiteral("Zentrale Datenbank: verbunden")
                              : QStringLiteral("Zentrale Datenbank: ") + state.detail);
    // statusChanged fires only when the text actually changes, so a repeated identical state costs
    // nothing.
    const QString text = plantStatusText(state);
    if (text == status_)
        return;
    status_ = text;
    emit statusChanged(status_);
}

} // namespace abgleich

#include "plantsync.moc"
