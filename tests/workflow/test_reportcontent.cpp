// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "calc/recalculation.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "records/adjustmentreport.h"
#include "records/recordschain.h"
#include "records/recordsdb.h"
#include "support/adjustment.h"
#include "support/qtprint.h"
#include "workflow/loopbackbench.h"
#include "workflow/reportcontent.h"
#include "workflow/reportqueue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::FixedClock;
using test::LoopbackBench;

namespace {

// Keeps the reports handed to it, instead of writing documents, and the thread each was
// written on; fails with `error` when one is set.
class RecordingReportWriter : public ReportWriter {
public:
    QString write(const AdjustmentReport& report, const QString& configdir) override {
        reports.push_back(report);
        threads.push_back(QThread::currentThread());
        if (whileWriting)
            whileWriting();
        if (!error.isEmpty())
            throw AppError(error);
        return configdir + u"/report.pdf"_s;
    }

    std::vector<AdjustmentReport> reports;
    std::vector<QThread*> threads;
    std::function<void()> whileWriting; // runs while the report is written
    QString error;
};

// Three points as read from the controller: TA_1 (a = 1, b = 2) with three value pairs,
// recalculated; an offset point without pairs; P_1 with a single pair and a new a typed in.
class Report : public ::testing::Test {
protected:
    Report() : state(bench.state()) {
        windowChart = test::setUpAdjustment(state);
        bench.bench.setPlantServer({}, {}, u"pr"_s); // the bench's code in its numbers
    }

    RecordingReportWriter writer;
    LoopbackBench bench{RegionalSettings::german(), &writer, [] {
                            WorkbenchSettings settings;
                            settings.report.laboratory = u"Kalibrierlabor Werk Nord"_s;
                            settings.report.laboratoryAddress = u"Hafenstr. 1, 28195 Bremen"_s;
                            settings.report.procedure = u"AA-17, Ausgabe 3"_s;
                            return settings;
                        }()};
    WorkingState& state;
    DeviationChartData windowChart; // what the window's chart shows for TA_1
};

// The device's type calibrated accredited by `rule`, the standard PM-17 in the register and
// chosen, and an upload of the table.
void uploadAccredited(LoopbackBench& bench, DecisionRule rule) {
    bench.dialogs.deviceTypeEdits.push_back(DeviceTypeSettings{true, rule, {0.001, 0.01}});
    bench.bench.editDeviceType();
    ReferenceStandard pm{
        u"PM-17"_s,         u"Druckwaage"_s,          u"K-1"_s,
        QDate(2099, 1, 31), u"Kalibrierlabor Nord"_s, StandardUncertainty{0.02, 2, false}};
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{pm}, u"PM-17"_s});
    bench.bench.editStandards();
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.bench.upload();
    ASSERT_TRUE(bench.bench.settle());
}

} // namespace

TEST_F(Report, OfAKnownAdjustment) {
    const AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Table);
    EXPECT_FALSE(report.uploaded());
    EXPECT_EQ(report.device, state.device);
    ASSERT_EQ(report.points.size(), 3u);

    const ReportPoint& ta = report.points[0];
    EXPECT_EQ(ta.number, 1);
    EXPECT_EQ(ta.name, u"TA_1"_s);
    EXPECT_EQ(ta.unit, u"°C"_s);
    EXPECT_EQ(ta.aBefore, 1.0);
    EXPECT_EQ(ta.bBefore, 2.0);
    // The fit as sent: to the thousandth.
    EXPECT_EQ(ta.aAfter, std::nearbyint(state.table.storedNumber(Col::ANeu, 1) * 1000) / 1000);
    EXPECT_EQ(ta.bAfter, std::nearbyint(state.table.storedNumber(Col::BNeu, 1) * 1000) / 1000);
    EXPECT_NE(ta.aAfter, 1.0);
    EXPECT_TRUE(ta.aChanged());
    EXPECT_TRUE(ta.bChanged());
    ASSERT_EQ(ta.pairs.size(), 3u);
    const double before[] = {11.5, 100, 201.2};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(ta.pairs[k].before, before[k], 1e-9);
        ASSERT_TRUE(ta.pairs[k].after.has_value());
        // The same deviation as the table's diff column, from the same function.
        EXPECT_NEAR(*ta.pairs[k].after, state.table.storedNumber(Col::Diff1 + int(k), 1), 1e-9);
    }
    EXPECT_NEAR(*ta.largestBefore, 201.2, 1e-9);
    double largestAfter = 0;
    for (const ReportPair& pair : ta.pairs)
        if (std::fabs(*pair.after) > std::fabs(largestAfter))
            largestAfter = *pair.after;
    EXPECT_EQ(ta.largestAfter, largestAfter);
    // The chart the window drew when the point was recalculated.
    EXPECT_EQ(ta.chart.title, u"Messwertabweichungen für Messstelle 1 "_s);
    EXPECT_EQ(ta.chart.uncorrected, windowChart.uncorrected);
    EXPECT_EQ(ta.chart.corrected, windowChart.corrected);
    EXPECT_EQ(ta.chart.zeroLine, windowChart.zeroLine);
    ASSERT_EQ(ta.chart.recalculated.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(ta.chart.recalculated[k].y(), windowChart.recalculated[k].y(), 0.0005);

    // The offset point: no b, nothing new (sent as 0 and 1), no pairs, no chart.
    const ReportPoint& offset = report.points[1];
    EXPECT_EQ(offset.aBefore, -0.035);
    EXPECT_EQ(offset.bBefore, std::nullopt);
    EXPECT_EQ(offset.aAfter, 0.0);
    EXPECT_EQ(offset.bAfter, 1.0);
    EXPECT_TRUE(offset.aChanged());
    EXPECT_FALSE(offset.bChanged());
    EXPECT_TRUE(offset.pairs.empty());
    EXPECT_EQ(offset.largestBefore, std::nullopt);
    EXPECT_TRUE(offset.chart.corrected.empty());

    // One pair, never recalculated, and a new a typed in: the report takes a as the table
    // shows it and the upload sends it (1,0025 shows as 1,003), and the deviation that a
    // leaves: 1,003 + 1 · 50,4 − 50.
    const ReportPoint& p1 = report.points[2];
    EXPECT_EQ(p1.aAfter, 1.003);
    ASSERT_EQ(p1.pairs.size(), 1u);
    EXPECT_EQ(p1.pairs[0].ref, 50.0);
    EXPECT_NEAR(p1.pairs[0].before, 0.4, 1e-9);
    ASSERT_TRUE(p1.pairs[0].after.has_value());
    EXPECT_NEAR(*p1.pairs[0].after, 1.403, 1e-9);
    EXPECT_EQ(p1.largestAfter, p1.pairs[0].after);
    EXPECT_EQ(p1.chart.recalculated.size(), 1u);
    EXPECT_EQ(p1.chart.corrected.size(), 1u);

    EXPECT_EQ(report.largestBefore(), &ta);
    EXPECT_EQ(report.largestAfter(), &p1);
}

TEST_F(Report, TheUploadHandsItOnAfterBothFilesWithTheCoefficientsTheBenchDisplayedWith) {
    bench.dialogs.authorisations.push_back(
        AuthorisationInput{u"abc-4711"_s, u"Sensor\r\ngetauscht"_s});
    bench.dialogs.authorisations.push_back(AuthorisationInput{u"falsch"_s, u"x"_s});
    QStringList filesBefore;
    bench.clock = FixedClock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    writer.whileWriting = [&] { filesBefore = QDir(state.configdir).entryList(QDir::Files); };
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    bench.bench.upload(); // wrong password: no upload, no report
    EXPECT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    EXPECT_EQ(bench.sent().size(), 1);

    ASSERT_EQ(writer.reports.size(), 1u);
    const AdjustmentReport& report = writer.reports[0];
    EXPECT_TRUE(report.uploaded());
    EXPECT_EQ(report.when, bench.clock.now());
    EXPECT_EQ(report.comment, u"Sensor\ngetauscht"_s);
    EXPECT_EQ(filesBefore,
              (QStringList{u"Abgleich.sqlite"_s, u"Abgleich_4711.csv"_s, u"Log_4711.log"_s}));
    // The raw values come from a = 1, b = 2 (the store before the upload), not from the
    // uploaded coefficients the store holds now.
    EXPECT_NE(state.coef.b(1), 2.0);
    EXPECT_EQ(report.points[0].chart.uncorrected, windowChart.uncorrected);
    EXPECT_NEAR(report.points[0].aAfter, state.coef.a(1), 0.0005);
}

// The report is written off the window's thread: the upload returns, and the event loop
// turns, while the report is still being written; its end comes as a protocol line.
TEST_F(Report, IsWrittenWhileTheWindowGoesOn) {
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    QStringList protocol;
    QObject::connect(&bench.bench, &Workbench::logLine,
                     [&](const QString& line) { protocol << line; });
    QSemaphore started;
    QSemaphore release;
    writer.whileWriting = [&] {
        started.release();
        release.acquire();
    };
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(turned);
    EXPECT_FALSE(protocol.join(u'|').contains(u"Abgleichprotokoll"_s));
    release.release();
    bench.bench.finishReports();
    ASSERT_EQ(writer.threads.size(), 1u);
    EXPECT_NE(writer.threads[0], QThread::currentThread());
    EXPECT_TRUE(protocol.contains(u"Abgleichprotokoll gespeichert: "_s +
                                  QDir::toNativeSeparators(state.configdir + u"/report.pdf"_s)))
        << protocol.join(u'|').toStdString();
    EXPECT_TRUE(bench.dialogs.shown.empty() ||
                bench.dialogs.shown.back().kind != test::ScriptedDialogs::Kind::ErrorBox);
}

// Reports are written one at a time, in the order they were made, and their ends are told
// in that order: a slow upload report is on disk, and in the protocol, before the check
// report made right after it.
TEST(ReportQueueOrder, OneAtATimeInTheOrderMade) {
    class SlowFirst : public ReportWriter {
    public:
        QString write(const AdjustmentReport& report, const QString& configdir) override {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            if (report.number == u"A-00001"_s)
                QThread::msleep(200); // long enough for another worker to start meanwhile
            {
                const std::lock_guard lock(mutex);
                entered.push_back(report.number);
            }
            --inside;
            return configdir + u"/"_s + report.number + u".pdf"_s;
        }
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        std::mutex mutex;
        QStringList entered;
    } writer;

    ReportQueue queue(&writer);
    QStringList told;
    for (const QString& number : {u"A-00001"_s, u"N-00001"_s, u"P-00001"_s}) {
        AdjustmentReport report;
        report.number = number;
        queue.start(report, u"cfg"_s, [&told](const ReportOutcome& end) { told << end.path; });
    }
    // Told through the event loop, as in the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }, 5000))
        << told.join(u'|').toStdString();
    EXPECT_EQ(told,
              (QStringList{u"cfg/A-00001.pdf"_s, u"cfg/N-00001.pdf"_s, u"cfg/P-00001.pdf"_s}));
    const std::lock_guard lock(writer.mutex);
    EXPECT_EQ(writer.entered, (QStringList{u"A-00001"_s, u"N-00001"_s, u"P-00001"_s}));
    EXPECT_EQ(writer.most.load(), 1);
}

// A report that cannot be written: after an upload the box says that the values went out;
// for the table as it stands, the box names the file alone. Both only once it has ended.
TEST_F(Report, ThatCannotBeWrittenSaysWhatWasSent) {
    using Kind = test::ScriptedDialogs::Kind;
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    writer.error = u"Die Datei 'x.pdf' kann nicht geschrieben werden: Schreibgeschützt"_s;
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    ASSERT_FALSE(bench.dialogs.shown.empty());
    EXPECT_EQ(bench.dialogs.shown.back().kind, Kind::ErrorBox);
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(
        u"Die Abgleichwerte wurden bereits an die SPS übertragen."_s))
        << bench.dialogs.shown.back().text.toStdString();
    EXPECT_TRUE(bench.dialogs.shown.back().text.endsWith(errorBoxText(writer.error)));

    bench.dialogs.shown.clear();
    bench.bench.writeTableReport();
    bench.bench.finishReports();
    ASSERT_EQ(bench.dialogs.shown.size(), 1u);
    EXPECT_EQ(bench.dialogs.shown[0],
              (test::ScriptedDialogs::Shown{Kind::ErrorBox, errorBoxText(writer.error)}));

    // A value typed since the upload: the table as it stands, not sent.
    writer.error.clear();
    state.table.setCellText(Col::tm(1), 1, u"21"_s);
    bench.bench.writeTableReport();
    bench.bench.finishReports();
    ASSERT_EQ(bench.dialogs.shown.size(), 2u);
    EXPECT_EQ(bench.dialogs.shown[1].kind, Kind::Message);
    EXPECT_TRUE(bench.dialogs.shown[1].text.startsWith(
        u"Das Abgleichprotokoll (nicht übertragen) wurde gespeichert:"_s));
    EXPECT_FALSE(writer.reports.back().uploaded());
}

namespace {

// The deviation a pair is left with by coefficients as the table shows them (to the
// thousandth), worked out here from the cell texts alone.
double leftWith(const PointTable& table, int n, double ref, double tm, double aHeld, double bHeld) {
    const RegionalSettings rs = RegionalSettings::german();
    const double a = tryStrToFloat(table.cellText(Col::ANeu, n), rs).value();
    const double b = tryStrToFloat(table.cellText(Col::BNeu, n), rs).value();
    return a + b * ((tm - aHeld) / bHeld) - ref;
}

} // namespace

// "nachher" follows the table as it stands and the coefficients as they are sent: a pair
// changed after the recalculation, and the rounding of a and b to the thousandth, both
// show in the report, where the diff columns still hold what the last recalculation left.
TEST_F(Report, DeviationsLeftAreThoseOfTheCoefficientsAsSentForThePairsAsTheyStand) {
    PointTable& t = state.table;
    t.setCellText(Col::ANeu, 1, t.normaliseCell(Col::ANeu, 1));
    t.setCellText(Col::BNeu, 1, t.normaliseCell(Col::BNeu, 1));
    const double staleDiff = t.storedNumber(Col::Diff1 + 1, 1);
    t.setCellText(Col::tm(2), 1, u"208"_s); // displayed value changed, no F12
    const AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload);
    const ReportPoint& ta = report.points[0];
    ASSERT_EQ(ta.pairs.size(), 3u);
    const double expected = leftWith(t, 1, 100, 208, 1, 2);
    EXPECT_NEAR(*ta.pairs[1].after, expected, 1e-9);
    EXPECT_GT(std::fabs(*ta.pairs[1].after - staleDiff), 3.9); // b ≈ 1 · (208 − 200) / 2
    EXPECT_NEAR(ta.pairs[1].before, 108, 1e-9);
    for (std::size_t k : {0u, 2u})
        EXPECT_NEAR(*ta.pairs[k].after, leftWith(t, 1, ta.pairs[k].ref, ta.pairs[k].tm, 1, 2),
                    1e-9);
}

TEST_F(Report, DeviationsLeftUseTheRoundedCoefficientsNotTheFit) {
    // A fit whose b rounds by nearly half a thousandth: 200 times that shows.
    PointTable& t = state.table;
    t.setCellText(Col::ANeu, 1, u"0,1234"_s);
    t.setCellText(Col::BNeu, 1, u"1,0004"_s);
    const AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload);
    const ReportPoint& ta = report.points[0];
    EXPECT_EQ(ta.aAfter, 0.123);
    EXPECT_EQ(ta.bAfter, 1.0);
    // mw = (401,2 − 1) / 2 = 200,1: sent 0,123 + 1 · 200,1 − 200; the fit would leave 0,203.
    EXPECT_NEAR(*ta.pairs[2].after, 0.223, 1e-9);
    EXPECT_NEAR(0.1234 + 1.0004 * 200.1 - 200, 0.30344, 1e-9);
}

// After an upload the controller holds what was sent: the next report finds those, not the
// table's a (SPS) and b (SPS) of the last read; right after the upload, "Protokoll
// erstellen…" repeats the upload's report and says it was sent.
TEST_F(Report, AfterAnUploadAsFoundIsWhatWasSentAndTheTableReportIsACopy) {
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 1u);
    const AdjustmentReport uploaded = writer.reports[0];
    EXPECT_EQ(uploaded.number, u"A-PR-00001"_s);
    EXPECT_EQ(uploaded.recordSha256.size(), 64);

    bench.bench.writeTableReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    const AdjustmentReport& copy = writer.reports[1];
    EXPECT_EQ(copy.kind, ReportKind::Table);
    EXPECT_EQ(copy.number, u"P-PR-00001"_s);
    EXPECT_EQ(copy.uploadNumber, u"A-PR-00001"_s);
    EXPECT_EQ(copy.points, uploaded.points);
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(
        u"Die Abschrift des Abgleichprotokolls Nr. A-PR-00001 wurde gespeichert:\n"_s));
    // The copy is an event of its upload in the chain; a report of the table is not.
    RecordsDb& db = bench.bench.records();
    const qint64 id = db.history(db.benchId(), u"4711"_s).uploads.back().id;
    const auto events = [&] {
        int n = 0;
        for (const UploadState& s : db.states(id))
            n += isReportEvent(s.state) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(db.states(id).back().state,
              reportEventState(u"P-PR-00001"_s, u"(Abschrift)"_s, u"report.pdf"_s, QString()));

    // The pairs read with the coefficients before went with the upload; one typed since
    // gives a report of the table, as found what the upload sent.
    for (int n = 1; n <= 3; ++n)
        for (int column = Col::Ref1; column <= Col::Diff4; ++column)
            EXPECT_TRUE(state.table.cellText(column, n).isEmpty()) << n << ' ' << column;
    state.table.setCellText(Col::ref(1), 1, u"10"_s);
    state.table.setCellText(Col::tm(1), 1, u"10,1"_s);
    bench.bench.writeTableReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 3u);
    const AdjustmentReport& later = writer.reports[2];
    EXPECT_TRUE(later.uploadNumber.isEmpty());
    EXPECT_EQ(later.number, u"P-PR-00002"_s);
    EXPECT_EQ(events(), 1);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(later.points[k].aBefore, uploaded.points[k].aAfter);
        if (!later.points[k].offset) {
            EXPECT_EQ(later.points[k].bBefore, uploaded.points[k].bAfter);
        }
    }
    EXPECT_NEAR(*later.points[0].pairs[0].after, 0.1, 1e-9);   // read with what was sent
    EXPECT_EQ(state.table.cellText(Col::ASps, 1), u"1,000"_s); // the table shows the read
}

// Upload reports are numbered from the records when the upload is recorded: a refused
// upload takes no number, and each series counts on its own.
TEST_F(Report, NumbersLeaveNoGapForARefusedUpload) {
    bench.dialogs.authorisations = {AuthorisationInput{u"abc-4711"_s, u"x"_s},
                                    AuthorisationInput{u"falsch"_s, u"x"_s},
                                    AuthorisationInput{u"abc-4711"_s, u"y"_s}};
    for (int k = 0; k < 3; ++k) {
        state.table.setCellText(Col::ANeu, 3, QString::number(k + 2));
        bench.bench.upload();
        EXPECT_TRUE(bench.bench.settle());
    }
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    EXPECT_EQ(writer.reports[0].number, u"A-PR-00001"_s);
    EXPECT_EQ(writer.reports[1].number, u"A-PR-00002"_s);
    EXPECT_FALSE(writer.reports[0].operatorName.isEmpty()); // the system user's name
}

// Tolerances typed in the dialog are kept per device type and point name and judge the
// next report; a reference standard past its date is asked about before anything is sent.
TEST_F(Report, TolerancesAndAStandardPastItsDate) {
    bench.dialogs.toleranceEdits.push_back(std::vector<ToleranceRow>{
        {u"TA_1"_s, u"°C"_s, 0.5}, {u"of Druck"_s, u"bar"_s, {}}, {u"P_1"_s, u"bar"_s, 2.0}});
    bench.bench.editTolerances();
    ASSERT_EQ(bench.dialogs.toleranceRows.size(), 3u);
    EXPECT_EQ(bench.dialogs.toleranceRows[0], (ToleranceRow{u"TA_1"_s, u"°C"_s, {}}));
    EXPECT_EQ(bench.bench.tolerances(),
              (QHash<QString, double>{{u"TA_1"_s, 0.5}, {u"P_1"_s, 2.0}}));

    const ReferenceStandard old{u"PM-17"_s, u"Druckwaage"_s, u"K-1"_s, QDate(2022, 3, 14), {}, {}};
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{old}, u"PM-17"_s});
    bench.bench.editStandards();
    EXPECT_EQ(bench.bench.reportSettings().standardId, u"PM-17"_s);

    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.dialogs.answers = {false};
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    EXPECT_TRUE(bench.sent().isEmpty());
    ASSERT_FALSE(bench.dialogs.shown.empty());
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(
        u"Das Prüfmittel „PM-17“ (Druckwaage) ist nur bis 14.03.2022 kalibriert."_s))
        << bench.dialogs.shown.back().text.toStdString();

    bench.dialogs.answers = {true};
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 1u);
    const AdjustmentReport& report = writer.reports[0];
    EXPECT_TRUE(report.standardExpired());
    EXPECT_EQ(report.points[0].tolerance, 0.5);
    EXPECT_EQ(report.points[0].asFound(), Verdict::Fail);
    EXPECT_EQ(report.points[1].asFound(), Verdict::NoValues);
    EXPECT_EQ(report.points[2].asFound(), Verdict::Pass); // 0,4
    EXPECT_EQ(report.points[2].asLeft(), Verdict::Pass);  // 1,403
    EXPECT_EQ(report.asFound(), Verdict::Fail);
    // Before the upload the view judged TA_1 as the report did; after it, while the row is
    // as it was, still so: its pairs were read with the coefficients held before. Judged
    // with the new ones they would seem far off.
    EXPECT_EQ(report.points[0].asLeft(), Verdict::Pass);
    const auto judged = bench.bench.judgePoint(1);
    ASSERT_TRUE(judged.has_value());
    EXPECT_EQ(judged->asLeft, Verdict::Pass);
    EXPECT_TRUE(judged->toolTip.endsWith(u"(Stand der Übertragung Nr. A-PR-00001)"_s));

    // A check after it asks about the standard too: stopped there, its pairs stay for later.
    state.table.setCellText(Col::ref(1), 3, u"10"_s);
    state.table.setCellText(Col::tm(1), 3, u"10,3"_s);
    bench.dialogs.answers = {false};
    bench.bench.recordCheck();
    bench.bench.finishReports();
    EXPECT_EQ(writer.reports.size(), 1u);
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(
        u"Das Prüfmittel „PM-17“ (Druckwaage) ist nur bis 14.03.2022 kalibriert."_s));
    EXPECT_EQ(state.table.cellText(Col::ref(1), 3), u"10"_s);
    bench.dialogs.answers = {true};
    bench.bench.recordCheck();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    EXPECT_EQ(writer.reports[1].kind, ReportKind::Check);
    EXPECT_TRUE(writer.reports[1].standardExpired());
}

// A device type calibrated accredited: no upload without a standard fit for it, one past its
// date only with a typed reason, which the report and the upload's row keep with what the
// verdicts rested on; the verdicts follow the type's rule with each deviation's U.
TEST_F(Report, AnAccreditedTypeNeedsAFitStandardAndAReasonToUseAnExpiredOne) {
    using Kind = test::ScriptedDialogs::Kind;
    bench.dialogs.toleranceEdits.push_back(std::vector<ToleranceRow>{
        {u"TA_1"_s, u"°C"_s, 0.5}, {u"of Druck"_s, u"bar"_s, {}}, {u"P_1"_s, u"bar"_s, 2.0}});
    bench.bench.editTolerances();
    const DeviceTypeSettings accredited{true, DecisionRule::GuardBand, {0.001, 0.35}};
    bench.dialogs.deviceTypeEdits.push_back(accredited);
    bench.bench.editDeviceType();
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    const auto refused = [&](const QString& why) {
        bench.bench.upload();
        EXPECT_TRUE(bench.bench.settle());
        EXPECT_TRUE(bench.sent().isEmpty()) << why.toStdString();
        ASSERT_FALSE(bench.dialogs.shown.empty());
        EXPECT_TRUE(bench.dialogs.shown.back().text.contains(why))
            << bench.dialogs.shown.back().text.toStdString();
    };
    refused(u"Es ist kein Prüfmittel gewählt."_s);

    ReferenceStandard pm{u"PM-17"_s, u"Druckwaage"_s, u"K-1"_s, QDate(2022, 3, 14), {}, {}};
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{pm}, u"PM-17"_s});
    bench.bench.editStandards();
    refused(u"Im Register fehlt: kalibrierendes Labor, Messunsicherheit U mit k."_s);

    pm.laboratory = u"Kalibrierlabor Nord"_s;
    pm.uncertainty = StandardUncertainty{0.02, 2, false};
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{pm}, u"PM-17"_s});
    bench.bench.editStandards();
    // Past its date: a reason cancelled or left blank sends nothing.
    bench.dialogs.texts = {std::nullopt};
    refused(u"fortfahren nur mit einer Begründung"_s);
    EXPECT_EQ(bench.dialogs.shown.back().kind, Kind::Text);
    bench.dialogs.texts = {u"  "_s};
    refused(u"Ohne Begründung wird mit dem abgelaufenen Prüfmittel nicht fortgefahren."_s);

    // The conditions are asked for next; cancelled, nothing is sent either.
    bench.dialogs.texts = {u"Ersatzgerät in Kalibrierung"_s};
    bench.dialogs.environments = {std::nullopt};
    refused(u"Umgebungsbedingungen"_s);
    EXPECT_EQ(bench.dialogs.shown.back().kind, Kind::Environment);

    bench.dialogs.texts = {u" Ersatzgerät in Kalibrierung "_s};
    bench.dialogs.environments = {Environment{21.5, 40}};
    bench.bench.upload();
    ASSERT_TRUE(bench.bench.settle());
    EXPECT_FALSE(bench.sent().isEmpty());
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 1u);
    const AdjustmentReport& report = writer.reports[0];
    EXPECT_EQ(report.expiredReason, u"Ersatzgerät in Kalibrierung"_s);
    EXPECT_EQ(report.type, accredited);
    EXPECT_EQ(report.environment, (Environment{21.5, 40}));
    ASSERT_TRUE(report.standard.has_value());
    EXPECT_EQ(report.standard->version, 2); // the second entry of PM-17 in the register
    // P_1's one pair left 1,403 from 2,0: U from the standard, the resolution and the type's
    // repeatability twice (the reading and the fit at its only pair).
    const ReportPoint& p1 = report.points[2];
    const double u = std::sqrt(0.01 * 0.01 + 0.001 * 0.001 / 12 + 2 * 0.35 * 0.35);
    ASSERT_TRUE(p1.budget.has_value());
    EXPECT_NEAR(p1.budget->expanded, 2 * u, 1e-12);
    // 1,403 > T - U = 2,0 - 0,991: the guard band fails it, where simple acceptance passes it.
    EXPECT_EQ(p1.asLeft(), Verdict::Fail);

    // The row keeps what the verdicts rested on, in its hash.
    RecordsDb& db = bench.bench.records();
    const DeviceHistory history = db.history(db.benchId(), u"4711"_s);
    ASSERT_EQ(history.uploads.size(), 1u);
    const UploadRow row = db.upload(history.uploads[0].id);
    EXPECT_EQ(row.hash, uploadHash(row));
    const QJsonObject basis = QJsonDocument::fromJson(row.basis.toUtf8()).object();
    EXPECT_EQ(basis[u"regel"_s].toString(), u"schutzband"_s);
    EXPECT_EQ(basis[u"begruendung"_s].toString(), u"Ersatzgerät in Kalibrierung"_s);
    EXPECT_EQ(basis[u"pruefmittel"_s][u"fassung"_s].toInt(), 2);
    EXPECT_EQ(basis[u"pruefmittel"_s][u"U"_s].toDouble(), 0.02);
    EXPECT_EQ(basis[u"umgebung"_s][u"temperatur"_s].toDouble(), 21.5);
    ASSERT_EQ(row.points.size(), 3u);
    const QJsonObject p1Basis = QJsonDocument::fromJson(row.points[2].basis.toUtf8()).object();
    EXPECT_EQ(p1Basis[u"toleranz"_s].toDouble(), 2.0);
    EXPECT_EQ(p1Basis[u"hinterlassen"_s].toString(), u"n. i. O."_s);
    EXPECT_NEAR(p1Basis[u"U_nachher"_s].toDouble(), 2 * u, 1e-12);
    // A report made again from the row judges as the one written at the time.
    const AdjustmentReport again = reportOfRow(row, report.number, db.lastState(row.id),
                                               QDateTime(), RegionalSettings::german(), {});
    EXPECT_EQ(again.standard->version, 2);
    EXPECT_EQ(again.points[2].tolerance, 2.0);
    EXPECT_EQ(again.points[2].asLeft(), Verdict::Fail);
    EXPECT_EQ(again.expiredReason, report.expiredReason);
    EXPECT_EQ(again.environment, report.environment);
}

// An accredited type's upload report is a draft until released: the release names the
// person, is appended to the upload's chained states once its report is written, with that
// report's hash, and comes once only; an in-house type's report has nothing to release.
TEST_F(Report, AnAccreditedReportIsADraftUntilReleasedOnce) {
    using Kind = test::ScriptedDialogs::Kind;
    const auto warned = [&](const QString& what) {
        ASSERT_FALSE(bench.dialogs.shown.empty());
        EXPECT_TRUE(bench.dialogs.shown.back().text.contains(what))
            << bench.dialogs.shown.back().text.toStdString();
    };
    bench.bench.releaseReport();
    warned(u"ist keine Übertragung aufgezeichnet"_s);
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.bench.upload();
    ASSERT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 1u);
    EXPECT_FALSE(writer.reports[0].draft());
    bench.bench.releaseReport();
    warned(u"wird betriebsintern kalibriert; ihr Protokoll gilt ohne Freigabe."_s);

    bench.dialogs.deviceTypeEdits.push_back(
        DeviceTypeSettings{true, DecisionRule::Simple, {0.001, 0.01}});
    bench.bench.editDeviceType();
    ReferenceStandard pm{
        u"PM-17"_s,         u"Druckwaage"_s,          u"K-1"_s,
        QDate(2099, 1, 31), u"Kalibrierlabor Nord"_s, StandardUncertainty{0.02, 2, false}};
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{pm}, u"PM-17"_s});
    bench.bench.editStandards();
    bench.dialogs.answers = {true}; // nothing changed since: sent all the same
    bench.bench.upload();
    ASSERT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    EXPECT_TRUE(writer.reports[1].draft());
    RecordsDb& db = bench.bench.records();
    const qint64 id = db.history(db.benchId(), u"4711"_s).uploads.back().id;
    const QString answered = db.lastState(id);

    bench.dialogs.texts = {std::nullopt}; // cancelled: nothing written, nothing recorded
    bench.bench.releaseReport();
    EXPECT_EQ(bench.dialogs.shown.back().kind, Kind::Text);
    bench.bench.finishReports();
    EXPECT_EQ(writer.reports.size(), 2u);
    EXPECT_EQ(db.lastState(id), answered);

    writer.whileWriting = [this] {
        QFile file(state.configdir + u"/report.pdf"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("freigegeben");
    };
    bench.dialogs.texts = {u" Max Prüfer "_s};
    bench.bench.releaseReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 3u);
    const AdjustmentReport& released = writer.reports[2];
    EXPECT_EQ(released.number, writer.reports[1].number);
    EXPECT_EQ(released.releasedBy, u"Max Prüfer"_s);
    EXPECT_EQ(released.releasedAt, bench.clock.now());
    EXPECT_FALSE(released.draft());
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash("freigegeben", QCryptographicHash::Sha256).toHex());
    // The answer stays the upload's outcome; the release is an event after it, chained, and
    // the chain check holds it to the released report's file.
    EXPECT_EQ(db.lastState(id), answered);
    const QString event = db.states(id).back().state;
    EXPECT_EQ(event, u"Protokoll "_s + released.number +
                         u" freigegeben von Max Prüfer: Datei report.pdf, SHA-256 "_s + sha);
    EXPECT_EQ(releasedBy(event), u"Max Prüfer"_s);
    const auto check = [&] { return RecordsChain(db).verify(db.benchId(), u"4711"_s, QString()); };
    EXPECT_TRUE(check().ok) << check().finding.toStdString();
    bench.bench.releaseReport();
    warned(u"ist bereits von Max Prüfer freigegeben."_s);
    bench.bench.finishReports();
    EXPECT_EQ(writer.reports.size(), 3u);
}

// "Protokoll berichtigen…": the newest upload's report made again with the register's present
// entry of its standard, as a new report that names the one it replaces and why; recorded as
// an event of the upload; a copy made afterwards says which report replaced it.
TEST_F(Report, AnAmendmentReplacesTheReportAndNamesItAndWhy) {
    bench.bench.amendReport();
    EXPECT_TRUE(bench.dialogs.shown.back().text.contains(u"es gibt kein Abgleichprotokoll zu "
                                                         "berichtigen."_s));
    ReferenceStandard pm{
        u"PM-17"_s,         u"Druckwaage"_s,          u"K-1"_s,
        QDate(2099, 1, 31), u"Kalibrierlabor Nord"_s, StandardUncertainty{0.02, 2, false}};
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{pm}, u"PM-17"_s});
    bench.bench.editStandards();
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.bench.upload();
    ASSERT_TRUE(bench.bench.settle());
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 1u);
    const QString original = writer.reports[0].number;

    // The certificate's number was typed wrong: corrected in the register, a new version.
    pm.certificate = u"K-11"_s;
    bench.dialogs.standardsEdits.push_back(StandardsChoice{{pm}, u"PM-17"_s});
    bench.bench.editStandards();
    bench.dialogs.texts = {std::nullopt}; // cancelled: nothing
    bench.bench.amendReport();
    bench.bench.finishReports();
    EXPECT_EQ(writer.reports.size(), 1u);
    bench.dialogs.texts = {u"Kalibrierschein-Nr. falsch"_s};
    bench.bench.amendReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    const AdjustmentReport amended = writer.reports[1]; // a copy: more reports follow
    EXPECT_EQ(amended.number, original + u"-B1"_s);
    EXPECT_EQ(amended.replaces, original);
    EXPECT_EQ(amended.amendmentReason, u"Kalibrierschein-Nr. falsch"_s);
    EXPECT_TRUE(amended.issuedAt.isValid());
    ASSERT_TRUE(amended.standard.has_value());
    EXPECT_EQ(amended.standard->certificate, u"K-11"_s);
    EXPECT_EQ(amended.standard->version, 2);
    EXPECT_EQ(amended.points, writer.reports[0].points);
    RecordsDb& db = bench.bench.records();
    const qint64 id = db.history(db.benchId(), u"4711"_s).uploads.back().id;
    EXPECT_EQ(db.states(id).back().state,
              reportEventState(amended.number,
                               u"berichtigt "_s + original +
                                   u" (Grund: Kalibrierschein-Nr. falsch; Prüfmittel Fassung 2)"_s,
                               u"report.pdf"_s, QString()));
    EXPECT_TRUE(RecordsChain(db).verify(db.benchId(), u"4711"_s, QString()).ok);

    // A copy of the upload's report now says what replaced it; a second amendment replaces
    // the first.
    bench.bench.writeTableReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 3u);
    EXPECT_EQ(writer.reports[2].replacedBy, amended.number);
    // The copy is of the upload as it was: with the standard's entry of then.
    EXPECT_EQ(writer.reports[2].standard->certificate, u"K-1"_s);
    bench.dialogs.texts = {u"Kommentar ergänzt"_s};
    bench.bench.amendReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 4u);
    EXPECT_EQ(writer.reports[3].number, original + u"-B2"_s);
    EXPECT_EQ(writer.reports[3].replaces, amended.number);
}

// A tolerance is met by the deviation as printed: tm − Ref of 1,11 − 0,61 is 0,5 even where
// binary arithmetic leaves a trace above it.
TEST(Verdicts, AsPrintedAgainstTheTolerance) {
    const double tmMinusRef = 1.11 - 0.61; // 0.5000000000000001
    ASSERT_GT(tmMinusRef, 0.5);
    EXPECT_EQ(judge(tmMinusRef, 0.5), Verdict::Pass);
    EXPECT_EQ(judge(-0.5006, 0.5), Verdict::Fail);
    EXPECT_EQ(judge(0.5004, 0.5), Verdict::Pass);
    EXPECT_EQ(judge(3.0, std::nullopt), Verdict::NoTolerance);
    EXPECT_EQ(judge(std::nullopt, 0.5), Verdict::NoValues);
}

// "Nachmessung protokollieren": the pairs typed after the upload (it emptied those before),
// with its coefficients in force, as a check report of its own series linked to the upload.
TEST_F(Report, ACheckAfterTheUploadTakesThePairsTypedSince) {
    bench.bench.recordCheck();
    ASSERT_FALSE(bench.dialogs.shown.empty());
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(u"Eine Nachmessung"_s));

    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.bench.upload();
    EXPECT_TRUE(bench.bench.settle());
    bench.bench.recordCheck(); // nothing typed again yet
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(
        u"Seit der Übertragung wurden keine Wertepaare neu eingegeben."_s));

    const QString typed[2][2] = {{u"10"_s, u"10,2"_s}, {u"100"_s, u"99,9"_s}};
    for (int p = 1; p <= 2; ++p) {
        state.table.setCellText(Col::ref(p), 1, typed[p - 1][0]);
        state.table.setCellText(Col::tm(p), 1, typed[p - 1][1]);
    }
    bench.bench.recordCheck();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    const AdjustmentReport& check = writer.reports[1];
    EXPECT_EQ(check.kind, ReportKind::Check);
    EXPECT_EQ(check.number, u"N-PR-00001"_s);
    EXPECT_EQ(check.uploadNumber, writer.reports[0].number);
    const ReportPoint& ta = check.points[0];
    // The coefficients in force are those sent.
    EXPECT_EQ(ta.aAfter, writer.reports[0].points[0].aAfter);
    ASSERT_EQ(ta.pairs.size(), 2u);
    EXPECT_NEAR(ta.pairs[0].before, 0.2, 1e-9);
    EXPECT_NEAR(ta.pairs[1].before, -0.1, 1e-9);
    EXPECT_EQ(ta.largestBefore, ta.pairs[0].before);
    EXPECT_TRUE(check.points[2].pairs.empty());
    // The check is an event of its upload in the chain, with its file's hash and its pairs;
    // the upload's outcome stays its answer.
    RecordsDb& db = bench.bench.records();
    const qint64 id = db.history(db.benchId(), u"4711"_s).uploads.back().id;
    const std::vector<UploadState> states = db.states(id);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().state,
              reportEventState(check.number, u"(Nachmessung)"_s, u"report.pdf"_s, QString()) +
                  u"; Wertepaare: TA_1 ["_s + pairsText(ta.pairs) + u"]; Grundlage: "_s +
                  checkBasis(check));
    EXPECT_FALSE(isReportEvent(db.lastState(id)));
    EXPECT_TRUE(RecordsChain(db).verify(db.benchId(), u"4711"_s, QString()).ok);
    // Its pairs count in this check only: emptied, so a second check has none to take.
    EXPECT_TRUE(state.table.cellText(Col::ref(1), 1).isEmpty());
    bench.bench.recordCheck();
    bench.bench.finishReports();
    EXPECT_EQ(writer.reports.size(), 2u);
    EXPECT_TRUE(bench.dialogs.shown.back().text.startsWith(
        u"Seit der Übertragung wurden keine Wertepaare neu eingegeben."_s));
}

// An accredited type's check report is a draft like its upload's; "Protokoll freigeben…" takes
// the newest draft, made again from what the records keep of it: the check first, then the
// upload report, then none is left.
TEST_F(Report, AnAccreditedCheckIsReleasedFromItsRecordNewestDraftFirst) {
    bench.dialogs.toleranceEdits.push_back(
        std::vector<ToleranceRow>{{u"TA_1"_s, u"°C"_s, 0.5}, {u"P_1"_s, u"bar"_s, 2.0}});
    bench.bench.editTolerances();
    uploadAccredited(bench, DecisionRule::GuardBand);
    const QString typed[3][2] = {
        {u"10"_s, u"10,2"_s}, {u"50"_s, u"50,05"_s}, {u"100"_s, u"99,9"_s}};
    for (int p = 1; p <= 3; ++p) {
        state.table.setCellText(Col::ref(p), 1, typed[p - 1][0]);
        state.table.setCellText(Col::tm(p), 1, typed[p - 1][1]);
    }
    bench.dialogs.environments = {Environment{22.5, 38}};
    bench.bench.recordCheck();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    const AdjustmentReport check = writer.reports[1];
    EXPECT_TRUE(writer.reports[0].draft());
    EXPECT_TRUE(check.draft());
    // Tolerances set after the check do not change what its verdict rested on.
    bench.dialogs.toleranceEdits.push_back(std::vector<ToleranceRow>{{u"TA_1"_s, u"°C"_s, 0.1}});
    bench.bench.editTolerances();

    bench.dialogs.texts = {u"Max Prüfer"_s, u"Eva Leiterin"_s};
    bench.bench.releaseReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 3u);
    const AdjustmentReport released = writer.reports[2];
    EXPECT_EQ(released.kind, ReportKind::Check);
    EXPECT_EQ(released.number, check.number);
    EXPECT_EQ(released.uploadNumber, writer.reports[0].number);
    EXPECT_EQ(released.when, check.when);
    EXPECT_EQ(released.releasedBy, u"Max Prüfer"_s);
    EXPECT_FALSE(released.draft());
    ASSERT_TRUE(released.environment && released.standard);
    EXPECT_EQ(released.environment->temperature, 22.5);
    EXPECT_EQ(released.standard->id, u"PM-17"_s);
    EXPECT_EQ(released.type.rule, DecisionRule::GuardBand);
    ASSERT_EQ(released.points.size(), check.points.size());
    for (std::size_t k = 0; k < check.points.size(); ++k) {
        const ReportPoint& was = check.points[k];
        const ReportPoint& is = released.points[k];
        EXPECT_EQ(is.aAfter, was.aAfter) << k;
        EXPECT_EQ(is.bAfter, was.bAfter) << k;
        EXPECT_EQ(is.tolerance, was.tolerance) << k;
        ASSERT_EQ(is.pairs.size(), was.pairs.size()) << k;
        for (std::size_t i = 0; i < was.pairs.size(); ++i) {
            EXPECT_EQ(is.pairs[i].ref, was.pairs[i].ref);
            EXPECT_EQ(is.pairs[i].before, was.pairs[i].before);
            EXPECT_EQ(is.pairs[i].uBefore, was.pairs[i].uBefore);
        }
        EXPECT_EQ(is.asFound(), was.asFound()) << k;
    }
    // P_1 was not measured again: the check stays incomplete, released or not.
    EXPECT_TRUE(check.asFoundText().startsWith(u"nicht vollständig nachgemessen"_s))
        << check.asFoundText().toStdString();
    EXPECT_EQ(released.asFoundText(), check.asFoundText());
    EXPECT_EQ(released.standard->description, u"Druckwaage"_s);
    EXPECT_EQ(released.laboratory, u"Kalibrierlabor Werk Nord"_s);

    bench.bench.releaseReport();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 4u);
    EXPECT_EQ(writer.reports[3].kind, ReportKind::Upload);
    EXPECT_EQ(writer.reports[3].releasedBy, u"Eva Leiterin"_s);
    bench.bench.releaseReport();
    EXPECT_TRUE(
        bench.dialogs.shown.back().text.contains(u"ist bereits von Eva Leiterin freigegeben."_s));
    RecordsDb& db = bench.bench.records();
    EXPECT_TRUE(RecordsChain(db).verify(db.benchId(), u"4711"_s, QString()).ok);
}

// A released report names the laboratory and the procedure: without them in the settings
// nothing is released, and the operator is told where they go.
TEST(Release, NeedsTheLaboratoryAndTheProcedure) {
    RecordingReportWriter writer;
    LoopbackBench bench{RegionalSettings::german(), &writer};
    test::setUpAdjustment(bench.state());
    uploadAccredited(bench, DecisionRule::Simple);
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 1u);
    bench.dialogs.texts = {u"Max Prüfer"_s};
    bench.bench.releaseReport();
    bench.bench.finishReports();
    EXPECT_EQ(writer.reports.size(), 1u);
    EXPECT_TRUE(bench.dialogs.shown.back().text.contains(u"[Protokoll] Labor=, Anschrift= und "
                                                         "Verfahren= eintragen."_s))
        << bench.dialogs.shown.back().text.toStdString();
}

// A check that measured again only some of the points with a tolerance does not say the
// device passed as left: one of two measured, and within its tolerance.
TEST_F(Report, ACheckOfSomePointsWithAToleranceIsNotComplete) {
    bench.dialogs.toleranceEdits.push_back(std::vector<ToleranceRow>{
        {u"TA_1"_s, u"°C"_s, 0.5}, {u"of Druck"_s, u"bar"_s, {}}, {u"P_1"_s, u"bar"_s, 2.0}});
    bench.bench.editTolerances();
    bench.dialogs.standingAuthorisation = AuthorisationInput{u"abc-4711"_s, u"x"_s};
    bench.bench.upload();
    ASSERT_TRUE(bench.bench.settle());
    state.table.setCellText(Col::ref(1), 3, u"10"_s);
    state.table.setCellText(Col::tm(1), 3, u"10,3"_s);
    bench.bench.recordCheck();
    bench.bench.finishReports();
    ASSERT_EQ(writer.reports.size(), 2u);
    const AdjustmentReport& check = writer.reports[1];
    ASSERT_EQ(check.points[2].asFound(), Verdict::Pass);
    ASSERT_EQ(check.points[0].asFound(), Verdict::NoValues);
    EXPECT_EQ(check.asFound(), Verdict::PartlyMeasured);
    EXPECT_EQ(check.asFoundText(),
              u"nicht vollständig nachgemessen: 1 von 2 Messstellen mit Toleranz nachgemessen, "
              "i. O."_s);
    // Measured out of tolerance, it fails whatever else was left out.
    AdjustmentReport failed = check;
    failed.points[2].tolerance = 0.1;
    EXPECT_EQ(failed.asFound(), Verdict::Fail);
    // None with a tolerance measured again: nothing passed.
    AdjustmentReport none = check;
    none.points[2].tolerance.reset();
    EXPECT_EQ(none.asFoundText(),
              u"nicht vollständig nachgemessen: 0 von 1 Messstelle mit Toleranz nachgemessen"_s);
    // Every point with a tolerance measured: complete.
    AdjustmentReport all = check;
    all.points[0].tolerance.reset();
    EXPECT_EQ(all.asFound(), Verdict::Pass);
}
