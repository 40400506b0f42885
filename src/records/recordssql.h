// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// What the records database's files share inside: values as the columns hold them, and the
// transaction every write runs in. Not for use outside src/records.
#pragma once

#include "records/recordsdb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace abgleich::sql {

// The meta key of the number of the first row written by hash rule 2 in a local file.
inline const QString kRule2FromKey = QStringLiteral("hash_rule_2_from");

// A report that followed an upload is a state that starts so; the condition that leaves such
// events out where a query wants how the upload ended (its states as `s`).
inline const QString kReportEventPrefix = QStringLiteral("Protokoll ");
inline const QString kNotAnEvent =
    QStringLiteral("s.state NOT LIKE '") + kReportEventPrefix + QStringLiteral("%'");

// A state (as `t`) that says the controller took the upload's values: read back as sent, at
// once or later, or acknowledged where the bench reads nothing back. As the plant server's
// confirms_values() says it.
inline const QString kTakenState =
    QStringLiteral("(t.state LIKE 'alle % Messstellen bestätigt' OR t.state IN ('") +
    kConfirmedLater + QStringLiteral("', '") + kNotReadBack + QStringLiteral("'))");

// Why a database step failed, from the driver's text: in German where it is a reason the
// operator can act on, and for the plant server the short reason its status line shows
// (empty: none of those).
struct FailureReason {
    QString text;
    QString status;
};
FailureReason failureReason(const QString& driverText, bool server);

inline RowSource sourceOf(const QString& text) {
    return text == QStringLiteral("protokolldatei") ? RowSource::ChangeLog : RowSource::Program;
}

inline QVariant orNull(const std::optional<qint64>& value) {
    return value ? QVariant(*value) : QVariant();
}
inline QVariant orNull(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}
inline QVariant orNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A text column: an empty text is stored as "", never as NULL.
inline QVariant text(const QString& value) {
    return QVariant(value.isNull() ? QString(QLatin1String("")) : value);
}

inline std::optional<qint64> wholeOrNone(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional(v.toLongLong());
}
inline std::optional<double> numberOrNone(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional(v.toDouble());
}

} // namespace abgleich::sql

namespace abgleich {

template <typename Work> auto RecordsDb::inTransaction(Work&& work) {
    QSqlDatabase d = db();
    const QString what = QStringLiteral("kann nicht geschrieben werden");
    {
        QSqlQuery begin(d);
        if (!begin.exec(server_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
            fail(what, begin.lastError().text());
    }
    try {
        auto result = work();
        QSqlQuery commit(d);
        if (!commit.exec(QStringLiteral("COMMIT")))
            fail(what, commit.lastError().text());
        return result;
    } catch (...) {
        QSqlQuery(d).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace abgleich
