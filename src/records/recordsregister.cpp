// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The register beside the uploads: tolerances of each device type's points, and the
// reference standards.
#include "records/recordsregister.h"

#include "records/recordssql.h"

#include <algorithm>

namespace abgleich {

using namespace sql;

// Runs one query for the type and builds the hash row by row. A type with no rows gives an empty
// hash. (device_type, point_name) is the table's primary key, so each point name comes back at
// most once.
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

// Each key in changes is handled on its own. A value inserts or overwrites that point's tolerance,
// and an empty optional deletes its row. Points not named in changes are left as they stand.
void RecordsRegister::setTolerances(const QString& deviceType,
                                    const QHash<QString, std::optional<double>>& changes) {
    db_.inTransaction([&] {
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // The statement is chosen for each entry. The upsert takes three binds and the delete
            // only two, so the third bind below must follow the same test on it.value().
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

namespace {

// Holds the nine columns in one order, shared by every select and insert on standards and
// standard_versions. standardOf reads them by index 0 to 8 and bindStandard binds them in the same
// order, so a change here must be made in both.
const QString kStandardColumns = QStringLiteral(
    "id, description, certificate, valid_until, laboratory, expanded, coverage, relative, version");

// valid_until is stored as ISO text; text that does not parse gives an invalid QDate. The
// uncertainty is set only when expanded is not NULL, and coverage and relative are then read
// alongside it.
ReferenceStandard standardOf(const QSqlQuery& q) {
    ReferenceStandard s;
    s.id = q.value(0).toString();
    s.description = q.value(1).toString();
    s.certificate = q.value(2).toString();
    s.validUntil = QDate::fromString(q.value(3).toString(), Qt::ISODate);
    s.laboratory = q.value(4).toString();
    if (!q.value(5).isNull())
        s.uncertainty =
            StandardUncertainty{q.value(5).toDouble(), q.value(6).toDouble(), q.value(7).toBool()};
    s.version = q.value(8).toInt();
    return s;
}

// A standard without uncertainty binds null for expanded and coverage and 0 for relative.
// standardOf reads that row back as having no uncertainty, because expanded is null.
void bindStandard(QSqlQuery& q, const ReferenceStandard& s) {
    for (const QVariant& v :
         {text(s.id), text(s.description), text(s.certificate),
          text(s.validUntil.toString(Qt::ISODate)), text(s.laboratory),
          s.uncertainty ? QVariant(s.uncertainty->expanded) : QVariant(),
          s.uncertainty ? QVariant(s.uncertainty->k) : QVariant(),
          QVariant(s.uncertainty && s.uncertainty->relative ? 1 : 0), QVariant(s.version)})
        q.addBindValue(v);
}

} // namespace

// A type with no row returns default-constructed settings. A stored rule key that ruleOfKey does
// not recognise falls back to DecisionRule::Simple.
DeviceTypeSettings RecordsRegister::deviceType(const QString& deviceType) {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT accredited, rule, resolution, repeatability "
                                             "FROM device_types WHERE device_type = ?"));
    q.addBindValue(text(deviceType));
    db_.exec(q);
    DeviceTypeSettings settings;
    if (q.next()) {
        settings.accredited = q.value(0).toBool();
        settings.rule = ruleOfKey(q.value(1).toString()).value_or(DecisionRule::Simple);
        settings.uncertainty = {q.value(2).toDouble(), q.value(3).toDouble()};
    }
    return settings;
}

// The upsert is keyed on device_type: the first call inserts, and later calls overwrite all four
// settings. The rule is stored as its key text, so deviceType can map it back through ruleOfKey.
void RecordsRegister::setDeviceType(const QString& deviceType, const DeviceTypeSettings& settings) {
    db_.inTransaction([&] {
        QSqlQuery q = db_.prepare(QStringLiteral(
            "INSERT INTO device_types (device_type, accredited, rule, resolution, repeatability) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (device_type) DO UPDATE SET accredited = "
            "excluded.accredited, rule = excluded.rule, resolution = excluded.resolution, "
            "repeatability = excluded.repeatability"));
        for (const QVariant& v :
             {text(deviceType), QVariant(settings.accredited ? 1 : 0), text(ruleKey(settings.rule)),
              QVariant(settings.uncertainty.resolution),
              QVariant(settings.uncertainty.repeatability)})
            q.addBindValue(v);
        db_.exec(q);
        return true;
    });
}

namespace {

// These values fill the scope column of the intervals key. Type and device intervals share one
// table, and the scope keeps a device ID apart from a type name with the same text.
const QString kTypeScope = QStringLiteral("geraeteart");
const QString kDeviceScope = QStringLiteral("geraet");

} // namespace

// Returns an empty optional when no row matches. The scope is bound as it is, and the name goes
// through text().
std::optional<int> RecordsRegister::intervalOf(const QString& scope, const QString& name) {
    QSqlQuery q =
        db_.prepare(QStringLiteral("SELECT months FROM intervals WHERE scope = ? AND name = ?"));
    q.addBindValue(scope);
    q.addBindValue(text(name));
    db_.exec(q);
    return q.next() ? std::optional(q.value(0).toInt()) : std::nullopt;
}

int RecordsRegister::typeInterval(const QString& deviceType) {
    return intervalOf(kTypeScope, deviceType).value_or(kDefaultIntervalMonths);
}

std::optional<int> RecordsRegister::deviceInterval(const QString& deviceId) {
    return intervalOf(kDeviceScope, deviceId);
}

// Example: a device with its own 6 months and a type with 12 gets 6. Without its own row it gets
// 12. With neither row it gets kDefaultIntervalMonths.
int RecordsRegister::interval(const QString& deviceType, const QString& deviceId) {
    if (const std::optional<int> own = deviceInterval(deviceId))
        return *own;
    return typeInterval(deviceType);
}

void RecordsRegister::setIntervals(const QString& deviceType, int typeMonths,
                                   const QString& deviceId, std::optional<int> deviceMonths) {
    db_.inTransaction([&] {
        QSqlQuery set = db_.prepare(QStringLiteral(
            "INSERT INTO intervals (scope, name, months) VALUES (?, ?, ?) ON CONFLICT (scope, "
            "name) DO UPDATE SET months = excluded.months"));
        for (const QVariant& v : {QVariant(kTypeScope), text(deviceType), QVariant(typeMonths)})
            set.addBindValue(v);
        db_.exec(set);
        // A blank or whitespace-only device ID ends the transaction after the type interval is
        // written, so deviceMonths is then ignored.
        if (deviceId.trimmed().isEmpty())
            return true;
        // As in setTolerances, an empty deviceMonths deletes the device's own row, and the months
        // bind follows the same test.
        QSqlQuery own = db_.prepare(
            deviceMonths
                ? QStringLiteral("INSERT INTO intervals (scope, name, months) VALUES (?, ?, ?) ON "
                                 "CONFLICT (scope, name) DO UPDATE SET months = excluded.months")
                : QStringLiteral("DELETE FROM intervals WHERE scope = ? AND name = ?"));
        own.addBindValue(kDeviceScope);
        own.addBindValue(text(deviceId));
        if (deviceMonths)
            own.addBindValue(*deviceMonths);
        db_.exec(own);
        return true;
    });
}

// Each row holds only the current version of a standard; earlier versions live in
// standard_versions.
std::vector<ReferenceStandard> RecordsRegister::standards() {
    QSqlQuery q =
        db_.prepare(QStringLiteral("SELECT %1 FROM standards ORDER BY id").arg(kStandardColumns));
    db_.exec(q);
    std::vector<ReferenceStandard> result;
    while (q.next())
        result.push_back(standardOf(q));
    return result;
}

// Looks in standard_versions, which keeps every version written, and returns nullopt for an id and
// version pair never stored.
std::optional<ReferenceStandard> RecordsRegister::standardVersion(const QString& id, int version) {
    QSqlQuery q =
        db_.prepare(QStringLiteral("SELECT %1 FROM standard_versions WHERE id = ? AND version = ?")
                        .arg(kStandardColumns));
    q.addBindValue(text(id));
    q.addBindValue(version);
    db_.exec(q);
    if (!q.next())
        return std::nullopt;
    return standardOf(q);
}

// Replaces the whole register. Standards missing from the input vanish from standards, but their
// rows in standard_versions remain.
void RecordsRegister::setStandards(const std::vector<ReferenceStandard>& standards, qint64 ms) {
    db_.inTransaction([&] {
        // Must be read before the DELETE. Without it nothing could be compared, and every entry
        // would be given a new version.
        std::vector<ReferenceStandard> held = this->standards();
        QSqlQuery clear = db_.prepare(QStringLiteral("DELETE FROM standards"));
        db_.exec(clear);
        QSqlQuery q = db_.prepare(
            QStringLiteral("INSERT INTO standards (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(kStandardColumns));
        QSqlQuery newest = db_.prepare(
            QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM standard_versions WHERE id = ?"));
        QSqlQuery keep =
            db_.prepare(QStringLiteral("INSERT INTO standard_versions (%1, changed_ms) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(kStandardColumns));
        // s is taken by copy because its version is set before it is bound.
        for (ReferenceStandard s : standards) {
            const auto was =
                std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.id == s.id; });
            // An entry that sameEntry finds unchanged keeps its held version and adds no row to
            // standard_versions.
            if (was != held.end() && was->sameEntry(s)) {
                s.version = was->version;
            } else {
                // A new entry, or a change: the next version, kept beside the earlier ones.
                newest.addBindValue(text(s.id));
                db_.exec(newest);
                newest.next();
                s.version = newest.value(0).toInt() + 1;
                // Releases the result so that the same prepared query can be bound and run again
                // for the next entry.
                newest.finish();
                bindStandard(keep, s);
                // ms is the tenth bind and fills changed_ms after the nine shared columns.
                keep.addBindValue(ms);
                db_.exec(keep);
            }
            // Every incoming entry is inserted again, changed or not, because the table was
            // cleared above.
            bindStandard(q, s);
            db_.exec(q);
        }
        return true;
    });
}

} // namespace abgleich
