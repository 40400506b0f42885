// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "calc/uncertainty.h"

#include <array>
#include <cmath>
#include <utility>

namespace abgleich {

namespace {

// Welch-Satterthwaite over contributions given as (u, dof); infinite dof add nothing.
double effectiveDof(std::span<const std::pair<double, double>> parts, double combined) {
    // Sums u^4 / dof only over parts with a finite dof and a positive u; if none qualify, the sum
    // stays 0 and the result is infinite. Example: combined 0.02 with one part u 0.01, dof 4 gives
    // 0.02^4 / (0.01^4 / 4) = 64.
    double sum = 0;
    for (const auto& [u, dof] : parts) {
        if (std::isfinite(dof) && u > 0)
            sum += std::pow(u, 4) / dof;
    }
    return sum > 0 ? std::pow(combined, 4) / sum : kInfiniteDof;
}

} // namespace

FitSpread fitSpread(std::span<const double> raw, std::span<const double> ref, bool offset,
                    const TypeUncertainty& type) {
    FitSpread spread;
    spread.n = int(raw.size());
    spread.offset = offset;
    // Empty or unequal spans return with s 0 and fromPairs false, but n already holds raw's size.
    if (raw.empty() || raw.size() != ref.size())
        return spread;
    const double n = double(raw.size());
    double meanRaw = 0;
    double meanRef = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        meanRaw += raw[i];
        meanRef += ref[i];
    }
    meanRaw /= n;
    meanRef /= n;
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        sxx += (raw[i] - meanRaw) * (raw[i] - meanRaw);
        sxy += (raw[i] - meanRaw) * (ref[i] - meanRef);
    }
    spread.meanRaw = meanRaw;
    spread.sxx = sxx;
    // Degrees of freedom the fit uses up: the intercept alone for an offset, intercept and slope
    // for a gain.
    const int parameters = offset ? 1 : 2;
    // With fewer than three pairs, or a gain point whose raw values are all equal (sxx 0, so no
    // slope), s is the type's repeatability and dof stays infinite; meanRaw and sxx are still set
    // for deviationBudget.
    if (raw.size() < 3 || (!offset && sxx <= 0)) {
        spread.s = type.repeatability;
        return spread;
    }
    // Residuals about Ref = a + b * raw (gain) or Ref = a + raw (offset).
    const double b = offset ? 1.0 : sxy / sxx;
    const double a = meanRef - b * meanRaw;
    double squares = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const double residual = ref[i] - (a + b * raw[i]);
        squares += residual * residual;
    }
    spread.fromPairs = true;
    // Example, gain: raw 1, 2, 3 against ref 1, 2, 4 give sxx 2, sxy 3, b 1.5, a -2/3, residuals
    // 1/6, -1/3, 1/6, squares 1/6, dof 1 and s about 0.408.
    spread.dof = n - parameters;
    spread.s = std::sqrt(squares / spread.dof);
    return spread;
}

Budget deviationBudget(double reference, const StandardUncertainty& standard,
                       const TypeUncertainty& type, const FitSpread& spread,
                       const double* rawForFit) {
    Budget budget;
    // A relative certificate value scales with the reference's magnitude: 0.0005 at reference 200
    // gives 0.1.
    const double standardU =
        standard.relative ? standard.expanded * std::fabs(reference) : standard.expanded;
    // A coverage factor of 0 or below yields u 0 rather than a division by zero.
    budget.lines.push_back({Contribution::Standard, standardU, Distribution::Normal, standard.k,
                            standard.k > 0 ? standardU / standard.k : 0, kInfiniteDof});
    // The displayed value is one of its steps: half a step either side, rectangular.
    const double rectangular = 2 * std::sqrt(3.0);
    budget.lines.push_back({Contribution::Resolution, type.resolution, Distribution::Rectangular,
                            rectangular, type.resolution / rectangular, kInfiniteDof});
    budget.lines.push_back(
        {Contribution::Repeatability, spread.s, Distribution::Normal, 1.0, spread.s, spread.dof});
    // The fitted line at this pair: s * sqrt(1/n + (x - mean)^2 / Sxx), an offset s / sqrt(n).
    double fitFactor = 0;
    // The n > 0 guard keeps 1/n defined; for an offset point or sxx 0 the position term is
    // dropped, leaving 1/sqrt(n).
    if (rawForFit && spread.n > 0) {
        const double spreadOfX =
            spread.offset || spread.sxx <= 0
                ? 0
                : (*rawForFit - spread.meanRaw) * (*rawForFit - spread.meanRaw) / spread.sxx;
        fitFactor = std::sqrt(1.0 / spread.n + spreadOfX);
        // The divisor 1/fitFactor keeps value / divisor equal to u: n 4 at the mean raw value
        // gives fitFactor 0.5, divisor 2, u = s/2.
        budget.lines.push_back({Contribution::Fit, spread.s, Distribution::Normal, 1.0 / fitFactor,
                                spread.s * fitFactor, spread.dof});
    }
    double variance = 0;
    for (const BudgetLine& line : budget.lines)
        variance += line.u * line.u;
    budget.combined = std::sqrt(variance);
    // The repeatability and the fit rest on the same standard deviation: one contribution
    // with its degrees of freedom, not two independent ones.
    const std::array<std::pair<double, double>, 3> parts{{
        {budget.lines[0].u, kInfiniteDof},
        {budget.lines[1].u, kInfiniteDof},
        {spread.s * std::sqrt(1 + fitFactor * fitFactor), spread.dof},
    }};
    // The third part, s·sqrt(1 + fitFactor²), has the same square as the repeatability and fit
    // lines together, so it matches the combined variance while their dof counts once; without a
    // fit line it is s.
    budget.dof = effectiveDof(parts, budget.combined);
    budget.k = coverageFactor(budget.dof);
    budget.expanded = budget.k * budget.combined;
    return budget;
}

double coverageFactor(double dof) {
    // EA-4/02 M: 2022, table E.1: t for 95.45 % at 1..8, 10, 20 and 50 degrees of freedom.
    static constexpr std::array<std::pair<double, double>, 11> table{{{50, 2.05},
                                                                      {20, 2.13},
                                                                      {10, 2.28},
                                                                      {8, 2.37},
                                                                      {7, 2.43},
                                                                      {6, 2.52},
                                                                      {5, 2.65},
                                                                      {4, 2.87},
                                                                      {3, 3.31},
                                                                      {2, 4.53},
                                                                      {1, 13.97}}};
    // Infinite and NaN degrees of freedom both give 2.
    if (!std::isfinite(dof))
        return 2.0;
    // The table runs from high to low, so the first entry not above dof is taken: 15 gives the
    // entry for 10, 2.28.
    for (const auto& [tabulated, k] : table) {
        if (dof >= tabulated)
            return k;
    }
    // Below one degree of freedom the one-dof factor is used.
    return table.back().second;
}

} // namespace abgleich
