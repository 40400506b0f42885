// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Uncertainty budgets checked against a calculation of their own here, from the formulas the
// guide gives (sums of the pairs, not the code's centred loops), and against numbers worked
// out by hand.
#include "calc/uncertainty.h"
#include "core/conformity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace abgleich;

namespace {

// One point under test: with offset set the model is ref minus raw scattered about its mean,
// otherwise a straight line ref = a + b · raw; raw and ref pair up index by index and must be
// equally long.
struct Case {
    const char* what;
    bool offset;
    std::vector<double> raw;
    std::vector<double> ref;
    StandardUncertainty standard;
};

// u, dof of the repeatability and the fit at pair `at`, from the plain sums.
struct Expected {
    // The standard deviation taken for repeatability, either from the pairs or from the type's
    // repeatability.
    double s;
    // kInfiniteDof when s comes from the type rather than from the pairs.
    double dof;
    // Multiplies s to give the fitted value's own uncertainty at the pair; only the as-left budget
    // uses it.
    double fitFactor;
};

// Works from plain sums, Sxx = Σx² − (Σx)²/n and so on, instead of centring first, so it checks
// the code by another route. For (10; 10,1), (20; 19,9), (30; 30,2): sx = 60, sxx = 1400, Sxx =
// 1400 − 3600/3 = 200.
Expected expectedSpread(const Case& c, std::size_t at, double typeRepeatability) {
    const double n = double(c.raw.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < c.raw.size(); ++i) {
        sx += c.raw[i];
        sy += c.ref[i];
        sxx += c.raw[i] * c.raw[i];
        sxy += c.raw[i] * c.ref[i];
        syy += c.ref[i] * c.ref[i];
    }
    const double Sxx = sxx - sx * sx / n;
    const double Sxy = sxy - sx * sy / n;
    const double Syy = syy - sy * sy / n;
    // Below three pairs this default stands: the type's repeatability with infinite degrees of
    // freedom.
    Expected e{typeRepeatability, kInfiniteDof, 0};
    if (c.offset) {
        // Ref - raw scattered about its mean.
        double sd = 0, sdd = 0;
        for (std::size_t i = 0; i < c.raw.size(); ++i) {
            const double d = c.ref[i] - c.raw[i];
            sd += d;
            sdd += d * d;
        }
        // Three pairs or more: the sample deviation of the differences, with n − 1 degrees of
        // freedom.
        if (n >= 3)
            e = {std::sqrt((sdd - sd * sd / n) / (n - 1)), n - 1, 0};
        // The mean of n differences has 1/√n of their spread, the same at every pair; it is set
        // even when s is the type's value.
        e.fitFactor = std::sqrt(1 / n);
    } else {
        // Three pairs or more: the residual deviation about the least-squares line, with n − 2
        // degrees of freedom; two pairs would fit exactly and give zero.
        if (n >= 3)
            e = {std::sqrt((Syy - Sxy * Sxy / Sxx) / (n - 2)), n - 2, 0};
        const double dx = c.raw[at] - sx / n;
        // Grows with the pair's distance from the mean raw value: raw 30 of 10, 20, 30 gives dx =
        // 10 and √(1/3 + 100/200) = 0,9129.
        e.fitFactor = std::sqrt(1 / n + dx * dx / Sxx);
    }
    return e;
}

// Takes the row of the next lower tabulated degrees of freedom, so 5,53 falls to the row for 5 and
// gives 2,65; infinite gives 2,0 and anything under 2 gives 13,97.
double kFor(double dof) {
    if (!std::isfinite(dof))
        return 2.0;
    return dof >= 50   ? 2.05
           : dof >= 20 ? 2.13
           : dof >= 10 ? 2.28
           : dof >= 8  ? 2.37
           : dof >= 7  ? 2.43
           : dof >= 6  ? 2.52
           : dof >= 5  ? 2.65
           : dof >= 4  ? 2.87
           : dof >= 3  ? 3.31
           : dof >= 2  ? 4.53
                       : 13.97;
}

} // namespace

// Each pair of each case is budgeted twice: as found, with three lines, and as left, with the
// fit's fourth line.
TEST(Uncertainty, BudgetsOfGainAndOffsetPointsWithTwoThreeAndFourPairs) {
    // Resolution 0,01 and repeatability 0,05, as the uses of resolution and repeatability below
    // read them.
    const TypeUncertainty type{0.01, 0.05};
    const Case cases[] = {
        {"gain, 2 pairs", false, {10, 30}, {10.1, 30.2}, {0.02, 2, false}},
        {"gain, 3 pairs", false, {10, 20, 30}, {10.1, 19.9, 30.2}, {0.02, 2, false}},
        {"gain, 4 pairs", false, {0, 25, 50, 100}, {0.3, 25.1, 50.6, 100.2}, {0.001, 2, true}},
        {"offset, 2 pairs", true, {99.2, 101.0}, {100, 101.7}, {0.05, 2.1, false}},
        {"offset, 3 pairs", true, {-5, 0.2, 4.8}, {-4.7, 0.4, 5.2}, {0.05, 2.1, false}},
        {"offset, 4 pairs", true, {1, 2, 3, 4}, {1.5, 2.4, 3.6, 4.5}, {0.002, 2, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FitSpread spread = fitSpread(c.raw, c.ref, c.offset, type);
        // The spread counts as taken from the pairs exactly when there are three or more.
        EXPECT_EQ(spread.fromPairs, c.raw.size() >= 3);
        for (std::size_t at = 0; at < c.raw.size(); ++at) {
            SCOPED_TRACE(at);
            const Expected e = expectedSpread(c, at, type.repeatability);
            // Expanded over k, scaled by |ref| when relative: {0,001; 2; relative} at ref 100,2
            // gives 0,1002 / 2 = 0,0501.
            const double uStandard =
                (c.standard.relative ? c.standard.expanded * std::fabs(c.ref[at])
                                     : c.standard.expanded) /
                c.standard.k;
            // Resolution as a rectangular spread, divided by √12: 0,01 gives 0,002887.
            const double uResolution = type.resolution / std::sqrt(12.0);
            for (const bool asLeft : {false, true}) {
                SCOPED_TRACE(asLeft ? "as left, computed" : "as found");
                // As found nothing was fitted yet, so the fit term is zero.
                const double fit = asLeft ? e.s * e.fitFactor : 0;
                const double uc = std::sqrt(uStandard * uStandard + uResolution * uResolution +
                                            e.s * e.s + fit * fit);
                // Only repeatability and fit have finite degrees of freedom, and both share e.dof,
                // so the effective degrees of freedom are uc⁴ over this variance squared divided
                // by e.dof.
                const double shared = e.s * e.s + fit * fit;
                const double dof = std::isfinite(e.dof)
                                       ? std::pow(uc, 4) / (shared * shared / e.dof)
                                       : kInfiniteDof;
                // Passing the raw value asks for the as-left budget with the fit line; nullptr
                // asks for the as-found one.
                const Budget budget = deviationBudget(c.ref[at], c.standard, type, spread,
                                                      asLeft ? &c.raw[at] : nullptr);
                ASSERT_EQ(budget.lines.size(), asLeft ? 4u : 3u);
                EXPECT_NEAR(budget.lines[0].u, uStandard, 1e-12);
                EXPECT_NEAR(budget.lines[1].u, uResolution, 1e-12);
                EXPECT_NEAR(budget.lines[2].u, e.s, 1e-9);
                EXPECT_NEAR(budget.combined, uc, 1e-9);
                // Compared relatively when finite; an infinite value is checked only for being
                // infinite.
                if (std::isfinite(dof))
                    EXPECT_NEAR(budget.dof, dof, 1e-6 * dof);
                else
                    EXPECT_FALSE(std::isfinite(budget.dof));
                // Exact, since both sides read the same table.
                EXPECT_EQ(budget.k, kFor(dof));
                EXPECT_NEAR(budget.expanded, kFor(dof) * uc, 1e-9);
            }
        }
    }
}

TEST(Uncertainty, ThreePairsOfAGainPointWorkedOutByHand) {
    // Ref = a + b raw through (10; 10,1), (20; 19,9), (30; 30,2): b = 1,005, a = -0,0333...,
    // residuals 0,0833, -0,1667, 0,0833: s = sqrt(0,041667 / 1) = 0,20412.
    const std::vector<double> raw{10, 20, 30};
    const std::vector<double> ref{10.1, 19.9, 30.2};
    const TypeUncertainty type{0.001, 0.05};
    const FitSpread spread = fitSpread(raw, ref, false, type);
    EXPECT_NEAR(spread.s, 0.2041241, 1e-6);
    // Three pairs leave n − 2 = 1 degree of freedom.
    EXPECT_EQ(spread.dof, 1);
    // u = sqrt(0,01^2 + 0,000289^2 + 0,20412^2) = 0,204369; one degree of freedom, k = 13,97.
    const Budget found = deviationBudget(30.2, {0.02, 2, false}, type, spread);
    EXPECT_NEAR(found.combined, 0.2043692, 1e-6);
    EXPECT_NEAR(found.dof, 1.00481, 1e-4);
    // 1,00481 is under 2, so the lowest row applies.
    EXPECT_EQ(found.k, 13.97);
    EXPECT_NEAR(found.expanded, 2.85504, 1e-4);
    // At raw 30 the line's own uncertainty: s * sqrt(1/3 + 100/200) = 0,18634.
    const Budget left = deviationBudget(30.2, {0.02, 2, false}, type, spread, &raw[2]);
    EXPECT_NEAR(left.lines[3].u, 0.1863390, 1e-6);
    EXPECT_NEAR(left.combined, 0.2765664, 1e-6);
}

// The worked example of the operator's guide, number by number as it is printed there.
TEST(Uncertainty, TheGuidesWorkedExample) {
    const std::vector<double> raw{0, 25, 50, 100};
    const std::vector<double> ref{0.012, 25.020, 49.995, 100.010};
    const TypeUncertainty type{0.001, 0.05};
    const StandardUncertainty standard{0.02, 2, false};
    const FitSpread spread = fitSpread(raw, ref, false, type);
    // (0 + 25 + 50 + 100)/4 = 43,75; Sxx = 13125 − 175²/4 = 5468,75.
    EXPECT_NEAR(spread.meanRaw, 43.75, 1e-12);
    EXPECT_NEAR(spread.sxx, 5468.75, 1e-9);
    EXPECT_NEAR(spread.s, 0.012286, 5e-7);
    EXPECT_EQ(spread.dof, 2);
    const Budget found = deviationBudget(100.010, standard, type, spread);
    EXPECT_NEAR(found.combined, 0.015844, 5e-7);
    EXPECT_NEAR(found.dof, 5.53, 5e-3);
    EXPECT_EQ(found.k, 2.65);
    // 2,65 · 0,015844 = 0,041987, rounded up to 42 thousandths.
    EXPECT_EQ(expandedThousandths(found.expanded), 42);
    const Budget left = deviationBudget(100.010, standard, type, spread, &raw[3]);
    EXPECT_NEAR(left.lines[3].u, 0.011183, 5e-7);
    EXPECT_NEAR(left.combined, 0.019393, 5e-7);
    EXPECT_NEAR(left.dof, 3.71, 5e-3);
    // 3,71 falls to the row for 3.
    EXPECT_EQ(left.k, 3.31);
    // 3,31 · 0,019393 = 0,06419, rounded up to 65 thousandths.
    EXPECT_EQ(expandedThousandths(left.expanded), 65);
    // T = 200 over U = 65 gives 3,077.
    EXPECT_NEAR(*uncertaintyRatio(200, 65), 3.08, 5e-3);
    // With T = 200 and U = 65: 130 is within T − U = 135, 150 lies between 135 and T, 250 between
    // T and T + U = 265, and 270 beyond.
    for (const auto& [d, verdict] : {std::pair{130, Conformity::Pass},
                                     {150, Conformity::ConditionalPass},
                                     {250, Conformity::ConditionalFail},
                                     {270, Conformity::Fail}})
        EXPECT_EQ(decide(DecisionRule::NonBinary, d, 200, 65), verdict) << d;
}

// With two pairs, s is the type's repeatability of 0,03, the degrees of freedom are infinite and k
// is therefore 2,0.
TEST(Uncertainty, TwoPairsNeverShowAnExactFitsZeroScatter) {
    const std::vector<double> raw{10, 30};
    const std::vector<double> ref{10.1, 30.2};
    const FitSpread spread = fitSpread(raw, ref, false, {0.001, 0.03});
    EXPECT_FALSE(spread.fromPairs);
    EXPECT_EQ(spread.s, 0.03);
    EXPECT_FALSE(std::isfinite(spread.dof));
    EXPECT_EQ(deviationBudget(10.1, {0.02, 2, false}, {0.001, 0.03}, spread).k, 2.0);
}

TEST(Uncertainty, CoverageFactorFromTheNextLowerTabulatedDegreesOfFreedom) {
    // Each tabulated value takes its own row; a value just below it drops to the next lower row.
    const std::pair<double, double> cases[] = {
        {kInfiniteDof, 2.0}, {1e6, 2.05}, {50, 2.05},  {49.9, 2.13}, {20, 2.13},    {19.99, 2.28},
        {9.5, 2.37},         {8, 2.37},   {7.9, 2.43}, {2, 4.53},    {1.99, 13.97}, {0.4, 13.97},
    };
    for (const auto& [dof, k] : cases)
        EXPECT_EQ(coverageFactor(dof), k) << dof;
}
