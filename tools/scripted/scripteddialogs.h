// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "workflow/operatordialogs.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace abgleich::test {

// Records what the operator would have been shown, in order, and answers from scripts, for
// tests, benchmarks and fuzz targets. An unscripted question is answered Yes; an unscripted
// authorisation gives the standing answer (none: cancelled); an unscripted file dialog is
// cancelled; an unscripted history is closed without a choice.
class ScriptedDialogs : public OperatorDialogs {
public:
    enum class Kind {
        ErrorBox,
        Message,
        Warning,
        Question,
        Authorisation,
        FileOpen,
        History,
        Plant,
        PlantSettings,
        Tolerances,
        Standards,
        Text,
        Environment,
        DeviceType
    };
    struct Shown {
        Kind kind;
        QString text;
        bool operator==(const Shown&) const = default;
    };

    void showErrorBox(const QString& message) override;
    void showMessage(const QString& text) override;
    // Noted as a message.
    void showNotice(const QString& text) override;
    void showWarning(const QString& text) override;
    bool askYesNo(const QString& text) override;
    // Noted with its text; answered from texts, else cancelled.
    std::optional<QString> askText(const QString& title, const QString& text,
                                   const QString& ok) override;
    // Noted as a question; answered from environments, else 21 °C and 45 %.
    std::optional<Environment> askEnvironment(const QString& text) override;
    // Noted with the device type; answered from deviceTypeEdits, else cancelled.
    std::optional<DeviceTypeSettings> editDeviceType(const QString& deviceType,
                                                     const DeviceTypeSettings& current) override;
    std::optional<AuthorisationInput> authorise(AuthorisationForm form,
                                                const QString& changeList) override;
    std::optional<QString> chooseFileToOpen(const QString& directory,
                                            const QString& filter) override;
    // Noted with the device ID; runs the check when checkHistory is set (its text in
    // checkResult); answered from uploadChoices (an index into the history's uploads), else
    // closed without a choice.
    std::optional<qint64> chooseUpload(const DeviceHistory& history, HistoryReader& reader,
                                       const HistoryCheck& check, WorkingState& state) override;
    // Noted with where it reads; loads at once (plantDevices, or plantError) and opens the
    // devices plantOpens names (indexes into the list).
    void showPlant(const QString& where, const std::function<std::vector<PlantDevice>()>& load,
                   const std::function<void(const PlantDevice&)>& open) override;
    // Answered from plantSettings, else cancelled.
    std::optional<PlantSettings> editPlantSettings(const PlantSettings& current) override;
    // Noted with the device type and ID; the rows shown kept in toleranceRows, the whole in
    // toleranceShown; answered from toleranceEdits, else cancelled.
    std::optional<ToleranceEdit> editTolerances(const QString& deviceType, const QString& deviceId,
                                                const ToleranceEdit& current) override;
    // Noted with the standard in use; answered from standardsEdits, else cancelled.
    std::optional<StandardsChoice> editStandards(const StandardsChoice& current) override;

    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::deque<std::optional<AuthorisationInput>> authorisations;
    std::optional<AuthorisationInput> standingAuthorisation;
    bool record = true; // write down what was shown
    std::vector<AuthorisationForm> authorisationForms;
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<std::size_t>> uploadChoices;
    // Runs while the authorisation dialog is open, before it is answered (what the bench
    // does meanwhile).
    std::function<void()> whileAuthorising;
    std::optional<DeviceHistory> shownHistory; // the last history shown
    // The record of each upload of the last history shown, read through the dialog's reader.
    std::vector<LoggedRecord> shownRecords;
    bool checkHistory = false;
    QString checkResult;
    std::vector<PlantDevice> plantDevices;
    QString plantError;
    std::deque<std::size_t> plantOpens;
    std::deque<std::optional<PlantSettings>> plantSettings;
    std::vector<ToleranceRow> toleranceRows;
    ToleranceEdit toleranceShown;
    std::deque<std::optional<ToleranceEdit>> toleranceEdits;
    std::deque<std::optional<StandardsChoice>> standardsEdits;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<Environment>> environments;
    std::deque<std::optional<DeviceTypeSettings>> deviceTypeEdits;
    // Runs as each dialog is shown, before it is answered (what is on disk at that moment).
    std::function<void(const Shown&)> onShown;

private:
    void note(Kind kind, const QString& text);
};

} // namespace abgleich::test
