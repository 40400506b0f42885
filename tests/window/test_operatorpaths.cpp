// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The operator's workflows in the real window: the real Qt dialogs with their own event
// loops, real focus, keys and mouse clicks entering through the window system, and the
// simulated bench controller on 127.0.0.1. Each workflow must run one operation per key
// press, show each dialog once, send what was typed, and leave a program that still works
// and writes its settings when it is closed.
#include "bench-sim/benchdevice.h"
#include "bench-sim/simulator.h"
#include "core/ansicodec.h"
#include "records/devicestatus.h"
#include "records/recordsdb.h"
#include "records/recordsregister.h"
#include "state/loadedrecord.h"
#include "support/pdftext.h"
#include "support/qtprint.h"
#include "support/testpeer.h"
#include "support/windowcontrols.h"
#include "support/windowservices.h"
#include "support/windowsettings.h"
#include "support/workdir.h"
#include "ui/deviationchart.h"
#include "ui/historydialog.h"
#include "ui/intspinedit.h"
#include "ui/mainwindow.h"
#include "ui/passworddialog.h"
#include "ui/pointgrid.h"
#include "ui/qtdialogs.h"
#include "ui/windowplacement.h"
#include "window/operator.h"

#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::DialogOperator;
using test::ui;
namespace input = test::input;

namespace {

constexpr int kWaitMs = 10000;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings file of a fresh working directory with the bench address on loopback, so that
// the window never starts with the bench PC's address in its field.
bool writeLoopbackSettings(const QString& address) {
    if (!QDir().mkpath(u"config"_s))
        return false;
    QFile ini(u"config/Abgleich.ini"_s);
    return ini.open(QIODevice::WriteOnly) &&
           ini.write("[FoAbgleich]\r\nED_IP_Text=" + address.toLatin1() + "\r\n") > 0;
}

// The program as its entry composes it (window, reused authorisation dialog, Qt dialogs),
// its bench address typed by the operator, and the simulated bench of 40 points.
class OperatorPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // Another loopback address than the one typed below: the file written when the
        // window closes must be the window's.
        ASSERT_TRUE(writeLoopbackSettings(u"127.0.0.2"_s));
        restartBench([](sim::SimOptions&) {});
        if (HasFatalFailure())
            return;
        // The laboratory and procedure a released report names.
        WorkbenchSettings settings;
        settings.report.laboratory = u"Kalibrierlabor Werk Nord"_s;
        settings.report.laboratoryAddress = u"Hafenstr. 1, 28195 Bremen"_s;
        settings.report.procedure = u"AA-17, Ausgabe 3"_s;
        workbench = services.workbench(dialogs, RegionalSettings::german(), settings);
        settingsFile = test::windowSettings();
        window = std::make_unique<TFoAbgleich>(*workbench, *settingsFile);
        dialogs.setMainWindow(window.get());
        passwort = std::make_unique<TFoPasswort>(window.get());
        dialogs.setPasswordDialog(passwort.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

        input::click(ui(*window).ED_IP);
        press(Qt::Key_A, Qt::ControlModifier);
        type(u"127.0.0.1"_s);
        ui(*window).memLog->clear();
    }

    void TearDown() override {
        EXPECT_EQ(op.problems(), QStringList());
        EXPECT_TRUE(op.allAnswered());
        // The program is still whole: closing it writes the settings file.
        if (window) {
            window->close();
            const QByteArray ini = fileBytes(workDir.filePath(u"config/Abgleich.ini"_s));
            EXPECT_TRUE(ini.contains("127.0.0.1")) << ini.constData();
        }
        passwort.reset();
        window.reset();
    }

    // Keys go to the window that has the focus, which must be the main window. After a
    // dialog the window manager gives the focus back a moment later; the operator, too,
    // types on once the window shows it has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // A dialog answered at once can close before the window manager has taken note of
        // it; then no window has the focus, and the operator clicks into the window.
        if (!QTest::qWaitForWindowActive(window.get(), 2000))
            window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_EQ(input::focusWindow(), window->windowHandle());
        input::press(window->windowHandle(), key, modifiers);
    }
    void type(const QString& text) { input::type(window->windowHandle(), text); }
    // A function key, then the operation it starts, with any dialog answered, to its end.
    void functionKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        press(key, modifiers);
        settle();
    }
    // Until every dialog lined up was answered and nothing waits for the bench any more.
    void settle() {
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return op.allAnswered() && !workbench->waiting(); }, kWaitMs))
            << "waiting: " << workbench->waitText().toStdString();
    }
    QString protocol() const { return ui(*window).memLog->toPlainText(); }
    bool waitForProtocol(const QString& text) {
        return QTest::qWaitFor([&] { return protocol().contains(text); }, kWaitMs);
    }
    // The window takes keys again: the address field emptied and typed anew.
    void expectWindowTakesInput() {
        input::click(ui(*window).ED_IP);
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Delete);
        EXPECT_TRUE(ui(*window).ED_IP->text().isEmpty());
        type(u"127.0.0.1"_s);
        EXPECT_EQ(ui(*window).ED_IP->text(), u"127.0.0.1"_s);
    }

    void clickCell(int column, int row, Qt::MouseButton button = Qt::LeftButton) {
        QTableView* view = column < PointGrid::kFixedColumns ? ui(*window).DGrid->fixedView()
                                                             : ui(*window).DGrid->cellsView();
        const QModelIndex index = view->model()->index(PointGrid::viewRow(row), column);
        view->scrollTo(index);
        input::click(view->viewport(), view->visualRect(index).center(), button);
    }
    // Chooses an item of the table's context menu, opened with a right click into the table.
    void openTableMenuItem(const QString& caption) {
        clickCell(Col::ref(1), 3, Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, kWaitMs));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == caption) {
                input::click(menu, menu->actionGeometry(action).center());
                return;
            }
        ADD_FAILURE() << "no menu item " << caption.toStdString();
    }
    // Types into the cells from (column, row) on, ending each value with the key after it;
    // the last value is typed into its editor and left there.
    void typeCells(int column, int row, const std::vector<std::pair<QString, Qt::Key>>& values) {
        clickCell(column, row);
        for (const auto& [text, then] : values) {
            type(text);
            if (then != Qt::Key_unknown)
                press(then);
        }
    }
    QWidget* cellEditor() const {
        QWidget* focus = QApplication::focusWidget();
        return focus && ui(*window).DGrid->cellsView()->isAncestorOf(focus) ? focus : nullptr;
    }
    // Until the cell just chosen has its editor (it opens once the click is through).
    bool editorOpens() const {
        return QTest::qWaitFor([this] { return cellEditor() != nullptr; }, kWaitMs);
    }

    // The simulated bench again, with other options.
    void restartBench(const std::function<void(sim::SimOptions&)>& change) {
        sim::SimOptions options;
        options.port = 0;
        change(options);
        bench = std::make_unique<sim::BenchSimulator>(sim::defaultDevice(), options);
        bench->setLog([this](const QString& line) {
            if (line.startsWith(u"<- "))
                received << line.mid(3);
        });
        QString error;
        ASSERT_TRUE(bench->listen(&error)) << error.toStdString();
        services.session.client().setPort(bench->port());
    }

    void read() {
        functionKey(Qt::Key_F1);
        ASSERT_TRUE(QTest::qWaitFor([this] { return workbench->state().anzMS == 40; }, kWaitMs));
    }
    // The bench got `sent` and nothing more: F1 once more, whose reply comes after anything
    // sent before it.
    void expectOnlySent(const QStringList& sent) {
        workbench->readCorrectionData(Trigger::FunctionKey);
        settle();
        EXPECT_EQ(workbench->state().anzMS, 40);
        EXPECT_EQ(received, sent + QStringList{u"U;"_s});
    }
    // F1 answered by a controller the test plays: the request, then the device's list.
    void readFrom(test::TestPeer& peer) {
        peer.clearReceived();
        press(Qt::Key_F1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received() == "U;"; }, kWaitMs))
            << peer.received().constData();
        peer.send(encodeAnsi(sim::correctionReply(sim::defaultDevice())));
        settle();
        ASSERT_EQ(workbench->state().anzMS, 40);
    }
    // The uploads of device 4711 in config/Abgleich.sqlite.
    std::vector<UploadRow> recordedUploads() {
        std::vector<UploadRow> rows;
        if (!QFile::exists(configFile(u"Abgleich.sqlite"_s)))
            return rows;
        EXPECT_EQ(QFileInfo(workbench->recordsPath()), QFileInfo(configFile(u"Abgleich.sqlite"_s)));
        RecordsDb& db = workbench->records();
        for (const UploadSummary& upload : db.history(db.benchId(), u"4711"_s).uploads)
            rows.push_back(db.upload(upload.id));
        return rows;
    }
    // No change log, no record file, no report, no row in the records.
    void expectNothingRecorded() {
        EXPECT_FALSE(QFile::exists(configFile(u"Log_4711.log"_s)));
        EXPECT_FALSE(QFile::exists(configFile(u"Abgleich_4711.csv"_s)));
        EXPECT_EQ(
            QDir(workDir.filePath(u"config"_s)).entryList({u"Abgleichprotokoll_*"_s}, QDir::Files),
            QStringList());
        EXPECT_TRUE(recordedUploads().empty());
    }
    QStringList uploads() const {
        QStringList records;
        for (const QString& command : received)
            if (command.startsWith(u"U4711,"))
                records << command;
        return records;
    }
    QString cell(int column, int row) const { return workbench->table().cellText(column, row); }
    double number(int column, int row) const {
        return workbench->table().storedNumber(column, row);
    }
    QString configFile(const QString& name) const { return workDir.filePath(u"config/"_s + name); }

    test::TemporaryWorkingDirectory workDir;
    std::unique_ptr<sim::BenchSimulator> bench;
    QStringList received; // commands as the bench got them
    DialogOperator op;
    QtOperatorDialogs dialogs;
    test::TestServices services;
    std::unique_ptr<test::TestWorkbench> workbench;
    std::unique_ptr<IniFile> settingsFile; // outlives the window
    std::unique_ptr<TFoAbgleich> window;
    std::unique_ptr<TFoPasswort> passwort;
};

// The new a and b for two pairs, straight from the line through the two recovered raw
// values (what a least-squares fit of two points must give).
std::pair<double, double> lineThrough(const sim::SimPoint& point, double ref1, double tm1,
                                      double ref2, double tm2) {
    const double a = point.a1000 / 1000.0;
    const double b = point.b1000 / 1000.0;
    const double mw1 = (tm1 - a) / b;
    const double mw2 = (tm2 - a) / b;
    const double gain = (ref2 - ref1) / (mw2 - mw1);
    return {ref1 - gain * mw1, gain};
}

} // namespace

TEST_F(OperatorPaths, ReadTypeRecalculateAndUpload) {
    read();
    EXPECT_EQ(received, QStringList{u"U;"_s});
    EXPECT_EQ(ui(*window).ED_GeraeteID->text(), u"4711"_s);
    const sim::BenchDevice device = sim::defaultDevice();

    // Point 2: Enter and Tab between the cells, the last value still in its editor for F4.
    typeCells(Col::ref(1), 2,
              {{u"10"_s, Qt::Key_Return},
               {u"10,5"_s, Qt::Key_Tab},
               {u"20"_s, Qt::Key_Return},
               {u"20,4"_s, Qt::Key_unknown}});
    ASSERT_NE(cellEditor(), nullptr);
    EXPECT_EQ(ui(*window).Ed_MS->value(), 2);
    functionKey(Qt::Key_F4);
    const auto [a2, b2] = lineThrough(device.points[1], 10, 10.5, 20, 20.4);
    EXPECT_NEAR(number(Col::ANeu, 2), a2, 5e-4);
    EXPECT_NEAR(number(Col::BNeu, 2), b2, 5e-4);
    EXPECT_EQ(cell(Col::tm(2), 2), u"20,400"_s);

    // Point 4 the same way, then F12 with its last value still in the editor.
    typeCells(Col::ref(1), 4,
              {{u"100"_s, Qt::Key_Return},
               {u"99"_s, Qt::Key_Return},
               {u"200"_s, Qt::Key_Return},
               {u"201"_s, Qt::Key_unknown}});
    ASSERT_NE(cellEditor(), nullptr);
    functionKey(Qt::Key_F12);
    const auto [a4, b4] = lineThrough(device.points[3], 100, 99, 200, 201);
    EXPECT_NEAR(number(Col::ANeu, 4), a4, 5e-4);
    EXPECT_NEAR(number(Col::BNeu, 4), b4, 5e-4);
    EXPECT_EQ(ui(*window).Ed_MS->value(), 40); // count + 1, limited to the bounds 0..40

    // A new offset typed straight into point 5, its editor open when F2 comes: the change
    // list names it and the record carries it.
    typeCells(Col::ANeu, 5, {{u"1,5"_s, Qt::Key_unknown}});
    ASSERT_NE(cellEditor(), nullptr);
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"Prüfung"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));
    EXPECT_EQ(op.shown(), QStringList{u"abgleich::TFoPasswort: Änderung der Abgleichwerte"_s});
    const QStringList changes = passwort->Aenderungen->toPlainText().split(u'\n');
    EXPECT_EQ(changes.value(0), u"geänderte Werte"_s);
    EXPECT_TRUE(changes.value(1).startsWith(u" Druck Pumpe 1 "_s))
        << changes.join(u'|').toStdString();
    EXPECT_TRUE(changes.value(2).startsWith(u" Durchfluss 1 "_s))
        << changes.join(u'|').toStdString();
    EXPECT_TRUE(changes.value(3).startsWith(u" Spannung NT 1 "_s))
        << changes.join(u'|').toStdString();
    ASSERT_EQ(uploads().size(), 1);

    // The bench took the typed and fitted coefficients.
    const sim::BenchDevice& after = bench->device();
    EXPECT_EQ(after.points[1].a1000, std::lround(a2 * 1000));
    EXPECT_EQ(after.points[1].b1000, std::lround(b2 * 1000));
    EXPECT_EQ(after.points[3].a1000, std::lround(a4 * 1000));
    EXPECT_EQ(after.points[4].a1000, 1500);
    EXPECT_EQ(after.points[0], device.points[0]);

    // One entry in the change log, one record file; the program goes on.
    const QByteArray log = fileBytes(configFile(u"Log_4711.log"_s));
    EXPECT_EQ(log.count("\r\n"), 2) << log.constData();
    EXPECT_TRUE(log.startsWith("15.03.2022 14:30:05 Pr\xFC"
                               "fung\r\nU4711,ZYK12,"));
    EXPECT_TRUE(fileBytes(configFile(u"Abgleich_4711.csv"_s)).contains("Spannung NT 1;V;1,500;"));
    // And the adjustment report of the upload beside them, once it is written.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(configFile(u"Abgleichprotokoll_4711_20220315-143005.pdf"_s)); },
        kWaitMs));
    const QString report =
        test::pdfText(fileBytes(configFile(u"Abgleichprotokoll_4711_20220315-143005.pdf"_s)));
    EXPECT_TRUE(report.contains(u"Übertragen am 15.03.2022 14:30:05"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"Kommentar Prüfung"_s));
    EXPECT_TRUE(QRegularExpression(u"(^|\\s)5 Spannung NT 1 V \\S+ \\S+ 1,500 "_s)
                    .match(report)
                    .hasMatch());
    EXPECT_TRUE(report.contains(u"Messstelle 4: "_s)); // its pairs and chart
    read();
    EXPECT_EQ(number(Col::ASps, 5), 1.5);
    EXPECT_EQ(ui(*window).DGrid->shownText(Col::ASps, 5), u"1,500"_s);
    // Whatever the upload sent came before the bench's reply to F1: one record.
    EXPECT_EQ(uploads().size(), 1);
}

TEST_F(OperatorPaths, RefusedUploadsSendAndWriteNothing) {
    read();
    // Nothing changed yet: the question, answered No.
    op.expect(u"Es wurden keine Änderungen vorgenommen"_s, DialogOperator::pressing(Qt::Key_N));
    functionKey(Qt::Key_F2);

    typeCells(Col::ANeu, 2, {{u"7"_s, Qt::Key_Return}});
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"falsch"_s));
    op.expect(u"Falsches Passwort"_s, DialogOperator::pressing(Qt::Key_Return));
    functionKey(Qt::Key_F2);
    op.expect(u"TFoPasswort"_s, DialogOperator::clicking("BitBtn1")); // Abbrechen
    functionKey(Qt::Key_F2, Qt::ShiftModifier);
    op.expect(u"TFoPasswort"_s, DialogOperator::pressing(Qt::Key_Escape));
    functionKey(Qt::Key_F2, Qt::ControlModifier);

    EXPECT_EQ(op.shown(), (QStringList{
                              u"QMessageBox: Bestätigen: Es wurden keine Änderungen vorgenommen. "
                              "Trotzdem senden"_s,
                              u"abgleich::TFoPasswort: Änderung der Abgleichwerte"_s,
                              u"QMessageBox: Warnung: Falsches Passwort"_s,
                              u"abgleich::TFoPasswort: Änderung der Abgleichwerte"_s,
                              u"abgleich::TFoPasswort: Änderung der Abgleichwerte"_s,
                          }));
    EXPECT_FALSE(QFile::exists(configFile(u"Log_4711.log"_s)));
    EXPECT_FALSE(QFile::exists(configFile(u"Abgleich_4711.csv"_s)));
    EXPECT_EQ(workbench->state().coef.a(2), sim::defaultDevice().points[1].a1000 / 1000.0);
    expectOnlySent({u"U;"_s});
}

// A value that only looks like a number ("0.5" where the decimal separator is ",") is
// refused by F2 before the password is asked: the box names the cell, nothing is sent or
// written, and the cell's tooltip says why.
TEST_F(OperatorPaths, ValueThatIsNoNumberIsRefusedAndNamed) {
    read();
    typeCells(Col::ANeu, 2, {{u"0.5"_s, Qt::Key_Return}});
    EXPECT_EQ(cell(Col::ANeu, 2), u"0.5"_s);
    QString box;
    op.expect(u"Es wurde nichts an die SPS gesendet"_s, [&box](QWidget* dialog) {
        box = static_cast<QMessageBox*>(dialog)->text();
        DialogOperator::pressing(Qt::Key_Return)(dialog);
    });
    functionKey(Qt::Key_F2);
    const QString name = sim::defaultDevice().points[1].name;
    EXPECT_TRUE(
        box.contains(u"Messstelle 2 (%1), a (NEU): „0.5“ ist keine gültige Zahl"_s.arg(name)))
        << box.toStdString();
    EXPECT_EQ(op.shown().size(), 1) << op.shown().join(u'|').toStdString(); // no password
    EXPECT_FALSE(QFile::exists(configFile(u"Log_4711.log"_s)));
    EXPECT_FALSE(QFile::exists(configFile(u"Abgleich_4711.csv"_s)));
    const PointTable& table = workbench->state().table;
    EXPECT_TRUE(table.data(table.index(2, Col::ANeu), Qt::ToolTipRole)
                    .toString()
                    .startsWith(u"Keine gültige Zahl"_s));
    expectOnlySent({u"U;"_s});
}

TEST_F(OperatorPaths, ErrorBoxesOnceAndTheProgramGoesOn) {
    // F12 before any reply: the conversion error for the empty point count, once.
    ui(*window).ED_IP->setFocus();
    op.expect(u"ist kein gültiger Integerwert"_s, DialogOperator::pressing(Qt::Key_Return));
    functionKey(Qt::Key_F12);
    EXPECT_EQ(op.shown(),
              QStringList{u"QMessageBox: Abgleich: '' ist kein gültiger Integerwert."_s});
    EXPECT_EQ(ui(*window).Ed_MS->value(), 1);

    // F1 with the bench refusing: one attempt, one box.
    op.clearShown();
    bench.reset();
    op.expect(u"Verbindung verweigert"_s, DialogOperator::pressing(Qt::Key_Space));
    functionKey(Qt::Key_F1);
    EXPECT_EQ(op.shown(), QStringList{u"QMessageBox: Abgleich: Verbindung verweigert."_s});
    EXPECT_FALSE(ui(*window).memLog->toPlainText().contains(u"-> U;"_s));
    EXPECT_EQ(ui(*window).ED_IP->text(), u"127.0.0.1"_s); // the field did not take the keys
}

TEST_F(OperatorPaths, ImportThenUpload) {
    QFile csv(configFile(u"Abgleich_4711.csv"_s));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("01.02.2024 10:00:00;4711;ZYK12;alt\r\nMessstelle; Einheit; a; b;\r\n"
              "Temperatur \xD6l 1;\xB0"
              "C;0,250;1,010\r\nDruck Pumpe 1;bar;-1,000;0,990\r\n\r\n");
    csv.close();

    clickCell(Col::ref(1), 1); // the import comes from an open cell editor
    QStringList labels;        // the file dialog's own texts, in German
    op.expect(u"QFileDialog"_s, [&labels, &csv](QWidget* dialog) {
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
                labels << label->text();
        if (const auto* buttons = dialog->findChild<QDialogButtonBox*>())
            for (const QAbstractButton* button : buttons->buttons())
                labels << button->text();
        DialogOperator::typing(csv.fileName())(dialog);
    });
    functionKey(Qt::Key_F3);
    EXPECT_EQ(op.shown(), QStringList{u"QFileDialog: Öffnen"_s});
    EXPECT_EQ(labels, (QStringList{u"Suchen in:"_s, u"Datei&name:"_s, u"Dateien des Typs:"_s,
                                   u"&Öffnen"_s, u"Abbrechen"_s}));
    EXPECT_EQ(ui(*window).ED_AnzMS->text(), u"2"_s);
    EXPECT_EQ(cell(Col::BNeu, 2), u"0,990"_s);

    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));
    functionKey(Qt::Key_F1); // anything sent with the upload came before its reply
    EXPECT_EQ(received.value(received.size() - 1), u"U;"_s);
    EXPECT_EQ(uploads(),
              QStringList{u"U4711,ZYK12,,,2,Temperatur Öl 1,°C,250,1010,Druck Pumpe 1,bar,"
                          "-1000,990;"_s});
    EXPECT_EQ(op.shown().size(), 2);
}

TEST_F(OperatorPaths, ServiceCommandsAndTheConnectButton) {
    input::click(ui(*window).Btn_Connect);
    ASSERT_TRUE(QTest::qWaitFor([this] { return services.session.isOpen(); }, kWaitMs));
    EXPECT_EQ(ui(*window).memLog->toPlainText(),
              u"Host 127.0.0.1 gefunden\nConnected to 127.0.0.1"_s);
    EXPECT_EQ(ui(*window).Btn_Connect->text(), u"trennen"_s);

    // Each command waits for its answer before the next button is taken.
    for (QPushButton* button : {ui(*window).Btn_T, ui(*window).Btn_Z, ui(*window).Btn_A}) {
        input::click(button);
        settle();
    }
    EXPECT_FALSE(protocol().contains(u"Bitte warten"_s)) << protocol().toStdString();
    EXPECT_EQ(received, (QStringList{u"T220315143005;"_s, u"Z;"_s, u"A;"_s}));

    // EA: typed text adds no item; text that names none leaves none selected (index -1),
    // text that names one selects it; the compact authorisation; one command each.
    read();
    received.clear();
    const auto ea = [this](const QString& password) {
        op.expect(u"TFoPasswort"_s, DialogOperator::authorising(password));
        input::click(ui(*window).Btn_EA);
        settle();
    };
    input::click(ui(*window).NT_Auswahl->lineEdit());
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"3 Netzteile"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(ui(*window).NT_Auswahl->count(), 2);
    EXPECT_EQ(ui(*window).NT_Auswahl->currentIndex(), -1);
    EXPECT_EQ(ui(*window).NT_Auswahl->currentText(), u"3 Netzteile"_s);
    ea(u"ZYK-4711"_s);
    EXPECT_TRUE(passwort->Top_Panel->isHidden());
    input::click(ui(*window).NT_Auswahl->lineEdit());
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"1 netzteil"_s); // then straight to the button
    ea(u"zyk-4711"_s);
    EXPECT_EQ(ui(*window).NT_Auswahl->currentText(), u"1 Netzteil"_s);
    input::click(ui(*window).NT_Auswahl->lineEdit());
    press(Qt::Key_Up);
    ea(u"zyk-4711"_s);
    EXPECT_EQ(received, (QStringList{u"EA-1;"_s, u"EA1;"_s, u"EA0;"_s}));
    EXPECT_EQ(ui(*window).NT_Auswahl->count(), 2);

    ui(*window).memLog->clear();
    input::click(ui(*window).Btn_Connect);
    EXPECT_EQ(ui(*window).memLog->toPlainText(), u"Disconnected"_s);
    EXPECT_EQ(ui(*window).Btn_Connect->text(), u"Prüfstand verbinden"_s);
}

TEST_F(OperatorPaths, PointSelectorLimitsATypedValue) {
    read();
    input::click(ui(*window).Ed_MS);
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"99"_s);
    press(Qt::Key_Tab);
    EXPECT_EQ(ui(*window).Ed_MS->text(), u"40"_s);

    typeCells(Col::ref(1), 40,
              {{u"1"_s, Qt::Key_Return},
               {u"1"_s, Qt::Key_Return},
               {u"2"_s, Qt::Key_Return},
               {u"2,1"_s, Qt::Key_Return}});
    ui(*window).Ed_MS->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    type(u"99"_s); // still in the field when F4 comes
    functionKey(Qt::Key_F4);
    EXPECT_EQ(ui(*window).RegChart->title(), u"Messwertabweichungen für Messstelle 40 "_s);
}

// After an upload: "Verlauf prüfen" in the history, the central database's settings typed
// into their dialog (kept in the settings file, the status line telling the server cannot
// be reached while the window goes on), and the plant view saying so too.
TEST_F(OperatorPaths, RecordsCheckedAndAPlantServerSetUp) {
    read();
    op.expect(u"Trotzdem senden"_s, DialogOperator::pressing(Qt::Key_Return));
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"wie gelesen"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));

    QString checked;
    op.expect(u"THistoryDialog"_s, [&checked](QWidget* dialog) {
        auto* result = dialog->findChild<QLabel*>(u"CheckResult"_s);
        input::click(dialog->findChild<QPushButton*>(u"Btn_Pruefen"_s));
        EXPECT_TRUE(
            QTest::qWaitFor([result] { return result->text().startsWith(u"Alle"_s); }, kWaitMs));
        checked = result->text();
        input::click(dialog->findChild<QPushButton*>(u"Btn_Schliessen"_s));
    });
    openTableMenuItem(u"Verlauf…"_s);
    settle();
    EXPECT_TRUE(checked.startsWith(u"Alle 1 Einträge von Gerät 4711 passen zu ihren Hashes, ihrer "
                                   "Verkettung und ihren Abgleichprotokollen"_s))
        << checked.toStdString();

    op.expect(u"TServerDialog"_s, [](QWidget* dialog) {
        const auto typeInto = [dialog](const char* name, const QString& text) {
            input::click(dialog->findChild<QWidget*>(QString::fromLatin1(name)));
            input::press(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier);
            input::type(dialog->windowHandle(), text);
        };
        typeInto("Ed_Host", u"127.0.0.1"_s);
        typeInto("Ed_Port", u"1"_s); // nothing listens there
        typeInto("Ed_Datenbank", u"werk"_s);
        typeInto("Ed_Benutzer", u"abgleich"_s);
        typeInto("Ed_Pruefstand", u"Prüfstand 7"_s);
        typeInto("Ed_Kuerzel", u"ps-7!"_s); // letters and digits only
        typeInto("Ed_Verbindungsaufbau", u"25"_s);
        // The root certificate only counts where the certificate is checked.
        EXPECT_FALSE(dialog->findChild<QWidget*>(u"Ed_Stammzertifikat"_s)->isEnabled());
        input::click(dialog->findChild<QPushButton*>(u"Btn_OK"_s));
    });
    openTableMenuItem(u"Zentrale Datenbank…"_s);
    settle();
    const QString ini = decodeAnsi(fileBytes(configFile(u"Abgleich.ini"_s)));
    EXPECT_TRUE(ini.contains(u"[ZentraleDatenbank]\r\nHost=127.0.0.1\r\nPort=1\r\n"
                             "Datenbank=werk\r\nBenutzer=abgleich\r\nVerbindungsaufbau_s=25\r\n"
                             "TLS=prefer\r\nStammzertifikat=\r\nPruefstand=Prüfstand 7\r\n"
                             "Kuerzel=PS7\r\n"_s))
        << ini.toStdString();
    EXPECT_EQ(workbench->records().benchCode(), u"PS7"_s);
    auto* status = window->findChild<QLabel*>(u"DbStatus"_s);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [status] {
            return status->text() == u"Zentrale Datenbank: nicht erreichbar, 1 ausstehend"_s;
        },
        kWaitMs))
        << status->text().toStdString();
    EXPECT_TRUE(status->isVisible());

    QString plant;
    op.expect(u"TPlantView"_s, [&plant](QWidget* dialog) {
        auto* notice = dialog->findChild<QLabel*>(u"Notice"_s);
        EXPECT_TRUE(QTest::qWaitFor([notice] { return notice->text().contains(u"erreichbar"_s); },
                                    kWaitMs));
        plant = notice->text();
        input::click(dialog->findChild<QPushButton*>(u"Btn_Schliessen"_s));
    });
    openTableMenuItem(u"Anlagenübersicht…"_s);
    settle();
    EXPECT_TRUE(plant.endsWith(u"kann nicht geöffnet werden: Der Server ist nicht erreichbar"_s))
        << plant.toStdString();
}

// A controller that never takes the connection: F1 waits, a key pressed meanwhile starts
// nothing and says "Bitte warten", and Esc or the busy indicator's "Abbrechen" ends the wait
// with a protocol line; the window takes input again.
TEST_F(OperatorPaths, AConnectThatNeverCompletesIsLeftWithEscOrTheCancelButton) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    services.session.client().setPort(silent.port());
    workbench->setConnectTimeout(10 * kWaitMs); // only the operator ends the wait
    auto* cancelButton = window->findChild<QPushButton*>(u"BusyCancel"_s);
    ASSERT_NE(cancelButton, nullptr);
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"Esc", [this] { press(Qt::Key_Escape); }},
        {"Abbrechen",
         [cancelButton] {
             // Shown once the wait lasts.
             ASSERT_TRUE(
                 QTest::qWaitFor([cancelButton] { return cancelButton->isVisible(); }, kWaitMs));
             input::click(cancelButton);
         }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        ui(*window).memLog->clear();
        press(Qt::Key_F1);
        ASSERT_TRUE(workbench->waiting());
        press(Qt::Key_F3); // would open the file dialog
        EXPECT_EQ(protocol(),
                  u"Bitte warten: Verbindung zu 127.0.0.1 wird aufgebaut … (Esc bricht ab)"_s);
        cancel();
        ASSERT_TRUE(waitForProtocol(u"Verbindungsaufbau zu 127.0.0.1 abgebrochen"_s))
            << protocol().toStdString();
        EXPECT_FALSE(workbench->waiting());
        EXPECT_FALSE(workbench->linkOpen());
        EXPECT_TRUE(QTest::qWaitFor([cancelButton] { return !cancelButton->isVisible(); }));
        EXPECT_TRUE(op.shown().isEmpty()) << op.shown().join(u'|').toStdString();
        expectWindowTakesInput();
    }
}

// The connect button against a controller that answers the echo but never takes the
// connection: left alone, the wait ends at the time-out, and the protocol says so rather than
// only "nicht gefunden", which would send the operator to check the address.
TEST_F(OperatorPaths, AnUnansweredConnectButtonSaysWhyWhenItGivesUp) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    services.session.client().setPort(silent.port());
    services.session.client().setConnectTimeout(500);
    input::click(ui(*window).Btn_Connect);
    ASSERT_TRUE(waitForProtocol(u"nicht gefunden"_s)) << protocol().toStdString();
    EXPECT_EQ(protocol(), u"Host 127.0.0.1 gefunden\n"
                          "Host 127.0.0.1 nicht gefunden: Keine Antwort innerhalb von 0,5 s"_s);
    EXPECT_EQ(ui(*window).Btn_Connect->text(), u"Prüfstand verbinden"_s);
    EXPECT_FALSE(services.session.isOpen());
}

// Closing the window while it waits for the controller ends the wait and closes the window.
TEST_F(OperatorPaths, ClosingTheWindowDuringAConnectClosesIt) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    services.session.client().setPort(silent.port());
    workbench->setConnectTimeout(10 * kWaitMs); // only the close ends the wait
    press(Qt::Key_F1);
    ASSERT_TRUE(workbench->waiting());
    window->windowHandle()->close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, kWaitMs));
    EXPECT_FALSE(workbench->waiting());
    EXPECT_FALSE(workbench->linkOpen());
    EXPECT_TRUE(protocol().contains(u"Verbindungsaufbau zu 127.0.0.1 abgebrochen"_s))
        << protocol().toStdString();
}

// Esc while an upload waits for its connection: the record never left, so nothing is sent or
// recorded, the typed value stays for another try, and the window goes on.
TEST_F(OperatorPaths, EscWhileAnUploadConnectsSendsAndRecordsNothing) {
    read();
    input::click(ui(*window).Btn_Connect); // "trennen"
    ASSERT_TRUE(QTest::qWaitFor([this] { return !workbench->linkOpen(); }, kWaitMs));
    test::SilentListener silent;
    ASSERT_TRUE(silent.ready());
    services.session.client().setPort(silent.port());
    workbench->setConnectTimeout(10 * kWaitMs); // only Esc ends the wait
    typeCells(Col::ANeu, 5, {{u"1,5"_s, Qt::Key_Return}});
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"Esc"_s));
    ui(*window).memLog->clear();
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return op.allAnswered() &&
                   workbench->waitText().startsWith(u"Verbindung zu 127.0.0.1 wird aufgebaut"_s);
        },
        kWaitMs))
        << workbench->waitText().toStdString();
    press(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(
        protocol().contains(u"Verbindungsaufbau zu 127.0.0.1 abgebrochen; nichts gesendet"_s))
        << protocol().toStdString();
    EXPECT_FALSE(protocol().contains(u"-> "_s)) << protocol().toStdString();
    EXPECT_EQ(op.shown(), QStringList{u"abgleich::TFoPasswort: Änderung der Abgleichwerte"_s});
    expectNothingRecorded();
    EXPECT_EQ(number(Col::ANeu, 5), 1.5);
    EXPECT_EQ(workbench->state().coef.a(5), sim::defaultDevice().points[4].a1000 / 1000.0);
    expectWindowTakesInput();
}

// A reference standard past its date, typed into the register and chosen, and a tolerance:
// F2 warns first, the operator goes on, and the report names the standard as expired, the
// verdicts and its number.
TEST_F(OperatorPaths, StandardPastItsDateIsWarnedAboutBeforeTheUpload) {
    read();

    op.expect(u"TStandardsDialog"_s, [](QWidget* dialog) {
        input::click(dialog->findChild<QPushButton*>(u"Btn_Hinzufuegen"_s));
        for (const QString& text : {u"PM-17"_s, u"Druckwaage"_s, u"K-2019-4"_s, u"31.12.2020"_s}) {
            input::type(dialog->windowHandle(), text);
            input::press(dialog->windowHandle(), Qt::Key_Tab);
        }
        auto* inUse = dialog->findChild<QComboBox*>(u"InUse"_s);
        inUse->setFocus();
        input::press(dialog->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(inUse->currentData().toString(), u"PM-17"_s);
        input::click(dialog->findChild<QPushButton*>(u"Btn_OK"_s));
    });
    openTableMenuItem(u"Prüfmittel…"_s);
    settle();
    EXPECT_TRUE(decodeAnsi(fileBytes(configFile(u"Abgleich.ini"_s)))
                    .contains(u"[Protokoll]\r\nBearbeiter=\r\nPruefmittel=PM-17\r\n"_s));

    op.expect(u"TToleranceDialog"_s, [](QWidget* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(u"Tolerances"_s);
        table->setFocus();
        input::type(dialog->windowHandle(), u"0,5"_s);
        input::press(dialog->windowHandle(), Qt::Key_Tab);
        // The device's own calibration interval, typed over "wie Geräteart".
        auto* own = dialog->findChild<QSpinBox*>(u"Ed_IntervallGeraet"_s);
        own->setFocus();
        input::press(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        input::type(dialog->windowHandle(), u"3"_s);
        EXPECT_EQ(own->value(), 3);
        input::click(dialog->findChild<QPushButton*>(u"Btn_OK"_s));
    });
    openTableMenuItem(u"Toleranzen…"_s);
    settle();
    EXPECT_EQ(RecordsRegister(workbench->records()).deviceInterval(u"4711"_s), 3);

    op.expect(u"Das Prüfmittel „PM-17“ (Druckwaage) ist nur bis 31.12.2020 kalibriert."_s,
              DialogOperator::pressing(Qt::Key_Return));
    op.expect(u"Trotzdem senden"_s, DialogOperator::pressing(Qt::Key_Return));
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"Prüfmittel alt"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));
    QStringList reports;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            reports = QDir(workDir.filePath(u"config"_s))
                          .entryList({u"Abgleichprotokoll_*.pdf"_s}, QDir::Files);
            return !reports.isEmpty() && !workbench->writingReports();
        },
        kWaitMs));
    ASSERT_EQ(reports.size(), 1);
    const QString text = test::pdfText(fileBytes(configFile(reports[0]))).simplified();
    const QString number = u"A-"_s + workbench->records().benchCode() + u"-00001"_s;
    for (const QString& expected :
         {u"Abgleichprotokoll Nr. "_s + number,
          u"Prüfmittel PM-17 – Druckwaage (Fassung 1 des Registers), Kalibrierschein K-2019-4, "
          "kalibriert bis 31.12.2020, Messunsicherheit im Register nicht angegeben (geht mit 0 "
          "ein) – am Tag des Protokolls abgelaufen"_s,
          u"± 0,500"_s, u"Ende des Abgleichprotokolls Nr. "_s + number})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    // The upload keeps the interval in force for the quality desk: the device's own.
    RecordsDb& db = workbench->records();
    const DeviceStatus status = deviceStatus(db.plant().at(0));
    EXPECT_EQ(status.intervalMonths, 3);
    EXPECT_TRUE(status.ownInterval);
    EXPECT_TRUE(op.problems().isEmpty()) << op.problems().join(u'|').toStdString();
}

// An accredited device type in the real window: its calibration set in its dialog and the
// standard with laboratory, U and k in the register; F2 asks for a reason to use the standard
// past its date and for the conditions, both typed; the draft report is then released from
// the table's menu by the name typed, as a new report that names the person.
TEST_F(OperatorPaths, AnAccreditedUploadIsReleasedFromTheMenu) {
    read();
    op.expect(u"TDeviceTypeDialog"_s, [](QWidget* dialog) {
        auto* accredited = dialog->findChild<QCheckBox*>(u"Akkreditiert"_s);
        accredited->setFocus();
        input::press(dialog->windowHandle(), Qt::Key_Space);
        EXPECT_TRUE(accredited->isChecked());
        auto* rule = dialog->findChild<QComboBox*>(u"Entscheidungsregel"_s);
        rule->setFocus();
        input::press(dialog->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(rule->currentData().toString(), u"schutzband"_s);
        input::click(dialog->findChild<QPushButton*>(u"Btn_OK"_s));
    });
    openTableMenuItem(u"Kalibrierung der Geräteart…"_s);
    settle();
    op.expect(u"TStandardsDialog"_s, [](QWidget* dialog) {
        input::click(dialog->findChild<QPushButton*>(u"Btn_Hinzufuegen"_s));
        for (const QString& text : {u"PM-17"_s, u"Druckwaage"_s, u"K-2019-4"_s, u"31.12.2020"_s,
                                    u"Kalibrierlabor Nord"_s, u"0,02"_s, u"2"_s}) {
            input::type(dialog->windowHandle(), text);
            input::press(dialog->windowHandle(), Qt::Key_Tab);
        }
        auto* inUse = dialog->findChild<QComboBox*>(u"InUse"_s);
        inUse->setFocus();
        input::press(dialog->windowHandle(), Qt::Key_Down);
        input::click(dialog->findChild<QPushButton*>(u"Btn_OK"_s));
    });
    openTableMenuItem(u"Prüfmittel…"_s);
    settle();

    op.expect(u"Begründung"_s, DialogOperator::typing(u"Ersatz in Kalibrierung"_s));
    op.expect(u"Umgebungsbedingungen"_s, [](QWidget* dialog) {
        input::type(dialog->windowHandle(), u"21,5"_s);
        input::press(dialog->windowHandle(), Qt::Key_Tab);
        input::type(dialog->windowHandle(), u"40"_s);
        input::press(dialog->windowHandle(), Qt::Key_Return);
    });
    op.expect(u"Trotzdem senden"_s, DialogOperator::pressing(Qt::Key_Return));
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"akkreditiert"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));
    const auto reports = [this] {
        return QDir(workDir.filePath(u"config"_s))
            .entryList({u"Abgleichprotokoll_*.pdf"_s}, QDir::Files, QDir::Name);
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reports().size() == 1 && !workbench->writingReports(); }, kWaitMs));
    const QString draft = test::pdfText(fileBytes(configFile(reports()[0]))).simplified();
    for (const QString& expected :
         {u"Entwurf – nicht freigegeben"_s, u"Begründung: Ersatz in Kalibrierung"_s,
          u"Umgebungsbedingungen 21,5 °C, 40 % relative Luftfeuchte"_s,
          u"Entscheidungsregel: binär mit Schutzband w = U"_s})
        EXPECT_TRUE(draft.contains(expected)) << expected.toStdString();

    op.expect(u"Protokoll freigeben"_s, DialogOperator::typing(u"Erika Muster"_s));
    op.expect(u"Das freigegebene Protokoll wurde gespeichert"_s,
              DialogOperator::pressing(Qt::Key_Return));
    openTableMenuItem(u"Protokoll freigeben…"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reports().size() == 2 && !workbench->writingReports() && op.allAnswered(); },
        kWaitMs));
    QString released;
    for (const QString& name : reports())
        if (const QString text = test::pdfText(fileBytes(configFile(name))).simplified();
            !text.contains(u"Entwurf"_s))
            released = text;
    EXPECT_TRUE(released.contains(u"Freigabe freigegeben von Erika Muster am"_s))
        << released.toStdString();
    EXPECT_TRUE(released.contains(u"Datum, Unterschrift Freigabe (Erika Muster)"_s));
    EXPECT_TRUE(op.problems().isEmpty()) << op.problems().join(u'|').toStdString();
}

// A standard without description or certificate is refused by name and the dialog stays
// open with what was typed; filled in, it is taken. Each OK is clicked once the action that
// clicks it has returned, so that the operator answers the box it opens.
TEST_F(OperatorPaths, AStandardWithoutDescriptionOrCertificateIsRefused) {
    read();
    QPointer<QWidget> standards;
    bool stayedOpen = false;
    const auto fillAndConfirm = [&standards](int column, const QString& text) {
        QTimer::singleShot(0, [&standards, column, text] {
            if (!standards)
                return;
            auto* table = standards->findChild<QTableWidget*>(u"Standards"_s);
            if (!text.isEmpty()) {
                table->setFocus();
                table->setCurrentCell(0, column);
                input::type(standards->windowHandle(), text);
                input::press(standards->windowHandle(), Qt::Key_Tab);
            }
            input::click(standards->findChild<QPushButton*>(u"Btn_OK"_s));
        });
    };
    op.expect(u"TStandardsDialog"_s, [&](QWidget* dialog) {
        standards = dialog;
        input::click(dialog->findChild<QPushButton*>(u"Btn_Hinzufuegen"_s));
        for (const QString& text : {u"PM-9"_s, QString(), QString(), u"31.12.2030"_s}) {
            if (!text.isEmpty())
                input::type(dialog->windowHandle(), text);
            input::press(dialog->windowHandle(), Qt::Key_Tab);
        }
        fillAndConfirm(0, {});
    });
    op.expect(u"Zeile 1: Die Beschreibung fehlt."_s, [&](QWidget* box) {
        input::press(box->windowHandle(), Qt::Key_Return);
        fillAndConfirm(1, u"Druckwaage"_s);
    });
    op.expect(u"Zeile 1: Der Kalibrierschein fehlt."_s, [&](QWidget* box) {
        input::press(box->windowHandle(), Qt::Key_Return);
        auto* table = standards->findChild<QTableWidget*>(u"Standards"_s);
        stayedOpen = standards->isVisible() && table->item(0, 0)->text() == u"PM-9"_s;
        fillAndConfirm(2, u"K-77"_s);
    });
    openTableMenuItem(u"Prüfmittel…"_s);
    settle();
    EXPECT_TRUE(stayedOpen);
    const std::vector<ReferenceStandard> held = RecordsRegister(workbench->records()).standards();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], (ReferenceStandard{
                           u"PM-9"_s, u"Druckwaage"_s, u"K-77"_s, QDate(2030, 12, 31), {}, {}, 1}));
    EXPECT_TRUE(op.allAnswered());
    EXPECT_TRUE(op.problems().isEmpty()) << op.problems().join(u'|').toStdString();
}

TEST_F(OperatorPaths, HistoryFromTheTableMenuTakenOverAndSentWithF2) {
    // The device's change log: an old adjustment of two points, then one that set what the
    // bench holds now.
    const sim::BenchDevice device = sim::defaultDevice();
    QString now = u"U4711,ZYK12,,,40"_s;
    for (const sim::SimPoint& p : device.points)
        now += u",%1,%2,%3,%4"_s.arg(p.name, p.unit).arg(p.a1000).arg(p.b1000);
    QFile log(configFile(u"Log_4711.log"_s));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(encodeAnsi(u"01.02.2024 10:00:00 alter Abgleich\r\nU4711,ZYK12,,,2,Druck Pumpe 1,"
                         "bar,-777,1010,Durchfluss 1,l/min,-500,1002;\r\n"
                         "02.02.2024 11:00:00 letzter\r\n"_s +
                         now + u";\r\n"_s));
    log.close();
    read();

    // A right click into the table, "Verlauf…"; in the dialog the old adjustment is chosen
    // and taken over.
    clickCell(Col::ref(1), 3, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, kWaitMs));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().value(0)->text(), u"Verlauf…"_s);
    op.expect(u"THistoryDialog"_s, [](QWidget* dialog) {
        auto* uploads = dialog->findChild<QTableView*>(u"Uploads"_s);
        const QModelIndex oldest = uploads->model()->index(1, 0);
        input::click(uploads->viewport(), uploads->visualRect(oldest).center());
        input::click(dialog->findChild<QPushButton*>(u"Btn_Uebernehmen"_s));
    });
    QMessageBox::Icon noticeIcon = QMessageBox::NoIcon;
    op.expect(u"Übernommen für 2 Messstelle(n)"_s, [&noticeIcon](QWidget* dialog) {
        noticeIcon = static_cast<QMessageBox*>(dialog)->icon();
        DialogOperator::pressing(Qt::Key_Return)(dialog);
    });
    input::click(menu, menu->actionGeometry(menu->actions().value(0)).center());
    settle();
    EXPECT_EQ(op.shown().value(0), u"abgleich::THistoryDialog: Verlauf – Gerät 4711"_s);
    EXPECT_EQ(cell(Col::ANeu, 2), u"-0,777"_s);
    EXPECT_EQ(cell(Col::BNeu, 2), u"1,010"_s);
    EXPECT_EQ(cell(Col::ANeu, 4), u"-0,500"_s);
    EXPECT_EQ(cell(Col::BNeu, 4), u"1,002"_s);
    EXPECT_EQ(cell(Col::Ref1, 3), QString()); // the right click typed nothing

    // F2 sends them through the change list and the password.
    EXPECT_EQ(noticeIcon, QMessageBox::Information); // a notice, not an error
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"zurück"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));
    const QStringList changes = passwort->Aenderungen->toPlainText().split(u'\n');
    ASSERT_EQ(changes.size(), 3) << changes.join(u'|').toStdString();
    EXPECT_TRUE(changes[1].startsWith(u" Druck Pumpe 1 "_s));
    EXPECT_TRUE(changes[2].startsWith(u" Durchfluss 1 "_s));
    EXPECT_TRUE(uploads()[0].contains(u",Druck Pumpe 1,bar,-777,1010,"_s));
    EXPECT_TRUE(uploads()[0].contains(u",Durchfluss 1,l/min,-500,1002,"_s));
    EXPECT_EQ(bench->device().points[1].a1000, -777);
    EXPECT_EQ(bench->device().points[3].b1000, 1002);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(configFile(u"Abgleichprotokoll_4711_20220315-143005.pdf"_s)); },
        kWaitMs));
}

// The authorisation dialog in both forms under the window manager: the window, its frame
// included, is 532 wide and 640 or 140 high, centred on the main window; the bottom panel
// fills the window below the change list and comment, and the prompt, password edit and
// buttons keep their places above its bottom edge.
TEST_F(OperatorPaths, AuthorisationDialogSizedAndCentred) {
    // The window manager has framed and placed the main window, as long before any dialog
    // on the bench PC.
    // A real frame: around the client on every side (while the manager maps the window, Qt
    // may report a frame that is not one yet, such as 1x1).
    const auto framed = [this] {
        const QRect frame = outerGeometry(*window);
        const QRect client = window->geometry();
        return frame.contains(client) && frame.width() > client.width() &&
               frame.height() > client.height();
    };
    ASSERT_TRUE(QTest::qWaitFor(framed, kWaitMs));
    struct Form {
        AuthorisationForm form;
        int height;
        int bottomPanelTop;
    };
    for (const Form& f : {Form{AuthorisationForm::Full, 640, TFoPasswort::kTopPanelHeight},
                          Form{AuthorisationForm::Compact, 140, 0}}) {
        SCOPED_TRACE(f.height);
        QRect frame;
        QRect client;
        QRect bottomPanel;
        std::map<QString, QRect> controls;
        QRect mainFrame;
        op.expect(u"TFoPasswort"_s, [&](QWidget* dialog) {
            // The dialog's frame is the one the window manager puts around the main window;
            // measured there, it does not depend on when the manager reports the dialog's.
            // Both are read while the dialog is up, where the manager has placed them.
            const QRect mainClient = window->geometry();
            mainFrame = outerGeometry(*window);
            client = dialog->geometry();
            frame = client.adjusted(
                mainFrame.left() - mainClient.left(), mainFrame.top() - mainClient.top(),
                mainFrame.right() - mainClient.right(), mainFrame.bottom() - mainClient.bottom());
            bottomPanel = passwort->Bottom_Panel->geometry();
            for (QWidget* control :
                 {static_cast<QWidget*>(passwort->Label1), static_cast<QWidget*>(passwort->Edit_PW),
                  static_cast<QWidget*>(passwort->BitBtn1),
                  static_cast<QWidget*>(passwort->BitBtn2)})
                controls[control->objectName()] = control->geometry();
            input::press(dialog->windowHandle(), Qt::Key_Escape);
        });
        EXPECT_FALSE(dialogs.authorise(f.form, u"geänderte Werte"_s).has_value());
        settle();

        EXPECT_EQ(frame.size(), QSize(TFoPasswort::kWindowWidth, f.height));
        EXPECT_LT(client.height(), frame.height()); // a real frame around it
        EXPECT_LE(std::abs(frame.center().x() - mainFrame.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - mainFrame.center().y()), 1)
            << qPrintable(u"%1,%2 %3x%4 on %5,%6 %7x%8"_s.arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(mainFrame.x())
                              .arg(mainFrame.y())
                              .arg(mainFrame.width())
                              .arg(mainFrame.height()));
        EXPECT_EQ(bottomPanel,
                  QRect(0, f.bottomPanelTop, client.width(), client.height() - f.bottomPanelTop));
        // Laid out for a panel 77 high, moved down by what the panel has more.
        const int down = bottomPanel.height() - TFoPasswort::kBottomDesignHeight;
        EXPECT_EQ(controls[u"Label1"_s].topLeft(), QPoint(8, 11 + down));
        EXPECT_EQ(controls[u"Edit_PW"_s], QRect(9, 39 + down, 137, 28));
        EXPECT_EQ(controls[u"BitBtn1"_s], QRect(169, 39 + down, 117, 28));
        EXPECT_EQ(controls[u"BitBtn2"_s], QRect(300, 39 + down, 96, 28));
    }
    EXPECT_EQ(op.shown().size(), 2);
}

// The controller's error reply comes in a box with the error icon of the general error box.
TEST_F(OperatorPaths, ControllerErrorReplyShowsTheErrorIcon) {
    sim::SimOptions options;
    options.port = 0;
    options.errorReply = true;
    bench = std::make_unique<sim::BenchSimulator>(sim::defaultDevice(), options);
    QString error;
    ASSERT_TRUE(bench->listen(&error)) << error.toStdString();
    services.session.client().setPort(bench->port());

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    op.expect(u"Fehler Keine Korrekturdaten vorhanden"_s, [&icon](QWidget* dialog) {
        icon = static_cast<QMessageBox*>(dialog)->icon();
        DialogOperator::pressing(Qt::Key_Return)(dialog);
    });
    functionKey(Qt::Key_F1);
    EXPECT_EQ(op.shown(),
              QStringList{u"QMessageBox: Abgleich: Fehler Keine Korrekturdaten vorhanden"_s});
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// F2 right after F1, before the controller has answered: F2 says "Bitte warten" and sends
// nothing, asks nothing; the answer, when it comes, fills the table, and nothing is recorded.
TEST_F(OperatorPaths, F2WhileF1AwaitsItsAnswerWaitsAndSendsNothing) {
    test::TestPeer peer;
    ASSERT_TRUE(peer.listen());
    services.session.client().setPort(peer.port());
    readFrom(peer);
    typeCells(Col::ANeu, 5, {{u"1,5"_s, Qt::Key_Return}});
    ASSERT_EQ(number(Col::ANeu, 5), 1.5);

    peer.clearReceived();
    ui(*window).memLog->clear();
    press(Qt::Key_F1);
    ASSERT_TRUE(peer.waitForReceived(2, kWaitMs));
    press(Qt::Key_F2);
    EXPECT_TRUE(protocol().contains(
        u"Bitte warten: Die Abgleichwerte werden von der SPS gelesen … (Esc bricht ab)"_s))
        << protocol().toStdString();
    EXPECT_TRUE(op.shown().isEmpty()) << op.shown().join(u'|').toStdString(); // no password
    peer.send(encodeAnsi(sim::correctionReply(sim::defaultDevice())));
    settle();
    EXPECT_EQ(workbench->state().anzMS, 40);
    EXPECT_NE(number(Col::ANeu, 5), 1.5);
    EXPECT_EQ(peer.received(), QByteArray("U;"));
    EXPECT_TRUE(op.shown().isEmpty()) << op.shown().join(u'|').toStdString();
    expectNothingRecorded();
}

// The controller resets the connection right after the upload record: whether it holds the
// values is not known. The upload is recorded so, one box names it, and the program goes on.
TEST_F(OperatorPaths, AConnectionResetAfterTheUploadRecordIsRecordedAndNamedOnce) {
    test::TestPeer peer;
    ASSERT_TRUE(peer.listen());
    services.session.client().setPort(peer.port());
    workbench->setReadBackWait(10 * kWaitMs); // only the reset ends the wait
    readFrom(peer);
    typeCells(Col::ANeu, 5, {{u"1,5"_s, Qt::Key_Return}});

    const QString box = u"Übertragung vom 15.03.2022 14:30:05 an Gerät 4711: Rücklesen nicht "
                        "bestätigt (Verbindung verloren)\nMit F1 prüfen, was die SPS hält."_s;
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s, u"Reset"_s));
    op.expect(box, DialogOperator::pressing(Qt::Key_Return));
    peer.clearReceived();
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return peer.received().startsWith("U4711,") && peer.received().endsWith(";"); },
        kWaitMs))
        << peer.received().constData();
    ASSERT_TRUE(workbench->waiting());
    peer.resetClient();
    settle();
    EXPECT_EQ(op.shown(), (QStringList{u"abgleich::TFoPasswort: Änderung der Abgleichwerte"_s,
                                       u"QMessageBox: Warnung: "_s + box}));
    EXPECT_TRUE(protocol().contains(u"Rücklesen: nicht bestätigt (Verbindung verloren)"_s))
        << protocol().toStdString();
    EXPECT_TRUE(QFile::exists(configFile(u"Log_4711.log"_s)));
    EXPECT_TRUE(fileBytes(configFile(u"Abgleich_4711.csv"_s)).contains("Spannung NT 1;V;1,500;"));
    const std::vector<UploadRow> rows = recordedUploads();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].readBack, kAnswerPending); // written before the record left
    EXPECT_EQ(workbench->records().lastState(rows[0].id),
              u"nicht bestätigt (Verbindung verloren)"_s);
    const QString report = configFile(u"Abgleichprotokoll_4711_20220315-143005.pdf"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !workbench->writingReports(); }, kWaitMs));
    EXPECT_TRUE(test::pdfText(fileBytes(report)).simplified().contains(u"Verbindung verloren"_s));

    // The program goes on: F1 opens the link anew and the controller's list fills the table;
    // it holds the old values, which the read names against the recorded upload.
    op.expect(u"Die SPS hält für Gerät 4711 andere Werte als die letzte aufgezeichnete "
              "Übertragung vom 15.03.2022 14:30:05"_s,
              DialogOperator::pressing(Qt::Key_Return));
    readFrom(peer);
    settle();
    // A new link: the client's own reconnection after the reset, or F1's. On a busy machine
    // a reconnection that outlasts its connect time is given up and tried again, so the
    // controller may have seen more than one.
    EXPECT_GE(peer.connections(), 2);
    ASSERT_EQ(op.shown().size(), 3); // the upload's box once
    EXPECT_TRUE(op.shown()[2].contains(u"MS 5 Spannung NT 1: gesendet a = 1500"_s))
        << op.shown()[2].toStdString();
}

// A controller that keeps other gains than it got: after the upload it is read back, and a
// warning names every point with the values sent and read.
TEST_F(OperatorPaths, ReadBackWarningNamesThePointsTheBenchDidNotTake) {
    restartBench([](sim::SimOptions& options) { options.skewStoredGain = true; });
    workbench->setReadBackWait(3000);
    read();
    typeCells(Col::ANeu, 2, {{u"-0,5"_s, Qt::Key_Return}});
    QString warning;
    op.expect(u"TFoPasswort"_s, DialogOperator::authorising(u"zyk-4711"_s));
    op.expect(u"andere Werte als gesendet"_s, [&warning](QWidget* dialog) {
        warning = static_cast<QMessageBox*>(dialog)->text();
        DialogOperator::pressing(Qt::Key_Return)(dialog);
    });
    functionKey(Qt::Key_F2);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(received.value(received.size() - 1), u"U;"_s); // read back after the upload
    EXPECT_TRUE(warning.contains(u"MS 2 Druck Pumpe 1: gesendet a = -500, b = 995; gelesen a = "
                                 "-500, b = 996"_s))
        << warning.toStdString();
    EXPECT_FALSE(warning.contains(u"of Druck 1"_s)) << warning.toStdString(); // no gain kept
    // The table shows what the bench holds, the gain it did not take marked.
    EXPECT_EQ(ui(*window).DGrid->shownText(Col::BSps, 2), u"0,996"_s);
    EXPECT_FALSE(workbench->table().cellNote(Col::BSps, 2).isEmpty());
    EXPECT_TRUE(workbench->table().cellNote(Col::ASps, 2).isEmpty());
    // The box stays on the screen: 15 points, the rest in the protocol.
    EXPECT_EQ(warning.count(u"gesendet a = "_s), 15) << warning.toStdString();
    EXPECT_TRUE(warning.contains(u"weitere (alle im Protokoll)"_s)) << warning.toStdString();
    int withGain = 0;
    for (const auto& point : sim::defaultDevice().points)
        withGain += isOffsetPoint(point.name) ? 0 : 1;
    EXPECT_TRUE(ui(*window).memLog->toPlainText().contains(
        u"Rücklesen: %1 von 40 Messstellen weichen ab"_s.arg(withGain)));
    EXPECT_TRUE(QFile::exists(configFile(u"Log_4711.log"_s)));
}

// The operator drags column borders of the table with the mouse: the other columns give way
// so that every column stays in view, and no caption is cut (its text with its spaces, the
// caption's padding and border fits its column, its ink is as wide as its letters, and none
// of it touches the column's edges).
TEST_F(OperatorPaths, ColumnDragsKeepEveryColumnInViewAndItsCaptionWhole) {
    read();
    PointGrid* grid = ui(*window).DGrid;
    QTableView* cells = grid->cellsView();
    QHeaderView* header = cells->horizontalHeader();
    const auto width = [&](int column) { return grid->columnWidth(column); };
    const auto dragBorder = [&](QTableView* view, int column, int by) {
        QHeaderView* h = view->horizontalHeader();
        const int edge = h->sectionViewportPosition(column) + h->sectionSize(column) - 1;
        input::drag(h->viewport(), QPoint(edge, h->height() / 2),
                    QPoint(edge + by, h->height() / 2));
        QCoreApplication::sendPostedEvents(); // the layouts the resize asked for
    };
    // How wide the letters of a text are when drawn alone in the header's font.
    const auto inkWidth = [&](const QString& text) {
        QImage image(300, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(header->font());
        painter.setPen(Qt::black);
        painter.drawText(20, 30, text);
        painter.end();
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 100) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return last - first + 1;
    };
    const auto everyColumnWhole = [&](const std::string& after) {
        const QImage shot = header->viewport()->grab().toImage();
        const QFontMetrics metrics(header->font());
        int right = 0;
        for (int column = PointGrid::kFixedColumns; column < Col::Count; ++column) {
            if (cells->isColumnHidden(column))
                continue;
            const int left = header->sectionViewportPosition(column);
            const int size = header->sectionSize(column);
            const std::string what = after + ", column " + std::to_string(column);
            EXPECT_EQ(left, right) << what; // none scrolled out at the left
            right = left + size;
            const QString caption = cells->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(size, metrics.horizontalAdvance(caption) + 2 * 2 + 1)
                << what; // padding, border
            int firstDark = -1;
            int lastDark = -1;
            for (int x = left; x < right && x < shot.width(); ++x)
                for (int y = 0; y < shot.height() - 1; ++y)
                    if (qGray(shot.pixel(x, y)) < 100) {
                        firstDark = firstDark < 0 ? x : firstDark;
                        lastDark = x;
                        break;
                    }
            EXPECT_GT(firstDark, left + 1) << what;
            EXPECT_LT(lastDark, right - 2) << what;
            // All of its letters: a caption cut at the padding has less ink across (a pixel
            // either side is the screen's smoothing).
            EXPECT_GE(lastDark - firstDark + 1, inkWidth(caption.trimmed()) - 2) << what;
        }
        EXPECT_LE(right, cells->viewport()->width()) << after;
        EXPECT_EQ(cells->horizontalScrollBar()->value(), 0) << after;
    };
    everyColumnWhole("at the start");

    // Ref 1 wider by 60 px: it takes them all, from the columns right of it.
    const int ref1 = width(Col::ref(1));
    const int aSps = width(Col::ASps);
    dragBorder(cells, Col::ref(1), 60);
    EXPECT_EQ(width(Col::ref(1)), ref1 + 60);
    EXPECT_EQ(width(Col::ASps), aSps);
    everyColumnWhole("Ref 1 wider by 60");
    // Far wider: only as far as the others keep their captions.
    dragBorder(cells, Col::ref(1), 700);
    EXPECT_GT(width(Col::ref(1)), ref1 + 60);
    everyColumnWhole("Ref 1 wider by 700 more");
    // tm 1 pushed narrower than its caption stays at its caption's width.
    dragBorder(cells, Col::tm(1), -100);
    everyColumnWhole("tm 1 narrower by 100");
    // The last column wider: the columns left of it give the room.
    const int bNeu = width(Col::BNeu);
    dragBorder(cells, Col::BNeu, 30);
    EXPECT_EQ(width(Col::BNeu), bNeu + 30);
    everyColumnWhole("b (NEU) wider by 30");
    // The table as wide as the chart lets it be, then a fixed column wider by far: only as
    // far as the data columns keep their captions.
    QSplitter* splitter = ui(*window).Splitter1;
    splitter->setSizes({splitter->width(), 0});
    QCoreApplication::sendPostedEvents(); // the layouts the new sizes asked for
    everyColumnWhole("the table widened");
    const int name = width(Col::Name);
    dragBorder(grid->fixedView(), Col::Name, 600);
    EXPECT_GT(width(Col::Name), name);
    everyColumnWhole("Name wider by 600");
    // The diff columns shown or hidden with "diff zeigen" share the room too.
    auto* settings = window->findChild<QListWidget*>(u"settings"_s);
    ASSERT_NE(settings, nullptr);
    const bool diffHidden = cells->isColumnHidden(Col::Diff1);
    const QRect item = settings->visualItemRect(settings->item(1));
    input::click(settings->viewport(), QPoint(item.left() + 8, item.center().y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cells->isColumnHidden(Col::Diff1) != diffHidden; }));
    everyColumnWhole("diff columns toggled");
}

// After a confirmed upload the table shows what the bench holds: a second F2 finds nothing
// changed. The comment kept from the first upload is not appended to: the dialog opens with
// the focus in the password; Shift+Tab selects the whole comment, which typing replaces, and
// Tab leaves it for the password, which never lands in the comment.
TEST_F(OperatorPaths, TheTableTellsTheTruthAfterAnUploadAndTheCommentIsReplacedNotAppended) {
    workbench->setReadBackWait(3000);
    read();
    typeCells(Col::ANeu, 5, {{u"1,5"_s, Qt::Key_Return}});
    op.expect(u"TFoPasswort"_s,
              DialogOperator::authorising(u"zyk-4711"_s, u"Jahresabgleich 2026"_s));
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 1; }, kWaitMs));
    ASSERT_TRUE(
        waitForProtocol(u"Spalten a (SPS) und b (SPS) zeigen die von der SPS bestätigten Werte."_s))
        << protocol().toStdString();
    EXPECT_EQ(ui(*window).DGrid->shownText(Col::ASps, 5), u"1,500"_s);
    EXPECT_EQ(number(Col::ANeu, 5), 1.5);

    // Nothing changed since: F2 asks first; "Nein" sends nothing.
    op.expect(u"Es wurden keine Änderungen vorgenommen"_s,
              DialogOperator::pressing(Qt::Key_Escape));
    functionKey(Qt::Key_F2);
    EXPECT_EQ(uploads().size(), 1);

    typeCells(Col::ANeu, 6, {{u"2,5"_s, Qt::Key_Return}});
    bool focusInPassword = false;
    bool commentSelected = false;
    op.expect(u"TFoPasswort"_s, [&](QWidget* dialog) {
        auto* password = dialog->findChild<QLineEdit*>(u"Edit_PW"_s);
        auto* comment = dialog->findChild<QPlainTextEdit*>(u"Kommentar"_s);
        focusInPassword = QApplication::focusWidget() == password;
        EXPECT_EQ(comment->toPlainText(), u"Jahresabgleich 2026"_s);
        input::press(dialog->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        commentSelected = QApplication::focusWidget() == comment &&
                          comment->textCursor().selectedText() == comment->toPlainText();
        input::type(dialog->windowHandle(), u"Zwischenabgleich"_s);
        input::press(dialog->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), password);
        input::type(dialog->windowHandle(), u"zyk-4711"_s);
        input::press(dialog->windowHandle(), Qt::Key_Return);
    });
    functionKey(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return uploads().size() == 2; }, kWaitMs));
    EXPECT_TRUE(focusInPassword);
    EXPECT_TRUE(commentSelected);
    const QByteArray log = fileBytes(configFile(u"Log_4711.log"_s));
    EXPECT_TRUE(log.contains(" Zwischenabgleich\r\nU4711,")) << log.constData();
    EXPECT_FALSE(log.contains("zyk-4711")) << log.constData();
    EXPECT_FALSE(log.contains('\t')) << log.constData();
    EXPECT_FALSE(log.contains("Jahresabgleich 2026Zwischen")) << log.constData();
    // The change list is read, not edited.
    EXPECT_TRUE(passwort->Aenderungen->isReadOnly());
}

// Inside the table Tab goes from cell to cell; Ctrl+Tab leaves it forward for the operation
// bar and Ctrl+Shift+Tab backward, with what was typed in the cell written into the table.
TEST_F(OperatorPaths, CtrlTabLeavesTheTableForwardAndBackward) {
    read();
    typeCells(Col::ref(1), 3, {{u"10"_s, Qt::Key_Tab}, {u"10,5"_s, Qt::Key_unknown}});
    ASSERT_TRUE(editorOpens());
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), ui(*window).Btn_Abgleichabfrage);
    EXPECT_EQ(number(Col::tm(1), 3), 10.5);
    clickCell(Col::ref(2), 3);
    ASSERT_TRUE(editorOpens());
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget* before = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(ui(*window).DGrid->isAncestorOf(before)) << before->objectName().toStdString();
    // The protocol's last control, which shows it has the focus (the chart takes none).
    EXPECT_EQ(before, ui(*window).NT_Auswahl) << before->objectName().toStdString();
}

// A 10 x 8 block from a spreadsheet through the real clipboard fills the pairs of points 3 to
// 12 cell by cell; Ctrl+Z takes it back and Ctrl+Y brings it again; a block that runs past
// the last point is refused whole and named; a selection copies as such a block.
TEST_F(OperatorPaths, ABlockFromASpreadsheetIsPastedUndoneAndCopied) {
    read();
    QStringList lines;
    // 10 r + c + c / 8: every value a double holds exactly, three decimals.
    const auto value = [](int r, int c) {
        return u"%1,%2"_s.arg(10 * r + c).arg(c * 125, 3, 10, QChar(u'0'));
    };
    for (int r = 0; r < 10; ++r) {
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << (c % 2 ? value(r, c) : value(r, c).replace(u',', u'.'));
        lines << cells.join(u'\t');
    }
    QGuiApplication::clipboard()->setText(lines.join(u"\r\n"_s) + u"\r\n"_s);
    clickCell(Col::ref(1), 3);
    press(Qt::Key_V, Qt::ControlModifier);
    const auto pasted = [&] {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 8; ++c)
                if (workbench->table().readCell(Col::Ref1 + c, 3 + r).value !=
                    (10 * r + c) + c * 0.125)
                    return false;
        return true;
    };
    EXPECT_TRUE(pasted());
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(ui(*window).DGrid->shownText(Col::Ref1 + c, 3 + r), value(r, c))
                << r << ' ' << c;
    EXPECT_TRUE(cell(Col::ref(1), 2).isEmpty());
    EXPECT_TRUE(cell(Col::ref(1), 13).isEmpty());
    press(Qt::Key_Z, Qt::ControlModifier);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_TRUE(cell(Col::Ref1 + c, 3 + r).isEmpty()) << r << ' ' << c;
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(pasted());

    // Past point 40: refused whole, nothing written.
    QGuiApplication::clipboard()->setText(u"1\t2\n3\t4\n5\t6\n"_s);
    clickCell(Col::ref(1), 39);
    op.expect(u"über die letzte Messstelle (40) hinaus"_s,
              DialogOperator::pressing(Qt::Key_Return));
    press(Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(cell(Col::ref(1), 39).isEmpty());
    EXPECT_TRUE(cell(Col::ref(1), 40).isEmpty());
    // A value typed into a cell, its editor still open, stays when the block pasted next is
    // refused; the editor opens again on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    clickCell(Col::ref(2), 39);
    ASSERT_TRUE(editorOpens());
    type(u"7"_s);
    // The editor's text, once it is open (the number as typed or as the table shows it).
    const auto editorHolds = [this](const QString& text) {
        return QTest::qWaitFor(
            [&] {
                const auto* editor = qobject_cast<QLineEdit*>(cellEditor());
                return editor && editor->text().startsWith(text);
            },
            kWaitMs);
    };
    ASSERT_TRUE(editorHolds(u"7"_s));
    op.expect(u"über die letzte Messstelle (40) hinaus"_s,
              DialogOperator::pressing(Qt::Key_Return));
    press(Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(number(Col::ref(2), 39), 7.0);
    EXPECT_TRUE(cell(Col::ref(2), 40).isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(editorHolds(u"7"_s));
    // Its own step of undo: Ctrl+Z takes it back, the editor opens on the empty cell.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(cell(Col::ref(2), 39).isEmpty());
    EXPECT_TRUE(editorHolds(QString()));

    // A click opens the cell's editor with its text selected: Ctrl+C copies that text. A
    // click on a cell that takes no typing (a (SPS)) selects the point whole, and Ctrl+C
    // copies it as the table shows it, a tab between cells.
    clickCell(Col::ref(2), 3);
    ASSERT_TRUE(editorOpens());
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value(0, 2));
    clickCell(Col::ASps, 3);
    ASSERT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    press(Qt::Key_C, Qt::ControlModifier);
    const QStringList fields = QGuiApplication::clipboard()->text().chopped(1).split(u'\t');
    ASSERT_EQ(fields.size(), Col::Count) << fields.join(u'|').toStdString();
    EXPECT_EQ(fields[Col::Ms], u"3"_s);
    EXPECT_EQ(fields[Col::Name], cell(Col::Name, 3).trimmed());
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(fields[Col::Ref1 + c], value(0, c)) << c;

    // A click on a point's name, a cell's editor open elsewhere: the keys then belong to
    // that point. Ctrl+C copies it; a block is refused there, not put into the open cell.
    clickCell(Col::ref(2), 3);
    ASSERT_TRUE(editorOpens());
    clickCell(Col::Name, 4);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"4\t"_s))
        << QGuiApplication::clipboard()->text().toStdString();
    QGuiApplication::clipboard()->setText(u"1\t2\n3\t4\n"_s);
    op.expect(u"nur in die Spalten Ref und tm"_s, DialogOperator::pressing(Qt::Key_Return));
    press(Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(cell(Col::ref(2), 3), value(0, 2));
    EXPECT_EQ(cell(Col::ref(1), 4), value(1, 0));
}

// On whatever screen the window opens (the suite runs this at 1280 x 800, 1366 x 768 and
// 1920 x 1080, each at scale 1, 1.5 and 2, on a desktop of its own), the window, its title
// bar and frame lie inside the work area, and the link and device fields can be reached
// (at scale 1 without scrolling, at larger scales scrolled into view).
// With ABGLEICH_SCREENSHOTS set, the screen is saved there to be looked at.
TEST(ScreenFit, TheWindowItsTitleBarAndItsFieldsAreOnTheScreen) {
    test::TemporaryWorkingDirectory workDir;
    // The bench address on loopback before the window exists (nothing is sent here anyway).
    ASSERT_TRUE(writeLoopbackSettings(u"127.0.0.1"_s));
    QtOperatorDialogs dialogs;
    test::TestServices services;
    const std::unique_ptr<test::TestWorkbench> workbench = services.workbench(dialogs);
    const auto ownSettings = test::windowSettings();
    TFoAbgleich window(*workbench, *ownSettings);
    dialogs.setMainWindow(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Framed by the window manager (a moment later on a busy machine), then fitted. Where
    // the manager has not told the frame yet, the room the window keeps for one counts.
    const auto isFramed = [&] {
        const QRect outer = outerGeometry(window);
        return outer != window.geometry() && outer.contains(window.geometry());
    };
    const bool toldInTime = QTest::qWaitFor(isFramed, 3000);
    // Then fitted into the work area, once the frame is known.
    const bool fitted = QTest::qWaitFor(
        [&] {
            return isFramed() &&
                   window.screen()->availableGeometry().contains(outerGeometry(window));
        },
        toldInTime ? kWaitMs : 0);
    const bool framed = toldInTime && isFramed();
    const QRect avail = window.screen()->availableGeometry();
    const QRect frame = framed ? outerGeometry(window) : window.geometry().adjusted(-8, -40, 8, 8);
    const QString where = u"screen %1x%2, work area %3,%4 %5x%6, frame %7,%8 %9x%10, window "_s
                              .arg(window.screen()->size().width())
                              .arg(window.screen()->size().height())
                              .arg(avail.x())
                              .arg(avail.y())
                              .arg(avail.width())
                              .arg(avail.height())
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height()) +
                          u"%1,%2 %3x%4"_s.arg(window.geometry().x())
                              .arg(window.geometry().y())
                              .arg(window.geometry().width())
                              .arg(window.geometry().height()) +
                          u" min "_s + QString::number(window.minimumWidth());
    EXPECT_TRUE(fitted || !toldInTime) << where.toStdString();
    EXPECT_TRUE(avail.contains(frame)) << where.toStdString();
    EXPECT_LT(frame.top(), window.geometry().top()) << where.toStdString(); // a title bar
    EXPECT_GE(window.geometry().top() - avail.top(), framed ? 1 : 40) << where.toStdString();
    EXPECT_LE(window.minimumWidth(), avail.width());
    EXPECT_LE(window.minimumHeight(), avail.height());
    const test::WindowControls c = test::ui(window);
    // Where the window is smaller than designed, the view scrolls to what is out of sight.
    auto* view = window.findChild<QScrollArea*>(u"Ansicht"_s);
    ASSERT_NE(view, nullptr);
    for (QWidget* control :
         std::initializer_list<QWidget*>{c.Btn_Connect, c.ED_IP, c.Ed_Geraetetyp, c.ED_GeraeteID}) {
        view->ensureWidgetVisible(control);
        const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
        // At least its start in sight, where it is clicked and typed into (a line edit is
        // scrolled to its cursor).
        EXPECT_TRUE(window.rect().contains(at.topLeft() + QPoint(4, 4)) &&
                    window.rect().contains(at.bottomLeft() + QPoint(4, -4)))
            << control->objectName().toStdString() << " at " << at.x() << ',' << at.y() << ' '
            << at.width() << 'x' << at.height() << " scroll "
            << view->horizontalScrollBar()->value() << '/' << view->horizontalScrollBar()->maximum()
            << " content " << view->widget()->width() << ' ' << where.toStdString();
    }
    // At scale 1 every screen from 1280 x 768 up shows every control without scrolling:
    // each button, field and list lies whole inside the window and the screen, and the
    // protocol keeps a few lines (the chart and the protocol gave way, not the controls).
    if (window.devicePixelRatio() == 1) {
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << where.toStdString();
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << where.toStdString();
        const QRect screen = window.screen()->geometry();
        int checked = 0;
        for (QWidget* control : window.findChildren<QWidget*>()) {
            const bool operated =
                qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control) ||
                qobject_cast<QListWidget*>(control);
            if (!operated || !control->isVisibleTo(&window))
                continue;
            ++checked;
            const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
            const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_TRUE(window.rect().contains(at) && screen.contains(global))
                << control->objectName().toStdString() << " (" << control->metaObject()->className()
                << ") at " << at.x() << ',' << at.y() << ' ' << at.width() << 'x' << at.height()
                << ' ' << where.toStdString();
        }
        EXPECT_GE(checked, 20) << where.toStdString(); // the bars' and the protocol's
        EXPECT_GE(c.memLog->viewport()->height(), 3 * c.memLog->fontMetrics().lineSpacing())
            << where.toStdString();
        EXPECT_GE(c.RegChart->width(), DeviationChart::kMinimumSize.width());
    }
    // Five-digit readings in the table read whole at every screen size and scale.
    PointTable& table = workbench->table();
    const QString values[] = {u"12345,678"_s, u"-99999,999"_s, u"99999,999"_s, u"-1000,5"_s};
    for (int row = 1; row <= 8; ++row) {
        table.setCellText(Col::Name, row, u"Druck %1"_s.arg(row));
        for (int pair = 1; pair <= Col::Pairs; ++pair) {
            table.setCellText(Col::ref(pair), row, values[(row + pair) % 4]);
            table.setCellText(Col::tm(pair), row, values[(row + pair + 1) % 4]);
        }
    }
    // The table's first rows in sight, for the screenshot.
    const QPoint gridAt = c.DGrid->mapTo(view->widget(), QPoint(0, 0));
    view->ensureVisible(gridAt.x(), gridAt.y(), 20, 20);
    QCoreApplication::sendPostedEvents();
    for (int row = 1; row <= 8; ++row)
        for (int column = Col::ref(1); column <= Col::tm(Col::Pairs); ++column)
            EXPECT_EQ(c.DGrid->shownText(column, row), c.DGrid->cellsView()
                                                           ->model()
                                                           ->index(PointGrid::viewRow(row), column)
                                                           .data()
                                                           .toString())
                << "row " << row << ", column " << column << ' ' << where.toStdString();
    if (const QByteArray shots = qgetenv("ABGLEICH_SCREENSHOTS"); !shots.isEmpty()) {
        const QString name = u"%1/screen-%2x%3-%4.png"_s.arg(QString::fromLocal8Bit(shots))
                                 .arg(window.screen()->size().width())
                                 .arg(window.screen()->size().height())
                                 .arg(window.devicePixelRatio());
        window.screen()->grabWindow(0).save(name);
    }
}
