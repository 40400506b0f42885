// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/errors.h"

#include <QString>

#include <utility>

namespace abgleich {

// A failure on the plant server: the operator's text, and the short reason the status line
// shows ("Anmeldung abgelehnt", "keine Berechtigung für Tabelle uploads", "nicht erreichbar",
// "Zeitüberschreitung", ...).
class ServerError : public AppError {
public:
    ServerError(QString message, QString reason)
        : AppError(std::move(message)), reason_(std::move(reason)) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

} // namespace abgleich
