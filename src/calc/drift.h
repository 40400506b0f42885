// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "calc/linreg.h"

#include <QDate>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace abgleich {

// A point's deviation as found at one upload: its moment (ms since the epoch) and the
// largest deviation before the adjustment, in the point's unit.
struct DriftSample {
    qint64 ms = 0;
    double deviation = 0;
};

// The uploads a trend needs at least, and the days they must span.
inline constexpr int kDriftSamples = 3;
inline constexpr int kDriftDays = 30;

// The straight line through a point's deviations as found over time (the control-chart
// method of calibration intervals): deviation = a + b · days since the first sample. And the
// day on which the line reaches ±limit after `from` in the direction it runs; a line that
// already lies beyond it reaches it on `from`'s day; a line that does not move (|b| below a
// millionth of the limit per year) reaches it never. Nothing: fewer than three samples, or
// samples spanning less than 30 days, or no positive limit.
struct DriftTrend {
    Line line;
    qint64 firstMs = 0;
    std::optional<QDate> reaches;
    double at(qint64 ms) const { return line.a + line.b * double(ms - firstMs) / 86'400'000.0; }
};
std::optional<DriftTrend> driftTrend(std::span<const DriftSample> samples, double limit,
                                     qint64 from);

// The interval a device's points advise, from the upload at `from`: the earliest day one of
// its points reaches its limit, as whole months from `from`, rounded down (0: within the
// first month, so never past that day); nothing where no point has a trend (`why` says so).
struct IntervalAdvice {
    std::optional<int> months;
    QString point;
    QDate reaches;
    QString why;
};
struct PointSeries {
    QString name;
    std::vector<DriftSample> samples;
    std::optional<double> limit; // the tolerance less U; nothing: no tolerance
};
IntervalAdvice intervalAdvice(const std::vector<PointSeries>& points, qint64 from);

} // namespace abgleich
