// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The history dialog, and the table's context menu that opens it and writes a report of
// the table.
#include "bench-sim/benchdevice.h"
#include "core/ansicodec.h"
#include "records/logimport.h"
#include "records/upload.h"
#include "scripted/scripteddialogs.h"
#include "support/adjustment.h"
#include "support/pdftext.h"
#include "support/qtprint.h"
#include "support/windowcontrols.h"
#include "support/windowservices.h"
#include "support/windowsettings.h"
#include "support/workdir.h"
#include "ui/historydialog.h"
#include "ui/listpdf.h"
#include "ui/mainwindow.h"
#include "ui/plantdialogs.h"
#include "ui/pointgrid.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::fileBytes;
using test::pdfText;
using test::ScriptedDialogs;
using test::ui;

namespace {

// The simulated bench's record in the window, and its change log with three uploads.
class History : public ::testing::Test {
protected:
    History() {
        bench = services.workbench(dialogs);
        settingsFile = test::windowSettings();
        window = std::make_unique<TFoAbgleich>(*bench, *settingsFile);
        bench->awaitCorrectionData();
        services.session.receive(encodeAnsi(sim::correctionReply(sim::defaultDevice())));
    }

    QString logPath() const { return changeLogPath(bench->state()); }
    void writeLog(const QString& text) {
        QFile log(logPath());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(encodeAnsi(text));
    }
    // Three uploads: two points changed, then all 40 as read, then a multi-line comment.
    void writeThreeUploads() {
        const sim::BenchDevice device = sim::defaultDevice();
        QString asRead = u"U4711,ZYK12,,,40"_s;
        for (const sim::SimPoint& p : device.points)
            asRead += u",%1,%2,%3,%4"_s.arg(p.name, p.unit).arg(p.a1000).arg(p.b1000);
        writeLog(u"01.02.2024 10:00:00 erste\r\nU4711,ZYK12,,,2,Druck Pumpe 1,bar,-777,1010,"
                 "Temperatur Öl 1,°C,5,990;\r\n"
                 "02.02.2024 11:00:00 zweite\r\n"_s +
                 asRead + u";\r\n03.02.2024 12:00:00 dritte\r\nmit Zeile 2\r\n"_s + asRead +
                 u";\r\n"_s);
    }
    // As "Verlauf…" opens it: the log taken into the records first.
    THistoryDialog* openDialog() {
        dialog.reset();
        RecordsDb& db = bench->records();
        const LogImport imported =
            importChangeLog(db, logPath(), u"4711"_s, bench->state().regional);
        DeviceHistory history = db.history(db.benchId(), u"4711"_s);
        history.notice = importNotice(imported, logPath());
        reader = std::make_unique<DbHistoryReader>(db, history);
        dialog = std::make_unique<THistoryDialog>(history, *reader, HistoryCheck{},
                                                  bench->workingState());
        return dialog.get();
    }
    QString cell(int column, int row) const { return bench->table().cellText(column, row); }

    test::TemporaryWorkingDirectory workDir_;
    ScriptedDialogs dialogs;
    test::TestServices services;
    std::unique_ptr<test::TestWorkbench> bench;
    std::unique_ptr<IniFile> settingsFile; // outlives the window
    std::unique_ptr<TFoAbgleich> window;
    std::unique_ptr<DbHistoryReader> reader;
    std::unique_ptr<THistoryDialog> dialog;
};

} // namespace

TEST_F(History, ListsTheUploadsNewestFirstAndComparesTheChosenOne) {
    writeThreeUploads();
    THistoryDialog& d = *openDialog();
    EXPECT_EQ(d.windowTitle(),
              u"Verlauf – Gerät 4711 – Prüfstand "_s + bench->records().benchName());
    EXPECT_TRUE(d.Notice->isHidden());
    const QAbstractItemModel* list = d.Uploads->model();
    ASSERT_EQ(list->rowCount(), 3);
    const QString fromLog = u"aus Protokolldatei übernommen"_s;
    const QString rows[3][4] = {
        {u"03.02.2024 12:00:00"_s, u"dritte / mit Zeile 2"_s, u"40"_s, fromLog},
        {u"02.02.2024 11:00:00"_s, u"zweite"_s, u"40"_s, fromLog},
        {u"01.02.2024 10:00:00"_s, u"erste"_s, u"2"_s, fromLog}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(list->index(r, c).data().toString(), rows[r][c]) << r << c;
    EXPECT_EQ(d.chosen(), std::optional<std::size_t>(2)); // the newest
    EXPECT_TRUE(d.Btn_Uebernehmen->isEnabled());

    // The oldest: its two points beside what the controller holds; differences marked.
    d.Uploads->setCurrentIndex(list->index(2, 0));
    ASSERT_EQ(d.chosen(), std::optional<std::size_t>(0));
    QTableWidget& table = *d.Coefficients;
    ASSERT_EQ(table.rowCount(), 2);
    const sim::BenchDevice device = sim::defaultDevice();
    const sim::SimPoint& pump = device.points[1];
    ASSERT_EQ(pump.name, u"Druck Pumpe 1"_s);
    EXPECT_EQ(table.item(0, 0)->text(), u"2"_s);
    EXPECT_EQ(table.item(0, 1)->text(), u"Druck Pumpe 1"_s);
    EXPECT_EQ(table.item(0, 3)->text(), u"-0,777"_s);
    EXPECT_EQ(table.item(0, 4)->text(), u"1,010"_s);
    EXPECT_EQ(table.item(0, 5)->text(), cell(Col::ASps, 2));
    EXPECT_TRUE(table.item(0, 3)->font().bold());
    EXPECT_EQ(table.item(0, 4)->font().bold(), pump.b1000 != 1010);
    EXPECT_EQ(table.item(1, 1)->text(), u"Temperatur Öl 1"_s);
    // The newest upload holds what the controller holds: nothing marked.
    d.chooseUpload(2);
    ASSERT_EQ(table.rowCount(), 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 3; c <= 6; ++c)
            EXPECT_FALSE(table.item(r, c)->font().bold()) << r << " " << c;

    // The drift of one point over all uploads, the chosen one marked.
    d.chooseDriftPoint(u"Druck Pumpe 1"_s);
    ASSERT_EQ(d.driftA()->count(), 3);
    EXPECT_EQ(d.driftA()->at(0).y(), -0.777);
    EXPECT_EQ(d.driftA()->at(2).y(), pump.a1000 / 1000.0);
    EXPECT_EQ(d.driftB()->at(0).y(), 1.010);
    EXPECT_EQ(d.chosenA()->count(), 1);
    EXPECT_EQ(d.chosenA()->at(0), d.driftA()->at(2));
    // Uploads two days apart: the time axis tells them apart by their time.
    EXPECT_EQ(d.timeAxis()->format(), u"dd.MM. HH:mm"_s);
    d.chooseDriftPoint(u"Strom NT 1"_s); // not in the oldest upload
    EXPECT_EQ(d.driftA()->count(), 2);
    // Choosing a row of the comparison shows that point's drift.
    table.setCurrentCell(1, 1);
    EXPECT_EQ(d.driftPoint(), u"Druck Pumpe 1"_s);
}

// What the log holds that cannot be read is named in the notice, by line, never passed over
// in silence; a log of nothing readable lists no upload.
// The history says what interval the newest upload's drift advises; rows taken in from the
// change log keep no advice, and the line is not shown.
TEST_F(History, SaysTheIntervalTheNewestUploadsDriftAdvises) {
    writeThreeUploads();
    EXPECT_TRUE(openDialog()->Empfehlung->isHidden());
    RecordsDb& db = bench->records();
    DeviceHistory history = db.history(db.benchId(), u"4711"_s);
    ASSERT_FALSE(history.uploads.empty());
    EXPECT_TRUE(history.uploads.back().basis.isEmpty());
    history.uploads.back().basis =
        uR"({"intervall":12,"empfehlung":{"monate":9,"messstelle":"TA_1",)"
        uR"("am":"2027-03-01"}})"_s;
    THistoryDialog advised(history, *reader, HistoryCheck{}, bench->workingState());
    EXPECT_FALSE(advised.Empfehlung->isHidden());
    EXPECT_EQ(advised.Empfehlung->text(), u"Empfohlenes Intervall: 9 Monate (Messstelle TA_1 "
                                          "erreicht die Toleranz voraussichtlich am 01.03.2027)"_s);
}

// A point's deviations as found, as the records give them.
class FoundReader : public HistoryReader {
public:
    explicit FoundReader(std::vector<DriftValue> values) : values_(std::move(values)) {}
    LoggedRecord record(qint64) override { return {}; }
    std::vector<DriftValue> drift(const QString&) override { return values_; }

private:
    std::vector<DriftValue> values_;
};

// The drift chart as found: each upload's deviation, its tolerance as a band, the tolerance
// less U the advice works to, and the trend line up to the day it reaches that limit; with
// too few uploads it says there is no trend and draws none.
TEST_F(History, TheDriftAsFoundShowsTheToleranceBandAndTheTrend) {
    // d = 0,125 + t / 1024 over four uploads 200 days apart (numbers a double holds
    // exactly); T = 1, U = 0,0625: the line reaches 0,9375 on day (0,9375 − 0,125) · 1024 =
    // 832, counted from noon, so that no change of summer time moves the day.
    const qint64 first = QDateTime(QDate(2024, 3, 4), QTime(12, 0)).toMSecsSinceEpoch();
    constexpr qint64 kDay = 86'400'000;
    DeviceHistory history;
    history.deviceId = u"4711"_s;
    history.pointNames << u"TA_1"_s;
    std::vector<DriftValue> values;
    for (int k = 0; k < 4; ++k) {
        const qint64 ms = first + 200 * k * kDay;
        history.uploads.push_back(
            {k + 1, ms, QString(), 1, RowSource::Program, QString(), QString()});
        values.push_back({k + 1, ms, 0, 1000, 0.125 + 200.0 / 1024 * k, 1.0, 0.0625});
    }
    FoundReader four(values);
    THistoryDialog d(history, four, HistoryCheck{}, bench->workingState());
    d.showDriftOf(THistoryDialog::DriftShows::Found);
    ASSERT_EQ(d.found()->count(), 4);
    ASSERT_EQ(d.toleranceHigh()->count(), 5);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d.found()->at(k).y(), 0.125 + 200.0 / 1024 * k);
        EXPECT_EQ(d.toleranceHigh()->at(k).y(), 1.0);
        EXPECT_EQ(d.toleranceLow()->at(k).y(), -1.0);
        EXPECT_EQ(d.limitHigh()->at(k).y(), 0.9375);
    }
    EXPECT_EQ(d.chosenA()->count(), 1); // the newest upload, chosen when it opens
    ASSERT_EQ(d.trend()->count(), 2);
    const QDate reaches = QDate(2024, 3, 4).addDays(832);
    EXPECT_NEAR(d.trend()->at(0).y(), 0.125, 1e-12);
    // To the beginning of that day: half a day before the line meets the limit.
    EXPECT_EQ(qint64(d.trend()->at(1).x()), reaches.startOfDay().toMSecsSinceEpoch());
    EXPECT_NEAR(d.trend()->at(1).y(), 0.9375 - 0.5 / 1024, 1e-3 / 1024);
    // From the newest upload (day 600) to day 832: seven whole months of 30,44 days.
    EXPECT_EQ(d.DriftNote->text(), u"Trend: erreicht Toleranz − U voraussichtlich am "_s +
                                       reaches.toString(u"dd.MM.yyyy"_s) +
                                       u" (7 Monate nach der letzten Übertragung)."_s);
    // The band runs on as far as the trend.
    EXPECT_EQ(d.toleranceHigh()->points().back(), QPointF(d.trend()->at(1).x(), 1.0));
    EXPECT_TRUE(d.driftA()->points().isEmpty());

    // Two uploads: no trend, and the chart says why.
    history.uploads.resize(2);
    values.resize(2);
    FoundReader two(values);
    THistoryDialog few(history, two, HistoryCheck{}, bench->workingState());
    few.showDriftOf(THistoryDialog::DriftShows::Found);
    EXPECT_EQ(few.found()->count(), 2);
    EXPECT_EQ(few.trend()->count(), 0);
    EXPECT_EQ(few.DriftNote->text(), u"Kein Trend: weniger als drei Übertragungen mit Toleranz."_s);
    // Back to a and b: the coefficients, no band.
    few.showDriftOf(THistoryDialog::DriftShows::Coefficients);
    EXPECT_EQ(few.driftA()->count(), 2);
    EXPECT_TRUE(few.DriftNote->isHidden());
    EXPECT_EQ(few.found()->count(), 0);
    EXPECT_EQ(few.toleranceHigh()->count(), 0);
}

TEST_F(History, UnreadableEntriesOfTheLogAreNamedInTheNotice) {
    writeLog(u"\x01\x02\x03garbage\r\n01.02.2024 10:00:00 abgebrochen\r\nU4711,ZYK12,,,1,kaputt"_s);
    THistoryDialog& d = *openDialog();
    EXPECT_FALSE(d.Notice->isHidden());
    EXPECT_EQ(d.Notice->text(),
              u"2 Eintrag/Einträge des Änderungsprotokolls '%1' können nicht gelesen werden und "
              "fehlen in der Liste:\nZeile 1: „\x01\x02\x03garbage“ (gehört zu keinem Eintrag)\n"
              "Zeilen 2–3: „01.02.2024 10:00:00 abgebrochen“ (Eintrag ohne Datensatz, "
              "abgebrochen)"_s.arg(QDir::toNativeSeparators(logPath())));
    EXPECT_EQ(d.Uploads->model()->rowCount(), 0);
    EXPECT_EQ(d.Coefficients->rowCount(), 0);
    EXPECT_EQ(d.driftA()->count(), 0);
    EXPECT_FALSE(d.timeAxis()->isVisible()); // no dates of 1970
    EXPECT_FALSE(d.Btn_Uebernehmen->isEnabled());
    EXPECT_EQ(d.chosenUpload(), nullptr);
}

TEST_F(History, TheTableMenuOpensItAndTakesTheChosenUploadOver) {
    writeThreeUploads();
    auto* menu = ui(*window).DGrid->findChild<QMenu*>(u"DGridMenu"_s);
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions,
              (QStringList{u"Verlauf…"_s, u"Protokoll erstellen…"_s, u"Protokoll freigeben…"_s,
                           u"Protokoll berichtigen…"_s, u"Nachmessung protokollieren…"_s,
                           u"Toleranzen…"_s, u"Prüfmittel…"_s, u"Kalibrierung der Geräteart…"_s,
                           u""_s, u"Anlagenübersicht…"_s, u"Zentrale Datenbank…"_s}));

    // The operator picks the oldest upload and takes it over.
    dialogs.uploadChoices.push_back(0);
    menu->actions().value(0)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() == 2; }, 5000));
    EXPECT_EQ(dialogs.shown[0],
              (ScriptedDialogs::Shown{ScriptedDialogs::Kind::History, u"4711"_s}));
    ASSERT_TRUE(dialogs.shownHistory);
    EXPECT_EQ(dialogs.shownHistory->uploads.size(), 3u);
    EXPECT_EQ(cell(Col::ANeu, 2), u"-0,777"_s);
    EXPECT_EQ(cell(Col::BNeu, 2), u"1,010"_s);
    EXPECT_EQ(cell(Col::ANeu, 1), u"0,005"_s);
    EXPECT_EQ(cell(Col::BNeu, 1), u"0,990"_s);
    EXPECT_EQ(bench->state().coef.a(2), sim::defaultDevice().points[1].a1000 / 1000.0);
    EXPECT_EQ(dialogs.shown[1].kind, ScriptedDialogs::Kind::Message);
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(
        u"Übernommen für 2 Messstelle(n).\nNicht in dieser Übertragung (a (NEU), b (NEU) "
        "unverändert): of Druck 1, Durchfluss 1,"_s))
        << dialogs.shown[1].text.toStdString();

    // Closed without a choice, it changes nothing.
    menu->actions().value(0)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() == 3; }, 5000));
    EXPECT_EQ(dialogs.shown[2].kind, ScriptedDialogs::Kind::History);
    EXPECT_EQ(cell(Col::ANeu, 2), u"-0,777"_s);

    // Without a device ID there is no history to show.
    bench->setDeviceId({});
    menu->actions().value(0)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() == 4; }, 5000));
    EXPECT_EQ(dialogs.shown[3], (ScriptedDialogs::Shown{ScriptedDialogs::Kind::Warning,
                                                        u"Geräte-ID muss angegeben werden"_s}));
}

TEST_F(History, TheTableMenuWritesAReportOfTheTableNotUploaded) {
    auto* menu = ui(*window).DGrid->findChild<QMenu*>(u"DGridMenu"_s);
    ASSERT_NE(menu, nullptr);
    menu->actions().value(1)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown.empty(); }, 10000));
    const QStringList reports =
        QDir(bench->state().configdir).entryList({u"Abgleichprotokoll_4711_*.pdf"_s}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    const QString path = bench->state().configdir + QDir::separator() + reports[0];
    EXPECT_EQ(
        dialogs.shown[0],
        (ScriptedDialogs::Shown{ScriptedDialogs::Kind::Message,
                                u"Das Abgleichprotokoll (nicht übertragen) wurde gespeichert:\n"_s +
                                    QDir::toNativeSeparators(path)}));
    const QString text = pdfText(fileBytes(path));
    EXPECT_TRUE(text.contains(u"Nicht übertragen"_s));
    EXPECT_TRUE(text.contains(u"40 Offset Kraft 5 kN"_s)) << text.toStdString();
}

TEST_F(History, ARightClickInTheTableOpensTheMenuAndLeavesTheCellsAlone) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTableView* cells = ui(*window).DGrid->cellsView();
    const QModelIndex at = cells->model()->index(PointGrid::viewRow(3), Col::ANeu);
    const QModelIndex before = cells->currentIndex();
    QTest::mouseClick(cells->viewport(), Qt::RightButton, {}, cells->visualRect(at).center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, cells->visualRect(at).center(),
                            cells->viewport()->mapToGlobal(cells->visualRect(at).center()));
    QApplication::sendEvent(cells->viewport(), &event);
    auto* menu = ui(*window).DGrid->findChild<QMenu*>(u"DGridMenu"_s);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
    EXPECT_EQ(cells->currentIndex(), before);
    for (const QLineEdit* editor : cells->viewport()->findChildren<QLineEdit*>())
        EXPECT_FALSE(editor->isVisible());
    menu->hide();
}

// Every caption of the comparison reads whole, and the list of uploads takes its share when
// the operator makes the dialog taller.
TEST_F(History, CaptionsReadWholeAndTheListGrowsWithTheDialog) {
    writeThreeUploads();
    THistoryDialog& d = *openDialog();
    d.resize(1280, 700);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QHeaderView* header = d.Coefficients->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << header->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    const int listBefore = d.Uploads->viewport()->height();
    d.resize(1280, 1000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return d.Uploads->viewport()->height() > listBefore + 60; }, 5000))
        << d.Uploads->viewport()->height() << " against " << listBefore;
}

// The fields of a line of a spreadsheet file with ";" between them, "…" around a field that
// holds ";" or quotes, "" for a quote.
QStringList csvFields(const QString& line) {
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
            fields.back() += line[++i];
        else if (c == u'"')
            quoted = !quoted;
        else if (c == u';' && !quoted)
            fields << QString();
        else
            fields.back() += c;
    }
    return fields;
}

// The plant view lists what it read off the window's thread, each row's texts as the
// quality manager reads them; its lists filter the devices and the heading counts them; a
// column sorts; the export holds the rows shown; the history opens for the row chosen.
TEST(PlantView, ListsFiltersSortsAndExportsTheDevices) {
    const auto at = [](int y, int m, int d) {
        return QDateTime(QDate(y, m, d), QTime(10, 0)).toMSecsSinceEpoch();
    };
    const auto device = [](const char* id, const char* bench, qint64 ms, const QString& basis,
                           const char* state, qint64 checked, bool amended) {
        return PlantDevice{QString::fromUtf8(bench),
                           QString::fromUtf8(bench),
                           QString::fromLatin1(id),
                           u"ABC12"_s,
                           ms,
                           2,
                           0.1,
                           0.01,
                           basis,
                           QString::fromUtf8(state),
                           checked,
                           amended,
                           isConfirmedState(QString::fromUtf8(state)) ? ms : 0,
                           std::nullopt};
    };
    const std::vector<PlantDevice> devices{
        device("4711", "Prüfstand 1", at(2026, 6, 1),
               uR"({"vorgefunden":"n. i. O.","intervall":12,"pruefmittel":{"id":"PM-1",)"
               uR"("bis":"2026-01-01"},"begruendung":"Ersatz","abw_rel_vorher":150,)"
               uR"("abw_rel_nachher":20,"empfehlung":{"monate":9,"messstelle":"TA_1",)"
               uR"("am":"2027-03-01"}})"_s,
               "alle 40 Messstellen bestätigt", 0, false),
        device("4712", "Prüfstand 2", at(2025, 10, 1),
               uR"({"vorgefunden":"i. O.","intervall":12,"empfehlung":{"hinweis":"kein )"
               uR"(Trend erkennbar"}})"_s,
               "alle 40 Messstellen bestätigt", 0, true),
        device("4713", "Prüfstand 1", at(2026, 12, 1), u"{}"_s, "abgewiesen mit Fehler 3", 0,
               false),
        device("4714", "Prüfstand 1", at(2026, 1, 10), uR"({"intervall":6})"_s,
               "bestätigt (nachträglich gelesen)", at(2026, 7, 1), false)};
    QString opened;
    TPlantView view(
        u"zentrale Datenbank"_s, [devices] { return devices; },
        [&opened](const PlantDevice& d) { opened = d.deviceId; }, RegionalSettings::german(),
        nullptr, QDate(2026, 12, 13));
    ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.devices().empty(); }, 10000));
    const QAbstractItemModel* model = view.Devices->model();
    const auto row = [model](int r) {
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->index(r, c).data().toString();
        return texts.join(u" | "_s);
    };
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(row(0), u"4711 | ABC12 | Prüfstand 1 | 01.06.2026 10:00:00 | 2 | n. i. O. | "
                      "01.06.2027 | fällig in 170 Tagen | PM-1 (abgelaufen) | 150,0 % | 20,0 % | "
                      "9 Monate"_s);
    EXPECT_EQ(row(1), u"4712 | ABC12 | Prüfstand 2 | 01.10.2025 10:00:00 | 2 | i. O. | "
                      "01.10.2026 | überfällig seit 01.10.2026 | keines | – | – | – (12 Monate)"_s);
    // Turned down: the device is due as it was; a check moves the date on.
    EXPECT_TRUE(row(2).contains(u"| 01.12.2026 | überfällig seit 01.12.2026 |"_s))
        << row(2).toStdString();
    EXPECT_TRUE(row(3).contains(u"| 01.01.2027 | fällig in 19 Tagen |"_s)) << row(3).toStdString();
    EXPECT_EQ(model->index(0, 11).data(Qt::ToolTipRole).toString(),
              u"Empfohlenes Intervall: 9 Monate (Messstelle TA_1 erreicht die Toleranz "
              "voraussichtlich am 01.03.2027)"_s);
    EXPECT_TRUE(view.Notice->text().startsWith(u"4 Geräte, davon 2 überfällig"_s))
        << view.Notice->text().toStdString();

    const auto ids = [&] {
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->index(r, 0).data().toString();
        return shown.join(u' ');
    };
    struct Case {
        PlantList list;
        const char* ids;
        const char* heading;
    };
    for (const Case& c : {Case{PlantList::FoundOut, "4711", "1 Gerät, davon 0 überfällig"},
                          Case{PlantList::Due, "4712 4713 4714", "3 Geräte, davon 2 überfällig"},
                          Case{PlantList::ExpiredStandard, "4711", "1 Gerät"},
                          Case{PlantList::NotConfirmed, "4713", "1 Gerät, davon 1 überfällig"},
                          Case{PlantList::Amended, "4712", "1 Gerät, davon 1 überfällig"}}) {
        view.Cb_Liste->setCurrentIndex(view.Cb_Liste->findData(int(c.list)));
        EXPECT_EQ(ids(), QString::fromLatin1(c.ids)) << int(c.list);
        EXPECT_TRUE(view.Notice->text().startsWith(QString::fromUtf8(c.heading)))
            << view.Notice->text().toStdString();
    }
    // A period that ends before the adjustment found out of tolerance lists nothing.
    view.Cb_Liste->setCurrentIndex(view.Cb_Liste->findData(int(PlantList::FoundOut)));
    view.Ed_Bis->setDate(QDate(2026, 5, 31));
    EXPECT_EQ(model->rowCount(), 0);
    view.Cb_Liste->setCurrentIndex(view.Cb_Liste->findData(int(PlantList::Due)));
    view.Ed_Tage->setValue(18); // 4714 is due in 19 days
    EXPECT_EQ(ids(), u"4712 4713"_s);

    view.Cb_Liste->setCurrentIndex(0);
    view.Devices->sortByColumn(6, Qt::AscendingOrder); // due date
    EXPECT_EQ(ids(), u"4712 4713 4714 4711"_s);
    view.Devices->sortByColumn(9, Qt::DescendingOrder); // largest deviation as found
    EXPECT_EQ(ids().left(4), u"4711"_s);
    view.openRow(0);
    EXPECT_EQ(opened, u"4711"_s);

    view.Cb_Liste->setCurrentIndex(view.Cb_Liste->findData(int(PlantList::Due)));
    const ExportTable table = view.shownTable();
    const QByteArray csv = exportCsv(table);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3); // the heading and the two rows shown
    EXPECT_TRUE(lines[0].startsWith(u"Gerät;Geräteart;Prüfstand;Letzter Abgleich;"_s));
    const QStringList first = csvFields(lines[1]);
    ASSERT_EQ(first.size(), csvFields(lines[0]).size());
    EXPECT_EQ(first[0], u"4712"_s);
    EXPECT_EQ(first[6], u"01.10.2026"_s);
    EXPECT_EQ(first[7], u"überfällig seit 01.10.2026"_s);
    EXPECT_EQ(first[14], u"ja"_s); // amended
    EXPECT_EQ(first[18], u"Keine Empfehlung (kein Trend erkennbar); Intervall 12 Monate"_s);

    // On paper: which list and how many, then the printed columns; no text broken inside a
    // word (a column is never narrower than its longest word).
    const QString paper = test::pdfText(exportPdf(table, u"Anlagenübersicht · Stand 13.12.2026"_s));
    const QStringList words = paper.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    for (const QString& text :
         {u"Liste: Fällig in den nächsten Tagen oder überfällig, innerhalb von 18 Tagen; "
          "Stichtag 13.12.2026"_s,
          u"2 Geräte, davon 2 überfällig"_s, u"Seite 1 von 1"_s})
        EXPECT_TRUE(paper.contains(text)) << text.toStdString() << "\n" << paper.toStdString();
    for (const QString& shownRow : lines.mid(1))
        for (const int c : table.printed)
            for (const QString& word : csvFields(shownRow)[c].split(u' ', Qt::SkipEmptyParts))
                EXPECT_TRUE(words.contains(word)) << word.toStdString() << "\n"
                                                  << paper.toStdString();
}

// The plant server's dialog shows the settings it was given and gives back what the operator
// chose: the connect time-out, the TLS mode (the root certificate only where it is checked)
// and a new bench identity.
TEST(PlantView, TheServerDialogGivesBackTheTlsModeAndANewIdentity) {
    PlantSettings current;
    current.server.host = u"127.0.0.1"_s;
    current.server.connectSeconds = 25;
    current.server.tls = TlsMode::VerifyFull;
    current.server.rootCertificate = u"/etc/abgleich/werk-ca.crt"_s;
    TServerDialog dialog(current);
    EXPECT_EQ(dialog.Ed_Verbindungsaufbau->value(), 25);
    EXPECT_TRUE(dialog.Ed_Stammzertifikat->isEnabled());
    PlantSettings same = dialog.settings();
    EXPECT_EQ(same.server, current.server);
    EXPECT_FALSE(same.renewIdentity);

    dialog.Cb_TLS->setCurrentIndex(0);
    dialog.Cb_NeueKennung->setChecked(true);
    EXPECT_FALSE(dialog.Ed_Stammzertifikat->isEnabled());
    const PlantSettings chosen = dialog.settings();
    EXPECT_EQ(chosen.server.tls, TlsMode::Prefer);
    EXPECT_TRUE(chosen.renewIdentity);
}
