// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>

namespace abgleich {

// How a device type's points are judged against their tolerance T with the expanded
// uncertainty U of the deviation (ILAC-G8:09/2019).
enum class DecisionRule {
    SimpleWithoutUncertainty, // |d| <= T, no uncertainty stated (chosen on purpose only)
    Simple,                   // 4.2.1: |d| <= T, U stated beside it
    GuardBand,                // 4.2.2: |d| <= T - U passes, everything else fails
    NonBinary,                // 4.2.3: four outcomes about T - U, T and T + U
};

enum class Conformity { Pass, ConditionalPass, ConditionalFail, Fail };

// A point's verdict from its largest deviation's magnitude, its tolerance and U, all in
// thousandths as the report prints them (U rounded up, never down).
Conformity decide(DecisionRule rule, qint64 deviation, qint64 tolerance, qint64 expanded);

// How the records and the settings name a rule ("einfach-ohne-u", "einfach", "schutzband",
// "nicht-binaer"), and back (nothing for a name it does not know).
QString ruleKey(DecisionRule rule);
std::optional<DecisionRule> ruleOfKey(const QString& key);

// "i. O.", "bedingt i. O.", "bedingt n. i. O.", "n. i. O.".
QString conformityText(Conformity conformity);
// The rule's name, and what it means for the risk of a false pass, as the report states it.
QString ruleName(DecisionRule rule);
QString ruleRisk(DecisionRule rule);

// An expanded uncertainty in thousandths, rounded up; nothing for no number.
std::optional<qint64> expandedThousandths(double expanded);

// The test uncertainty ratio T : U; nothing where U is 0. Below 4:1 it is flagged.
std::optional<double> uncertaintyRatio(qint64 tolerance, qint64 expanded);
constexpr double kLowestRatio = 4.0;

} // namespace abgleich
