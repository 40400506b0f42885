// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

namespace abgleich {

// What the upload's messages begin with: whether the values went out.
inline const QString kNothingSent = QStringLiteral("Es wurde nichts an die SPS gesendet.\n");
inline const QString kAlreadySent =
    QStringLiteral("Die Abgleichwerte wurden bereits an die SPS übertragen.\n");

// An upload whose values the controller did not confirm, and why.
inline QString notConfirmed(const QString& why) {
    return QStringLiteral("nicht bestätigt (%1)").arg(why);
}

} // namespace abgleich
