// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/errors.h"
#include "core/numbers.h"
#include "records/benchidentity.h"
#include "records/logimport.h"
#include "records/recordschain.h"
#include "records/upload.h"
#include "state/loadedrecord.h"
#include "workflow/authorisation.h"
#include "workflow/workbench.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <exception>

namespace abgleich {

namespace {

// Yields nothing for an absent value and also for one recordThousandths cannot scale; a scaled
// value is widened from 32 to 64 bits.
std::optional<qint64> thousandthsOf(const std::optional<double>& value) {
    if (!value)
        return std::nullopt;
    const std::optional<qint32> scaled = recordThousandths(*value);
    return scaled ? std::optional<qint64>(*scaled) : std::nullopt;
}

// The chain of a device's rows: checked where they are read from, and, for the bench's own
// records with a plant server set, compared with the server's copy, which an edit of the
// local file cannot reach.
QString checkHistory(const RecordsSource& source, const ServerSettings& plant,
                     const QString& benchId, const QString& deviceId, const QString& reportDir) {
    // Opens its own connection to the source each time; the connection closes when the check
    // returns.
    const std::unique_ptr<RecordsDb> db = source.open();
    // The report folder is passed only for the bench's local file; a server source is checked by
    // hashes and chain alone, which is why the message then leaves out the protocol clause.
    const ChainCheck chain = RecordsChain(*db).verify(
        benchId, deviceId, source.server.configured() ? QString() : reportDir);
    if (!chain.ok)
        return QStringLiteral("Abweichung gefunden (%1):\n%2")
            .arg(source.describe(), chain.finding);
    QString text =
        QStringLiteral("Alle %1 Einträge von Gerät %2 passen zu ihren Hashes, ihrer "
                       "Verkettung%3 (%4).")
            .arg(chain.rows)
            .arg(deviceId,
                 source.server.configured() ? QString()
                                            : QStringLiteral(" und ihren Abgleichprotokollen"),
                 source.describe());
    // When the rows came from the server itself, there is no second copy to compare with.
    if (source.server.configured())
        return text;
    if (!plant.configured())
        return text + QStringLiteral(
                          "\nDie lokale Kette erkennt versehentliche und einfache Änderungen; wer "
                          "die Datei hat, kann sie neu berechnen. Ohne zentrale Datenbank gibt es "
                          "keinen Vergleich mit einer zweiten Kopie.");
    // An unreachable server still returns the local result, with the failure message appended
    // instead of thrown.
    std::unique_ptr<RecordsDb> server;
    try {
        server = RecordsDb::openServer(plant);
    } catch (const AppError& e) {
        return text +
               QStringLiteral("\nMit der zentralen Datenbank verglichen werden konnte "
                              "nicht: ") +
               e.message();
    }
    // Both lists are walked as if sorted by entry number ascending: for each server entry, k
    // advances to the first local number not smaller than it. Example: local 1, 2, 4 against copy
    // 1, 2, 3 stops k at 4 and reports entry 3 as missing locally.
    const auto local = RecordsChain(*db).hashes(benchId, deviceId);
    const auto copy = RecordsChain(*server).hashes(benchId, deviceId);
    std::size_t k = 0;
    for (const auto& [number, hash] : copy) {
        while (k < local.size() && local[k].first < number)
            ++k;
        if (k == local.size() || local[k].first != number)
            return text + QStringLiteral("\nAbweichung zur zentralen Datenbank: Eintrag Nr. %1 "
                                         "fehlt in der lokalen Datenbank.")
                              .arg(number);
        if (local[k].second != hash)
            return text + QStringLiteral("\nAbweichung zur zentralen Datenbank: Eintrag Nr. %1 "
                                         "wurde lokal verändert (sein Hash weicht vom Stand der "
                                         "zentralen Datenbank ab).")
                              .arg(number);
    }
    // Local entries beyond the server's are counted as not yet transferred. For example, 7 local
    // and 5 on the server gives "(2 noch nicht übertragen)".
    const std::size_t waiting = local.size() > copy.size() ? local.size() - copy.size() : 0;
    return text + QStringLiteral("\nDie zentrale Datenbank hält dieselben %1 Einträge%2.")
                      .arg(copy.size())
                      .arg(waiting > 0 ? QStringLiteral(" (%1 noch nicht übertragen)").arg(waiting)
                                       : QString());
}

} // namespace

QString Workbench::recordsPath() const {
    return recordsFilePath(state_.configdir);
}

// Opens lazily. A new open resets the cached comparison and sets pendingMaybe_, so
// settlePendingUploads looks for unanswered uploads again in the file now standing there.
RecordsDb& Workbench::records() {
    if (!records_) {
        records_ = RecordsDb::openLocal(recordsPath());
        // Another file may stand there now (a damaged one renamed): nothing kept from before.
        comparedUpload_.reset();
        pendingMaybe_ = true;
    }
    // Applied on every call, not only at open, so a name or code changed through setPlantServer
    // reaches a database that is already open; an empty value leaves the database's own value
    // alone.
    if (!benchName_.isEmpty())
        records_->setBenchName(benchName_);
    if (!benchCode_.isEmpty())
        records_->setBenchCode(benchCode_);
    return *records_;
}

void Workbench::setPlantServer(const ServerSettings& server, const QString& benchName,
                               const QString& benchCode) {
    benchName_ = benchName.trimmed();
    // A code that benchCodeFrom rejects becomes empty and so is never passed on by records().
    benchCode_ = benchCodeFrom(benchCode).value_or(QString());
    plant_.configure(server);
}

UploadRow Workbench::uploadRow(const AdjustmentReport& report, const QString& record,
                               const QDateTime& when, const QString& comment,
                               const QString& readBack) const {
    UploadRow row;
    row.deviceId = report.device.geraeteId;
    row.deviceType = report.device.geraetetyp;
    row.controllerVersion = report.device.spsVersion;
    row.benchHost = host_;
    // To the second, as the change log has it.
    row.when = when.addMSecs(-when.time().msec());
    row.comment = withLf(comment);
    row.record = record;
    row.readBack = readBack;
    if (const ReportPoint* largest = report.largestBefore())
        row.largestBefore = largest->largestBefore;
    if (const ReportPoint* largest = report.largestAfter())
        row.largestAfter = largest->largestAfter;
    row.basis = uploadBasis(report);
    // Points come from the parsed sent record; a record that does not parse gives a row without
    // points. Report points are matched by position, and sent points beyond the report's count
    // keep only the sent values.
    const std::optional<LoggedRecord> sent = parseUploadRecord(record);
    for (std::size_t k = 0; sent && k < sent->points.size(); ++k) {
        const LoggedPoint& out = sent->points[k];
        RecordedPoint point;
        point.name = out.name;
        point.unit = out.unit;
        point.aSent1000 = out.a1000;
        point.bSent1000 = out.b1000;
        if (k < report.points.size()) {
            const ReportPoint& p = report.points[k];
            point.aFound1000 = thousandthsOf(p.aBefore);
            // An offset point has no found gain, matching csvBodyOf, which leaves its b empty.
            point.bFound1000 = isOffsetPoint(out.name) ? std::nullopt : thousandthsOf(p.bBefore);
            point.pairs = pairsText(p.pairs);
            point.largestBefore = p.largestBefore;
            point.largestAfter = p.largestAfter;
            point.basis = pointBasis(p);
        }
        row.points.push_back(std::move(point));
    }
    return row;
}

void Workbench::showHistory() {
    guarded([this] {
        if (!checkDeviceId(state_.device.geraeteId, dialogs_))
            return;
        // A database that fails is opened afresh next time (it may be mended meanwhile).
        const auto reopen = qScopeGuard([this] {
            if (std::uncaught_exceptions() > 0)
                records_.reset();
        });
        RecordsDb& db = records();
        const QString deviceId = state_.device.geraeteId;
        const QString logPath = changeLogPath(state_);
        // The import runs before the history is read, so uploads found only in the change log
        // appear in this view; any that were imported are pushed at once.
        const LogImport imported = importChangeLog(db, logPath, deviceId, state_.regional);
        if (imported.imported > 0) {
            emit logLine(QStringLiteral("Verlauf: %1 Übertragung(en) aus dem Änderungsprotokoll "
                                        "übernommen")
                             .arg(imported.imported));
            plant_.pushSoon();
        }
        DeviceHistory history = db.history(db.benchId(), deviceId);
        history.benchName.clear(); // this bench: its name goes without saying
        history.notice = importNotice(imported, logPath);
        // The "no upload yet" text is used only when there is neither an upload nor an import
        // notice to show.
        if (history.uploads.empty() && history.notice.isEmpty())
            history.notice = QStringLiteral("Für Gerät %1 gibt es noch keine Übertragung: weder "
                                            "in der Datenbank noch im Änderungsprotokoll '%2'.")
                                 .arg(deviceId, QDir::toNativeSeparators(logPath));
        browseHistory(db, std::move(history), {recordsPath(), {}}, true);
    });
}

void Workbench::browseHistory(RecordsDb& db, DeviceHistory history, const RecordsSource& source,
                              bool mayTakeOver) {
    DbHistoryReader reader(db, history);
    // Captures copies of every value it needs, so the dialog can run the check at any time, and an
    // AppError is turned into the text it shows.
    const HistoryCheck check = [source, plant = plant_.server(), bench = history.benchId,
                                device = history.deviceId, dir = state_.configdir] {
        try {
            return checkHistory(source, plant, bench, device, dir);
        } catch (const AppError& e) {
            return e.message();
        }
    };
    const std::optional<qint64> chosen = dialogs_.chooseUpload(history, reader, check, state_);
    if (!chosen)
        return;
    // Taking over is refused for any history other than this bench's own history of the device in
    // the table.
    if (!mayTakeOver) {
        dialogs_.showNotice(QStringLiteral("Übernehmen geht nur aus dem Verlauf des Geräts in "
                                           "der Tabelle (%1) auf diesem Prüfstand.")
                                .arg(state_.device.geraeteId));
        return;
    }
    const QString notice = takeOverNotice(takeOverUpload(state_, db.record(*chosen)));
    if (!notice.isEmpty())
        dialogs_.showNotice(notice);
}

void Workbench::showPlant() {
    guarded([this] {
        // Without a server, the source is the bench's local file, which the records() call below
        // creates if it is missing.
        const RecordsSource source{recordsPath(), plant_.server()};
        // The bench's own file is created here when it does not exist yet.
        if (!source.server.configured())
            records();
        dialogs_.showPlant(
            source.describe(), [source] { return source.open()->plant(); },
            [this, source](const PlantDevice& device) {
                guarded([&] {
                    const bool own = !source.server.configured();
                    // The local file reuses the kept connection; a server source gets a new
                    // connection for each device opened, closed when this call returns.
                    std::unique_ptr<RecordsDb> server = own ? nullptr : source.open();
                    RecordsDb& db = own ? records() : *server;
                    DeviceHistory history = db.history(device.benchId, device.deviceId);
                    // Taking over is allowed only when the chosen device is this bench's and is
                    // the one in the table.
                    const bool here = device.benchId == records().benchId() &&
                                      device.deviceId == state_.device.geraeteId;
                    browseHistory(db, std::move(history), source, here);
                });
            });
    });
}

void Workbench::configurePlantServer() {
    guarded([this] {
        const std::optional<PlantSettings> edited =
            dialogs_.editPlantSettings({plant_.server(), benchName_, benchCode_});
        if (!edited)
            return;
        // The settings are applied before the signal, so listeners see the configuration already
        // in force.
        setPlantServer(edited->server, edited->benchName, edited->benchCode);
        emit plantSettingsChanged(*edited);
        if (edited->renewIdentity)
            renewBenchIdentity();
    });
}

void Workbench::checkBenchIdentity() {
    // No records yet: the file made later belongs here.
    if (!QFileInfo::exists(recordsPath()))
        return;
    guarded([this] {
        BenchIdentity identity(records());
        const BenchHome here = BenchHome::here(state_.configdir);
        const std::optional<BenchHome> home = identity.home();
        if (!home) {
            identity.settle(here); // a file from before homes were kept
            return;
        }
        // Machine ids are compared when both are known; if either is empty, the host names decide
        // instead.
        const bool sameMachine = home->machineId.isEmpty() || here.machineId.isEmpty()
                                     ? home->host == here.host
                                     : home->machineId == here.machineId;
        if (sameMachine && home->folder == here.folder)
            return;
        // Yes gives a new id while existing entries keep the old one; no records the new home and
        // keeps the id. Either way a push starts at once instead of waiting for the timer.
        if (dialogs_.askYesNo(movedRecordsQuestion(recordsPath(), *home, here))) {
            const QString id = identity.renew(here, false);
            emit logLine(QStringLiteral("Neue Prüfstandskennung %1: die Aufzeichnungen stammen "
                                        "von „%2“ (%3); ihre Einträge bleiben unter der "
                                        "bisherigen Kennung.")
                             .arg(id, home->host, home->folder));
        } else {
            identity.settle(here);
            emit logLine(QStringLiteral("Aufzeichnungen umgezogen von „%1“ (%2) nach %3; die "
                                        "Prüfstandskennung bleibt.")
                             .arg(home->host, home->folder, here.folder));
        }
        plant_.pushSoon();
    });
}

void Workbench::renewBenchIdentity() {
    guarded([this] {
        RecordsDb& db = records();
        const QString before = db.benchId();
        if (!dialogs_.askYesNo(
                QStringLiteral("Dieser Prüfstand bekommt eine neue Prüfstandskennung (bisher %1). "
                               "Die Einträge, die noch nicht in der zentralen Datenbank sind, "
                               "tragen sie ebenfalls; die übertragenen bleiben, wie sie sind. "
                               "Kein Eintrag geht verloren.\n\nNeue Kennung vergeben?")
                    .arg(before)))
            return;
        // After the new id is set, the push starts at once so the renewed id is sent without
        // waiting for the timer.
        const QString id = BenchIdentity(db).renew(BenchHome::here(state_.configdir), true);
        emit logLine(QStringLiteral("Neue Prüfstandskennung %1 (bisher %2): die noch nicht "
                                    "übertragenen Einträge tragen sie.")
                         .arg(id, before));
        plant_.pushSoon();
    });
}

} // namespace abgleich
