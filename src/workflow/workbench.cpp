// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/workbench.h"

#include "bench/commands.h"
#include "bench/replyparser.h"
#include "calc/recalculation.h"
#include "core/ansicodec.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/csvimport.h"
#include "records/textfile.h"
#include "records/upload.h"
#include "state/loadedrecord.h"
#include "workflow/authorisation.h"
#include "workflow/reportcontent.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace abgleich {

// Members start in their declaration order, so `plant_` and `reports_` come after `state_`.
// `host_` begins as the session's default host, and the plant sync gets the records file under the
// config folder that `configDirFor` names for the working directory.
Workbench::Workbench(WorkbenchServices services, const RegionalSettings& regional,
                     const QString& workingDir, const WorkbenchSettings& settings, QObject* parent)
    : QObject(parent), dialogs_(services.dialogs), session_(services.session),
      clock_(services.clock), state_(regional), host_(QLatin1String(BenchSession::kDefaultHost)),
      plant_(recordsFilePath(configDirFor(workingDir))), reports_(services.reports) {
    state_.prepare(workingDir);
    // The state's and the session's signals are passed on as the Workbench's own, so the window
    // only needs to connect to this object.
    connect(&state_, &WorkingState::deviceFieldsChanged, this, &Workbench::deviceFieldsChanged);
    connect(&state_, &WorkingState::chartChanged, this, &Workbench::chartChanged);
    connect(&session_, &BenchSession::logLine, this, &Workbench::logLine);
    connect(&session_, &BenchSession::connectionChanged, this, &Workbench::connectionChanged);
    connect(&session_, &BenchSession::busyEnded, this, &Workbench::busyEnded);
    connect(&session_, &BenchSession::waitStarted, this, &Workbench::waitStarted);
    connect(&session_, &BenchSession::waitEnded, this, &Workbench::waitEnded);
    connect(&plant_, &PlantSync::protocolLine, this, &Workbench::logLine);
    // An unset read-back wait keeps `kDefaultReadBackWaitMs` (3000 ms), and an unset answer
    // timeout keeps whatever the client already holds.
    if (settings.readBackWaitMs)
        readBackWaitMs_ = *settings.readBackWaitMs;
    if (settings.answerTimeoutMs)
        setConnectTimeout(*settings.answerTimeoutMs);
    setPlantServer(settings.plant.server, settings.plant.benchName, settings.plant.benchCode);
    reportSettings_ = settings.report;
}

void Workbench::setDeviceId(const QString& text) {
    state_.device.geraeteId = text;
}

void Workbench::setDeviceType(const QString& text) {
    state_.device.geraetetyp = text;
}

// Returns true, after logging the session's wait text, while a request is still outstanding. Every
// caller then returns without doing anything else.
bool Workbench::refusedWhileWaiting() {
    if (!session_.busy())
        return false;
    emit logLine(QStringLiteral("Bitte warten: ") + session_.waitText());
    return true;
}

// The reply lambda captures `request` and `answered` by value because it runs after `ask` has
// returned. It runs under its own `guarded`, since the outer wrapper has already ended by then. So
// the `AppError` thrown for a link that could not be opened still reaches the error box. A
// `NotSent` with an empty reason is passed over silently.
void Workbench::ask(const Request& request, std::function<void(const QString& frame)> answered) {
    session_.request(host_, request, [this, request, answered](const Answer& answer) {
        guarded([&] {
            switch (answer.end) {
            case Answer::End::Answered:
                if (answered)
                    answered(answer.frame);
                return;
            case Answer::End::ErrorAnswer:
                emit logLine(QStringLiteral("Die SPS hat „%1“ nicht verstanden: %2#")
                                 .arg(request.text, answer.frame));
                return;
            case Answer::End::NotSent:
                // The link could not be opened: the system's reason in the error box.
                if (!answer.reason.isEmpty())
                    throw AppError(answer.reason);
                return;
            default:
                emit busyEnded(); // the protocol says how the wait ended
                return;
            }
        });
    });
}

// When the link is open, it is closed unless a wait is running. When it is closed, the busy
// indicator starts and `connectChecked` ends it from its completion callback.
void Workbench::connectOrDisconnect() {
    guarded([this] {
        if (session_.isOpen()) {
            if (!refusedWhileWaiting())
                session_.close();
            return;
        }
        if (refusedWhileWaiting())
            return;
        emit busyStarted();
        session_.connectChecked(host_, [this] { emit busyEnded(); });
    });
}

void Workbench::changeHost(const QString& host) {
    // `host_` is assigned before the session is told, so it keeps the new address even when
    // `changeHost` throws.
    host_ = host;
    guarded([this] { session_.changeHost(host_); });
}

namespace {

// The second field is 'U' here. A service request puts its command's first letter there, and free
// text puts QChar(0).
Request readRequest(int timeoutMs) {
    return {command::kReadCorrectionData, u'U', timeoutMs,
            QStringLiteral("Die Abgleichwerte werden von der SPS gelesen … (Esc bricht ab)")};
}

} // namespace

void Workbench::readCorrectionData(Trigger trigger) {
    guarded([&] {
        if (refusedWhileWaiting())
            return;
        ask(readRequest(answerTimeout()),
            [this](const QString& frame) { loadCorrectionReply(QStringView(frame).sliced(1)); });
        if (trigger == Trigger::Button)
            emit busyStarted();
    });
}

// A timeout of 0 is passed here. Only an answered frame is loaded: timeouts, cancels and errors
// end this wait without any message.
void Workbench::awaitCorrectionData() {
    guarded([this] {
        session_.awaitWithoutSending(readRequest(0), [this](const Answer& answer) {
            if (answer.end == Answer::End::Answered)
                guarded([&] { loadCorrectionReply(QStringView(answer.frame).sliced(1)); });
        });
    });
}

namespace {

// A service command whose answer is awaited but not read.
Request serviceRequest(const QString& text, int timeoutMs) {
    // `text.front()` requires a non-empty command text.
    return {text, text.front(), timeoutMs,
            QStringLiteral("Antwort der SPS auf „%1“ … (Esc bricht ab)").arg(text)};
}

} // namespace

void Workbench::sendTime() {
    guarded([this] {
        if (refusedWhileWaiting())
            return;
        emit busyStarted();
        // The time comes from the injected clock, so a test can fix what is sent.
        ask(serviceRequest(command::setTime(clock_.now()), answerTimeout()));
    });
}

void Workbench::sendZ() {
    guarded([this] {
        if (refusedWhileWaiting())
            return;
        emit busyStarted();
        ask(serviceRequest(command::kZ, answerTimeout()));
    });
}

void Workbench::sendA() {
    guarded([this] {
        if (refusedWhileWaiting())
            return;
        emit busyStarted();
        ask(serviceRequest(command::kA, answerTimeout()));
    });
}

void Workbench::setPowerSupplies(int choice) {
    guarded([&] {
        if (refusedWhileWaiting())
            return;
        if (!checkDeviceId(state_.device.geraeteId, dialogs_))
            return;
        if (!askAuthorisation(AuthorisationForm::Compact, QString(), PasswordRule::EA,
                              state_.device, dialogs_))
            return;
        // The dialog was modal; nothing else can have started meanwhile.
        ask(serviceRequest(command::powerSupplies(choice), answerTimeout()));
    });
}

// The checks look at the trimmed text, case-insensitively, but the untrimmed text is what gets
// sent. For example, "  u;1,2" is refused as an upload, while "U;" passes because it has no comma.
void Workbench::sendFreeText(const QString& text) {
    guarded([&] {
        if (refusedWhileWaiting())
            return;
        // What changes the controller goes through its password and its records only.
        const QString command = text.trimmed();
        if (command.startsWith(u'U', Qt::CaseInsensitive) && command.contains(u',')) {
            dialogs_.showWarning(QStringLiteral("Abgleichwerte nur mit F2 übertragen"));
            return;
        }
        if (command.startsWith(QStringLiteral("EA"), Qt::CaseInsensitive)) {
            dialogs_.showWarning(QStringLiteral("EA nur über die Schaltfläche EA"));
            return;
        }
        // Text that encodes to no bytes, such as an empty line, is only echoed to the protocol,
        // and no link is opened.
        if (encodeAnsi(text).isEmpty()) {
            emit logLine(QStringLiteral("-> ") + text); // nothing to send: nothing opened
            return;
        }
        // Sent as typed, to the host the link holds; whatever answers is logged, never read
        // into the table.
        session_.request(session_.client().host(),
                         {text, QChar(0), answerTimeout(),
                          QStringLiteral("Antwort der SPS auf „%1“ … (Esc bricht ab)").arg(text)},
                         [this](const Answer& answer) {
                             if (answer.end == Answer::End::NotSent && !answer.reason.isEmpty())
                                 guarded([&] { throw AppError(answer.reason); });
                         });
    });
}

void Workbench::loadCorrectionReply(QStringView body) {
    // An empty body, for example from a frame that was only its leading character, is ignored.
    if (body.isEmpty())
        return;
    CorrectionReply reply = parseCorrectionReply(body, state_.regional);
    if (const auto* error = std::get_if<ControllerError>(&reply)) {
        dialogs_.showMessage(QStringLiteral("Fehler ") + error->text);
    } else if (const auto* unusable = std::get_if<UnusableCount>(&reply)) {
        // A record whose point count the table and the store cannot take as a whole changes
        // nothing, device fields included: they would name a device whose points are not
        // shown, and the next upload would send that device another one's coefficients.
        dialogs_.showErrorBox(QStringLiteral("Die SPS meldet eine ungültige Anzahl Messstellen: "
                                             "'%1' (möglich sind 0 bis %2)")
                                  .arg(unusable->countText)
                                  .arg(CoefficientStore::kSlots));
    } else if (auto* record = std::get_if<ControllerRecord>(&reply)) {
        // Only a record that did not break off updates the pending uploads, the comparison and
        // `lastReply_`. A broken-off record is still applied to the state, but the previous
        // controller list stays in place.
        std::optional<ControllerPoints> points;
        if (!record->brokeOff) {
            try {
                settlePendingUploads(*record);
                compareWithLastUpload(*record);
            } catch (const AppError& e) {
                records_.reset();
                emit logLine(e.message());
            }
            // The names as the table holds them (shared, not copied); trimmed when compared.
            points = ControllerPoints{trimBlanksAndControls(record->geraeteId).toString(), {}};
            points->names.reserve(record->points.size());
            for (const ControllerRecord::Point& point : record->points)
                points->names.push_back(point.name);
        }
        applyRecord(state_, std::move(*record));
        if (points)
            lastReply_ = std::move(points);
    }
}

// Returns empty when no complete list was read, or when the list belongs to another device. Names
// are compared up to the shorter length, and the count only after that. For example, with a list
// [A,B] and a file [A,C,D], the result names point 2 ("B" against "C"). With a file [A,B,D], the
// result instead reports the counts, 2 against 3.
QString Workbench::differenceFromController(const FileRecord& file) const {
    if (!lastReply_ || lastReply_->deviceId != trimBlanksAndControls(file.geraeteId))
        return {};
    const std::vector<QString>& names = lastReply_->names;
    const std::size_t count = file.points.size();
    for (std::size_t k = 0; k < std::min(count, names.size()); ++k) {
        // The first field of each file point is compared as its name, after blanks and control
        // characters are trimmed on both sides.
        const QString name = trimBlanksAndControls(file.points[k].value(0)).toString();
        const QString held = trimBlanksAndControls(names[k]).toString();
        if (name != held)
            return QStringLiteral("Messstelle %1 heißt in der SPS „%2“, in der Datei „%3“.")
                .arg(k + 1)
                .arg(held, name);
    }
    if (count != names.size())
        return QStringLiteral("Die SPS meldet %1 Messstellen, die Datei enthält %2.")
            .arg(names.size())
            .arg(count);
    return {};
}

void Workbench::recalculatePoint(int n) {
    guarded([&] { computeMS(state_, n); });
}

void Workbench::recalculateAll(Trigger trigger) {
    guarded([&] {
        if (trigger == Trigger::Button) {
            namePassedOver(computeAll(state_, state_.anzMS));
            return;
        }
        // The function key reads the count from the device fields' text. The point chosen
        // afterwards is computed in `qint64` and clamped, so a count of 5 selects 6 and INT_MAX
        // stays INT_MAX instead of overflowing.
        const int count = strToInt(state_.device.anzMS);
        const PassedOver passedOver = computeAll(state_, count);
        emit pointChosen(int(std::min<qint64>(qint64(count) + 1, INT_MAX)));
        namePassedOver(passedOver);
    });
}

void Workbench::resetTable() {
    guarded([this] {
        // The call is qualified with the namespace because an unqualified call would find this
        // member function and recurse into it.
        if (!refusedWhileWaiting())
            abgleich::resetTable(state_);
    });
}

void Workbench::upload() {
    guarded([this] { uploadCorrectionData(); });
}

void Workbench::importRecord() {
    guarded([this] {
        if (refusedWhileWaiting())
            return;
        const auto path = dialogs_.chooseFileToOpen(state_.configdir, kCsvFilter);
        // A cancelled dialog, or a path that no longer exists, ends the import quietly.
        if (!path || !QFileInfo::exists(*path))
            return;
        // The same lines are parsed once for the comparison and then handed to `importCSVLines`.
        // Because of this, the file is read only once.
        const QStringList lines = readTextLines(*path, kMaxCsvBytes);
        // A file of the device last read whose points differ from the controller's would
        // send its points to the wrong places.
        const QString difference = differenceFromController(parseCsvRecord(lines, state_.regional));
        // A non-empty difference can only come from a set `lastReply_`, so dereferencing it in the
        // question below is guarded by that check.
        if (!difference.isEmpty() &&
            !dialogs_.askYesNo(QStringLiteral("Die Datei passt nicht zu den Messstellen, die die "
                                              "SPS für Gerät %1 zuletzt gemeldet hat: %2 "
                                              "Trotzdem übernehmen")
                                   .arg(lastReply_->deviceId, difference)))
            return;
        importCSVLines(state_, lines);
    });
}

void Workbench::finishReports() {
    reports_.finishAll();
}

void Workbench::close() {
    // A wait under way ends as cancelled: an upload whose record left is recorded as such.
    guarded([this] { session_.cancel(); });
    guarded([this] {
        reports_.finishAll();
        session_.close();
        state_.dList.clear();
        state_.table.setRows(0);
    });
}

} // namespace abgleich
