// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The register beside the uploads: tolerances of each device type's points, and the
// reference standards.
#include "records/recordsregister.h"

#include "records/recordssql.h"

namespace abgleich {

using namespace sql;

QHash<QString, double> RecordsRegister::tolerances(const QString& deviceType) {
    QSqlQuery q = db_.prepare(
        QStringLiteral("SELECT point_name, tolerance FROM tolerances WHERE device_type = ?"));
    q.addBindValue(text(deviceType));
    db_.exec(q);
    QHash<QString, double> result;
    while (q.next())
        result.insert(q.value(0).toString(), q.value(1).toDouble());
    return result;
}

void RecordsRegister::setTolerances(const QString& deviceType,
                                    const QHash<QString, std::optional<double>>& changes) {
    db_.inTransaction([&] {
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            QSqlQuery q = db_.prepare(
                it.value() ? QStringLiteral("INSERT INTO tolerances (device_type, point_name, "
                                            "tolerance) VALUES (?, ?, ?) ON CONFLICT "
                                            "(device_type, point_name) DO UPDATE SET tolerance "
                                            "= excluded.tolerance")
                           : QStringLiteral("DELETE FROM tolerances WHERE device_type = ? AND "
                                            "point_name = ?"));
            q.addBindValue(text(deviceType));
            q.addBindValue(text(it.key()));
            if (it.value())
                q.addBindValue(*it.value());
            db_.exec(q);
        }
        return true;
    });
}

std::vector<ReferenceStandard> RecordsRegister::standards() {
    QSqlQuery q = db_.prepare(QStringLiteral(
        "SELECT id, description, certificate, valid_until FROM standards ORDER BY id"));
    db_.exec(q);
    std::vector<ReferenceStandard> result;
    while (q.next())
        result.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          QDate::fromString(q.value(3).toString(), Qt::ISODate)});
    return result;
}

void RecordsRegister::setStandards(const std::vector<ReferenceStandard>& standards) {
    db_.inTransaction([&] {
        QSqlQuery clear = db_.prepare(QStringLiteral("DELETE FROM standards"));
        db_.exec(clear);
        QSqlQuery q = db_.prepare(QStringLiteral("INSERT INTO standards (id, description, "
                                                 "certificate, valid_until) VALUES (?, ?, ?, ?)"));
        for (const ReferenceStandard& s : standards) {
            for (const QVariant& v : {text(s.id), text(s.description), text(s.certificate),
                                      text(s.validUntil.toString(Qt::ISODate))})
                q.addBindValue(v);
            db_.exec(q);
        }
        return true;
    });
}

} // namespace abgleich
