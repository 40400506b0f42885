// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/calibrationdialogs.h"

#include "core/numbers.h"
#include "ui/dialogbuttons.h"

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

// The order of the decision rule list as it appears in the dialog.
constexpr DecisionRule kRuleChoices[] = {DecisionRule::Simple, DecisionRule::GuardBand,
                                         DecisionRule::NonBinary,
                                         DecisionRule::SimpleWithoutUncertainty};

// A right-aligned edit with `name` as its object name.
QLineEdit* numberEdit(const char* name, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// Starts with the value in the general format of the regional settings.
QLineEdit* numberEdit(const char* name, double value, const RegionalSettings& rs) {
    return numberEdit(name, formatGeneral(value, rs));
}

// Refuses what was typed into `edit`: says why, and puts the cursor back there.
void refuse(QDialog* dialog, QLineEdit* edit, const QString& why) {
    // The message takes the dialog's title; the text is selected so the next key typed replaces
    // the refused input.
    QMessageBox::warning(dialog, dialog->windowTitle(), why);
    edit->setFocus();
    edit->selectAll();
}

// A number typed into `edit` within [low, high]; nothing (and the edit refused) otherwise.
std::optional<double> numberIn(QDialog* dialog, QLineEdit* edit, const QString& label, double low,
                               double high, const RegionalSettings& rs) {
    // Blanks around the number are dropped before reading; both limits count as inside, and
    // infinite or NaN results are refused.
    const std::optional<double> value = tryStrToFloat(edit->text().trimmed(), rs);
    if (value && std::isfinite(*value) && *value >= low && *value <= high)
        return value;
    // The message quotes the text exactly as typed, blanks included.
    refuse(dialog, edit,
           QStringLiteral("%1: „%2“ ist keine Zahl von %3 bis %4.")
               .arg(label, edit->text(), formatGeneral(low, rs), formatGeneral(high, rs)));
    return std::nullopt;
}

} // namespace

// settings_ starts as a copy of the current settings, so a dialog closed without OK still returns
// them unchanged.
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
    // A current rule not among the choices gives findData -1, which shows the first choice instead
    // of an empty box.
    Entscheidungsregel->setCurrentIndex(
        std::max(0, Entscheidungsregel->findData(ruleKey(current.rule))));
    auto* risk = new QLabel;
    risk->setWordWrap(true);
    // The risk text follows the selected rule; a key that cannot be read shows the risk of the
    // simple rule.
    const auto showRisk = [this, risk] {
        risk->setText(ruleRisk(ruleOfKey(Entscheidungsregel->currentData().toString())
                                   .value_or(DecisionRule::Simple)));
    };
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
    QHBoxLayout* buttons = okCancel(this, Btn_OK, Btn_Abbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(560, 320);
}

void TDeviceTypeDialog::accept() {
    // The local lambda forwards to the free refuse with this dialog; `return refuse(...)` ends
    // accept and keeps the dialog open.
    const auto refuse = [this](QLineEdit* edit, const QString& why) {
        abgleich::refuse(this, edit, why);
    };
    const std::optional<double> resolution = tryStrToFloat(Aufloesung->text().trimmed(), rs_);
    // The resolution must be above 0: 0 is refused, while a repeatability of 0 is accepted.
    if (!resolution || !std::isfinite(*resolution) || *resolution <= 0)
        return refuse(
            Aufloesung,
            QStringLiteral("Auflösung: „%1“ ist keine positive Zahl.").arg(Aufloesung->text()));
    const std::optional<double> repeatability =
        tryStrToFloat(Wiederholbarkeit->text().trimmed(), rs_);
    if (!repeatability || !std::isfinite(*repeatability) || *repeatability < 0)
        return refuse(Wiederholbarkeit,
                      QStringLiteral("Wiederholbarkeit: „%1“ ist keine Zahl ab 0.")
                          .arg(Wiederholbarkeit->text()));
    const DecisionRule rule =
        ruleOfKey(Entscheidungsregel->currentData().toString()).value_or(DecisionRule::Simple);
    // An accredited calibration with a rule without uncertainty is refused; the focus goes back to
    // the rule and nothing is stored.
    if (Akkreditiert->isChecked() && rule == DecisionRule::SimpleWithoutUncertainty) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Eine akkreditierte Kalibrierung gibt die "
                                            "Messunsicherheit an: bitte eine andere "
                                            "Entscheidungsregel wählen."));
        Entscheidungsregel->setFocus();
        return;
    }
    // The settings are written only after every check has passed, so a refused OK leaves settings_
    // as it was.
    settings_.accredited = Akkreditiert->isChecked();
    settings_.rule = rule;
    settings_.uncertainty = {*resolution, *repeatability};
    QDialog::accept();
}

TEnvironmentDialog::TEnvironmentDialog(const QString& text, const RegionalSettings& rs,
                                       QWidget* parent)
    : QDialog(parent), rs_(rs) {
    setObjectName(QStringLiteral("FoUmgebung"));
    setWindowTitle(QStringLiteral("Umgebungsbedingungen"));
    auto* caption = new QLabel(text);
    caption->setWordWrap(true);
    // Both edits start empty, so OK without input is refused at the temperature.
    Temperatur = numberEdit("Temperatur", QString());
    Luftfeuchte = numberEdit("Luftfeuchte", QString());
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Temperatur in °C:"), Temperatur);
    form->addRow(QStringLiteral("Relative &Luftfeuchte in %:"), Luftfeuchte);
    QHBoxLayout* buttons = okCancel(this, Btn_OK, Btn_Abbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    Temperatur->setFocus();
    resize(460, 180);
}

void TEnvironmentDialog::accept() {
    // The temperature is checked first; humidity is read only once it passes. E.g. -40 is
    // accepted, -41 refused with the cursor in Temperatur.
    const std::optional<double> temperature =
        numberIn(this, Temperatur, QStringLiteral("Temperatur"), -40, 80, rs_);
    if (!temperature)
        return;
    const std::optional<double> humidity =
        numberIn(this, Luftfeuchte, QStringLiteral("Luftfeuchte"), 0, 100, rs_);
    if (!humidity)
        return;
    // Set only when both values are in range.
    environment_ = {*temperature, *humidity};
    QDialog::accept();
}

} // namespace abgleich
