// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// What an upload's row keeps for the quality desk, worked out on the bench when the row is
// written: the device's verdict as found, its calibration interval, its largest deviations
// relative to their tolerances, and the interval its points' drift advises.
#include "calc/drift.h"
#include "records/recordsregister.h"
#include "workflow/reportcontent.h"
#include "workflow/workbench.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace abgleich {

namespace {

// The largest deviation of the points with a tolerance, in percent of it; nothing: none.
std::optional<double> relativeLargest(const AdjustmentReport& report, bool before) {
    std::optional<double> largest;
    for (const ReportPoint& point : report.points) {
        const std::optional<double>& d = before ? point.largestBefore : point.largestAfter;
        if (!d || !point.tolerance || !(*point.tolerance > 0))
            continue;
        largest = std::max(largest.value_or(0), std::fabs(*d) / *point.tolerance * 100);
    }
    return largest;
}

} // namespace

IntervalAdvice Workbench::driftAdvice(const AdjustmentReport& report) {
    RecordsDb& db = records();
    std::vector<PointSeries> points;
    QHash<QString, std::size_t> byName;
    for (const ReportPoint& point : report.points) {
        byName.insert(point.name, points.size());
        PointSeries series{point.name, {}, std::nullopt};
        if (point.tolerance)
            series.limit = *point.tolerance - point.uLargestBefore().value_or(0);
        points.push_back(std::move(series));
    }
    for (const FoundDeviation& found : db.foundDeviations(db.benchId(), report.device.geraeteId))
        if (const auto at = byName.constFind(found.name); at != byName.cend())
            points[*at].samples.push_back({found.ms, found.deviation});
    const qint64 now = report.when.toMSecsSinceEpoch();
    for (std::size_t k = 0; k < points.size(); ++k)
        if (const std::optional<double>& d = report.points[k].largestBefore)
            points[k].samples.push_back({now, *d});
    return intervalAdvice(points, now);
}

QString Workbench::scheduledBasis(const AdjustmentReport& report, const QString& basis) {
    RecordsRegister reg(records());
    const QString type = report.device.geraetetyp.trimmed();
    const std::optional<int> own = reg.deviceInterval(report.device.geraeteId.trimmed());
    QJsonObject o = QJsonDocument::fromJson(basis.toUtf8()).object();
    o.insert(QStringLiteral("vorgefunden"), verdictText(report.asFound()));
    o.insert(QStringLiteral("intervall"), own.value_or(reg.typeInterval(type)));
    o.insert(QStringLiteral("intervall_geraet"), own.has_value());
    if (const std::optional<double> rel = relativeLargest(report, true))
        o.insert(QStringLiteral("abw_rel_vorher"), *rel);
    if (const std::optional<double> rel = relativeLargest(report, false))
        o.insert(QStringLiteral("abw_rel_nachher"), *rel);
    const IntervalAdvice advice = driftAdvice(report);
    o.insert(QStringLiteral("empfehlung"),
             advice.months
                 ? QJsonObject{{QStringLiteral("monate"), *advice.months},
                               {QStringLiteral("messstelle"), advice.point},
                               {QStringLiteral("am"), advice.reaches.toString(Qt::ISODate)}}
                 : QJsonObject{{QStringLiteral("hinweis"), advice.why}});
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace abgleich
