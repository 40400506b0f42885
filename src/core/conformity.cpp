// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/conformity.h"

#include <cmath>

namespace abgleich {

// Only the deviation's magnitude counts; every argument is in thousandths.
Conformity decide(DecisionRule rule, qint64 deviation, qint64 tolerance, qint64 expanded) {
    const qint64 d = deviation < 0 ? -deviation : deviation;
    switch (rule) {
    case DecisionRule::SimpleWithoutUncertainty:
    // Both simple rules ignore expanded; they differ only in key, name and risk text.
    case DecisionRule::Simple:
        return d <= tolerance ? Conformity::Pass : Conformity::Fail;
    case DecisionRule::GuardBand:
        // When U reaches T, T - U is 0 or below, so at most a zero deviation (U equal to T) can
        // pass.
        return d <= tolerance - expanded ? Conformity::Pass : Conformity::Fail;
    case DecisionRule::NonBinary:
        break;
    }
    // NonBinary, and any value outside the listed rules, lands here. Example: T 100, U 30: |d| up
    // to 70 passes, 71 to 100 passes conditionally, 101 to 130 fails conditionally, 131 and more
    // fails.
    if (d <= tolerance - expanded)
        return Conformity::Pass;
    if (d <= tolerance)
        return Conformity::ConditionalPass;
    if (d <= tolerance + expanded)
        return Conformity::ConditionalFail;
    return Conformity::Fail;
}

namespace {

// The rules ruleOfKey tries in turn; a rule left out here could be written by ruleKey but never
// read back.
constexpr DecisionRule kRules[] = {DecisionRule::SimpleWithoutUncertainty, DecisionRule::Simple,
                                   DecisionRule::GuardBand, DecisionRule::NonBinary};

} // namespace

QString ruleKey(DecisionRule rule) {
    switch (rule) {
    case DecisionRule::SimpleWithoutUncertainty:
        return QStringLiteral("einfach-ohne-u");
    case DecisionRule::Simple:
        return QStringLiteral("einfach");
    case DecisionRule::GuardBand:
        return QStringLiteral("schutzband");
    case DecisionRule::NonBinary:
        break;
    }
    // NonBinary and any unlisted value share this key.
    return QStringLiteral("nicht-binaer");
}

// An exact, case-sensitive match against each rule's key; unknown text gives nothing.
std::optional<DecisionRule> ruleOfKey(const QString& key) {
    for (DecisionRule rule : kRules)
        if (ruleKey(rule) == key)
            return rule;
    return std::nullopt;
}

QString conformityText(Conformity conformity) {
    switch (conformity) {
    case Conformity::Pass:
        return QStringLiteral("i. O.");
    case Conformity::ConditionalPass:
        return QStringLiteral("bedingt i. O.");
    case Conformity::ConditionalFail:
        return QStringLiteral("bedingt n. i. O.");
    case Conformity::Fail:
        break;
    }
    // Fail and any unlisted value print as a failure.
    return QStringLiteral("n. i. O.");
}

QString ruleName(DecisionRule rule) {
    switch (rule) {
    case DecisionRule::SimpleWithoutUncertainty:
        return QStringLiteral("einfache Annahme ohne Messunsicherheit");
    case DecisionRule::Simple:
        return QStringLiteral("einfache Annahme (ILAC-G8:09/2019, 4.2.1)");
    case DecisionRule::GuardBand:
        return QStringLiteral("binär mit Schutzband w = U (ILAC-G8:09/2019, 4.2.2)");
    case DecisionRule::NonBinary:
        break;
    }
    return QStringLiteral("nicht binär mit Schutzband w = U (ILAC-G8:09/2019, 4.2.3)");
}

QString ruleRisk(DecisionRule rule) {
    switch (rule) {
    case DecisionRule::SimpleWithoutUncertainty:
        return QStringLiteral(
            "i. O., wenn der Betrag der Abweichung die Toleranz nicht übersteigt. Eine "
            "Messunsicherheit wurde nicht ermittelt; das Risiko einer falschen Annahme ist "
            "nicht bekannt.");
    case DecisionRule::Simple:
        return QStringLiteral(
            "i. O., wenn der Betrag der Abweichung die Toleranz nicht übersteigt; die "
            "Messunsicherheit U ist angegeben, geht aber nicht ein. Nahe der Toleranzgrenze "
            "kann das Risiko einer falschen Annahme bis zu 50 % betragen.");
    case DecisionRule::GuardBand:
        return QStringLiteral(
            "i. O. nur, wenn der Betrag der Abweichung höchstens Toleranz − U beträgt, sonst "
            "n. i. O. Das Risiko einer falschen Annahme beträgt höchstens 2,5 %.");
    case DecisionRule::NonBinary:
        break;
    }
    return QStringLiteral(
        "i. O. bis Toleranz − U, bedingt i. O. bis zur Toleranz, bedingt n. i. O. bis "
        "Toleranz + U, darüber n. i. O. Bei „i. O.“ beträgt das Risiko einer falschen Annahme "
        "höchstens 2,5 %, bei „bedingt i. O.“ bis zu 50 %.");
}

std::optional<qint64> expandedThousandths(double expanded) {
    // NaN, infinities, negative values and values above 1e15 give nothing.
    if (!std::isfinite(expanded) || expanded < 0 || expanded > 1e15)
        return std::nullopt;
    // A hair of floating-point noise above a whole thousandth does not add one.
    return qint64(std::ceil(expanded * 1000.0 - 1e-9));
}

std::optional<double> uncertaintyRatio(qint64 tolerance, qint64 expanded) {
    // Zero or negative U gives nothing. Example: T 100, U 30 gives about 3.33, below kLowestRatio.
    if (expanded <= 0)
        return std::nullopt;
    return double(tolerance) / double(expanded);
}

} // namespace abgleich
