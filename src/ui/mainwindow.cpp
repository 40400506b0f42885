// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/mainwindow.h"

#include "state/workingstate.h"
#include "ui/controls.h"
#include "ui/datapanel.h"
#include "ui/deviationchart.h"
#include "ui/devicepanel.h"
#include "ui/formstorage.h"
#include "ui/functionkeys.h"
#include "ui/intspinedit.h"
#include "ui/operationbar.h"
#include "ui/pointgrid.h"
#include "ui/protocolpanel.h"
#include "ui/windowplacement.h"
#include "version.h"
#include "workflow/workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace abgleich {

// The title carries the program's version from kFileVersion.
QString TFoAbgleich::windowTitleText() {
    return QStringLiteral("Abgleichwerte für DUDI und ZYK ") + QLatin1String(kFileVersion);
}

// Abgleich.ini lies in the directory configDirFor gives for the current working directory, so the
// settings file depends on where the program is started from.
QString TFoAbgleich::AppIniFileStorageGetFileName() {
    return configDirFor(QDir::currentPath()) + QDir::separator() + QStringLiteral("Abgleich.ini");
}

// Puts the device panel and the operation bar above a vertical splitter with the data panel over
// the protocol panel, all inside a scroll area. It then wires the panels, the function keys and
// the settings storage together. Stored settings are not restored here but on the first show.
TFoAbgleich::TFoAbgleich(Workbench& bench, IniFile& settings, QWidget* parent)
    : QWidget(parent), bench_(bench) {
    setObjectName(QStringLiteral("FoAbgleich"));
    setWindowTitle(windowTitleText());
    setFont(QFont(QStringLiteral("Arial"), 10));
    resize(layout::kClientWidth, layout::kClientHeight);
    setMinimumSize(layout::kMinClientWidth, layout::kMinClientHeight);
    setMaximumHeight(layout::kMaxClientHeight);

    Panel_Geratedaten = new DevicePanel(bench, this);
    Operation_Panel = new OperationBar(bench, this);
    Splitter2 = named(new QSplitter(Qt::Vertical, this), "Splitter2");
    Splitter2->setHandleWidth(layout::kSplitterWidth);
    Splitter2->setChildrenCollapsible(false);
    Daten_panel = new DataPanel(bench);
    Log_Panel = new ProtocolPanel(bench);
    Splitter2->addWidget(Daten_panel);
    Splitter2->addWidget(Log_Panel);
    Log_Panel->setMinimumHeight(layout::kLeastLogHeight);
    // The data panel keeps its height when the window grows, and the protocol panel takes the
    // rest; it may never shrink below kLeastLogHeight.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({layout::kDataHeight, layout::kLogHeight});

    // The panels, in a view that scrolls where the window is smaller than they can give way
    // to (a screen narrower than 1280 pixels, or a larger scale); otherwise the view shows
    // no scroll bar.
    auto* content = named(new QWidget, "Inhalt");
    content->setMinimumWidth(layout::kLeastClientWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Panel_Geratedaten);
    column->addWidget(Operation_Panel);
    column->addWidget(Splitter2, 1);
    auto* view = named(new QScrollArea(this), "Ansicht");
    view->setFrameShape(QFrame::NoFrame);
    view->setWidgetResizable(true);
    view->setWidget(content);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(view);
    // Every panel must exist by now, since the tab order reads their widgets.
    applyTabOrder();

    connect(Panel_Geratedaten, &DevicePanel::togglesChanged, this, &TFoAbgleich::settingsClick);
    connect(Daten_panel, &DataPanel::pointClicked, Operation_Panel->Ed_MS, &IntSpinEdit::setValue);
    // The grid's reason for refusing is thrown as an AppError inside bench_.guarded, so a refusal
    // is handled like any error thrown there.
    connect(Daten_panel->DGrid, &PointGrid::refused, this,
            [this](const QString& why) { bench_.guarded([&why] { throw AppError(why); }); });
    keys_ = new FunctionKeys(this);
    connect(keys_, &FunctionKeys::operationRequested, this, &TFoAbgleich::FormKeyDown);
    // The keys ask the workbench whether it is waiting, and a cancel request ends that wait.
    keys_->setWaiting([this] { return bench_.waiting(); });
    connect(keys_, &FunctionKeys::cancelRequested, this, [this] { bench_.cancelWait(); });
    // The storage keeps the grid's column widths and the grid panel's width through these
    // callbacks, so they must refer to a Daten_panel that already exists.
    storage_ = std::make_unique<FormStorage>(
        *this, settings,
        FormStorage::Callbacks{
            [this] { return Daten_panel->columnWidthsText(); },
            [this](const QString& widths) { Daten_panel->restoreColumnWidths(widths); },
            [this](QWidget*, int width) { Daten_panel->setGridPanelWidth(width); }});
    Panel_Geratedaten->checkToggles();
    // The plant server with this bench's name and code, and who signs the reports with which
    // reference standard: the workbench had them from the settings file; edits go back there.
    connect(&bench_, &Workbench::plantSettingsChanged, this, [this](const PlantSettings& edited) {
        // Each edit is written to the settings file and saved at once, not only when the window
        // closes.
        storePlantSettings(storage_->file(), edited);
        storage_->file().save();
    });
    connect(&bench_, &Workbench::reportSettingsChanged, this, [this](const ReportSettings& edited) {
        storeReportSettings(storage_->file(), edited);
        storage_->file().save();
    });
}

// The icon comes in three sizes so the platform can choose one, and the desktop file name lets the
// desktop match the window to its entry.
void applyApplicationIdentity() {
    QIcon icon;
    for (const int size : {32, 64, 256})
        icon.addFile(QStringLiteral(":/abgleich/ui/icons/abgleich-%1.png").arg(size),
                     QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

TFoAbgleich::~TFoAbgleich() {
    // A window that goes without being closed still saves its settings.
    if (!storage_->saved())
        storage_->save();
}

// Tab moves through the device panel, the protocol panel, the grid and then the operation bar, in
// the order of this list.
void TFoAbgleich::applyTabOrder() {
    const DevicePanel& d = *Panel_Geratedaten;
    const OperationBar& o = *Operation_Panel;
    const ProtocolPanel& p = *Log_Panel;
    const QList<QWidget*> order = {
        d.Btn_Connect,
        d.ED_IP,
        d.Ed_Geraetetyp,
        d.ED_GeraeteID,
        d.Ed_SPSVersion,
        d.ED_AnzMS,
        d.Ed_Lastkalidate,
        d.ED_LastKaliTime,
        d.settings,
        p.Btn_Z,
        p.Btn_T,
        p.Btn_A,
        p.Btn_SendData,
        p.edtDataToSend,
        p.Btn_Clear,
        p.memLog,
        p.Btn_EA,
        p.NT_Auswahl, // the chart takes no focus
        Daten_panel->DGrid->cellsView(),
        o.Btn_Abgleichabfrage,
        o.Btn_Abgleichsenden,
        o.Btn_Import,
        o.Btn_ResetTab,
        o.Btn_ComputeMS,
        o.Btn_computeAll,
        o.Ed_MS,
        o.BTN_Test,
    };
    // Links each widget to the next one: 27 widgets give 26 calls, and the bound stops before the
    // last widget, which has no successor.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Showing the protocol gives the data panel its remembered height and the protocol panel whatever
// is left. For example, a splitter 600 high with a 6-pixel handle and datenPanelHeight_ 400 gives
// sizes 400 and 194. The max keeps a size from going negative when the splitter is lower than the
// remembered height. The difference columns stay hidden unless DiffZeigen is checked.
void TFoAbgleich::settingsClick() {
    if (Panel_Geratedaten->isChecked(DevicePanel::ProtZeigen)) {
        Log_Panel->show();
        const int total = Splitter2->height() - Splitter2->handleWidth();
        Splitter2->setSizes({datenPanelHeight_, std::max(0, total - datenPanelHeight_)});
    } else {
        Log_Panel->hide();
    }
    bench_.table().setDiffColumnsHidden(!Panel_Geratedaten->isChecked(DevicePanel::DiffZeigen));
}

void TFoAbgleich::FormKeyDown(int key, Qt::KeyboardModifiers) {
    // An open cell editor is committed first, so that an operation started by key works with the
    // value just typed.
    Daten_panel->DGrid->cellsView()->commitOpenEditor();
    // F1 reads, F2 uploads, F3 imports, F4 recalculates the point in Ed_MS and F12 recalculates
    // all; any other key does nothing.
    switch (key) {
    case Qt::Key_F1:
        bench_.readCorrectionData(Trigger::FunctionKey);
        break;
    case Qt::Key_F2:
        bench_.upload();
        break;
    case Qt::Key_F3:
        bench_.importRecord();
        break;
    case Qt::Key_F4:
        bench_.recalculatePoint(Operation_Panel->Ed_MS->value());
        break;
    case Qt::Key_F12:
        bench_.recalculateAll(Trigger::FunctionKey);
        break;
    default:
        break;
    }
}

// Runs its work only on the first show. It restores the stored settings, centres the window on its
// screen when the storage did not place it, and fits the window to the screen now and again after
// kFramedAfterMs.
void TFoAbgleich::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    bench_.guarded([this] { storage_->restore(); });
    Panel_Geratedaten->captionForLink(bench_.linkOpen());
    if (const QScreen* s = screen(); s && !storage_->placed())
        move(s->availableGeometry().center() - rect().center());
    fitToScreen();
    // Once the window manager has framed the window, its real frame is known.
    QTimer::singleShot(kFramedAfterMs, this, &TFoAbgleich::fitToScreen);
}

// A maximized or full-screen window is left as it is. For example, a work area of 1366×728 at 0,0
// with the assumed frame 8,40,8,8 leaves room for 1350×680. A window of 1400×800 is then cut to
// 1350×680 and placed at x 8, y 40, because each clamp has equal bounds.
void TFoAbgleich::fitToScreen() {
    const QScreen* s = screen();
    if (!s || isMaximized() || isFullScreen())
        return;
    const QRect avail = s->availableGeometry();
    const QRect inner = geometry();
    const QRect outer = outerGeometry(*this);
    // The frame the window manager adds; before it has framed the window, room for a title
    // bar and borders.
    const QMargins frame =
        outer == inner ? QMargins(8, 40, 8, 8)
                       : QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QSize room(avail.width() - frame.left() - frame.right(),
                     avail.height() - frame.top() - frame.bottom());
    // On a screen smaller than designed, the designed minimum gives way (never above the
    // window's own size then, so that knowing the real frame later grows nothing).
    const QSize size = inner.size().boundedTo(room);
    setMinimumSize(
        QSize(layout::kMinClientWidth, layout::kMinClientHeight).boundedTo(room).boundedTo(size));
    // The title bar and the whole frame inside the work area.
    const int x = std::clamp(inner.left(), avail.left() + frame.left(),
                             avail.right() + 1 - frame.right() - size.width());
    const int y = std::clamp(inner.top(), avail.top() + frame.top(),
                             avail.bottom() + 1 - frame.bottom() - size.height());
    // The geometry is set only when it changes, so an already fitting window is not moved or
    // resized.
    if (QRect(x, y, size.width(), size.height()) != inner)
        setGeometry(x, y, size.width(), size.height());
}

// Saves the settings before the workbench closes and always accepts the close. The destructor then
// finds them saved and does not save again.
void TFoAbgleich::closeEvent(QCloseEvent* event) {
    storage_->save();
    bench_.close();
    event->accept();
}

} // namespace abgleich
