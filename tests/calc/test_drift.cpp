// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The interval a point's drift advises: the straight line through its deviations as found
// over time, and the day it reaches its tolerance less U, checked against the line worked
// out by hand.
#include "calc/drift.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kStart(QDate(2025, 1, 6), QTime(10, 0));

qint64 day(int n) {
    return kStart.addDays(n).toMSecsSinceEpoch();
}

} // namespace

TEST(Drift, TheLineReachesTheLimitOnTheDayWorkedOutByHand) {
    struct Case {
        const char* what;
        std::vector<DriftSample> samples;
        double limit;
        qint64 from;
        std::optional<int> reachesDay; // days after kStart; nothing: never
    };
    // d = 0,1 + 0,001 · t reaches 1,0 on day 900.
    const std::vector<DriftSample> rising{{day(0), 0.1}, {day(180), 0.28}, {day(360), 0.46}};
    // Scatter about d = -0,2 - 0,002 · t, symmetric, so the fit is that line: -1,0 on day 400.
    const std::vector<DriftSample> falling{
        {day(0), -0.15}, {day(0), -0.25}, {day(100), -0.4}, {day(200), -0.55}, {day(200), -0.65}};
    for (const Case& c : {
             Case{"rising", rising, 1.0, day(360), 900},
             Case{"falling, with scatter", falling, 1.0, day(200), 400},
             Case{"already beyond: reached on the day of the upload", rising, 0.4, day(360), 360},
             Case{"flat: never",
                  {{day(0), 0.3}, {day(90), 0.3}, {day(180), 0.3}},
                  1.0,
                  day(180),
                  std::nullopt},
         }) {
        const std::optional<DriftTrend> trend = driftTrend(c.samples, c.limit, c.from);
        ASSERT_TRUE(trend) << c.what;
        if (!c.reachesDay) {
            EXPECT_FALSE(trend->reaches) << c.what;
            continue;
        }
        ASSERT_TRUE(trend->reaches) << c.what;
        EXPECT_EQ(*trend->reaches, kStart.date().addDays(*c.reachesDay)) << c.what;
    }
    // No trend from fewer than three uploads, or from uploads within less than 30 days.
    EXPECT_FALSE(
        driftTrend(std::vector<DriftSample>(rising.begin(), rising.begin() + 2), 1.0, day(180)));
    EXPECT_FALSE(driftTrend(std::vector<DriftSample>{{day(0), 0.1}, {day(10), 0.5}, {day(29), 0.9}},
                            1.0, day(29)));
}

// The device's advice is its earliest point, in whole months from the upload; points without
// a tolerance take no part; without a trend it says why.
TEST(Drift, TheEarliestPointAdvisesTheDevicesInterval) {
    const std::vector<DriftSample> slow{{day(0), 0.1}, {day(180), 0.28}, {day(360), 0.46}};
    const std::vector<DriftSample> fast{{day(0), 0.1}, {day(180), 0.46}, {day(360), 0.82}};
    // fast: d = 0,1 + 0,002 · t reaches 1,0 on day 450, 90 days after the upload: 2 months
    // of 30,44 days.
    const IntervalAdvice advice = intervalAdvice(
        {{u"TA_1"_s, slow, 1.0}, {u"TA_2"_s, fast, 1.0}, {u"TA_3"_s, fast, std::nullopt}},
        day(360));
    ASSERT_TRUE(advice.months);
    EXPECT_EQ(*advice.months, 2);
    EXPECT_EQ(advice.point, u"TA_2"_s);
    EXPECT_EQ(advice.reaches, kStart.date().addDays(450));

    const IntervalAdvice young = intervalAdvice({{u"TA_1"_s, {slow[0], slow[1]}, 1.0}}, day(180));
    EXPECT_FALSE(young.months);
    EXPECT_EQ(young.why, u"weniger als drei Übertragungen mit Toleranz"_s);
    // Reached within the first month: under a month, never past that day.
    const IntervalAdvice soon = intervalAdvice({{u"TA_1"_s, fast, 0.85}}, day(360));
    ASSERT_TRUE(soon.months);
    EXPECT_EQ(*soon.months, 0);
    EXPECT_EQ(soon.reaches, kStart.date().addDays(375));
    const IntervalAdvice close =
        intervalAdvice({{u"TA_1"_s, {{day(0), 0.1}, {day(1), 0.5}, {day(2), 0.9}}, 1.0}}, day(2));
    EXPECT_FALSE(close.months);
    EXPECT_EQ(close.why, u"Übertragungen über weniger als 30 Tage"_s);
    const IntervalAdvice flat = intervalAdvice(
        {{u"TA_1"_s, {{day(0), 0.3}, {day(90), 0.3}, {day(180), 0.3}}, 1.0}}, day(180));
    EXPECT_FALSE(flat.months);
    EXPECT_EQ(flat.why, u"kein Trend erkennbar"_s);
}
