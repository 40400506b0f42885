// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/adjustmentreport.h"

#include "core/conformity.h"
#include "core/numbers.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace abgleich {

namespace {

bool differs(const std::optional<double>& before, double after) {
    return before && thousandths(*before) != thousandths(after);
}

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

Verdict deviceVerdict(const std::vector<ReportPoint>& points, Verdict (ReportPoint::*of)() const) {
    bool passed = false;
    bool untoleranced = false;
    for (const ReportPoint& point : points) {
        switch ((point.*of)()) {
        case Verdict::Fail:
            return Verdict::Fail;
        case Verdict::NoTolerance:
            untoleranced = true;
            break;
        case Verdict::Pass:
            passed = true;
            break;
        case Verdict::NoValues:
        case Verdict::Incomplete: // a device's, never a point's
        case Verdict::PartlyMeasured:
            break;
        }
    }
    if (untoleranced)
        return passed ? Verdict::Incomplete : Verdict::NoTolerance;
    return passed ? Verdict::Pass : Verdict::NoValues;
}

QString pointCount(qsizetype count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" Messstelle") : QStringLiteral(" Messstellen"));
}

// A device's verdict with the points' verdicts counted where it is not complete.
QString verdictSummary(Verdict verdict, const std::vector<ReportPoint>& points,
                       Verdict (ReportPoint::*of)() const) {
    qsizetype passed = 0;
    qsizetype untoleranced = 0;
    qsizetype toleranced = 0;
    for (const ReportPoint& point : points) {
        const Verdict v = (point.*of)();
        passed += v == Verdict::Pass;
        untoleranced += v == Verdict::NoTolerance;
        toleranced += point.tolerance.has_value();
    }
    if (verdict == Verdict::Incomplete)
        return QStringLiteral("%1: %2 i. O., %3 ohne Toleranz")
            .arg(verdictText(verdict), pointCount(passed))
            .arg(untoleranced);
    if (verdict == Verdict::PartlyMeasured)
        // Every point with a tolerance measured again passed (one that failed fails the check).
        return QStringLiteral("%1: %2 von %3 mit Toleranz nachgemessen%4")
            .arg(verdictText(verdict))
            .arg(passed)
            .arg(pointCount(toleranced), passed > 0 ? QStringLiteral(", i. O.") : QString());
    return verdictText(verdict);
}

} // namespace

const QString kDecisionRule = QStringLiteral(
    "Entscheidungsregel: einfache Akzeptanz nach ILAC-G8:09/2019 (ohne Schutzband). Eine "
    "Messstelle ist i. O., wenn der Betrag ihrer größten Abweichung, auf drei Nachkommastellen "
    "gerundet, die Toleranz nicht übersteigt; die Messunsicherheit geht nicht ein.");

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

QString verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return conformityText(Conformity::Pass);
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

QString reportNumberText(ReportSeries series, const QString& benchCode, qint64 number) {
    return QStringLiteral("%1-%2%3")
        .arg(QChar(char(series)))
        .arg(benchCode.isEmpty() ? QString() : benchCode + u'-')
        .arg(number, 5, 10, QChar(u'0'));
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

QString AdjustmentReport::asFoundText() const {
    return verdictSummary(asFound(), points, &ReportPoint::asFound);
}

QString AdjustmentReport::asLeftText() const {
    return verdictSummary(asLeft(), points, &ReportPoint::asLeft);
}

QString adjustmentReportStem(const QString& configdir, const QString& deviceId,
                             const QDateTime& when) {
    return configdir + QDir::separator() + QStringLiteral("Abgleichprotokoll_") + deviceId + u'_' +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace abgleich
