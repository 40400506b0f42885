// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "scripted/scripteddialogs.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace abgleich::test {

// Every dialog method calls this first, so `shown` keeps the order in which the dialogs were
// opened. With record false nothing is kept, but onShown still runs, and it runs before the
// dialog's answer is taken.
void ScriptedDialogs::note(Kind kind, const QString& text) {
    if (record)
        shown.push_back({kind, text});
    if (onShown)
        onShown({kind, text});
}

namespace {

// The next scripted answer; the fallback when none is left.
template <typename T> T takeFront(std::deque<T>& queue, T fallback) {
    // The fallback is taken by value and reused as the return slot. A queued nullopt is still
    // consumed and returned, so a scripted cancel stays distinct from an exhausted queue, which
    // gives the fallback.
    if (!queue.empty()) {
        fallback = std::move(queue.front());
        queue.pop_front();
    }
    return fallback;
}

} // namespace

void ScriptedDialogs::showErrorBox(const QString& message) {
    // The text is stored as errorBoxText formats it, so tests compare against the box's wording
    // rather than the raw message.
    note(Kind::ErrorBox, errorBoxText(message));
}

void ScriptedDialogs::showNotice(const QString& text) {
    note(Kind::Message, text);
}

void ScriptedDialogs::showMessage(const QString& text) {
    note(Kind::Message, text);
}

void ScriptedDialogs::showWarning(const QString& text) {
    note(Kind::Warning, text);
}

bool ScriptedDialogs::askYesNo(const QString& text) {
    note(Kind::Question, text);
    return takeFront(answers, true);
}

std::optional<AuthorisationInput> ScriptedDialogs::authorise(AuthorisationForm form,
                                                             const QString& changeList) {
    // The order here is: noted, form recorded, hook run, answer taken. A whileAuthorising hook can
    // therefore still push into authorisations and decide this very answer.
    note(Kind::Authorisation, changeList);
    authorisationForms.push_back(form);
    if (whileAuthorising)
        whileAuthorising();
    return takeFront(authorisations, standingAuthorisation);
}

std::optional<QString> ScriptedDialogs::chooseFileToOpen(const QString& directory,
                                                         const QString& filter) {
    // Stored as directory and filter joined by '|', for example "/tmp|CSV-Dateien (*.csv)".
    note(Kind::FileOpen, directory + u'|' + filter);
    return takeFront(files, std::optional<QString>());
}

std::optional<qint64> ScriptedDialogs::chooseUpload(const DeviceHistory& history,
                                                    HistoryReader& reader,
                                                    const HistoryCheck& check, WorkingState&) {
    note(Kind::History, history.deviceId);
    shownHistory = history;
    // The records are rebuilt on each call, one per upload and in the same order, so
    // shownRecords[k] belongs to history.uploads[k].
    shownRecords.clear();
    for (const UploadSummary& upload : history.uploads)
        shownRecords.push_back(reader.record(upload.id));
    if (checkHistory)
        checkResult = check();
    const std::optional<std::size_t> choice =
        takeFront(uploadChoices, std::optional<std::size_t>());
    // An index past the end, such as 3 with three uploads, closes the dialog like no choice. A
    // valid index returns that upload's id, not the index itself.
    if (!choice || *choice >= history.uploads.size())
        return std::nullopt;
    return history.uploads[*choice].id;
}

void ScriptedDialogs::showPlant(const QString& where,
                                const std::function<std::vector<PlantDevice>()>& load,
                                const std::function<void(const PlantDevice&)>& open) {
    note(Kind::Plant, where);
    // Results of an earlier call are cleared first, so after a failed load plantDevices is empty
    // and only the new error is kept. Only AppError is caught here.
    plantDevices.clear();
    plantError.clear();
    try {
        plantDevices = load();
    } catch (const AppError& e) {
        plantError = e.message();
    }
    // The queue is always drained completely, and out-of-range indexes are skipped. For example,
    // {0, 5} with two devices opens only the first device and consumes both entries.
    while (!plantOpens.empty()) {
        const std::size_t k = plantOpens.front();
        plantOpens.pop_front();
        if (k < plantDevices.size())
            open(plantDevices[k]);
    }
}

std::optional<PlantSettings> ScriptedDialogs::editPlantSettings(const PlantSettings& current) {
    // The note carries the current server host, not anything that is answered.
    note(Kind::PlantSettings, current.server.host);
    return takeFront(plantSettings, std::optional<PlantSettings>());
}

std::optional<ToleranceEdit> ScriptedDialogs::editTolerances(const QString& deviceType,
                                                             const QString& deviceId,
                                                             const ToleranceEdit& current) {
    note(Kind::Tolerances, deviceType + u' ' + deviceId);
    toleranceRows = current.rows;
    toleranceShown = current;
    return takeFront(toleranceEdits, std::optional<ToleranceEdit>());
}

std::optional<Environment> ScriptedDialogs::askEnvironment(const QString& text) {
    note(Kind::Environment, text);
    return takeFront(environments, std::optional<Environment>(Environment{21, 45}));
}

std::optional<QString> ScriptedDialogs::askText(const QString& /*title*/, const QString& text,
                                                const QString& /*ok*/) {
    note(Kind::Text, text);
    return takeFront(texts, std::optional<QString>());
}

std::optional<DeviceTypeSettings>
ScriptedDialogs::editDeviceType(const QString& deviceType, const DeviceTypeSettings& /*current*/) {
    note(Kind::DeviceType, deviceType);
    return takeFront(deviceTypeEdits, std::optional<DeviceTypeSettings>());
}

std::optional<StandardsChoice> ScriptedDialogs::editStandards(const StandardsChoice& current) {
    note(Kind::Standards, current.inUse);
    return takeFront(standardsEdits, std::optional<StandardsChoice>());
}

} // namespace abgleich::test
