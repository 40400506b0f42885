// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// How long the window's event loop goes without a turn while the tool waits for the bench:
// a connection the controller never takes, an F1 answered after 2 s, an upload whose
// answers come after 2 s each. Every wait goes on from the event loop, so the longest stall
// is what the operator would see as a frozen window. Traffic stays on 127.0.0.1.
#include "bench-sim/simulator.h"
#include "qtbenchmain.h"
#include "scripted/fixedclock.h"
#include "scripted/scripteddialogs.h"
#include "support/testpeer.h"
#include "workflow/workbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace abgleich;

namespace {

constexpr int kAnswerAfterMs = 2000;

// A workbench against a controller on 127.0.0.1 at `port`.
struct Rig {
    explicit Rig(quint16 port)
        : bench({dialogs, session, clock}, RegionalSettings::german(), dir.path()) {
        session.client().setPort(port);
        bench.changeHost(QStringLiteral("127.0.0.1"));
        dialogs.record = false;
        dialogs.standingAuthorisation =
            AuthorisationInput{QStringLiteral("zyk-4711"), QStringLiteral("Benchmark")};
    }
    // Runs the event loop until no wait is under way (at most a minute).
    void settle() {
        QElapsedTimer waited;
        waited.start();
        while (bench.waiting() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    test::ScriptedDialogs dialogs;
    BenchSession session;
    const test::FixedClock clock;
    Workbench bench;
};

// Starts `operation`, runs the event loop until its wait ended and reports the longest time
// between two turns of the loop, seen by a timer that wants one every millisecond.
void measureStall(benchmark::State& run, Rig& rig, const std::function<void()>& operation) {
    qint64 longest = 0;
    for (auto _ : run) {
        QElapsedTimer sinceTurn;
        QTimer turns;
        turns.setInterval(1);
        QObject::connect(&turns, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTurn.restart()); });
        sinceTurn.start();
        turns.start();
        operation();
        rig.settle();
        longest = std::max(longest, sinceTurn.elapsed());
    }
    run.counters["longest_stall_ms"] = double(longest);
}

sim::BenchDevice device256() {
    sim::BenchDevice device = sim::defaultDevice();
    device.points.clear();
    for (int k = 1; k <= 256; ++k)
        device.points.push_back({QStringLiteral("Temperatur %1").arg(k), QStringLiteral("°C"),
                                 k * 7 - 900, 1000 + k % 13});
    return device;
}

void BM_StallConnectNeverTaken(benchmark::State& run) {
    test::SilentListener silent;
    if (!silent.ready())
        run.SkipWithError("no silent listener");
    Rig rig(silent.port());
    rig.bench.setConnectTimeout(kAnswerAfterMs);
    measureStall(run, rig, [&] { rig.bench.readCorrectionData(Trigger::FunctionKey); });
}

void BM_StallReadAnsweredLate(benchmark::State& run) {
    sim::BenchSimulator simulator(device256(),
                                  sim::SimOptions{.port = 0, .delayMs = kAnswerAfterMs});
    QString error;
    if (!simulator.listen(&error))
        run.SkipWithError("the simulated bench does not listen");
    Rig rig(simulator.port());
    measureStall(run, rig, [&] { rig.bench.readCorrectionData(Trigger::FunctionKey); });
    if (rig.bench.state().anzMS != 256)
        run.SkipWithError("no record read");
}

void BM_StallUploadAnsweredLate(benchmark::State& run) {
    // The device is read from a controller that answers at once; the upload goes to one that
    // takes 2 s for each answer (the acknowledgement, then the read-back).
    sim::BenchSimulator quick(device256(), sim::SimOptions{.port = 0});
    sim::BenchSimulator slow(device256(), sim::SimOptions{.port = 0, .delayMs = kAnswerAfterMs});
    QString error;
    if (!quick.listen(&error) || !slow.listen(&error))
        run.SkipWithError("the simulated bench does not listen");
    Rig rig(quick.port());
    rig.bench.setReadBackWait(kAnswerAfterMs + 1000);
    rig.bench.readCorrectionData(Trigger::FunctionKey);
    rig.settle();
    if (rig.bench.state().anzMS != 256)
        run.SkipWithError("no record read");
    rig.bench.table().setCellText(Col::ANeu, 1, QStringLiteral("0,5"));
    rig.bench.changeHost(QStringLiteral("127.0.0.1")); // closes the link to the quick one
    rig.session.client().setPort(slow.port());
    measureStall(run, rig, [&] { rig.bench.upload(); });
    if (!QFile::exists(rig.bench.state().configdir + QStringLiteral("/Log_4711.log")))
        run.SkipWithError("no upload recorded");
}

} // namespace

BENCHMARK(BM_StallConnectNeverTaken)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallReadAnsweredLate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallUploadAnsweredLate)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runBenchmarks<QCoreApplication>(argc, argv);
}
