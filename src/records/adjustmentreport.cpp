// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/adjustmentreport.h"

#include "core/conformity.h"
#include "core/numbers.h"

#include <QDir>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

namespace abgleich {

namespace {

// Counts as changed only where a value was read before and its thousandths differ from those of
// the value sent. A missing before value, such as the b of an offset point, never counts as
// changed. Two doubles that print alike count as unchanged.
bool differs(const std::optional<double>& before, double after) {
    return before && thousandths(*before) != thousandths(after);
}

// Walks every point, reading the chosen deviation through the member pointer, so one loop serves
// both before and after. Points without that deviation are skipped. A tie keeps the earlier point
// because the comparison is strict. Gives nullptr when no point holds the deviation.
const ReportPoint* largestOf(const std::vector<ReportPoint>& points,
                             std::optional<double> ReportPoint::*deviation) {
    const ReportPoint* largest = nullptr;
    for (const ReportPoint& point : points) {
        const std::optional<double>& value = point.*deviation;
        if (value && (!largest || std::fabs(*value) > std::fabs(*(largest->*deviation))))
            largest = &point;
    }
    return largest;
}

// Maps each conformity onto the verdict of the same name. Fail, and any value outside the switch,
// falls through to Verdict::Fail.
Verdict verdictOf(Conformity conformity) {
    switch (conformity) {
    case Conformity::Pass:
        return Verdict::Pass;
    case Conformity::ConditionalPass:
        return Verdict::ConditionalPass;
    case Conformity::ConditionalFail:
        return Verdict::ConditionalFail;
    case Conformity::Fail:
        break;
    }
    return Verdict::Fail;
}

// The worse of two verdicts of points with a tolerance (in the order of the enum).
Verdict worse(Verdict a, Verdict b) {
    return int(b) > int(a) ? b : a;
}

// A point's verdict on its deviations before or after: each pair's deviation against the
// tolerance with its own U, the worst deciding; a point whose pairs hold no deviation (made
// without them) by its largest alone.
Verdict pointVerdict(const ReportPoint& point, const std::optional<double>& largest, bool left) {
    // The simple judgement settles the cases without values or without a tolerance first; no pair
    // can change them.
    const Verdict plain = judge(largest, point.tolerance);
    if (plain == Verdict::NoValues || plain == Verdict::NoTolerance)
        return plain;
    // A tolerance with no thousandths (not finite, or beyond 15 integer digits) fails the point
    // outright.
    const std::optional<qint64> limit = thousandths(*point.tolerance);
    if (!limit)
        return Verdict::Fail;
    std::optional<Verdict> verdict;
    for (const ReportPair& pair : point.pairs) {
        // As found reads the pair's before deviation, which every pair holds. As left reads its
        // after, which may be missing; such a pair is skipped.
        const std::optional<double> d = left ? pair.after : std::optional(pair.before);
        if (!d)
            continue;
        const std::optional<double>& u = left ? pair.uAfter : pair.uBefore;
        const std::optional<qint64> d1000 = thousandths(std::fabs(*d));
        // A deviation without a worked-out uncertainty is decided with U = 0. A deviation or U
        // that cannot be scaled to thousandths fails its pair.
        const std::optional<qint64> u1000 = u ? expandedThousandths(*u) : std::optional<qint64>(0);
        const Verdict v =
            d1000 && u1000 ? verdictOf(decide(point.rule, *d1000, *limit, *u1000)) : Verdict::Fail;
        verdict = verdict ? worse(*verdict, v) : v;
    }
    return verdict.value_or(plain);
}

// Returns the uncertainty of the first pair whose deviation equals the largest exactly. Gives
// nothing when the largest is missing or no pair matches it.
std::optional<double> uncertaintyAt(const ReportPoint& point, const std::optional<double>& largest,
                                    bool left) {
    if (!largest)
        return std::nullopt;
    for (const ReportPair& pair : point.pairs) {
        const std::optional<double> d = left ? pair.after : std::optional(pair.before);
        if (d && *d == *largest)
            return left ? pair.uAfter : pair.uBefore;
    }
    return std::nullopt;
}

// True for the first four enumerators, Pass through Fail. NoTolerance and everything after it are
// not judgements and take no part in the worst.
bool judged(Verdict verdict) {
    return int(verdict) <= int(Verdict::Fail);
}

// One failed point decides outright. Otherwise any point without a tolerance makes the device
// Incomplete if some other point was judged, else NoTolerance. Examples: Pass, NoTolerance,
// NoValues gives Incomplete; NoTolerance, NoValues gives NoTolerance; NoValues alone gives
// NoValues.
Verdict deviceVerdict(const std::vector<ReportPoint>& points, Verdict (ReportPoint::*of)() const) {
    std::optional<Verdict> worst;
    bool untoleranced = false;
    for (const ReportPoint& point : points) {
        const Verdict v = (point.*of)();
        if (judged(v))
            worst = worst ? worse(*worst, v) : v;
        untoleranced = untoleranced || v == Verdict::NoTolerance;
    }
    // An empty optional compares unequal to Fail, so a device with no judged point goes on to the
    // cases below.
    if (worst == Verdict::Fail)
        return Verdict::Fail;
    if (untoleranced)
        return worst ? Verdict::Incomplete : Verdict::NoTolerance;
    return worst.value_or(Verdict::NoValues);
}

// Singular only for exactly one: "1 Messstelle", "0 Messstellen", "3 Messstellen".
QString pointCount(qsizetype count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" Messstelle") : QStringLiteral(" Messstellen"));
}

// A device's verdict with the points' verdicts counted where it is not complete.
QString verdictSummary(Verdict verdict, const std::vector<ReportPoint>& points,
                       Verdict (ReportPoint::*of)() const) {
    // Every point is counted under its own verdict. operator[] inserts zero for verdicts no point
    // has, so the lookups below never miss.
    std::map<Verdict, qsizetype> counts;
    qsizetype toleranced = 0;
    for (const ReportPoint& point : points) {
        ++counts[(point.*of)()];
        toleranced += point.tolerance.has_value();
    }
    if (verdict == Verdict::Incomplete) {
        QStringList parts;
        // Pass comes first, so parts is still empty then and it is always listed, even at zero.
        // The two conditional verdicts are listed only when present. Example: 2 conditional passes
        // and 3 untoleranced points give "…: 0 Messstellen i. O., 2 Messstellen bedingt i. O., 3
        // ohne Toleranz".
        for (Verdict v : {Verdict::Pass, Verdict::ConditionalPass, Verdict::ConditionalFail})
            if (counts[v] > 0 || (v == Verdict::Pass && parts.isEmpty()))
                parts << QStringLiteral("%1 %2").arg(pointCount(counts[v]), verdictText(v));
        parts << QStringLiteral("%1 ohne Toleranz").arg(counts[Verdict::NoTolerance]);
        return verdictText(verdict) + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    }
    if (verdict == Verdict::PartlyMeasured) {
        // Every point with a tolerance measured again was judged without a failure.
        const qsizetype measured = counts[Verdict::Pass] + counts[Verdict::ConditionalPass] +
                                   counts[Verdict::ConditionalFail];
        // Fail is left out of the count because a check with a failure never reaches this case.
        // The device verdict appended is recomputed over the points, ignoring those left
        // unmeasured. Example: "…: 4 von 6 Messstellen mit Toleranz nachgemessen, i. O.".
        return QStringLiteral("%1: %2 von %3 mit Toleranz nachgemessen%4")
            .arg(verdictText(verdict))
            .arg(measured)
            .arg(pointCount(toleranced),
                 measured > 0 ? QStringLiteral(", ") + verdictText(deviceVerdict(points, of))
                              : QString());
    }
    return verdictText(verdict);
}

} // namespace

// Equal thousandths pass. Example: largest -0.1234 gives 123, tolerance 0.123 gives 123, so Pass.
// A deviation or tolerance that cannot be scaled fails.
Verdict judge(const std::optional<double>& largest, const std::optional<double>& tolerance) {
    if (!largest)
        return Verdict::NoValues;
    if (!tolerance)
        return Verdict::NoTolerance;
    // As printed: to the thousandth, so that the verdict agrees with the numbers beside it.
    const std::optional<qint64> deviation = thousandths(std::fabs(*largest));
    const std::optional<qint64> limit = thousandths(*tolerance);
    return deviation && limit && *deviation <= *limit ? Verdict::Pass : Verdict::Fail;
}

// NoValues, and any value outside the switch, reads "keine Messwerte".
QString verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return conformityText(Conformity::Pass);
    case Verdict::ConditionalPass:
        return conformityText(Conformity::ConditionalPass);
    case Verdict::ConditionalFail:
        return conformityText(Conformity::ConditionalFail);
    case Verdict::Fail:
        return conformityText(Conformity::Fail);
    case Verdict::NoTolerance:
        return QStringLiteral("keine Toleranz festgelegt");
    case Verdict::Incomplete:
        return QStringLiteral("nicht vollständig bewertet");
    case Verdict::PartlyMeasured:
        return QStringLiteral("nicht vollständig nachgemessen");
    case Verdict::NoValues:
        break;
    }
    return QStringLiteral("keine Messwerte");
}

// The field width only pads, so a number beyond five digits is written in full. Example: Check,
// empty code, 17 gives "N-00017".
QString reportNumberText(ReportSeries series, const QString& benchCode, qint64 number) {
    return QStringLiteral("%1-%2%3")
        .arg(QChar(char(series)))
        .arg(benchCode.isEmpty() ? QString() : benchCode + u'-')
        .arg(number, 5, 10, QChar(u'0'));
}

// A certificate or laboratory of blanks only counts as missing, and so does an uncertainty whose
// expanded value or k is zero or negative. An expired date is not reported here.
QString ReferenceStandard::missingEntries() const {
    QStringList missing;
    if (certificate.trimmed().isEmpty())
        missing << QStringLiteral("Kalibrierschein");
    if (laboratory.trimmed().isEmpty())
        missing << QStringLiteral("kalibrierendes Labor");
    if (!uncertainty || uncertainty->expanded <= 0 || uncertainty->k <= 0)
        missing << QStringLiteral("Messunsicherheit U mit k");
    if (!validUntil.isValid())
        missing << QStringLiteral("„kalibriert bis“");
    if (!missing.isEmpty())
        return QStringLiteral("Im Register fehlt: ") + missing.join(QStringLiteral(", ")) + u'.';
    return {};
}

// Copies this entry and takes the other's version, so the defaulted equality compares every field
// but the version.
bool ReferenceStandard::sameEntry(const ReferenceStandard& other) const {
    ReferenceStandard a = *this;
    a.version = other.version;
    return a == other;
}

Verdict ReportPoint::asFound() const {
    return pointVerdict(*this, largestBefore, false);
}

Verdict ReportPoint::asLeft() const {
    return pointVerdict(*this, largestAfter, true);
}

std::optional<double> ReportPoint::uLargestBefore() const {
    return uncertaintyAt(*this, largestBefore, false);
}

std::optional<double> ReportPoint::uLargestAfter() const {
    return uncertaintyAt(*this, largestAfter, true);
}

bool ReportPoint::aChanged() const {
    return differs(aBefore, aAfter);
}

bool ReportPoint::bChanged() const {
    return differs(bBefore, bAfter);
}

const ReportPoint* AdjustmentReport::largestBefore() const {
    return largestOf(points, &ReportPoint::largestBefore);
}

const ReportPoint* AdjustmentReport::largestAfter() const {
    return largestOf(points, &ReportPoint::largestAfter);
}

// Only a check report is examined for unmeasured points, and a failure always stays a failure.
// PartlyMeasured replaces any other verdict, Incomplete included, when a point with a tolerance
// has no values.
Verdict AdjustmentReport::asFound() const {
    const Verdict verdict = deviceVerdict(points, &ReportPoint::asFound);
    if (kind != ReportKind::Check || verdict == Verdict::Fail)
        return verdict;
    const bool unmeasured = std::any_of(points.begin(), points.end(), [](const ReportPoint& p) {
        return p.tolerance && p.asFound() == Verdict::NoValues;
    });
    return unmeasured ? Verdict::PartlyMeasured : verdict;
}

Verdict AdjustmentReport::asLeft() const {
    return deviceVerdict(points, &ReportPoint::asLeft);
}

// The device verdict leads the text; the counts within it come from each point's own as-found
// verdict.
QString AdjustmentReport::asFoundText() const {
    return verdictSummary(asFound(), points, &ReportPoint::asFound);
}

QString AdjustmentReport::asLeftText() const {
    return verdictSummary(asLeft(), points, &ReportPoint::asLeft);
}

// The time is formatted to the second in the QDateTime's own time spec; an earlier report of the
// same second needs the suffix the callers add.
QString adjustmentReportStem(const QString& configdir, const QString& deviceId,
                             const QDateTime& when) {
    return configdir + QDir::separator() + QStringLiteral("Abgleichprotokoll_") + deviceId + u'_' +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace abgleich
