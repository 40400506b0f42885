// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "workflow/operatordialogs.h"

// Only pointers to QWidget are held here, so a forward declaration is enough.
class QWidget;

namespace abgleich {

// Held by pointer only; its full type is needed in the implementation, where authorise creates and
// calls it.
class TFoPasswort;

// The operator dialogs as Qt shows them, modal over the main window.
class QtOperatorDialogs : public OperatorDialogs {
public:
    // window_ becomes the parent of every dialog this class shows. Dialogs shown before this call
    // have no parent, and authorise cannot create its dialog until it is set.
    void setMainWindow(QWidget* window) { window_ = window; }
    // The authorisation dialog to ask with; without one, the first authorisation makes it
    // over the main window.
    void setPasswordDialog(TFoPasswort* dialog) { password_ = dialog; }

    void showErrorBox(const QString& message) override;
    void showMessage(const QString& text) override;
    void showNotice(const QString& text) override;
    void showWarning(const QString& text) override;
    bool askYesNo(const QString& text) override;
    std::optional<DeviceTypeSettings> editDeviceType(const QString& deviceType,
                                                     const DeviceTypeSettings& current) override;
    std::optional<QString> askText(const QString& title, const QString& text,
                                   const QString& ok) override;
    std::optional<Environment> askEnvironment(const QString& text) override;
    std::optional<AuthorisationInput> authorise(AuthorisationForm form,
                                                const QString& changeList) override;
    std::optional<QString> chooseFileToOpen(const QString& directory,
                                            const QString& filter) override;
    std::optional<qint64> chooseUpload(const DeviceHistory& history, HistoryReader& reader,
                                       const HistoryCheck& check, WorkingState& state) override;
    void showPlant(const QString& where, const std::function<std::vector<PlantDevice>()>& load,
                   const std::function<void(const PlantDevice&)>& open) override;
    std::optional<PlantSettings> editPlantSettings(const PlantSettings& current) override;
    std::optional<ToleranceEdit> editTolerances(const QString& deviceType, const QString& deviceId,
                                                const ToleranceEdit& current) override;
    std::optional<StandardsChoice> editStandards(const StandardsChoice& current) override;

private:
    // Not owned; null until setMainWindow.
    QWidget* window_ = nullptr;
    // Not owned here: the dialog authorise creates is parented to the main window. Once set, the
    // same instance serves every later authorisation.
    TFoPasswort* password_ = nullptr;
};

} // namespace abgleich
