// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/devicepanel.h"

#include "ui/controls.h"
#include "ui/windowlayout.h"
#include "workflow/workbench.h"

#include <QListWidget>
#include <QRegularExpressionValidator>

namespace abgleich {

namespace {

// The connect button's captions as it follows the link.
const QString kConnectCaption = QStringLiteral("Prüfstand verbinden");
// captionForLink compares the button's text with this caption to tell whether the button still
// shows an open link.
const QString kDisconnectCaption = QStringLiteral("trennen");

// The pattern also matches the empty string, so the field can be cleared; the validator is a child
// of the field it serves.
QValidator* digitsOnly(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parent);
}

// setText would reset the cursor and emit textChanged even for the same text, so a field already
// showing the text is left alone.
void setFieldText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

} // namespace

DevicePanel::DevicePanel(Workbench& bench, QWidget* parent)
    : AnchoredPanel(QStringLiteral("Panel_Geratedaten"),
                    {layout::kClientWidth, layout::kDeviceHeight}, parent),
      bench_(bench) {
    setFixedHeight(layout::kDeviceHeight);
    Btn_Connect = button("Btn_Connect", kConnectCaption);
    // The field starts with the bench's host before its textChanged connection exists, so building
    // the panel does not move the link.
    ED_IP = named(new QLineEdit(bench.host()), "ED_IP");
    ED_IP->setPlaceholderText(QStringLiteral("Prüfstandadresse eintragen"));
    Label2 = labelFor("Label2", QStringLiteral("IP"), ED_IP);
    Ed_Geraetetyp = named(new QLineEdit, "Ed_Geraetetyp");
    Label4 = labelFor("Label4", QStringLiteral("Geräteart"), Ed_Geraetetyp);
    ED_GeraeteID = named(new QLineEdit, "ED_GeraeteID");
    // Only digits can be typed or pasted into the device ID.
    ED_GeraeteID->setValidator(digitsOnly(ED_GeraeteID));
    Label1 = labelFor("Label1", QStringLiteral("Geräte ID"), ED_GeraeteID);
    Ed_SPSVersion = readOnlyField("Ed_SPSVersion");
    Label6 = labelFor("Label6", QStringLiteral("SPS Version"), Ed_SPSVersion);
    ED_AnzMS = readOnlyField("ED_AnzMS");
    ED_AnzMS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3 = labelFor("Label3", QStringLiteral("Anzahl Messstellen"), ED_AnzMS);
    Ed_Lastkalidate = readOnlyField("Ed_Lastkalidate");
    Label7 = labelFor("Label7", QStringLiteral("Letzte Korrektur"), Ed_Lastkalidate);
    ED_LastKaliTime = readOnlyField("ED_LastKaliTime");
    // This time field has no label beside it, so it names itself for a screen reader.
    ED_LastKaliTime->setAccessibleName(QStringLiteral("Letzte Korrektur, Uhrzeit"));

    settings = named(new QListWidget, "settings");
    settings->setFrameShape(QFrame::NoFrame);
    settings->setFont(QFont(QStringLiteral("Arial"), 9));
    settings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The toggles are addressed by row, so this order fixes which row each Toggle reads and
    // checks: "prot zeigen" first, "diff zeigen" second.
    for (const QString& text : {QStringLiteral("prot zeigen"), QStringLiteral("diff zeigen")}) {
        auto* item = new QListWidgetItem(text, settings);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }

    place(Btn_Connect, {8, 8, 160, 28});
    place(Label2, {178, 13, 18, 20});
    place(ED_IP, {198, 10, 120, 24});
    place(Label4, {332, 13, 70, 20});
    place(Ed_Geraetetyp, {404, 10, 90, 24});
    place(Label1, {508, 13, 68, 20});
    place(ED_GeraeteID, {578, 10, 80, 24});
    place(Label6, {672, 13, 84, 20});
    place(Ed_SPSVersion, {758, 10, 60, 24});
    place(Label3, {832, 13, 128, 20});
    place(ED_AnzMS, {962, 10, 50, 24});
    place(Label7, {1026, 13, 112, 20});
    place(Ed_Lastkalidate, {1140, 10, 92, 24});
    place(ED_LastKaliTime, {1236, 10, 72, 24});
    // Only the toggles get Top | Right; every other control keeps the default placement.
    place(settings, {layout::kClientWidth - 128, 2, 120, 40}, Top | Right);
    // Narrower than the row needs (the readings end at 1308, the toggles take 128 at the
    // right), as on a screen 1366 pixels wide, the device's readings take a second row below
    // the link and the device's name.
    placeNarrow(Label6, {8, 47, 84, 20});
    placeNarrow(Ed_SPSVersion, {94, 44, 60, 24});
    placeNarrow(Label3, {168, 47, 128, 20});
    placeNarrow(ED_AnzMS, {298, 44, 50, 24});
    placeNarrow(Label7, {362, 47, 112, 20});
    placeNarrow(Ed_Lastkalidate, {476, 44, 92, 24});
    placeNarrow(ED_LastKaliTime, {572, 44, 72, 24});
    // The narrow layout applies below 1308 + 8 + 128 = 1444 pixels. The panel then grows by 34,
    // which is how far each moved control drops: fields from y 10 to 44, labels from 13 to 47.
    setNarrowLayout(1308 + 8 + 128, layout::kDeviceHeight + 34);

    // The caption does not change here; it follows connectionChanged below.
    connect(Btn_Connect, &QPushButton::clicked, &bench, &Workbench::connectOrDisconnect);
    // Every change of the address, typed or restored from the settings file, moves the link.
    connect(ED_IP, &QLineEdit::textChanged, &bench, &Workbench::changeHost);
    // textEdited fires only for the operator's own edits, not for setText, so showDeviceFields
    // writing these fields does not send the values back to the bench.
    connect(ED_GeraeteID, &QLineEdit::textEdited, &bench, &Workbench::setDeviceId);
    connect(Ed_Geraetetyp, &QLineEdit::textEdited, &bench, &Workbench::setDeviceType);
    // A click on an item and a change of its check state each report the toggles.
    connect(settings, &QListWidget::itemClicked, this, &DevicePanel::togglesChanged);
    connect(settings, &QListWidget::itemChanged, this, &DevicePanel::togglesChanged);
    connect(&bench, &Workbench::deviceFieldsChanged, this, &DevicePanel::showDeviceFields);
    connect(&bench, &Workbench::connectionChanged, this, [this](bool open) {
        Btn_Connect->setText(open ? kDisconnectCaption : kConnectCaption);
    });
    showDeviceFields();
}

// This only ever restores the connect caption on a closed link; the disconnect caption comes from
// connectionChanged alone.
void DevicePanel::captionForLink(bool open) {
    if (!open && Btn_Connect->text() == kDisconnectCaption)
        Btn_Connect->setText(kConnectCaption);
}

bool DevicePanel::isChecked(Toggle toggle) const {
    return settings->item(toggle)->checkState() == Qt::Checked;
}

void DevicePanel::checkToggles() {
    // With signals blocked, checking both toggles here emits no itemChanged, so togglesChanged is
    // not sent for it.
    settings->blockSignals(true);
    settings->item(ProtZeigen)->setCheckState(Qt::Checked);
    settings->item(DiffZeigen)->setCheckState(Qt::Checked);
    settings->blockSignals(false);
}

void DevicePanel::showDeviceFields() {
    // This runs once at the end of construction and again on each deviceFieldsChanged. The last
    // correction's date and time are written in the bench's regional format.
    const DeviceFields& device = bench_.state().device;
    const RegionalSettings& rs = bench_.regional();
    setFieldText(ED_GeraeteID, device.geraeteId);
    setFieldText(Ed_Geraetetyp, device.geraetetyp);
    setFieldText(Ed_SPSVersion, device.spsVersion);
    setFieldText(ED_AnzMS, device.anzMS);
    setFieldText(Ed_Lastkalidate, device.lastCorrection.dateText(rs));
    setFieldText(ED_LastKaliTime, device.lastCorrection.timeText(rs));
}

} // namespace abgleich
