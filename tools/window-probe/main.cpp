// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Starts the main window the way the program does and, on request, fills it with the
// simulated bench's record, saves a screenshot, or quits as soon as it is shown (to measure
// start-up), or shows one of its dialogs over it. With --bare it shows a plain Qt window with
// an empty chart instead, for comparison. --report PATH writes the adjustment report of the
// table as it stands; --history uploads twelve adjustments of the simulated bench (change
// log in config/ below the working directory, replaced) and shows the history dialog
// instead of the window; --plant shows the plant overview of a made-up plant instead;
// --drift the history of a made-up device whose point drifts, its deviation as found.
#include "bench-sim/benchdevice.h"
#include "core/ansicodec.h"
#include "core/translations.h"
#include "records/inifile.h"
#include "records/logimport.h"
#include "records/textfile.h"
#include "records/upload.h"
#include "ui/historydialog.h"
#include "ui/intspinedit.h"
#include "ui/mainwindow.h"
#include "ui/passworddialog.h"
#include "ui/plantview.h"

#include "ui/pointgrid.h"
#include "ui/qtdialogs.h"
#include "ui/reportpdf.h"
#include "workflow/reportcontent.h"
#include "workflow/workbench.h"
#include <QJsonDocument>
#include <QJsonObject>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

using namespace abgleich;

namespace {

// The application layer with its working state open, to fill it as a session would have.
class ProbeWorkbench : public Workbench {
public:
    using Workbench::Workbench;
    using Workbench::workingState;
};

// A point's deviation as found over eight uploads of two years: it drifts towards its
// tolerance of 0,5 with some scatter; U = 0,04.
class MadeUpDrift : public HistoryReader {
public:
    explicit MadeUpDrift(const DeviceHistory& history) {
        for (std::size_t k = 0; k < history.uploads.size(); ++k) {
            const UploadSummary& u = history.uploads[k];
            const double scatter[] = {0.01, -0.015, 0.02, 0.0, -0.01, 0.015, -0.02, 0.005};
            values_.push_back(
                {u.id, u.ms, 0, 1000, 0.05 + 0.045 * double(k) + scatter[k % 8], 0.5, 0.04});
        }
    }
    LoggedRecord record(qint64) override { return {}; }
    std::vector<DriftValue> drift(const QString&) override { return values_; }

private:
    std::vector<DriftValue> values_;
};

DeviceHistory madeUpHistory() {
    DeviceHistory history;
    history.benchId = QStringLiteral("bench-1");
    history.benchName = QStringLiteral("Prüfstand 1");
    history.deviceId = QStringLiteral("4711");
    history.pointNames << QStringLiteral("Temperatur Öl 1") << QStringLiteral("Druck Pumpe 1");
    const QDateTime first(QDate(2024, 12, 2), QTime(9, 0));
    for (int k = 0; k < 8; ++k)
        history.uploads.push_back({k + 1, first.addDays(91 * k).toMSecsSinceEpoch(),
                                   QStringLiteral("Quartalsabgleich"), 40, RowSource::Program,
                                   confirmedState(40), QString()});
    history.uploads.back().basis = QStringLiteral(
        "{\"intervall\":12,\"empfehlung\":{\"monate\":6,\"messstelle\":\"Temperatur Öl 1\","
        "\"am\":\"2027-03-21\"}}");
    return history;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Abgleich"));
    installGermanQtTexts(app);
    const QStringList args = app.arguments();
    const bool quit = args.contains(QStringLiteral("--quit"));
    const qsizetype shotAt = args.indexOf(QStringLiteral("--shot"));
    const QString shot = shotAt > 0 && shotAt + 1 < args.size() ? args[shotAt + 1] : QString();

    QtOperatorDialogs dialogs;
    BenchSession session;
    const SystemClock clock;
    PdfReportWriter reports;
    // As the tool starts: the settings file read once, for the workbench and the window.
    IniFile settings(TFoAbgleich::AppIniFileStorageGetFileName());
    settings.load();
    ProbeWorkbench bench({dialogs, session, clock, &reports}, RegionalSettings::fromSystem(),
                         QDir::currentPath(), workbenchSettingsIn(settings));
    // The windows go before the workbench and the settings they use.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QWidget> hiddenMain;
    TFoAbgleich* mainWindow = nullptr;
    if (args.contains(QStringLiteral("--bare"))) {
        auto* view = new QChartView;
        view->chart()->addSeries(new QLineSeries);
        view->chart()->createDefaultAxes();
        view->resize(layout::kClientWidth, layout::kClientHeight);
        window.reset(view);
    } else {
        auto* main = new TFoAbgleich(bench, settings);
        dialogs.setMainWindow(main);
        mainWindow = main;
        if (args.contains(QStringLiteral("--record"))) {
            bench.awaitCorrectionData();
            session.receive(encodeAnsi(sim::correctionReply(sim::defaultDevice())));
        }
        // --compute: four value pairs for point 7, recalculated through its button.
        if (args.contains(QStringLiteral("--compute"))) {
            PointTable& table = bench.table();
            const char* pairs[4][2] = {
                {"20", "20,9"}, {"80", "81,4"}, {"150", "152,1"}, {"230", "233,0"}};
            for (int p = 1; p <= 4; ++p) {
                table.setCellText(Col::ref(p), 7, QString::fromLatin1(pairs[p - 1][0]));
                table.setCellText(Col::tm(p), 7, QString::fromLatin1(pairs[p - 1][1]));
            }
            main->findChild<IntSpinEdit*>(QStringLiteral("Ed_MS"))->setValue(7);
            main->findChild<QPushButton*>(QStringLiteral("Btn_ComputeMS"))->click();
        }
        if (const qsizetype at = args.indexOf(QStringLiteral("--report")); at > 0) {
            WorkingState& state = bench.workingState();
            AdjustmentReport report = buildAdjustmentReport(state, state.anzMS, ReportKind::Table);
            report.when = QDateTime::currentDateTime();
            QFile file(args.value(at + 1));
            const bool written =
                file.open(QIODevice::WriteOnly) && file.write(adjustmentReportPdf(report)) > 0;
            std::printf("%s %s\n", qPrintable(file.fileName()), written ? "saved" : "failed");
        }
        if (args.contains(QStringLiteral("--history"))) {
            // Twelve monthly adjustments of every point, its a and b drifting a little, in
            // the change log as the uploads write it.
            WorkingState& state = bench.workingState();
            QFile::remove(changeLogPath(state));
            const QString comments[] = {QStringLiteral("Jahresprüfung"),
                                        QStringLiteral("Sensor getauscht\nPrüfmittel PM-17"),
                                        QStringLiteral("Nachjustiert nach Reklamation")};
            for (int month = 1; month <= 12; ++month) {
                for (int n = 1; n <= state.anzMS; ++n) {
                    if (state.table.cellText(Col::ANeu, n).isEmpty())
                        continue;
                    state.table.setCellNumber(Col::ANeu, n,
                                              state.coef.a(n) + 0.004 * ((month * n) % 7));
                    state.table.setCellNumber(Col::BNeu, n, state.coef.b(n) + 0.0007 * (month % 5));
                }
                const QDateTime when(QDate(2024, month, 3 + month), QTime(9, 30));
                appendTextFile(changeLogPath(state),
                               changeLogEntry(state.regional, when, comments[month % 3],
                                              buildUpload(state, state.anzMS).record));
            }
            // The history reads the records, which take the log in first.
            static const std::unique_ptr<RecordsDb> records =
                RecordsDb::openLocal(recordsFilePath(state.configdir));
            importChangeLog(*records, changeLogPath(state), state.device.geraeteId, state.regional);
            const DeviceHistory shown =
                records->history(records->benchId(), state.device.geraeteId);
            static DbHistoryReader reader(*records, shown);
            auto* history = new THistoryDialog(shown, reader, {}, state);
            history->chooseUpload(8);
            history->chooseDriftPoint(state.table.cellText(Col::Name, 2).trimmed());
            hiddenMain.reset(main);
            window.reset(history);
        }
        if (args.contains(QStringLiteral("--drift"))) {
            static const DeviceHistory shown = madeUpHistory();
            static MadeUpDrift reader(shown);
            auto* history = new THistoryDialog(shown, reader, {}, bench.workingState());
            history->showDriftOf(THistoryDialog::DriftShows::Found);
            hiddenMain.reset(main);
            window.reset(history);
        }
        if (args.contains(QStringLiteral("--plant"))) {
            // A made-up plant of three benches: verdicts, due dates, standards and advice
            // of every kind the overview shows.
            std::vector<PlantDevice> devices;
            const QDateTime now = QDateTime::currentDateTime();
            for (int k = 0; k < 30; ++k) {
                QJsonObject basis{
                    {QStringLiteral("vorgefunden"), k % 7 == 0   ? QStringLiteral("n. i. O.")
                                                    : k % 5 == 0 ? QStringLiteral("bedingt i. O.")
                                                                 : QStringLiteral("i. O.")},
                    {QStringLiteral("intervall"), k % 3 == 0 ? 6 : 12},
                    {QStringLiteral("pruefmittel"),
                     QJsonObject{
                         {QStringLiteral("id"), QStringLiteral("PM-%1").arg(k % 4)},
                         {QStringLiteral("bis"),
                          now.date().addDays(k % 6 == 0 ? -40 : 200).toString(Qt::ISODate)}}},
                    {QStringLiteral("abw_rel_vorher"), 12.5 * (k % 9)},
                    {QStringLiteral("abw_rel_nachher"), 1.5 * (k % 4)},
                    {QStringLiteral("empfehlung"),
                     k % 2 ? QJsonObject{{QStringLiteral("monate"), 3 + k % 8},
                                         {QStringLiteral("messstelle"),
                                          QStringLiteral("Temperatur %1").arg(k % 40)},
                                         {QStringLiteral("am"), QStringLiteral("2027-08-01")}}
                           : QJsonObject{{QStringLiteral("hinweis"),
                                          QStringLiteral("weniger als drei Übertragungen mit "
                                                         "Toleranz")}}}};
                devices.push_back(
                    {QStringLiteral("bench-%1").arg(k % 3),
                     QStringLiteral("Prüfstand %1").arg(k % 3 + 1), QString::number(4700 + k),
                     k % 2 ? QStringLiteral("ZYK12") : QStringLiteral("ABC7"),
                     now.addDays(-17 * k).toMSecsSinceEpoch(), 1 + k % 6, 0.1, 0.01,
                     QString::fromUtf8(QJsonDocument(basis).toJson(QJsonDocument::Compact)),
                     k % 8 == 3 ? QStringLiteral("abgewiesen mit Fehler 3") : confirmedState(40), 0,
                     k % 9 == 4, k % 8 == 3 ? 0 : now.addDays(-17 * k).toMSecsSinceEpoch(),
                     std::nullopt});
            }
            hiddenMain.reset(main);
            window.reset(new TPlantView(
                QStringLiteral("zentrale Datenbank abgleich@werk-db:5432"),
                [devices] { return devices; }, {}, RegionalSettings::german()));
        }
        if (!window)
            window.reset(main);
    }
    // --wide: numbers wider than their cells (five integer digits, negative with three).
    if (args.contains(QStringLiteral("--wide"))) {
        PointTable& table = bench.table();
        table.setCellNumber(Col::ASps, 2, 12345.678);
        table.setCellNumber(Col::BSps, 3, -123.456);
        table.setCellNumber(Col::ANeu, 2, 12345.678);
        table.setCellNumber(Col::BNeu, 3, -123.456);
        table.setCellNumber(Col::ref(1), 4, -99.5);
    }
    // Over the main window, once it is shown: --dialog and --compact the authorisation
    // dialog in its full or compact form, --import the import's file dialog, --refused the
    // error box of a connection refused on 127.0.0.1. The shot is then taken of that dialog.
    std::function<void()> modal;
    if (mainWindow &&
        (args.contains(QStringLiteral("--dialog")) || args.contains(QStringLiteral("--compact")))) {
        const bool full = args.contains(QStringLiteral("--dialog"));
        // Made here, as the tool makes it when first asked, to fill in a comment first.
        auto* passwort = new TFoPasswort(mainWindow);
        dialogs.setPasswordDialog(passwort);
        passwort->Kommentar->setPlainText(QStringLiteral("Sensor getauscht"));
        modal = [&dialogs, full] {
            dialogs.authorise(full ? AuthorisationForm::Full : AuthorisationForm::Compact,
                              QStringLiteral("geänderte Werte\n Temperatur Öl 1   Offset  Gain "));
        };
    } else if (args.contains(QStringLiteral("--import"))) {
        modal = [&dialogs] {
            dialogs.chooseFileToOpen(QDir::currentPath(), QStringLiteral("CSV-Dateien (*.csv)"));
        };
    } else if (args.contains(QStringLiteral("--refused"))) {
        session.client().setPort(1); // nothing listens there
        // The address after the settings file has been applied (when the window was shown).
        modal = [&window] {
            window->findChild<QLineEdit*>(QStringLiteral("ED_IP"))
                ->setText(QStringLiteral("127.0.0.1"));
            window->findChild<QPushButton*>(QStringLiteral("Btn_Abgleichabfrage"))->click();
        };
    }
    window->show();
    // Shown means exposed on the screen, with its first frame drawn. A window draws itself
    // when it is exposed; what it has posted meanwhile (layouts, updates) is done next.
    // --repaint then draws the whole window once more (which the tool's window does in full
    // and the bare chart view hardly at all), as earlier measurements did.
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    if (args.contains(QStringLiteral("--repaint")))
        window->repaint();
    QTimer::singleShot(0, &app, [&] {
        std::printf("shown after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
        if (!shot.isEmpty()) {
            QTimer::singleShot(modal ? 1500 : 500, &app, [&] {
                // A dialog with its frame, as the window manager draws it.
                QWidget* dialog = QApplication::activeModalWidget();
                const QRect frame = dialog ? dialog->frameGeometry() : QRect();
                const QPixmap picture =
                    dialog ? window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                          frame.height())
                           : window->screen()->grabWindow(window->winId());
                std::printf("%s %s\n", qPrintable(shot), picture.save(shot) ? "saved" : "failed");
                app.quit();
            });
        } else if (quit) {
            app.quit();
        }
    });
    if (modal)
        QTimer::singleShot(100, &app, modal);
    return app.exec();
}
