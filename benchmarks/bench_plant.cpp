// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The plant ledger at plant scale, on the PostgreSQL server on 127.0.0.1 that
// scripts/bench.sh starts (with max_connections raised); skipped without it.
//   BM_PlantPush200Benches: 200 benches, each its own records file and its own pusher in a
//     thread, push 5 uploads of 256 points each at once; every row must arrive once.
//   BM_PlantView200x50x20: the plant view over 200 benches x 50 devices x 20 uploads, from
//     "Anlagenübersicht…" to the list painted.
//   BM_PlantRead200x50x20: the same plant read as the view's loader reads it, its time split
//     into opening the connection, reading the devices and working out their statuses.
#include "qtbenchmain.h"
#include "records/plantpush.h"
#include "support/plantserver.h"
#include "ui/plantdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <mutex>

using namespace abgleich;

namespace {

constexpr int kBenches = 200;
constexpr int kUploads = 5;
constexpr int kPoints = 256;

void makeBench(const QString& path, int bench) {
    const auto local = RecordsDb::openLocal(path);
    local->setBenchName(QStringLiteral("Prüfstand %1").arg(bench));
    std::vector<UploadRow> rows;
    for (int u = 0; u < kUploads; ++u) {
        UploadRow row;
        row.deviceId = QString::number(5000 + u);
        row.deviceType = QStringLiteral("ZYK12");
        row.when = QDateTime(QDate(2026, 12, 1 + u), QTime(8, bench % 60, 0));
        row.record = QStringLiteral("U%1,ZYK12,%2;").arg(row.deviceId).arg(bench);
        row.readBack = QStringLiteral("alle %1 Messstellen bestätigt").arg(kPoints);
        for (int n = 0; n < kPoints; ++n)
            row.points.push_back({QStringLiteral("Temperatur Öl %1").arg(n),
                                  QStringLiteral("°C"),
                                  n,
                                  1000,
                                  n + u,
                                  1001,
                                  QStringLiteral("1 2 3 4 5"),
                                  0.01 * n,
                                  0.001 * n,
                                  {}});
        rows.push_back(std::move(row));
    }
    local->addUploads(std::move(rows));
}

std::string skipReason;

void skip(benchmark::State& run, const QString& why) {
    skipReason = why.toStdString();
    run.SkipWithError(skipReason.c_str());
}

} // namespace

void BM_PlantPush200Benches(benchmark::State& run) {
    if (!test::PlantServer::port())
        return skip(run, QStringLiteral("no test server (scripts/pg-test-server.sh start)"));
    for (auto _ : run) {
        run.PauseTiming();
        test::PlantServer server;
        QTemporaryDir dir;
        std::vector<QString> paths;
        for (int b = 0; b < kBenches; ++b) {
            paths.push_back(dir.filePath(QStringLiteral("bench%1/Abgleich.sqlite").arg(b)));
            makeBench(paths.back(), b);
        }
        std::latch ready(kBenches + 1);
        std::mutex lock;
        std::vector<double> pushMs;
        std::vector<double> withConnectMs;
        QStringList errors;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int b = 0; b < kBenches; ++b)
            threads.emplace_back(QThread::create([&, path = paths[std::size_t(b)]] {
                try {
                    const auto local = RecordsDb::openLocal(path);
                    ready.arrive_and_wait();
                    QElapsedTimer clock;
                    clock.start();
                    const auto plant = RecordsDb::openServer(server.settings());
                    const double connected = double(clock.nsecsElapsed()) / 1e6;
                    const int sent = PlantPush(*local).pushTo(*plant);
                    const double total = double(clock.nsecsElapsed()) / 1e6;
                    const std::lock_guard guard(lock);
                    if (sent != kUploads)
                        errors << QStringLiteral("%1 of %2 sent").arg(sent).arg(kUploads);
                    pushMs.push_back(total - connected);
                    withConnectMs.push_back(total);
                } catch (const AppError& e) {
                    const std::lock_guard guard(lock);
                    errors << e.message();
                }
            }));
        for (const auto& thread : threads)
            thread->start();
        run.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        ready.arrive_and_wait();
        for (const auto& thread : threads)
            thread->wait();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        run.PauseTiming();
        const qint64 uploads = server.number(QStringLiteral("SELECT COUNT(*) FROM uploads"));
        const qint64 points = server.number(QStringLiteral("SELECT COUNT(*) FROM points"));
        if (!errors.isEmpty())
            return skip(run, errors.first());
        if (uploads != kBenches * kUploads || points != qint64(kBenches) * kUploads * kPoints)
            return skip(
                run,
                QStringLiteral("%1 uploads, %2 points on the server").arg(uploads).arg(points));
        std::sort(pushMs.begin(), pushMs.end());
        std::sort(withConnectMs.begin(), withConnectMs.end());
        const auto p95 = [](const std::vector<double>& v) { return v[v.size() * 95 / 100]; };
        run.counters["uploads_per_s"] = double(uploads) / seconds;
        run.counters["points_per_s"] = double(points) / seconds;
        run.counters["push_p95_ms"] = p95(pushMs);
        run.counters["push_with_connect_p95_ms"] = p95(withConnectMs);
        run.counters["wall_s"] = seconds;
        run.ResumeTiming();
    }
}
BENCHMARK(BM_PlantPush200Benches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plant's server with 200 benches x 50 devices x 20 uploads of 40 points each, every
// upload with its basis (verdict as found, interval, standard, advice) and its answer, every
// fifth checked afterwards and every seventh amended; filled once for every repetition (as
// the administrator writes them, in one statement per table); nothing when it fails. Its
// database stays with the throwaway server (no connection after the application ends).
const test::PlantServer* fullPlant(QString& why) {
    static test::PlantServer* server = nullptr;
    static QString failure;
    if (!server) {
        server = new test::PlantServer;
        const QStringList fill{
            QStringLiteral(
                "INSERT INTO uploads (bench_id, bench_name, local_id, device_id, device_type, "
                "controller_version, bench_host, uploaded_ms, comment, record, read_back, "
                "source, largest_before, largest_after, point_count, prev_hash, hash, "
                "hash_version, basis) SELECT 'bench-' || b, 'Prüfstand ' || b, d * 20 + u + 1, "
                "(5000 + d)::text, 'ZYK12', '', '', 1767225600000 + (u * 86400 + b)::bigint * "
                "1000, '', 'U' || b || ',' || d || ',' || u || ';', '', 'programm', 0.01 * u, "
                "0.001 * u, 40, '', md5(b || '/' || d || '/' || u), 3, "
                "'{\"vorgefunden\":\"' || CASE WHEN (b + d + u) % 9 = 0 THEN 'n. i. O.' ELSE "
                "'i. O.' END || '\",\"intervall\":' || (6 + d % 3 * 6) || ',\"intervall_geraet\":"
                "false,\"pruefmittel\":{\"id\":\"PM-' || b % 7 || '\",\"fassung\":1,\"bis\":"
                "\"2026-06-30\"},\"abw_rel_vorher\":' || (u * 4.5) || ',\"abw_rel_nachher\":' "
                "|| u || ',\"empfehlung\":{\"monate\":' || (3 + d % 9) || ',\"messstelle\":\"MS "
                "' || d % 40 || '\",\"am\":\"2027-03-01\"}}' FROM generate_series(0, 199) b, "
                "generate_series(0, 49) d, generate_series(0, 19) u"),
            QStringLiteral(
                "INSERT INTO upload_states (bench_id, local_id, position, state_ms, state, "
                "prev_hash, hash) SELECT bench_id, local_id, 1, uploaded_ms + 5000, CASE WHEN "
                "local_id % 11 = 0 THEN 'abgewiesen mit Fehler 3' ELSE 'alle 40 "
                "Messstellen bestätigt' END, hash, md5(hash) FROM uploads"),
            QStringLiteral(
                "INSERT INTO upload_states (bench_id, local_id, position, state_ms, state, "
                "prev_hash, hash) SELECT bench_id, local_id, 2, uploaded_ms + 86400000, "
                "CASE WHEN local_id % 5 = 0 THEN 'Protokoll N-' || local_id || ' (Nachmessung): "
                "Datei n.pdf, SHA-256 00' ELSE 'Protokoll A-' || local_id || '-B1 berichtigt A-' "
                "|| local_id || ' (Grund: Tippfehler): Datei b.pdf, SHA-256 00' END, md5(hash), "
                "md5(md5(hash)) FROM uploads WHERE local_id % 5 = 0 OR local_id % 7 = 0"),
            QStringLiteral(
                "INSERT INTO points (upload_id, position, device_id, name, unit, a_found, "
                "b_found, a_sent, b_sent, pairs, largest_before, largest_after) SELECT u.id, p, "
                "u.device_id, 'MS ' || p, '°C', 0, 1000, p, 1000 + p, '', 0.001 * p, 0.0001 * p "
                "FROM uploads u, generate_series(0, 39) p"),
        };
        for (const QString& statement : fill)
            if (failure.isEmpty())
                failure = server->run(statement);
        // As an administrator follows a bulk load. Loaded in one statement per table, every
        // upload and state rewrote its device's summary row inside one transaction, which
        // leaves some 400,000 replaced versions behind (150 MB for 10,000 rows); rows that
        // arrive one push at a time are pruned in place as they come.
        if (failure.isEmpty() && !server->exec(QStringLiteral("VACUUM FULL ANALYZE")))
            failure = QStringLiteral("VACUUM FULL ANALYZE failed");
    }
    why = failure;
    return failure.isEmpty() ? server : nullptr;
}

// The full plant, or the run skipped with why there is none.
const test::PlantServer* fullPlantOrSkip(benchmark::State& run) {
    if (!test::PlantServer::port()) {
        skip(run, QStringLiteral("no test server (scripts/pg-test-server.sh start)"));
        return nullptr;
    }
    QString why;
    const test::PlantServer* server = fullPlant(why);
    if (!server)
        skip(run, why);
    return server;
}

void BM_PlantView200x50x20(benchmark::State& run) {
    const test::PlantServer* server = fullPlantOrSkip(run);
    if (!server)
        return;
    // As "Anlagenübersicht…" opens it: a connection of its own read off the window's thread,
    // each device's status worked out there, the list shown and painted; then the list of
    // devices due within 30 days chosen, as the quality manager does.
    const ServerSettings settings = server->settings();
    const RegionalSettings german = RegionalSettings::german();
    std::size_t listed = 0;
    for (auto _ : run) {
        TPlantView view(
            QStringLiteral("zentrale Datenbank"),
            [settings] { return RecordsDb::openServer(settings)->plant(); }, {}, german);
        view.show();
        // Until the list is there (or the notice says why not).
        while (view.loading() || (view.devices().empty() &&
                                  view.Notice->text().startsWith(QStringLiteral("Die Geräte"))))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        view.repaint();
        view.Cb_Liste->setCurrentIndex(view.Cb_Liste->findData(int(PlantList::Due)));
        view.repaint();
        listed = view.devices().size();
    }
    if (listed != std::size_t(kBenches) * 50)
        skip(run, QStringLiteral("%1 devices listed").arg(listed));
}
BENCHMARK(BM_PlantView200x50x20)->Unit(benchmark::kMillisecond);

// What the plant view's loader does, in its parts: the connection opened, the devices read,
// each device's status worked out.
void BM_PlantRead200x50x20(benchmark::State& run) {
    const test::PlantServer* server = fullPlantOrSkip(run);
    if (!server)
        return;
    const ServerSettings settings = server->settings();
    double openMs = 0;
    double readMs = 0;
    double statusMs = 0;
    std::size_t listed = 0;
    for (auto _ : run) {
        QElapsedTimer clock;
        clock.start();
        const auto db = RecordsDb::openServer(settings);
        openMs += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const std::vector<PlantDevice> devices = db->plant();
        readMs += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        std::vector<DeviceStatus> statuses;
        statuses.reserve(devices.size());
        for (const PlantDevice& d : devices)
            statuses.push_back(deviceStatus(d));
        statusMs += double(clock.nsecsElapsed()) / 1e6;
        listed = statuses.size();
    }
    const double n = double(run.iterations());
    run.counters["open_ms"] = openMs / n;
    run.counters["read_ms"] = readMs / n;
    run.counters["status_ms"] = statusMs / n;
    run.counters["summary_kb"] =
        double(server->number(QStringLiteral("SELECT pg_total_relation_size('device_summary')"))) /
        1024;
    if (listed != std::size_t(kBenches) * 50)
        skip(run, QStringLiteral("%1 devices listed").arg(listed));
}
BENCHMARK(BM_PlantRead200x50x20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QApplication>(argc, argv);
}
