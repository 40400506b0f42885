// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/inifile.h"
#include "records/recordsdb.h"
#include "workflow/operatordialogs.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace abgleich {

class PlantSyncWorker;

// Where the push to the plant server stands: configured or not, the reason it does not get
// through (empty: connected), with the operator's full text, and the uploads waiting.
struct PlantState {
    bool configured = false;
    QString reason; // "Anmeldung abgelehnt", "nicht erreichbar", ...; empty: connected
    QString detail; // the full text of the failure
    int pending = 0;
    bool operator==(const PlantState&) const = default;
};

// Sends the bench's records to the plant's server in the background: after each upload and
// then at intervals while uploads wait, so that a server that was away gets them when it is
// back; while nothing waits, a light check keeps the status true. The window never waits
// for the server; it learns the state from statusChanged, and the protocol each change.
class PlantSync : public QObject {
    Q_OBJECT

public:
    // localPath: the bench's records database file.
    explicit PlantSync(QString localPath, QObject* parent = nullptr);
    ~PlantSync() override;

    // No server (empty host): nothing is sent and the status is empty.
    void configure(const ServerSettings& server);
    const ServerSettings& server() const { return server_; }
    // Tries at once (after an upload).
    void pushSoon();
    // How long to wait before trying again while uploads wait, and between the checks while
    // none does (ms).
    void setRetryInterval(int ms);
    void setIdleCheckInterval(int ms);

    // "Zentrale Datenbank: verbunden / N ausstehend / <Grund>, N ausstehend"; empty without
    // a server.
    const QString& status() const { return status_; }
    const PlantState& state() const { return state_; }

    static constexpr int kDefaultRetryMs = 10000;
    static constexpr int kDefaultIdleCheckMs = 15000;

signals:
    void statusChanged(const QString& text);
    // One line for the protocol at each change between connected and a reason.
    void protocolLine(const QString& text);

private:
    void takeState(const PlantState& state);

    ServerSettings server_;
    QThread thread_;
    PlantSyncWorker* worker_;
    QString status_;
    PlantState state_;
};

// The plant server's settings and this bench's name in the settings file
// ("[ZentraleDatenbank]" Host, Port, Datenbank, Benutzer, Verbindungsaufbau_s (1 to 300),
// TLS (prefer, require, verify-full), Stammzertifikat, Pruefstand, and Kuerzel, the code in
// its report numbers: one that is not 1 to 8 letters or digits is left out); never a
// password.
inline constexpr int kMaxConnectSeconds = 300;
PlantSettings plantSettingsIn(const IniFile& file);
void storePlantSettings(IniFile& file, const PlantSettings& settings);

// The status line's text for a state of the queue.
QString plantStatusText(const PlantState& state);

} // namespace abgleich
