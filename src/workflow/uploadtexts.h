// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/history.h"
#include "state/loadedrecord.h"

#include <QString>
#include <QStringList>

namespace abgleich {

// What the upload's messages begin with: whether the values went out.
inline const QString kNothingSent = QStringLiteral("Es wurde nichts an die SPS gesendet.\n");
inline const QString kAlreadySent =
    QStringLiteral("Die Abgleichwerte wurden bereits an die SPS übertragen.\n");

// An upload whose values the controller did not confirm, and why.
inline QString notConfirmed(const QString& why) {
    return QStringLiteral("nicht bestätigt (%1)").arg(why);
}

// Where the values a controller holds differ from those an upload sent (a and b times 1000;
// only a for an offset point), one line per point; empty when they agree.
QStringList heldDifferences(const LoggedRecord& sent, const ControllerRecord& held);
// Whether the controller holds a point as it was sent (a and b in thousandths; a alone for an
// offset point); `in` is nothing where the answer lacks the point.
bool holdsAsSent(const LoggedPoint& out, const ControllerRecord::Point* in);

} // namespace abgleich
