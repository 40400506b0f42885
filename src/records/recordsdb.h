// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/errors.h"
#include "records/adjustmentreport.h"
#include "records/history.h"
#include "records/servererror.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QFile;

class QSqlDatabase;
class QSqlQuery;

namespace abgleich {

// One point of an upload as the records database keeps it: a and b times 1000 as the
// controller held them before (nothing where it held none) and as sent, the value pairs with
// their deviations, and the deviations of largest magnitude before and after (signed).
struct RecordedPoint {
    QString name;
    QString unit;
    std::optional<qint64> aFound1000;
    std::optional<qint64> bFound1000;
    qint64 aSent1000 = 0;
    qint64 bSent1000 = 1000;
    QString pairs; // "ref tm before after n" per pair, pairs joined by ";", empty: none
    std::optional<double> largestBefore;
    std::optional<double> largestAfter;
    // What its verdicts rested on (tolerance, U, verdicts), as a compact JSON object; empty
    // for rows written before it was kept.
    QString basis;
    bool operator==(const RecordedPoint&) const = default;
};

// Where an upload's row came from, and as the row stores it ("programm", "protokolldatei").
enum class RowSource { Program, ChangeLog };
QString rowSourceText(RowSource source);

// The rule by which new rows' hashes are made.
inline constexpr int kRowHashVersion = 3;

// One upload as the records database keeps it. The bench is the PC's records database (its
// own ID, made when the database was created, and a name for people); benchHost is the
// controller's address.
struct UploadRow {
    qint64 id = 0; // the row's number in the database it was read from
    QString benchId;
    QString benchName;
    qint64 localId = 0; // the row's number in the bench's own database
    QString deviceId;
    QString deviceType;
    QString controllerVersion;
    QString benchHost;
    QDateTime when;  // to the second, as the change log shows it
    QString comment; // line breaks as "\n"
    QString record;  // exactly as sent
    QString readBack;
    RowSource source = RowSource::Program;
    std::optional<double> largestBefore;
    std::optional<double> largestAfter;
    // What the verdicts rested on (standard and its version, rule, device type's settings, a
    // reason typed), as a compact JSON object; empty for rows written before it was kept.
    QString basis;
    std::vector<RecordedPoint> points;
    QString prevHash;
    QString hash;
    QString reportFile; // the report's file name, without its folder
    QString reportSha256;
    QString reportHash;
    // The rule the row's hash was made by (rows written before rule 2 keep rule 1), and the
    // count of points its row states.
    int hashVersion = kRowHashVersion;
    qint64 pointCount = 0;
};

// What an upload's row says while the controller's answer is awaited: the row is written
// before the record leaves, and how the upload ended follows as a state of its own.
inline const QString kAnswerPending = QStringLiteral("gesendet, Antwort ausstehend");
// How a read-back that found every value as sent ends an upload: right after it, or when the
// controller was read later.
QString confirmedState(qsizetype points);
inline const QString kConfirmedLater = QStringLiteral("bestätigt (nachträglich gelesen)");
// The state of an upload the controller acknowledged on a bench that reads nothing back.
inline const QString kNotReadBack = QStringLiteral("nicht geprüft (ausgeschaltet)");
// Whether a state says the controller holds what was sent.
bool isConfirmedState(const QString& state);
// Whether an upload ending in this state may have adjusted the device: the controller took it,
// or its answer was not checked; not one still waiting or turned down. (Its due date runs
// from the newest upload the controller took: PlantDevice::confirmedMs.)
bool mayHaveAdjusted(const QString& state);

// A report that follows an upload (its release, a check, a copy) is an event among the
// upload's states, chained like its answer: "Protokoll N-PR-00001 (Nachmessung): Datei F,
// SHA-256 H", then what else it keeps. Such states never say how the upload ended.
QString reportEventState(const QString& number, const QString& what, const QString& fileName,
                         const QString& sha256);
bool isReportEvent(const QString& state);
// The file an event names and its SHA-256; nothing for another state.
std::optional<std::pair<QString, QString>> reportEventFile(const QString& state);

// A state appended to an upload's row (never rewritten): when, and what ended the upload.
struct UploadState {
    qint64 ms = 0;
    QString state;
    bool operator==(const UploadState&) const = default;
};

// The hash of an upload's state number `position` (from 1), chained to the hash before it:
// the row's for the first state, else the state before.
QString stateHash(int position, qint64 ms, const QString& state, const QString& prevHash);

// The hash of an upload row over its content and the previous row's hash of the same device
// and bench: SHA-256, lower-case hex. Each field goes in as its UTF-8 length, ':' and its
// UTF-8 bytes, in a fixed order, behind a version tag; by the row's own rule.
QString uploadHash(const UploadRow& row);
// The hash that ties a report file to its upload row.
QString reportHash(const UploadRow& row);
// SHA-256 of a file's bytes, lower-case hex; empty when it cannot be read.
QString fileSha256(const QString& path);

// An upload as the history lists it.
struct UploadSummary {
    qint64 id = 0;
    qint64 ms = 0; // the moment, ms since the epoch; local time is worked out when shown
    QDateTime when() const { return QDateTime::fromMSecsSinceEpoch(ms); }
    QString comment;
    int points = 0;
    RowSource source = RowSource::Program;
    QString state; // how the upload ended: its last state, else its row's
    QString basis; // what its verdicts rested on, with the quality desk's figures (JSON)
    // How it ended as the history says it; for one taken from the change log, where it came
    // from.
    QString stateShown() const;
    bool operator==(const UploadSummary&) const = default;
};

// A point's a and b in one upload; no b for an offset point.
struct DriftValue {
    qint64 uploadId = 0;
    qint64 ms = 0; // the upload's moment, ms since the epoch
    qint64 a1000 = 0;
    std::optional<qint64> b1000;
    // As found: the largest deviation before the adjustment, in the point's unit, the
    // tolerance its verdict rested on and the expanded uncertainty of that deviation.
    std::optional<double> found;
    std::optional<double> tolerance;
    std::optional<double> uFound;
};

// What the history of a device on one bench shows first: its uploads in time order and the
// names of its points; a notice for the operator (entries of the change log that could not
// be read, a log that cannot be read).
struct DeviceHistory {
    QString benchId;
    QString benchName;
    QString deviceId;
    std::vector<UploadSummary> uploads;
    QStringList pointNames;
    QString notice;
};

// The calibration interval of a device type never set, in months.
inline constexpr int kDefaultIntervalMonths = 12;

// A point's largest deviation as found at one upload of a device, by the point's name.
struct FoundDeviation {
    qint64 ms = 0;
    QString name;
    double deviation = 0;
};

// A device's last adjustment on a bench, as the plant view lists it.
// What the quality desk reads of an upload's basis (its verdict as found, interval, standard,
// largest relative deviations and drift advice). The plant server keeps it with each device's
// row as its newest upload arrives; on the bench it is read from the basis.
struct DeskFields {
    QString asFound;
    std::optional<int> intervalMonths;
    bool ownInterval = false;
    QString standard;
    QString standardUntil; // JJJJ-MM-TT; empty: not known
    QString reason;
    std::optional<double> relativeBefore;
    std::optional<double> relativeAfter;
    std::optional<int> adviceMonths;
    QString advicePoint; // with adviceMonths only
    QString adviceDate;  // JJJJ-MM-TT, with adviceMonths only
    QString adviceWhy;   // without adviceMonths only
    bool operator==(const DeskFields&) const = default;
};

struct PlantDevice {
    QString benchId;
    QString benchName;
    QString deviceId;
    QString deviceType;
    qint64 lastMs = 0; // ms since the epoch; local time is worked out when shown
    QDateTime last() const { return QDateTime::fromMSecsSinceEpoch(lastMs); }
    int uploads = 0;
    std::optional<double> largestBefore;
    std::optional<double> largestAfter;
    // What the newest upload's row keeps of its verdicts, interval and advice (JSON); how it
    // ended (its last state); when it was last checked (0: never) and whether its report was
    // amended.
    QString basis;
    QString lastState;
    qint64 checkedMs = 0;
    bool amended = false;
    // The newest upload of the device the controller is known to have taken (its values read
    // back as sent, or acknowledged where the bench reads nothing back); 0: none.
    qint64 confirmedMs = 0;
    // The basis's figures as the plant server keeps them (then `basis` is not read); nothing:
    // they are read from `basis`.
    std::optional<DeskFields> desk;
};

// Where a chain check stopped.
struct ChainCheck {
    bool ok = true;
    int rows = 0;
    QString finding; // the first row that does not match, and why
};

// How the connection to the plant server is encrypted: TLS when the server offers it, TLS
// or no connection, or TLS with the server's certificate checked against a root certificate
// and its name against the host's.
enum class TlsMode { Prefer, Require, VerifyFull };
// As the settings file and the dialog write it ("prefer", "require", "verify-full"), and
// back (nothing for another text).
QString tlsModeText(TlsMode mode);
std::optional<TlsMode> tlsModeFrom(const QString& text);

// The connection settings of a PostgreSQL server; the password comes from the PostgreSQL
// client library's own password file, never from here.
struct ServerSettings {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    int connectSeconds = 10; // how long a connection is waited for
    TlsMode tls = TlsMode::Prefer;
    QString rootCertificate; // the root certificate file for verify-full
    bool configured() const { return !host.trimmed().isEmpty(); }
    bool operator==(const ServerSettings&) const = default;
};

// The records database: every upload with its points, chained by hashes per device and
// bench. The same schema serves the bench's own SQLite file and the plant's PostgreSQL
// server. Opened on the calling thread and used there only. Every failure raises an AppError
// with a German text that names the database.
class RecordsDb {
public:
    // The bench's own database file, created (with its folder) when missing; an older
    // schema is brought up to date.
    static std::unique_ptr<RecordsDb> openLocal(const QString& path);
    // The plant's server, whose ledger its administrator set up (nothing is created there);
    // raises when its schema is not the one this program writes.
    static std::unique_ptr<RecordsDb> openServer(const ServerSettings& server);
    ~RecordsDb();
    RecordsDb(const RecordsDb&) = delete;
    RecordsDb& operator=(const RecordsDb&) = delete;

    static constexpr int kSchemaVersion = 7;
    // The plant ledger's schema this program reads and appends to (sql/plant).
    static constexpr int kServerSchemaVersion = 7;
    bool isServer() const { return server_; }
    // A statement that costs the server nothing: raises when the connection is gone.
    void ping();
    const QString& name() const { return name_; }
    // The bench's own ID and name (a local database only).
    QString benchId();
    QString benchName();
    void setBenchName(const QString& name);
    // The bench's short code in its report numbers: the one set, else six characters of its
    // ID. A code that is not 1 to 8 letters or digits is not set.
    QString benchCode();
    void setBenchCode(const QString& code);

    // That a row can be written now: raises the error the write would give.
    void checkWritable();
    // Writes an upload row with its points in one transaction, chained to the device's last
    // row of the same bench; a local row gets the bench's ID and name and its local number.
    // Returns the row's number. With reportNumber, the same transaction draws the upload's
    // report number, so that only uploads that were recorded take one.
    qint64 addUpload(UploadRow row, QString* reportNumber = nullptr);
    // The same for several rows, in one transaction; their numbers in the same order.
    std::vector<qint64> addUploads(std::vector<UploadRow> rows);
    // The next number of a report series, drawn for good (uploadId: the upload it belongs
    // to, 0: none), as "A-3F9C21-00017".
    QString drawReportNumber(ReportSeries series, qint64 uploadId, qint64 ms);
    // The report number drawn for an upload; empty: none was.
    QString uploadReportNumber(qint64 uploadId);
    // This bench's uploads that drew a report number, were not refused, and whose report
    // was never tied to their row.
    std::vector<qint64> reportsNeverWritten();

    // Appends a state to an upload's row, chained to the row and the states before.
    void addState(qint64 uploadId, qint64 ms, const QString& state);
    // An upload's states, oldest first.
    std::vector<UploadState> states(qint64 uploadId);
    // How the upload ended as far as the records know: its last state that is not a report's
    // event, else its row's.
    QString lastState(qint64 uploadId);
    // This bench's uploads whose end was never recorded: written ahead of their send, and
    // no state since (the program ended while it waited for the controller).
    std::vector<qint64> unanswered();
    // A device's newest upload on a bench (in time, then as written); with takenOnly, the
    // newest the controller may have taken: not one it refused or was found without.
    struct NewestUpload {
        qint64 id = 0;
        qint64 ms = 0;
    };
    std::optional<NewestUpload> newestUpload(const QString& benchId, const QString& deviceId,
                                             bool takenOnly);

    // Ties a written report file to an upload row.
    void setReport(qint64 id, const QString& fileName, const QString& sha256);

    UploadRow upload(qint64 id);
    LoggedRecord record(qint64 id);
    DeviceHistory history(const QString& benchId, const QString& deviceId);
    // A point's a and b over the uploads of a history, in the history's order.
    std::vector<DriftValue> drift(const DeviceHistory& history, const QString& pointName);
    // Every point's deviation as found over a device's uploads on a bench, oldest first.
    std::vector<FoundDeviation> foundDeviations(const QString& benchId, const QString& deviceId);
    std::vector<PlantDevice> plant();
    // The uploads of a device held, each as its moment (ms since the epoch) and record.
    using HeldUpload = QPair<qint64, QString>;
    QSet<HeldUpload> held(const QString& deviceId);

    // The change log's size and time stamp at its last import, and what of it could not be
    // read ("Zeile N: …" lines).
    struct LogState {
        qint64 size = -1;
        qint64 modifiedMs = -1;
        QStringList unreadable;
    };
    LogState logState(const QString& deviceId);
    void setLogState(const QString& deviceId, const LogState& state);

private:
    // The parts that work on the same connection: the schema, the chain check, the register
    // and the plant push.
    friend class RecordsSchema;
    friend class RecordsChain;
    friend class RecordsRegister;
    friend class PlantPush;
    friend class BenchIdentity;

    RecordsDb(QString name, bool server);
    // A new local file continues the report numbers of the reports in reportFolder.
    void continueReportNumbers(const QString& reportFolder);
    QSqlDatabase db() const;
    QSqlQuery prepare(const QString& sql);
    // A statement asked on every read of the controller, prepared once and kept.
    enum class KeptQuery { NewestUpload, Push, Count };
    QSqlQuery& kept(KeptQuery which, const QString& sql);
    void exec(QSqlQuery& query);
    // Raises the error of a failed step (what) for the driver's text; on the plant server
    // with the status line's reason, given or read from the text.
    [[noreturn]] void fail(const QString& what, const QString& driverText,
                           const QString& status = {}) const;
    QString metaValue(const QString& key);
    void setMetaValue(const QString& key, const QString& value);
    std::vector<RecordedPoint> points(qint64 id);
    // The numbers a query gives in its first column, its values bound in turn.
    std::vector<qint64> idsOf(const QString& sql, std::initializer_list<QVariant> values);
    qint64 insertRow(const UploadRow& row);
    // addUploads within a transaction already begun.
    std::vector<qint64> insertUploads(std::vector<UploadRow> rows);
    QString nextReportNumber(ReportSeries series, qint64 uploadId, qint64 ms);
    // Runs `work` between BEGIN (IMMEDIATE on a local file) and COMMIT; ROLLBACK when it
    // raises.
    template <typename Work> auto inTransaction(Work&& work);

    QString connection_;
    QString name_; // for messages: the file or the server
    QString benchId_;
    std::array<std::unique_ptr<QSqlQuery>, std::size_t(KeptQuery::Count)> kept_;
    bool server_ = false;
    // SQLite's file change counter (bytes 24..27 of the file's header), which every commit
    // changes, whichever process makes it; nothing when the header cannot be read.
    std::optional<quint32> changeCounter();
    std::unique_ptr<QFile> header_;
    // The last newestUpload answer and the change counter it was read under: while the
    // file has not changed, the answer stands.
    struct NewestAnswer {
        quint32 counter = 0;
        QString benchId;
        QString deviceId;
        bool takenOnly = false;
        std::optional<NewestUpload> newest;
    };
    std::optional<NewestAnswer> newestAnswer_;
};

// A bench code as set by a person: upper case, 1 to 8 letters A-Z or digits; nothing when it
// is not one.
std::optional<QString> benchCodeFrom(const QString& text);
// The document title of a PDF (a literal string), as this program's reports carry their
// number in it; empty when there is none.
QString pdfTitle(const QByteArray& pdf);

// The bench's records database file in its configuration directory.
QString recordsFilePath(const QString& configdir);

// Where records are read from: the plant's server when one is set, else the bench's own
// file. Each open() makes a connection for the calling thread.
struct RecordsSource {
    QString localPath;
    ServerSettings server;
    std::unique_ptr<RecordsDb> open() const {
        return server.configured() ? RecordsDb::openServer(server)
                                   : RecordsDb::openLocal(localPath);
    }
    // "zentrale Datenbank db@host:port" or "lokale Datenbank <Pfad>".
    QString describe() const;
};

} // namespace abgleich
