// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/qtdialogs.h"

#include "core/errors.h"
#include "ui/calibrationdialogs.h"
#include "ui/historydialog.h"
#include "ui/passworddialog.h"
#include "ui/plantdialogs.h"
#include "ui/reportdialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace abgleich {

namespace {

QString applicationTitle() {
    return QCoreApplication::applicationName();
}

} // namespace

// The message goes through errorBoxText before it is shown, and the title is the application's
// name. The box is modal over window_ and blocks until OK is pressed; while no main window is set,
// window_ is null and the box has no parent.
void QtOperatorDialogs::showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok, window_);
    box.exec();
}

void QtOperatorDialogs::showMessage(const QString& text) {
    // The one message of this kind is the controller's error reply: it shows the icon of
    // the general error box.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, window_);
    box.exec();
}

// Same box as the error box, but with the information icon and the text shown as given.
void QtOperatorDialogs::showNotice(const QString& text) {
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, window_);
    box.exec();
}

// Unlike the boxes above, the warning carries a fixed title rather than the application's name.
void QtOperatorDialogs::showWarning(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warnung"), text, QMessageBox::Ok,
                    window_);
    box.exec();
}

// Returns true only for Yes. Any other outcome, such as the No button or a close with Escape,
// gives false.
bool QtOperatorDialogs::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigen"), text,
                    QMessageBox::Yes | QMessageBox::No, window_);
    // The buttons get German labels, and the ampersands give them the mnemonics J and N.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    // Yes is the default button, so Enter confirms.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// A cancel gives nullopt, while an accepted empty entry gives an empty string. Callers can
// therefore tell "cancelled" from "left blank".
std::optional<QString> QtOperatorDialogs::askText(const QString& title, const QString& text,
                                                  const QString& ok) {
    QInputDialog dialog(window_);
    dialog.setObjectName(QStringLiteral("Texteingabe"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(text);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(ok);
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    // The prompt is the dialog's first QLabel child. With word wrap on, a long prompt breaks into
    // lines instead of widening the dialog; if no label is found, the step is skipped.
    if (auto* label = dialog.findChild<QLabel*>())
        label->setWordWrap(true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// The regional settings are read from the system on every call, so a change made while the program
// runs shows at the next dialog.
std::optional<Environment> QtOperatorDialogs::askEnvironment(const QString& text) {
    TEnvironmentDialog dialog(text, RegionalSettings::fromSystem(), window_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.environment();
}

std::optional<AuthorisationInput> QtOperatorDialogs::authorise(AuthorisationForm form,
                                                               const QString& changeList) {
    // Made when first asked for, not at start (its widgets and its narrow font would delay
    // the first frame), then kept: the main window owns it, and it keeps what was typed.
    if (!password_ && window_)
        password_ = new TFoPasswort(window_);
    // Without a set dialog and without a main window to make one over, authorisation yields
    // nullopt, exactly as if the operator had cancelled.
    if (!password_)
        return std::nullopt;
    return password_->ask(form, changeList);
}

std::optional<QString> QtOperatorDialogs::chooseFileToOpen(const QString& directory,
                                                           const QString& filter) {
    // An empty title and the given start directory and filter are used. A cancel returns an empty
    // path, so an empty result always means nullopt.
    const QString file = QFileDialog::getOpenFileName(window_, QString(), directory, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<qint64> QtOperatorDialogs::chooseUpload(const DeviceHistory& history,
                                                      HistoryReader& reader,
                                                      const HistoryCheck& check,
                                                      WorkingState& state) {
    THistoryDialog dialog(history, reader, check, state, window_);
    // An accepted dialog with no upload chosen also gives nullopt. Only the chosen upload's id
    // leaves the dialog.
    if (dialog.exec() != QDialog::Accepted || !dialog.chosenUpload())
        return std::nullopt;
    return dialog.chosenUpload()->id;
}

void QtOperatorDialogs::showPlant(const QString& where,
                                  const std::function<std::vector<PlantDevice>()>& load,
                                  const std::function<void(const PlantDevice&)>& open) {
    // The load and open callbacks go to the view unchanged. The view's exec result is ignored, and
    // the call returns nothing.
    TPlantView view(where, load, open, RegionalSettings::fromSystem(), window_);
    view.exec();
}

// This and the following edit methods share one pattern: a modal dialog seeded with the current
// values, returning nullopt unless it was accepted.
std::optional<PlantSettings> QtOperatorDialogs::editPlantSettings(const PlantSettings& current) {
    TServerDialog dialog(current, window_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.settings();
}

std::optional<ToleranceEdit> QtOperatorDialogs::editTolerances(const QString& deviceType,
                                                               const QString& deviceId,
                                                               const ToleranceEdit& current) {
    TToleranceDialog dialog(deviceType, deviceId, current, RegionalSettings::fromSystem(), window_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.edited();
}

std::optional<DeviceTypeSettings>
QtOperatorDialogs::editDeviceType(const QString& deviceType, const DeviceTypeSettings& current) {
    TDeviceTypeDialog dialog(deviceType, current, RegionalSettings::fromSystem(), window_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.settings();
}

std::optional<StandardsChoice> QtOperatorDialogs::editStandards(const StandardsChoice& current) {
    // Today's date is read when the dialog opens, not cached.
    TStandardsDialog dialog(current, QDate::currentDate(), RegionalSettings::fromSystem(), window_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace abgleich
