// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "scripted/scripteddialogs.h"
#include "support/qtprint.h"
#include "support/windowcontrols.h"
#include "support/windowservices.h"
#include "support/windowsettings.h"
#include "support/workdir.h"
#include "ui/anchoredpanel.h"
#include "ui/formstorage.h"
#include "ui/mainwindow.h"
#include "ui/pointgrid.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::ScriptedDialogs;
using test::ui;

namespace {

// Windows started one after the other in the same working directory, as on a bench PC.
class Settings : public ::testing::Test {
protected:
    // The file sits under config in the temporary working directory, the same path each window
    // started by this fixture reads and writes.
    QString iniPath() const { return workDir_.filePath(u"config/Abgleich.ini"_s); }
    // The directory is made first because a case may run before any window has created it; the
    // caller supplies the keys with their own CRLF line ends, and the file is closed when QFile
    // goes out of scope, before start() reads it.
    void writeIni(const QByteArray& keys) {
        QDir().mkpath(workDir_.filePath(u"config"_s));
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[FoAbgleich]\r\n" + keys);
    }
    // A missing or unreadable file yields empty bytes, so the first test checks that the file
    // exists before checking that it is empty.
    QByteArray iniBytes() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The first line starting with the key and '=' wins; trimmed() drops the '\r' of the CRLF line
    // ends, and the '=' keeps "NormPos" from matching "NormPos(1920x1080)=...".
    QString iniValue(const QString& key) const {
        for (const QByteArray& line : iniBytes().split('\n')) {
            const QString text = QString::fromLatin1(line).trimmed();
            if (text.startsWith(key + u'='))
                return text.mid(key.size() + 1);
        }
        return u"<missing>"_s;
    }

    // The workbench and settings object go into the fixture's vectors because the window holds
    // references to them, so they must outlive each window the tests keep as a local.
    std::unique_ptr<TFoAbgleich> start() {
        benches.push_back(services.workbench(dialogs));
        settingsFiles.push_back(test::windowSettings()); // read afresh, as at a start
        auto window = std::make_unique<TFoAbgleich>(*benches.back(), *settingsFiles.back());
        // The window is shown and exposed so that geometry, splitter and panel widths are real
        // before any test reads or stores them.
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    test::TemporaryWorkingDirectory workDir_;
    ScriptedDialogs dialogs;
    test::TestServices services;
    std::vector<std::unique_ptr<test::TestWorkbench>> benches; // one for each window started
    std::vector<std::unique_ptr<IniFile>> settingsFiles;       // likewise
};

} // namespace

// The first start only creates an empty file; the keys are written when the window closes, in a
// fixed order: eight placement keys, one key per FormStorage property, then the column widths.
TEST_F(Settings, FirstRunCreatesTheFileThenFillsItInOrder) {
    auto window = start();
    EXPECT_TRUE(QFile::exists(iniPath()));
    EXPECT_TRUE(iniBytes().isEmpty());
    EXPECT_EQ(ui(*window).DGrid->columnWidth(2), 60); // the default widths 40,120,60
    window->close();

    QStringList keys;
    const QList<QByteArray> lines = iniBytes().split('\n');
    // With CRLF line ends, splitting on '\n' leaves a '\r' at the end of every line, the section
    // header included.
    ASSERT_EQ(lines.value(0), QByteArray("[FoAbgleich]\r"));
    // Blank pieces are skipped, such as the empty piece after the final '\n'.
    for (const QByteArray& line : lines.mid(1)) {
        if (line.trimmed().isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r'));
        // indexOf returns -1 for a line without '=', and left(-1) keeps the whole line, which then
        // shows up as a wrong key.
        keys << QString::fromLatin1(line.left(line.indexOf('=')));
    }
    QStringList expected = {u"FormVersion"_s,
                            u"ShowCmd"_s,
                            u"Flags"_s,
                            u"PixelsPerInch"_s,
                            u"MinMaxPos(1920x1080)"_s,
                            u"MinMaxPos"_s,
                            u"NormPos(1920x1080)"_s,
                            u"NormPos"_s};
    for (const FormStorage::Property& p : FormStorage::properties())
        expected << QLatin1String(p.control) + u'_' + QLatin1String(p.name);
    expected << u"Dgrid.columnwidths"_s;
    EXPECT_EQ(keys, expected);
    // 8 placement keys, 69 properties and 1 width key give 78, which pins the length of the
    // property table.
    EXPECT_EQ(keys.size(), 8 + 69 + 1);

    EXPECT_EQ(iniValue(u"FormVersion"_s), u"0"_s);
    EXPECT_EQ(iniValue(u"ShowCmd"_s), u"1"_s);
    EXPECT_EQ(iniValue(u"PixelsPerInch"_s), u"96"_s);
    EXPECT_EQ(iniValue(u"MinMaxPos"_s), u"-1,-1,-1,-1"_s);
    EXPECT_EQ(iniValue(u"Btn_T_Visible"_s), u"TRUE"_s);
    EXPECT_EQ(iniValue(u"Btn_ResetTab_Visible"_s), u"FALSE"_s);
    EXPECT_EQ(iniValue(u"ED_IP_Text"_s), u"192.168.100.10"_s);
    EXPECT_EQ(iniValue(u"Gridpanel_Width"_s), u"1077"_s);
    EXPECT_EQ(iniValue(u"Dgrid.columnwidths"_s), u"40,120,60,"_s);
    const QRect g = window->normalGeometry();
    // NormPos holds left, top, right, bottom with right = left + width; a window at 100,50 sized
    // 1600x900 gives "100,50,1700,950".
    EXPECT_EQ(iniValue(u"NormPos"_s), u"%1,%2,%3,%4"_s.arg(g.left())
                                          .arg(g.top())
                                          .arg(g.left() + g.width())
                                          .arg(g.top() + g.height()));
}

// The first window changes one value of each stored kind; its close writes them, and the second
// start must restore every one.
TEST_F(Settings, RoundTrip) {
    {
        auto w = start();
        w->setGeometry(100, 50, 1600, 900);
        ui(*w).Btn_ResetTab->show();
        ui(*w).Btn_T->hide();
        ui(*w).Btn_A->setText(u"A!"_s);
        ui(*w).Label3->setText(u"Messstellen"_s);
        ui(*w).Btn_Z->setProperty("CommandLinkHint", u"Nullen"_s);
        ui(*w).Operation_Panel->setControlLeft(ui(*w).Btn_ResetTab, 700);
        ui(*w).Log_Panel->setControlTop(ui(*w).Btn_A, 3);
        ui(*w).ED_IP->setText(u"127.0.0.1"_s);
        // The grid panel gets 900 px, the width checked on Gridpanel after the restart.
        ui(*w).Splitter1->setSizes({900, ui(*w).Splitter1->width() - 905});
        ui(*w).DGrid->setColumnWidth(0, 50);
        ui(*w).DGrid->setColumnWidth(1, 130);
        ui(*w).DGrid->setColumnWidth(2, 70);
        // Pending layout and resize events are delivered so that the sizes just set are the ones
        // close() stores.
        QApplication::processEvents();
        w->close();
    }
    auto w = start();
    EXPECT_EQ(w->geometry(), QRect(100, 50, 1600, 900));
    EXPECT_FALSE(ui(*w).Btn_ResetTab->isHidden());
    EXPECT_TRUE(ui(*w).Btn_T->isHidden());
    EXPECT_EQ(ui(*w).Btn_A->text(), u"A!"_s);
    EXPECT_EQ(ui(*w).Label3->text(), u"Messstellen"_s);
    EXPECT_EQ(ui(*w).Btn_Z->property("CommandLinkHint").toString(), u"Nullen"_s);
    EXPECT_EQ(ui(*w).Btn_ResetTab->x(), 700);
    EXPECT_EQ(ui(*w).Btn_A->y(), 3);
    EXPECT_EQ(ui(*w).ED_IP->text(), u"127.0.0.1"_s);
    EXPECT_EQ(services.session.client().host(),
              u"127.0.0.1"_s); // the link follows the stored address
    EXPECT_EQ(ui(*w).Gridpanel->width(), 900);
    EXPECT_EQ(ui(*w).DGrid->columnWidth(0), 50);
    EXPECT_EQ(ui(*w).DGrid->columnWidth(1), 130);
    EXPECT_EQ(ui(*w).DGrid->columnWidth(2), 70);
    EXPECT_TRUE(dialogs.shown.empty());
}

// Each case writes only its own lines, starts a window and checks the two buttons and Btn_A's top;
// ja, TRUE, Y and yes show a button, Nein, n, 0 and an empty value hide it.
TEST_F(Settings, StoredValuesAsOperatorsWriteThem) {
    struct Case {
        QByteArray line;
        bool resetShown;
        bool tShown;
        int aTop;
    };
    // Btn_A's top as designed, which a value that is not taken leaves in place.
    const int designTop = 6;
    const Case cases[] = {
        {"Btn_ResetTab_Visible=ja\r\nBtn_T_Visible=Nein\r\n", true, false, designTop},
        {"Btn_ResetTab_Visible=TRUE\r\nBtn_T_Visible=n\r\n", true, false, designTop},
        {"Btn_ResetTab_Visible=Y\r\nBtn_T_Visible=0\r\n", true, false, designTop},
        {"Btn_ResetTab_Visible=yes\r\nBtn_T_Visible=\r\n", true, false, designTop},
        {"Btn_ResetTab_Visible=2\r\nBtn_T_Visible=vielleicht\r\n", true, true, designTop},
        {"Btn_A_Top=\r\n", false, true, 0},
        {"Btn_A_Top=abc\r\n", false, true, designTop},
        {"FormVersion=-1\r\nBtn_ResetTab_Visible=ja\r\nBtn_A_Top=1\r\nDgrid.columnwidths=1,2,3,"
         "\r\n",
         false, true, designTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        writeIni(c.line);
        auto w = start();
        EXPECT_EQ(!ui(*w).Btn_ResetTab->isHidden(), c.resetShown);
        EXPECT_EQ(!ui(*w).Btn_T->isHidden(), c.tShown);
        EXPECT_EQ(ui(*w).Btn_A->y(), c.aTop);
        w->close();
        // Every close writes FormVersion 0, even over the -1 of the last case, whose other values
        // are not applied.
        EXPECT_EQ(iniValue(u"FormVersion"_s), u"0"_s);
        // Removing the file lets the next case start from nothing but its own lines.
        QFile::remove(iniPath());
    }
}

// Values the settings file holds out of range take their defaults, and only those are written
// back: a column width outside 10 to 1000 px, a grid panel narrower than 100 px or wider
// than the screen, a window larger than the screen's work area.
TEST_F(Settings, ValuesOutOfRangeTakeTheirDefaults) {
    const struct {
        QByteArray keys;
        QString widths;
        bool defaultPanel; // a wide column widens the panel the window gives the table
    } cases[] = {
        {"Dgrid.columnwidths=40,-5,99999,\r\nGridpanel_Width=50\r\nNormPos=0,0,5000,3000\r\n",
         u"40,120,60,"_s, true},
        {"Dgrid.columnwidths=9,1001,1000,\r\nGridpanel_Width=99999\r\nNormPos=0,0,1921,900\r\n",
         u"40,120,1000,"_s, false},
    };
    // The panel width of a start without a settings file is the default the first case must fall
    // back to.
    int defaultPanelWidth = 0;
    {
        auto w = start();
        defaultPanelWidth = ui(*w).Gridpanel->width();
        w->close();
        QFile::remove(iniPath());
    }
    // Case one: -5 and 99999 become 120 and 60, 50 px is too narrow and 5000x3000 exceeds the
    // screen. Case two: 9 becomes 40, 1001 becomes 120 and 1000 is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        writeIni(c.keys);
        auto w = start();
        EXPECT_EQ(ui(*w).DGrid->columnWidth(1), 120);
        if (c.defaultPanel) {
            EXPECT_EQ(ui(*w).Gridpanel->width(), defaultPanelWidth);
        }
        // Every case stays inside the 1920x1080 screen whether or not the panel kept its default.
        EXPECT_LT(ui(*w).Gridpanel->width(), 1920);
        EXPECT_LE(w->frameGeometry().width(), 1920);
        EXPECT_LE(w->frameGeometry().height(), 1080);
        w->close();
        EXPECT_EQ(iniValue(u"Dgrid.columnwidths"_s), c.widths);
        QFile::remove(iniPath());
    }
}

// A stored "trennen" on the connect button says what clicking it does not do while the link is
// closed: it gives way to "Prüfstand verbinden"; a plant's own caption stays.
TEST_F(Settings, ConnectCaptionFollowsTheClosedLink) {
    const std::pair<QByteArray, QString> cases[] = {
        {"Btn_Connect_Caption=trennen\r\n", u"Prüfstand verbinden"_s},
        {"Btn_Connect_Caption=Verbinden Halle 3\r\n", u"Verbinden Halle 3"_s},
    };
    // Each case starts from its own file, so the caption seen comes only from that case's line.
    for (const auto& [keys, caption] : cases) {
        SCOPED_TRACE(keys.toStdString());
        writeIni(keys);
        auto w = start();
        EXPECT_EQ(ui(*w).Btn_Connect->text(), caption);
        w->close();
        QFile::remove(iniPath());
    }
}

TEST_F(Settings, PlacementRules) {
    // Another desktop's keys stay; this desktop's are added; the plain ones follow.
    writeIni("MinMaxPos(1024x768)=1,2,3,4\r\nNormPos(1024x768)=0,0,1600,740\r\n"
             "NormPos=10,20,1610,760\r\n");
    {
        auto w = start();
        // The stored 10,20,1610,760 becomes a 1600x740 rectangle at 10,20.
        EXPECT_EQ(w->geometry(),
                  QRect(10, 20, 1600, 740)); // the plain key, no suffix for 1920x1080
        w->close();
    }
    EXPECT_EQ(iniValue(u"MinMaxPos(1024x768)"_s), u"1,2,3,4"_s);
    EXPECT_EQ(iniValue(u"NormPos(1024x768)"_s), u"0,0,1600,740"_s);
    // On close this desktop's suffixed key is added with the same value as the plain key.
    EXPECT_EQ(iniValue(u"NormPos(1920x1080)"_s), u"10,20,1610,760"_s);
    EXPECT_EQ(iniValue(u"NormPos"_s), u"10,20,1610,760"_s);

    // Off every monitor: not applied, the window is centred.
    writeIni("NormPos=3000,3000,4600,3900\r\n");
    {
        auto w = start();
        EXPECT_LT(w->geometry().right(), 1920);
        // Centred means the middle lies within 2 px of 960.
        EXPECT_NEAR(w->geometry().center().x(), 960, 2); // centred on the 1920-pixel screen
        w->close();
    }

    // Another pixel density: the rectangle is not applied, the window state is.
    writeIni("PixelsPerInch=120\r\nNormPos=10,20,1610,760\r\nShowCmd=3\r\n");
    auto w = start();
    // ShowCmd=3 is still applied and gives a maximised window, though the rectangle is not.
    EXPECT_NE(w->normalGeometry().topLeft(), QPoint(10, 20));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
}

// Flags=2 survives the write-back only when the stored rectangle was applied; in every other case
// it is written as 0.
TEST_F(Settings, FlagsAreKeptOnlyWithAnAppliedPlacement) {
    const std::pair<const char*, QByteArray> cases[] = {
        {"another pixel density", "PixelsPerInch=120\r\nNormPos=10,20,1610,760\r\n"},
        {"off every monitor", "NormPos=3000,3000,4600,3900\r\n"},
        {"no placement", ""},
        {"applied", "NormPos=10,20,1610,760\r\n"},
    };
    for (const auto& [name, placement] : cases) {
        SCOPED_TRACE(name);
        const bool applied = std::string(name) == "applied";
        writeIni("Flags=2\r\n" + placement);
        auto w = start();
        EXPECT_EQ(w->geometry() == QRect(10, 20, 1600, 740), applied);
        w->close();
        // The window is destroyed before the file is read, so whatever close and destruction write
        // is already there.
        w.reset();
        EXPECT_EQ(iniValue(u"Flags"_s), applied ? u"2"_s : u"0"_s);
    }
}

// With read permission only, the window still applies the file's values, and after close the
// bytes, comment line included, are unchanged.
TEST_F(Settings, WriteProtectedFileKeepsItsBytes) {
    writeIni("Btn_ResetTab_Visible=ja\r\n; Anmerkung\r\n");
    const QByteArray original = iniBytes();
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto w = start();
    EXPECT_FALSE(ui(*w).Btn_ResetTab->isHidden()); // its values are applied all the same
    w->close();
    w.reset();
    EXPECT_EQ(iniBytes(), original);
}

// Halves go to the even neighbour, 40.5 to 40 and 41.5 to 42, and every width is followed by a
// comma, the last one included.
TEST_F(Settings, ColumnWidths) {
    const double halves[] = {40.5, 41.5, 60};
    EXPECT_EQ(FormStorage::columnWidthsText(halves), u"40,42,60,"_s);

    // A bad part: the error box after everything else, the widths before it set.
    writeIni("Dgrid.columnwidths=44,x,60,\r\nBtn_ResetTab_Visible=ja\r\n");
    // Parsing stops at the bad part: 44 is set, the second column keeps its default 120, the other
    // keys are still applied, and exactly one error box follows.
    auto w = start();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], (ScriptedDialogs::Shown{ScriptedDialogs::Kind::ErrorBox,
                                                        u"'x' ist kein gültiger Integerwert."_s}));
    EXPECT_EQ(ui(*w).DGrid->columnWidth(0), 44);
    EXPECT_EQ(ui(*w).DGrid->columnWidth(1), 120);
    EXPECT_FALSE(ui(*w).Btn_ResetTab->isHidden());

    // Fewer than three parts: the error names the empty part.
    dialogs.shown.clear();
    // The old window is closed before the file is replaced; closing it later would write its own
    // values over the new line.
    w->close();
    // Without a trailing comma only two parts are given, so the third is empty; 44 and 45 are
    // still applied before the error.
    writeIni("Dgrid.columnwidths=44,45\r\n");
    auto again = start();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, u"'' ist kein gültiger Integerwert."_s);
    EXPECT_EQ(ui(*again).DGrid->columnWidth(1), 45);
}
