// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/reportpoint.h"

#include "core/numbers.h"

#include <cmath>

namespace abgleich::report {

QString number(double value, const RegionalSettings& rs) {
    // Non-finite values such as NaN or infinity print as the dash. Any finite value prints with
    // three decimals.
    return std::isfinite(value) ? formatFixed3(value, rs) : kDash;
}

QString number(const std::optional<double>& value, const RegionalSettings& rs) {
    // A missing value prints as the dash, the same as a non-finite one.
    return value ? number(*value, rs) : kDash;
}

QString uncertaintyText(const std::optional<double>& expanded, const RegionalSettings& rs) {
    // U is turned into whole thousandths before printing, and the text is rebuilt from that count.
    // The printed U is therefore the same integer that uncertaintyLine uses for T : U. If
    // expandedThousandths yields nothing, the result is the dash.
    const std::optional<qint64> u1000 = expanded ? expandedThousandths(*expanded) : std::nullopt;
    return u1000 ? formatFixed3(double(*u1000) / 1000.0, rs) : kDash;
}

QString orDash(const QString& text) {
    // Only the blank test trims. Non-blank text is returned untrimmed.
    return text.trimmed().isEmpty() ? kDash : text;
}

QString toleranceText(const ReportPoint& point, const RegionalSettings& rs) {
    // In running text, a missing tolerance reads as the no-tolerance verdict. The table cell below
    // says "keine" instead.
    return point.tolerance ? QStringLiteral("± ") + number(*point.tolerance, rs)
                           : verdictText(Verdict::NoTolerance);
}

QString toleranceCell(const ReportPoint& point, const RegionalSettings& rs) {
    return point.tolerance ? toleranceText(point, rs) : QStringLiteral("keine");
}

QString gainText(const ReportPoint& point, double b, const RegionalSettings& rs) {
    // Offset points have no gain, so b prints as the dash whatever value is passed.
    return point.offset ? kDash : number(b, rs);
}

Cell verdictCell(Verdict verdict) {
    // "No values" and "no tolerance" are not judgements, so the table shows a dash instead of a
    // verdict. Any other verdict is bolded when failed.
    if (verdict == Verdict::NoValues || verdict == Verdict::NoTolerance)
        return {kDash};
    return {verdictText(verdict), true, failed(verdict)};
}

Run verdictRun(Verdict verdict) {
    // In running text, a verdict is highlighted only when it failed.
    return {verdictText(verdict), failed(verdict)};
}

namespace {

QString pointTitle(const ReportPoint& point) {
    // The unit is added in brackets only when set, for example "Messstelle 3: Druck (bar)".
    QString title = QStringLiteral("Messstelle %1: %2").arg(point.number).arg(point.name);
    if (!point.unit.isEmpty())
        title += QStringLiteral(" (%1)").arg(point.unit);
    return title;
}

QString sourceText(Contribution source, const ReportPoint& point) {
    switch (source) {
    case Contribution::Standard:
        return QStringLiteral("Prüfmittel (Kalibrierschein)");
    case Contribution::Resolution:
        return QStringLiteral("Auflösung der Anzeige");
    case Contribution::Repeatability:
        return QStringLiteral("Wiederholbarkeit");
    case Contribution::Fit:
        // The fit has no fixed wording. It falls through so that its label depends on whether the
        // point is an offset point; any value not listed ends there too.
        break;
    }
    return point.offset ? QStringLiteral("Ausgleich (Offset aus den Paaren)")
                        : QStringLiteral("Ausgleichsgerade an dieser Stelle");
}

// The coverage factor as tabulated, to the hundredth ("2,00", "13,97").
QString kText(double k, const RegionalSettings& rs) {
    // The digit count grows for k of 10 or more, so both 2.00 (3 digits) and 13.97 (4 digits) keep
    // two decimals.
    return formatSignificant(k, k >= 10 ? 4 : 3, rs);
}

QString dofText(double dof, const RegionalSettings& rs) {
    // Infinite degrees of freedom print as "∞" rather than a number.
    return std::isfinite(dof) ? formatSignificant(dof, 3, rs) : QStringLiteral("∞");
}

// The line under a point's title that gives its deviation's U, k and the ratio T : U, the
// ratio flagged below 4 : 1.
std::vector<Run> uncertaintyLine(const ReportPoint& point, const RegionalSettings& rs) {
    // With no budget, or under the rule without uncertainty, the line only names the rule.
    // layOutBudget skips the same case.
    if (point.rule == DecisionRule::SimpleWithoutUncertainty || !point.budget)
        return {{QStringLiteral("Messunsicherheit nicht ermittelt (Entscheidungsregel: ") +
                 ruleName(point.rule) + u')'}};
    const Budget& budget = *point.budget;
    std::vector<Run> line = {{QStringLiteral("U = %1 (k = %2, ν_eff = %3)")
                                  .arg(uncertaintyText(budget.expanded, rs), kText(budget.k, rs),
                                       dofText(budget.dof, rs))}};
    // Tolerance and U are compared in integer thousandths. The ratio is shown only when both
    // convert and uncertaintyRatio gives a value.
    const std::optional<qint64> u1000 = expandedThousandths(budget.expanded);
    const std::optional<qint64> t1000 =
        point.tolerance ? thousandths(*point.tolerance) : std::nullopt;
    if (u1000 && t1000) {
        if (const std::optional<double> ratio = uncertaintyRatio(*t1000, *u1000)) {
            const bool low = *ratio < kLowestRatio;
            line.push_back(
                {QStringLiteral("   T : U = %1 : 1").arg(formatSignificant(*ratio, 2, rs)), low});
            if (low)
                line.push_back({QStringLiteral(" – unter 4 : 1"), true});
        }
    }
    return line;
}

void layOutBudget(Pages& pages, const ReportPoint& point, bool check, const RegionalSettings& rs) {
    // Uses the same skip condition as uncertaintyLine, so a point never shows a budget table
    // without its U line, or the reverse.
    if (point.rule == DecisionRule::SimpleWithoutUncertainty || !point.budget)
        return;
    const Budget& budget = *point.budget;
    std::vector<std::vector<Cell>> rows;
    for (const BudgetLine& line : budget.lines) {
        // Any distribution other than normal is labelled rectangular.
        const bool normal = line.distribution == Distribution::Normal;
        rows.push_back({{sourceText(line.source, point), false},
                        {formatSignificant(line.value, 3, rs)},
                        {normal ? QStringLiteral("normal") : QStringLiteral("rechteckig"), false},
                        {formatSignificant(line.divisor, 3, rs)},
                        {formatSignificant(line.u, 3, rs)},
                        {dofText(line.dof, rs)}});
    }
    // The closing combined row is bold in its label and its two values, with the other columns
    // left blank. layOutPoint counts it when reserving space.
    rows.push_back({{QStringLiteral("kombiniert u_c, ν_eff"), false, true},
                    {QString()},
                    {QString(), false},
                    {QString()},
                    {formatSignificant(budget.combined, 3, rs), true, true},
                    {dofText(budget.dof, rs), true, true}});
    // The budget belongs to one deviation. For a check it is the measured one; otherwise it is the
    // after deviation where one exists, else the before deviation.
    const QString of = check                ? QStringLiteral("der größten gemessenen Abweichung")
                       : point.largestAfter ? QStringLiteral("der größten Abweichung nachher")
                                            : QStringLiteral("der größten Abweichung vorher");
    pages.runs({{QStringLiteral("Messunsicherheit ") + of + QStringLiteral(": U = k · u_c = ")},
                {QStringLiteral("%1 · %2 = %3")
                     .arg(kText(budget.k, rs), formatSignificant(budget.combined, 3, rs),
                          uncertaintyText(budget.expanded, rs)),
                 true}},
               9);
    pages.table({{QStringLiteral("Quelle"), 0.34},
                 {QStringLiteral("Wert"), 0.14},
                 {QStringLiteral("Verteilung"), 0.13},
                 {QStringLiteral("Divisor"), 0.11},
                 {QStringLiteral("u"), 0.14},
                 {QStringLiteral("Freiheitsgrade"), 0.14}},
                rows);
}

} // namespace

void layOutPoint(Pages& pages, const ReportPoint& point, bool check, const RegionalSettings& rs,
                 double titleHeight) {
    // Each point follows the one before, on the next page only where it does not fit
    // below it: a page holds as many as fit.
    const std::size_t budgetRows = point.budget ? point.budget->lines.size() + 1 : 0;
    // The estimate covers four text lines with their gaps (title, values, U line, budget formula),
    // the pairs table, the budget table and the chart. ensure() gets the whole block, so a point's
    // section is placed in one piece.
    const double height = 4 * (titleHeight + kGap) + pages.tableHeight(point.pairs.size()) +
                          (budgetRows ? pages.tableHeight(budgetRows) : 0) + kChartSize.height();
    pages.ensure(height);
    pages.paragraph(pointTitle(point), reportFont(11, true));
    std::vector<Run> line;
    // A check shows only the coefficients in force and one measured deviation with its verdict.
    if (check) {
        line = {{QStringLiteral("a: %1   b: %2   Toleranz: %3   größte Abweichung gemessen: %4 "
                                "→ ")
                     .arg(number(point.aAfter, rs), gainText(point, point.bAfter, rs),
                          toleranceText(point, rs), number(point.largestBefore, rs))},
                verdictRun(point.asFound())};
    } else {
        // Each coefficient is shown as before → after, with the new value bold when it changed. b
        // is left out for offset points.
        line = {{QStringLiteral("a: %1 → ").arg(number(point.aBefore, rs))},
                {number(point.aAfter, rs), point.aChanged()}};
        if (!point.offset)
            line.insert(line.end(), {{QStringLiteral("   b: %1 → ").arg(number(point.bBefore, rs))},
                                     {number(point.bAfter, rs), point.bChanged()}});
        line.insert(
            line.end(),
            {{QStringLiteral("   Toleranz: %1   vorher: %2 ")
                  .arg(toleranceText(point, rs), number(point.largestBefore, rs))},
             verdictRun(point.asFound()),
             {QStringLiteral("   nachher (berechnet): %1 ").arg(number(point.largestAfter, rs))},
             verdictRun(point.asLeft())});
    }
    pages.runs(line, 9);
    pages.runs(uncertaintyLine(point, rs), 9);
    std::vector<std::vector<Cell>> pairs;
    // Each row must match its header: five cells for a check and seven otherwise, with the
    // after-values added only outside a check.
    for (const ReportPair& pair : point.pairs) {
        std::vector<Cell> row = {{QString::number(pair.number)},
                                 {number(pair.ref, rs)},
                                 {number(pair.tm, rs)},
                                 {number(pair.before, rs)},
                                 {uncertaintyText(pair.uBefore, rs)}};
        if (!check)
            row.insert(row.end(), {{number(pair.after, rs)}, {uncertaintyText(pair.uAfter, rs)}});
        pairs.push_back(std::move(row));
    }
    // As in the coefficient table, the column widths add up to 1.00 in both header sets.
    if (check)
        pages.table({{QStringLiteral("Paar"), 0.10},
                     {QStringLiteral("Ref"), 0.22},
                     {QStringLiteral("tm"), 0.22},
                     {QStringLiteral("Abweichung gemessen (tm − Ref)"), 0.30},
                     {QStringLiteral("U"), 0.16}},
                    pairs);
    else
        pages.table({{QStringLiteral("Paar"), 0.08},
                     {QStringLiteral("Ref"), 0.15},
                     {QStringLiteral("tm"), 0.15},
                     {QStringLiteral("Abweichung vorher (tm − Ref)"), 0.19},
                     {QStringLiteral("U vorher"), 0.11},
                     {QStringLiteral("Abweichung nachher (berechnet)"), 0.20},
                     {QStringLiteral("U nachher"), 0.12}},
                    pairs);
    // The budget follows the pairs, and the chart comes last, so the order matches the space
    // reserved above.
    layOutBudget(pages, point, check, rs);
    pages.chart(point.chart, point.tolerance, rs);
}

} // namespace abgleich::report
