// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <limits>
#include <span>
#include <vector>

namespace abgleich {

// What the reference standard's certificate states: its expanded uncertainty and the
// coverage factor it was stated with, in the point's unit or relative to the reference value
// (0.0005 for 0,05 %).
struct StandardUncertainty {
    double expanded = 0;
    double k = 2;
    bool relative = false;
    bool operator==(const StandardUncertainty&) const = default;
};

// What a device type's points rest on beside the standard: the step of the displayed value,
// and the standard deviation of a reading taken where a point has too few pairs to show its
// own scatter.
struct TypeUncertainty {
    double resolution = 0.001;
    double repeatability = 0;
    bool operator==(const TypeUncertainty&) const = default;
};

constexpr double kInfiniteDof = std::numeric_limits<double>::infinity();

enum class Contribution { Standard, Resolution, Repeatability, Fit };
enum class Distribution { Normal, Rectangular };

// One line of a budget: the contribution as stated (the standard's U, the resolution, the
// standard deviation), how it is distributed, what it is divided by and the standard
// uncertainty that gives, with its degrees of freedom.
struct BudgetLine {
    Contribution source;
    double value;
    Distribution distribution;
    double divisor;
    double u;
    double dof;
    bool operator==(const BudgetLine&) const = default;
};

// A deviation's budget: its lines, the combined standard uncertainty, the effective degrees
// of freedom, the coverage factor for about 95 % and the expanded uncertainty.
struct Budget {
    std::vector<BudgetLine> lines;
    double combined = 0;
    double dof = kInfiniteDof;
    double k = 2;
    double expanded = 0;
    bool operator==(const Budget&) const = default;
};

// The scatter of a point's pairs about the line fitted through them (raw value, reference),
// as the recalculation fits it: for a gain point a straight line, for an offset point an
// offset alone. From three pairs on, the residual standard deviation with n - 2 (offset
// n - 1) degrees of freedom; with fewer, never the exact fit's zero but the type's value,
// taken as known.
struct FitSpread {
    int n = 0;
    bool offset = false;
    bool fromPairs = false;
    double s = 0;
    double dof = kInfiniteDof;
    double meanRaw = 0;
    double sxx = 0; // the centred sum of squares of the raw values
};
FitSpread fitSpread(std::span<const double> raw, std::span<const double> ref, bool offset,
                    const TypeUncertainty& type);

// The budget of a deviation at a reference value: the standard, the displayed value's
// resolution and the repeatability; for a deviation computed with new coefficients also the
// fitted line's own uncertainty at that pair's raw value.
Budget deviationBudget(double reference, const StandardUncertainty& standard,
                       const TypeUncertainty& type, const FitSpread& spread,
                       const double* rawForFit = nullptr);

// The coverage factor for about 95 % (95.45 % of a normal distribution) at the effective
// degrees of freedom, from Student's t as EA-4/02 tabulates it: the next lower tabulated
// degrees of freedom are taken, and 2 where they are infinite.
double coverageFactor(double dof);

} // namespace abgleich
