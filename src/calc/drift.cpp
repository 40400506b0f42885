// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "calc/drift.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace abgleich {

namespace {

constexpr double kMsPerDay = 86'400'000.0;
// A month of the Gregorian calendar on average, in days.
constexpr double kDaysPerMonth = 365.2425 / 12.0;

} // namespace

// Days are counted from the earliest sample, whatever the order of `samples`. The line is fitted
// through those days and their deviations, and `at` measures from the same origin.
std::optional<DriftTrend> driftTrend(std::span<const DriftSample> samples, double limit,
                                     qint64 from) {
    // `!(limit > 0)` also turns away a NaN limit.
    if (samples.size() < std::size_t(kDriftSamples) || !(limit > 0))
        return std::nullopt;
    DriftTrend trend;
    trend.firstMs = std::min_element(samples.begin(), samples.end(), [](auto& l, auto& r) {
                        return l.ms < r.ms;
                    })->ms;
    std::vector<double> days;
    std::vector<double> deviations;
    for (const DriftSample& s : samples) {
        days.push_back(double(s.ms - trend.firstMs) / kMsPerDay);
        deviations.push_back(s.deviation);
    }
    // The span is the latest sample's day offset from the earliest. Anything under kDriftDays
    // gives nothing.
    if (*std::max_element(days.begin(), days.end()) < kDriftDays)
        return std::nullopt;
    trend.line = linReg(days, deviations);
    const double fromDays = double(from - trend.firstMs) / kMsPerDay;
    const bool beyond = std::fabs(trend.at(from)) >= limit;
    // A slope under a millionth of the limit per year returns the trend without `reaches`.
    if (!beyond && std::fabs(trend.line.b) * 365.0 < limit * 1e-6)
        return trend;
    const double bound = trend.line.b > 0 ? limit : -limit;
    // Example: a = 0.1, b = 0.01 per day, limit 0.5 gives (0.5 − 0.1) / 0.01 = 40 days. If `from`
    // lies at day 50, the max moves the answer to day 50.
    const double reachDays =
        beyond ? fromDays : std::max(fromDays, (bound - trend.line.a) / trend.line.b);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(trend.firstMs);
    trend.reaches = start.addMSecs(qint64(std::floor(reachDays * kMsPerDay))).date();
    return trend;
}

IntervalAdvice intervalAdvice(const std::vector<PointSeries>& points, qint64 from) {
    IntervalAdvice advice;
    bool enough = false;
    bool spread = false;
    std::optional<qint64> earliest;
    for (const PointSeries& point : points) {
        if (!point.limit)
            continue;
        // `enough` counts points with a limit and at least three samples, whatever their span.
        enough = enough || point.samples.size() >= std::size_t(kDriftSamples);
        const std::optional<DriftTrend> trend = driftTrend(point.samples, *point.limit, from);
        // `spread` records that some point had a trend, even one that never reaches its limit.
        spread = spread || trend.has_value();
        if (!trend || !trend->reaches)
            continue;
        const qint64 reachMs = QDateTime(*trend->reaches, QTime(0, 0)).toMSecsSinceEpoch();
        // On an equal day the point found first is kept.
        if (earliest && reachMs >= *earliest)
            continue;
        earliest = reachMs;
        advice.point = point.name;
        advice.reaches = *trend->reaches;
    }
    if (!earliest) {
        // No point with enough samples is reported first. Next comes a trend that reaches no
        // limit. Only then a span that was too short.
        advice.why = !enough ? QStringLiteral("weniger als drei Übertragungen mit Toleranz")
                     : spread
                         ? QStringLiteral("kein Trend erkennbar")
                         : QStringLiteral("Übertragungen über weniger als %1 Tage").arg(kDriftDays);
        return advice;
    }
    const double days = double(*earliest - from) / kMsPerDay;
    // Example: 100 days / 30.44 = 3.28, giving 3 months. A reach day whose midnight lies before
    // `from` gives a negative count, and it is held at 0.
    advice.months = std::max(0, int(std::floor(days / kDaysPerMonth)));
    return advice;
}

} // namespace abgleich
