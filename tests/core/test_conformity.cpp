// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Each decision rule on deviations just inside, at and just outside T - U, T and T + U, in
// thousandths as the report prints them (T = 0,100, U = 0,020).
#include "core/conformity.h"

#include <gtest/gtest.h>

#include <limits>

using namespace abgleich;

TEST(Conformity, EachRuleAboutTheLimitsOfToleranceAndUncertainty) {
    constexpr qint64 T = 100;
    constexpr qint64 U = 20;
    using C = Conformity;
    struct Row {
        qint64 deviation;
        C simple, guardBand, nonBinary;
    };
    const Row rows[] = {
        {0, C::Pass, C::Pass, C::Pass},
        {79, C::Pass, C::Pass, C::Pass},             // just inside T - U
        {80, C::Pass, C::Pass, C::Pass},             // at T - U
        {81, C::Pass, C::Fail, C::ConditionalPass},  // just outside T - U
        {99, C::Pass, C::Fail, C::ConditionalPass},  // just inside T
        {100, C::Pass, C::Fail, C::ConditionalPass}, // at T
        {101, C::Fail, C::Fail, C::ConditionalFail}, // just outside T
        {119, C::Fail, C::Fail, C::ConditionalFail}, // just inside T + U
        {120, C::Fail, C::Fail, C::ConditionalFail}, // at T + U
        {121, C::Fail, C::Fail, C::Fail},            // just outside T + U
    };
    for (const Row& row : rows) {
        for (const qint64 sign : {1, -1}) {
            const qint64 d = sign * row.deviation;
            EXPECT_EQ(decide(DecisionRule::SimpleWithoutUncertainty, d, T, 0), row.simple) << d;
            EXPECT_EQ(decide(DecisionRule::Simple, d, T, U), row.simple) << d;
            EXPECT_EQ(decide(DecisionRule::GuardBand, d, T, U), row.guardBand) << d;
            EXPECT_EQ(decide(DecisionRule::NonBinary, d, T, U), row.nonBinary) << d;
        }
    }
    // An uncertainty as large as the tolerance leaves nothing that passes with a guard band.
    EXPECT_EQ(decide(DecisionRule::GuardBand, 0, T, T), C::Pass);
    EXPECT_EQ(decide(DecisionRule::GuardBand, 1, T, T), C::Fail);
    EXPECT_EQ(decide(DecisionRule::NonBinary, 1, T, 2 * T), C::ConditionalPass);
}

TEST(Conformity, UncertaintyIsRoundedUpAndItsRatioToTheTolerance) {
    EXPECT_EQ(expandedThousandths(0.0201), 21);
    EXPECT_EQ(expandedThousandths(0.02), 20); // 0.02 * 1000 is 20.000000000000004
    EXPECT_EQ(expandedThousandths(0.0), 0);
    EXPECT_EQ(expandedThousandths(-0.001), std::nullopt);
    EXPECT_EQ(expandedThousandths(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(uncertaintyRatio(100, 25), 4.0);
    EXPECT_LT(*uncertaintyRatio(100, 26), kLowestRatio);
    EXPECT_EQ(uncertaintyRatio(100, 0), std::nullopt);
}
