// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/devicetypedialog.h"

#include "core/numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace abgleich {

namespace {

// The decision rules the combo box offers, in this order. Each item's data is the rule's key, and
// showRisk and accept() turn that key back into a rule.
constexpr DecisionRule kRuleChoices[] = {DecisionRule::Simple, DecisionRule::GuardBand,
                                         DecisionRule::NonBinary,
                                         DecisionRule::SimpleWithoutUncertainty};

// Builds a right-aligned line edit that starts with value in the regional number format and
// carries the given object name; accept() parses its text back with the same settings.
QLineEdit* numberEdit(const char* name, double value, const RegionalSettings& rs) {
    auto* edit = new QLineEdit(formatGeneral(value, rs));
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

} // namespace

// settings_ starts as a copy of current and is written only in accept(), so a cancelled dialog
// leaves it equal to current.
TDeviceTypeDialog::TDeviceTypeDialog(const QString& deviceType, const DeviceTypeSettings& current,
                                     const RegionalSettings& rs, QWidget* parent)
    : QDialog(parent), settings_(current), rs_(rs) {
    setObjectName(QStringLiteral("FoGeraeteart"));
    setWindowTitle(QStringLiteral("Kalibrierung der Geräteart"));
    auto* caption = new QLabel(QStringLiteral("Geräteart %1").arg(deviceType));
    caption->setWordWrap(true);
    Akkreditiert = new QCheckBox(QStringLiteral("&akkreditierte Kalibrierung"));
    Akkreditiert->setObjectName(QStringLiteral("Akkreditiert"));
    Akkreditiert->setChecked(current.accredited);
    Entscheidungsregel = new QComboBox;
    Entscheidungsregel->setObjectName(QStringLiteral("Entscheidungsregel"));
    for (DecisionRule rule : kRuleChoices)
        Entscheidungsregel->addItem(ruleName(rule), ruleKey(rule));
    // findData gives -1 when the stored rule's key is not among kRuleChoices; std::max turns that
    // into index 0, the first choice (Simple).
    Entscheidungsregel->setCurrentIndex(
        std::max(0, Entscheidungsregel->findData(ruleKey(current.rule))));
    auto* risk = new QLabel;
    risk->setWordWrap(true);
    // Shows the risk text of the selected rule. A key that ruleOfKey cannot read falls back to
    // Simple, the same fallback accept() uses.
    const auto showRisk = [this, risk] {
        risk->setText(ruleRisk(ruleOfKey(Entscheidungsregel->currentData().toString())
                                   .value_or(DecisionRule::Simple)));
    };
    // Called once here so the label is filled before any index change fires the connection below.
    showRisk();
    connect(Entscheidungsregel, &QComboBox::currentIndexChanged, this, showRisk);
    Aufloesung = numberEdit("Aufloesung", current.uncertainty.resolution, rs_);
    Wiederholbarkeit = numberEdit("Wiederholbarkeit", current.uncertainty.repeatability, rs_);
    auto* form = new QFormLayout;
    form->addRow(Akkreditiert);
    form->addRow(QStringLiteral("&Entscheidungsregel:"), Entscheidungsregel);
    form->addRow(risk);
    form->addRow(QStringLiteral("Auf&lösung der Anzeige:"), Aufloesung);
    form->addRow(QStringLiteral("&Wiederholbarkeit (Standardabweichung):"), Wiederholbarkeit);
    auto* hint = new QLabel(QStringLiteral(
        "Die Wiederholbarkeit gilt für Messstellen mit weniger als drei Wertepaaren; ab drei "
        "Paaren zählt die Streuung der Paare um die Ausgleichsgerade. Akkreditiert: Senden "
        "(F2) und Nachmessung nur mit einem gültigen Prüfmittel mit Messunsicherheit."));
    hint->setWordWrap(true);
    Btn_OK = new QPushButton(QStringLiteral("OK"));
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setDefault(true);
    Btn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    Btn_Abbrechen->setObjectName(QStringLiteral("Btn_Abbrechen"));
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Abbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(560, 320);
}

// Both numbers are checked before anything is stored. At the first bad one, refuse warns, focuses
// and selects that edit, and returns without closing, so settings_ stays unchanged.
void TDeviceTypeDialog::accept() {
    const auto refuse = [this](QLineEdit* edit, const QString& why) {
        QMessageBox::warning(this, windowTitle(), why);
        edit->setFocus();
        edit->selectAll();
    };
    // Resolution must parse and be finite and above 0. Text that does not parse, a non-finite
    // result, 0 and negative values are all refused.
    const std::optional<double> resolution = tryStrToFloat(Aufloesung->text().trimmed(), rs_);
    if (!resolution || !std::isfinite(*resolution) || *resolution <= 0)
        return refuse(
            Aufloesung,
            QStringLiteral("Auflösung: „%1“ ist keine positive Zahl.").arg(Aufloesung->text()));
    const std::optional<double> repeatability =
        tryStrToFloat(Wiederholbarkeit->text().trimmed(), rs_);
    // Unlike resolution, repeatability may be exactly 0; only negative, non-finite or unparsable
    // values are refused.
    if (!repeatability || !std::isfinite(*repeatability) || *repeatability < 0)
        return refuse(Wiederholbarkeit,
                      QStringLiteral("Wiederholbarkeit: „%1“ ist keine Zahl ab 0.")
                          .arg(Wiederholbarkeit->text()));
    // Reached only when both numbers passed, so all four settings change together or not at all.
    settings_.accredited = Akkreditiert->isChecked();
    settings_.rule =
        ruleOfKey(Entscheidungsregel->currentData().toString()).value_or(DecisionRule::Simple);
    settings_.uncertainty = {*resolution, *repeatability};
    // The base accept closes the dialog as Accepted only after settings_ holds the new values.
    QDialog::accept();
}

} // namespace abgleich
