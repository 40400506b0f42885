// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "calc/drift.h"

#include "bench/benchsession.h"
#include "core/clock.h"
#include "records/adjustmentreport.h"
#include "records/recordsdb.h"
#include "state/workingstate.h"
#include "workflow/benchsettings.h"
#include "workflow/guard.h"
#include "workflow/operatordialogs.h"
#include "workflow/plantsync.h"
#include "workflow/reportcontent.h"
#include "workflow/reportqueue.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace abgleich {

// What the operations work with, made by the program entry (or a test): the operator
// dialogs, the session with the bench controller, the clock and the writer of adjustment
// reports (none: no report is written).
struct WorkbenchServices {
    OperatorDialogs& dialogs;
    BenchSession& session;
    const Clock& clock;
    ReportWriter* reports = nullptr;
};

// Where an operation was started: the function key and its button differ in a few details.
// Reading the correction data: the button starts the busy indicator, the key does not.
// Recalculating all points: the key takes the count from the device fields' point count and
// then chooses the point after the last; the button takes the count of the last read or
// import and leaves the chosen point alone.
enum class Trigger { FunctionKey, Button };

// The operator's operations, without a widget: it owns the working state (the table, the
// coefficient store, the device fields, the chart) and routes the bench's replies into it.
// Each operation runs to its end under the error wrapper: an error is shown in the general
// error box and never leaves the call. What changed is told by signals; the window mirrors it.
class Workbench : public QObject {
    Q_OBJECT

public:
    // The working directory is where the tool keeps its files: "config" below it is created.
    // The settings are those of its settings file, read once at start.
    Workbench(WorkbenchServices services, const RegionalSettings& regional,
              const QString& workingDir, const WorkbenchSettings& settings = {},
              QObject* parent = nullptr);

    const WorkingState& state() const { return state_; }
    const RegionalSettings& regional() const { return state_.regional; }
    // The point table is the model of the table views, which edit it.
    PointTable& table() { return state_.table; }
    // The bench address the commands go to, and whether the link to it is open.
    const QString& host() const { return host_; }
    bool linkOpen() const { return session_.isOpen(); }
    // How long an upload waits for each answer of the controller (its acknowledgement, then
    // the values read back); 0: the upload is not read back.
    static constexpr int kDefaultReadBackWaitMs = 3000;
    void setReadBackWait(int ms) { readBackWaitMs_ = ms; }
    // How long opening the link, and every other request's answer, is waited for
    // ("[Verbindung] Timeout_ms").
    void setConnectTimeout(int ms) { session_.client().setConnectTimeout(ms); }
    int answerTimeout() const { return session_.client().connectTimeout(); }

    // Something waits for the bench (the operator may end it), and what.
    bool waiting() const { return session_.busy(); }
    const QString& waitText() const { return session_.waitText(); }
    // Ends the wait under way, as Esc and the busy indicator's "Abbrechen" do.
    void cancelWait() { session_.cancel(); }

    // Runs an action of the operator to its end under the error wrapper.
    template <typename Action> void guarded(Action&& action) {
        runGuarded(dialogs_, std::forward<Action>(action));
    }

    // The device fields as the operator types them.
    void setDeviceId(const QString& text);
    void setDeviceType(const QString& text);

    // Bench link
    void connectOrDisconnect();
    void changeHost(const QString& host);
    void readCorrectionData(Trigger trigger);
    // The next correction-data answer is taken as F1's, without "U;" being sent: the replay
    // of a controller's bytes through the session (the window probe, benchmarks, tests).
    void awaitCorrectionData();
    void sendTime();
    void sendZ();
    void sendA();
    // The EA command with the chosen number of power supplies (the combo box's index).
    void setPowerSupplies(int choice);
    void sendFreeText(const QString& text);

    // Calculation
    void recalculatePoint(int n);
    void recalculateAll(Trigger trigger);
    void resetTable();

    // Records
    void upload();
    // Names the uploads whose end was never recorded (the tool ended while it waited for the
    // controller) and writes the change log entry and CSV they lack from their rows; the next
    // read of that device settles them. Called at start.
    void namePendingUploads();
    // At start: records made on another machine or in another folder (a copied config
    // folder) are named, and the operator decides whether this is another bench, which then
    // gets an identity of its own.
    void checkBenchIdentity();
    // A new identity for this bench, carried by its rows the plant server has not taken yet
    // (the remedy when the server finds the identity taken by another bench).
    void renewBenchIdentity();
    void importRecord();
    void showHistory();
    // Every device the records know (the plant server's when one is set), each openable.
    void showPlant();
    // The operator edits the plant server's settings; the window keeps them.
    void configurePlantServer();
    // The plant server the records go to (no host: none), and the name of this bench.
    // The plant server, and this bench's name and code (in its report numbers; empty: made
    // from the bench's ID).
    void setPlantServer(const ServerSettings& server, const QString& benchName,
                        const QString& benchCode = {});
    PlantSync& plantSync() { return plant_; }
    // The bench's records database, opened (and created) on first use.
    RecordsDb& records();
    QString recordsPath() const;
    void writeTableReport();
    // "Protokoll freigeben…": the device's newest upload report of an accredited type, released
    // by the person named; the released report is written, and then the release is appended
    // to the upload's states (chained) with the released report's name and hash.
    void releaseReport();
    // "Protokoll berichtigen…": the device's newest upload report made again, with the
    // register's present entry of its standard and the reason typed, as a new report that
    // names the one it replaces; recorded as an event of the upload.
    void amendReport();
    // "Nachmessung protokollieren": the pairs typed again after an upload, with its
    // coefficients in force, as a check report linked to that upload.
    void recordCheck();
    // "Toleranzen…" for the device type in the fields, and "Prüfmittel…".
    void editTolerances();
    void editStandards();
    // How the device type in the fields is calibrated (accredited, rule, uncertainties).
    void editDeviceType();
    const ReportSettings& reportSettings() const { return reportSettings_; }
    // The tolerances of the device type in the fields by point name; none when the records
    // cannot be read. Kept until the device type or the tolerances change.
    const QHash<QString, double>& tolerances();
    // How point n of the table would be judged now, as found and as left (computed), with
    // a tooltip that says why; nothing for a row without values.
    struct PointJudgement {
        Verdict asFound = Verdict::NoValues;
        Verdict asLeft = Verdict::NoValues;
        QString toolTip;
    };
    std::optional<PointJudgement> judgePoint(int n);
    // Reports are written off the window's thread; this waits for those still being written
    // and tells how each ended (a protocol line, or the error box).
    void finishReports();
    bool writingReports() const { return reports_.busy(); }

    // The end of the run: the reports finished, the link closed, the table emptied.
    void close();

signals:
    void deviceFieldsChanged();
    void chartChanged();
    void logLine(const QString& line);
    void connectionChanged(bool open);
    // Something now waits for the bench, or no longer does.
    void busyStarted();
    void busyEnded();
    // A wait the operator may end began (what it waits for), or ended.
    void waitStarted(const QString& text);
    void waitEnded();
    // The operator changed the plant server's settings.
    void plantSettingsChanged(const PlantSettings& settings);
    // The standard in use was changed; to be kept in the settings file.
    void reportSettingsChanged(const ReportSettings& settings);
    // Tolerances were edited: verdicts shown in the table may differ.
    void tolerancesChanged();
    // An operation chose the point the selector names.
    void pointChosen(int n);

protected:
    // The working state itself, for a test that sets up what no operation can reach.
    WorkingState& workingState() { return state_; }

private:
    // Sends a request to the bench address; `answered` takes the frame of its answer. How
    // else it ended is told as every request's is (the error box for a link that could not be
    // opened, the protocol for the rest).
    void ask(const Request& request, std::function<void(const QString& frame)> answered = {});
    // While a wait runs, an operation that would start another notes "Bitte warten: …" and
    // does nothing.
    bool refusedWhileWaiting();
    void loadCorrectionReply(QStringView body);
    void uploadCorrectionData();
    // The upload's steps after the send: its answer, the read-back, the records.
    struct PendingUpload;
    void uploadAnswered(const std::shared_ptr<PendingUpload>& upload, const Answer& answer);
    void readBackUpload(const std::shared_ptr<PendingUpload>& upload);
    void readBackAnswered(PendingUpload& upload, const Answer& answer);
    // Writes the upload's row, points and report number before the record leaves; what it
    // answers other than empty is why nothing is sent.
    QString writeAhead(PendingUpload& upload);
    // Appends how an upload ended to its row; a failure goes to the error box.
    void recordState(qint64 uploadId, const QString& state);
    // The change log entry and correction-data record of an upload whose end was never
    // recorded, written from its row where they lack it.
    void catchUpRecords(const UploadRow& row);
    // The reports of uploads that drew a number and never got their document, made again
    // from their rows.
    void remakeMissingReports();
    // What the controller holds against each upload of its device whose end was never
    // recorded: confirmed or not taken, as a state of the row.
    void settlePendingUploads(const ControllerRecord& held);
    // What the controller holds against the device's last recorded upload: values that
    // differ (changed by another program, the controller's panel, or a replaced controller)
    // are named once a run.
    void compareWithLastUpload(const ControllerRecord& held);
    // The controller refused the record: nothing is recorded, and the operator is told.
    void uploadRefused(const PendingUpload& upload, const QString& error);
    // The upload ended with `result` (recorded with it); confirmed: acknowledged and read
    // back alike, or not read back at all by the settings. `warning` adds to the box.
    void finishUpload(PendingUpload& upload, const QString& result, bool confirmed,
                      const QString& warning = {});
    // The values read back compared with those sent; empty `warning` when they agree.
    // `heldRows` gets the rows whose columns a (SPS) and b (SPS) now show what was read.
    QString compareReadBack(const QString& sentRecord, const QString& body, QString* warning,
                            AdjustmentReport* report, std::optional<std::vector<int>>* heldRows);
    // What the controller holds after an upload, read back, into columns a (SPS) and b
    // (SPS) of the points sent; a value other than sent is marked with what was sent. The
    // rows it wrote.
    std::vector<int> showHeld(const LoggedRecord& sent, const ControllerRecord& held);
    // uploadId: the records' row of the upload the report belongs to (0: none).
    // saved: the notice that a report other than an upload's was saved (its path follows).
    void reportEnded(const ReportOutcome& outcome, bool uploaded, qint64 uploadId = 0,
                     const QString& saved = {});
    // Signs a report: its operator, bench and reference standard.
    void identify(AdjustmentReport& report);
    // The reference standard in use, from the register; nothing when none is chosen or the
    // register cannot be read.
    std::optional<ReferenceStandard> standardInUse();
    // Whether the work goes on with the reference standard in use: nothing to stop. For an
    // accredited device type it stops without a standard fit for it, and goes on with one
    // past its date only with a reason typed (returned); for other types the operator is
    // asked once about a standard past its date.
    std::optional<QString> acceptStandard();
    // The device's newest upload and its report as it now stands (its newest amendment, if
    // any); nothing, and a warning that there is nothing `what` ("freizugeben"), without one.
    struct StandingReport {
        UploadRow row;
        QString state; // how the upload ended
        std::vector<UploadState> states;
        AdjustmentReport report;
        QString which; // "Abgleichprotokoll Nr. … vom …"
    };
    std::optional<StandingReport> standingReport(const QString& what);
    // What "Protokoll freigeben…" takes: the newest of the upload's reports that is an
    // accredited type's draft, a check's or the standing one; none: the standing one stays
    // (and says why it is not to be released).
    void takeNewestDraft(StandingReport& s);
    // A report made again from rows that do not name the laboratory and the procedure: those
    // of the settings.
    void nameLaboratory(AdjustmentReport& report) const;
    // The number of an upload report's newest amendment; empty: none.
    QString newestAmendment(qint64 uploadId);
    // After a report that follows an upload (a check, a copy) was written: the upload's
    // states record it (its number, file and hash, and what `keeps` adds).
    void recordReportEvent(const ReportOutcome& outcome, qint64 uploadId, const QString& number,
                           const QString& what, const QString& keeps = {});
    // After the released report was written: the release appended to the upload's states.
    void releaseWritten(const ReportOutcome& outcome, qint64 uploadId, const QString& number,
                        const QString& what, const QDateTime& at, const QString& which);
    // The standard accepted (its reason kept in the report) and, for an accredited type, the
    // environment asked for; false: the operator stopped.
    bool acceptConditions(AdjustmentReport& report);
    // How the device type in the fields is calibrated (read once per type).
    const DeviceTypeSettings& typeSettings();
    // After an upload the controller took, or a check report: the pairs and deviations of
    // points 1..count emptied, and the protocol says why (`why` follows "Wertepaare geleert: ").
    void emptyPairs(int count, const QString& why);
    // Keeps the upload's report (signed before it was sent; row uploadId, 0: not recorded)
    // with the SHA-256 of the record as sent, and the table as it stands after the upload.
    void noteUpload(AdjustmentReport& report, qint64 uploadId, const QString& record);
    // The upload's row for the records: the report's points, the record as sent.
    // An upload's basis with what the quality desk reads of it: the device's verdict as found,
    // its interval (its own or its type's), its largest deviations in percent of their
    // tolerances, and the interval its points' drift over this bench's uploads advises.
    QString scheduledBasis(const AdjustmentReport& report, const QString& basis);
    IntervalAdvice driftAdvice(const AdjustmentReport& report);
    UploadRow uploadRow(const AdjustmentReport& report, const QString& record,
                        const QDateTime& when, const QString& comment,
                        const QString& readBack) const;
    // Shows a device's history from a records database and takes over a chosen upload.
    void browseHistory(RecordsDb& db, DeviceHistory history, const RecordsSource& source,
                       bool mayTakeOver);
    // Where a record file of the device the controller last listed differs from that list
    // (the first differing name, else the count); empty where it does not, or for another
    // device.
    QString differenceFromController(const FileRecord& file) const;

    OperatorDialogs& dialogs_;
    BenchSession& session_;
    const Clock& clock_;
    WorkingState state_;
    QString host_;
    int readBackWaitMs_ = kDefaultReadBackWaitMs;
    // The device and its point names (as the table shows them) in the last complete list the
    // controller sent.
    struct ControllerPoints {
        QString deviceId;
        std::vector<QString> names;
    };
    std::optional<ControllerPoints> lastReply_;
    // The uploads a read found the controller without, already named.
    std::set<qint64> differingUploads_;
    // What every read compares with, kept between reads: rows are never rewritten, so the
    // points of the upload compared last stay what they were; and whether uploads may still
    // await their end (none do once a look found none, until this tool writes one ahead).
    std::optional<std::pair<qint64, LoggedRecord>> comparedUpload_;
    bool pendingMaybe_ = true;
    std::unique_ptr<RecordsDb> records_;
    QString benchName_;
    QString benchCode_;
    PlantSync plant_;
    ReportSettings reportSettings_;
    // The tolerances last read, and the device type they belong to.
    std::optional<std::pair<QString, QHash<QString, double>>> tolerances_;
    std::optional<std::pair<QString, DeviceTypeSettings>> typeSettings_;
    // The last upload of this run: its report as written, its row and number, and the
    // table's texts right after it (what a later report compares the table with).
    struct LastUpload {
        AdjustmentReport report;
        qint64 id = 0;
        std::vector<QString> rows; // each point's row text, index 0 unused
    };
    std::optional<LastUpload> lastUpload_;
    // Last, so that it is gone, its workers waited for, before anything its reports tell.
    ReportQueue reports_;
};

} // namespace abgleich
