// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/reportqueue.h"

#include "core/errors.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace abgleich {

// One report in flight: the future of its write, the watcher that signals its end on the queue's
// thread, and the callback to tell. It is owned by pending_ from start until deliver takes it out.
struct ReportQueue::Pending {
    QFuture<ReportOutcome> future;
    QFutureWatcher<ReportOutcome>* watcher; // the queue's child
    Done done;
};

ReportQueue::ReportQueue(ReportWriter* writer, QObject* parent) : QObject(parent), writer_(writer) {
    worker_.setMaxThreadCount(1);
}

// The watchers are disconnected first so that no deliver runs while or after the queue is torn
// down; then each write still running is waited for, and no callback is called.
ReportQueue::~ReportQueue() {
    for (const auto& pending : pending_) {
        pending->watcher->disconnect();
        pending->future.waitForFinished();
    }
}

void ReportQueue::start(AdjustmentReport report, const QString& configdir, Done done) {
    // Without a writer nothing is started and `done` is never called.
    if (!writer_)
        return;
    auto pending = std::make_unique<Pending>();
    pending->done = std::move(done);
    // The worker has its own copy of the report; the writer keeps no state between reports.
    pending->future = QtConcurrent::run(
        &worker_, [writer = writer_, report = std::move(report), configdir]() -> ReportOutcome {
            try {
                return {writer->write(report, configdir), {}};
            } catch (const AppError& e) {
                return {{}, e.message()};
            } catch (const std::exception& e) {
                return {{}, QString::fromUtf8(e.what())};
            }
        });
    // The raw pointer stays valid while the entry is in pending_: moving the unique_ptr inside the
    // vector does not move the Pending it owns.
    Pending* raw = pending.get();
    raw->watcher = new QFutureWatcher<ReportOutcome>(this);
    // The signal is connected before setFuture, so a write that has already ended still emits
    // finished.
    connect(raw->watcher, &QFutureWatcherBase::finished, this, [this, raw] { deliver(raw); });
    raw->watcher->setFuture(raw->future);
    pending_.push_back(std::move(pending));
}

void ReportQueue::finishAll() {
    // Each deliver erases the front entry, so the loop moves on and ends once every entry is told,
    // oldest first.
    while (!pending_.empty()) {
        pending_.front()->future.waitForFinished();
        deliver(pending_.front().get());
    }
}

void ReportQueue::deliver(Pending* pending) {
    const auto at = std::find_if(pending_.begin(), pending_.end(),
                                 [pending](const auto& p) { return p.get() == pending; });
    // A finished signal can still be queued for an entry that finishAll has already delivered; the
    // lookup by address makes that second call return here.
    if (at == pending_.end())
        return; // told already, by finishAll
    std::unique_ptr<Pending> taken = std::move(*at);
    pending_.erase(at);
    taken->watcher->disconnect();
    // Deleted later: this may run inside the watcher's own signal.
    taken->watcher->deleteLater();
    // The outcome and callback are taken out and the Pending freed before `done` runs, so a
    // callback that calls start or finishAll does not find this entry still queued.
    const ReportOutcome outcome = taken->future.result();
    const Done done = std::move(taken->done);
    taken.reset();
    if (done)
        done(outcome);
}

} // namespace abgleich
