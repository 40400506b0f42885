// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "workflow/reportcontent.h"

#include "calc/recalculation.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/inifile.h"
#include "records/upload.h"
#include "workflow/uploadtexts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <pwd.h>
#include <unistd.h>

#include <cmath>

namespace abgleich {

namespace {

// The value of largest magnitude (the first of equal ones).
void keepLargest(std::optional<double>& largest, double value) {
    // Uses a strict comparison of magnitudes. For example, 0.2 followed by -0.2 keeps 0.2, while a
    // later -0.3 replaces it.
    if (!largest || std::fabs(value) > std::fabs(*largest))
        largest = value;
}

const QString kReportSection = QStringLiteral("Protokoll");

} // namespace

ReportSettings reportSettingsIn(const IniFile& file) {
    // A missing key yields an empty string. Every value is trimmed.
    const auto text = [&file](const char* key) {
        return file.value(kReportSection, QString::fromLatin1(key)).value_or(QString()).trimmed();
    };
    // The order follows the fields of ReportSettings: operator, standard, laboratory, address,
    // procedure.
    return {text("Bearbeiter"), text("Pruefmittel"), text("Labor"), text("Anschrift"),
            text("Verfahren")};
}

// Only the operator and the standard are written. Labor, Anschrift and Verfahren in the file stay
// exactly as they were.
void storeReportSettings(IniFile& file, const ReportSettings& settings) {
    file.setValue(kReportSection, QStringLiteral("Bearbeiter"), settings.operatorName);
    file.setValue(kReportSection, QStringLiteral("Pruefmittel"), settings.standardId);
}

QString systemUserFullName() {
    // With no passwd entry for the running user, the result is an empty string.
    const passwd* user = getpwuid(getuid());
    if (!user)
        return {};
    // The comment field: the full name, then office and telephone after commas.
    const QString full =
        QString::fromLocal8Bit(user->pw_gecos ? user->pw_gecos : "").section(u',', 0, 0).trimmed();
    // Falls back to the login name when the comment field has no name.
    return full.isEmpty() ? QString::fromLocal8Bit(user->pw_name) : full;
}

// Builds the report of table row n, which counts from 1.
ReportPoint reportPoint(WorkingState& state, int n, ReportKind kind,
                        const QHash<QString, double>& tolerances) {
    PointTable& table = state.table;
    ReportPoint point;
    point.number = n;
    // The name is trimmed of blanks and control characters, and it is this trimmed name that is
    // looked up among the tolerances.
    point.name = trimBlanksAndControls(table.cellText(Col::Name, n)).toString();
    point.unit = trimBlanksAndControls(table.cellText(Col::Unit, n)).toString();
    // As found: what the controller held, not what was last read into the table.
    const HeldCoefficients held = heldCoefficients(table, state.coef, n);
    point.aBefore = held.a;
    point.bBefore = held.b;
    const bool offset = isOffsetRow(table, n);
    point.offset = offset;
    // The tolerance is found by exact name. A point whose name is not in the hash keeps no
    // tolerance.
    if (const auto tolerance = tolerances.constFind(point.name); tolerance != tolerances.cend())
        point.tolerance = *tolerance;
    // A check documents the coefficients in force: those of the upload before it.
    const bool hasNew = kind != ReportKind::Check && !table.cellText(Col::ANeu, n).isEmpty();
    // With no held value, the after coefficients fall back to a = 0 and b = 1.
    if (kind == ReportKind::Check) {
        point.aAfter = held.a.value_or(0);
        point.bAfter = held.b.value_or(1);
    } else if (hasNew) {
        point.aAfter = asRecorded(table.readCell(Col::ANeu, n).value);
        point.bAfter = asRecorded(table.readCell(Col::BNeu, n).value);
    }

    // The raw values with the coefficients the bench displayed with; the deviations left
    // with the new ones as the upload sends them.
    const bool inStore = CoefficientStore::hasSlot(n);
    const double aCur = inStore ? state.coef.a(n) : 0.0;
    const double bCur = inStore ? state.coef.b(n) : 1.0;
    std::vector<ChartDeviations> chart;
    for (const ValuePair& p : presentPairs(table, n).pairs) {
        std::optional<double> after;
        const double mw = rawValue(p.tm, aCur, bCur, offset);
        // A pair gets a deviation after only when there are new coefficients and its raw value is
        // finite. Otherwise it adds nothing to largestAfter.
        if (hasNew && std::isfinite(mw))
            after = deviationAsSent(mw, p.ref, point.aAfter, point.bAfter, offset);
        const ChartDeviations shown = pairDeviations(p, aCur, bCur, offset, after);
        // The two uncertainties stay empty here; assessPoint fills them in.
        const ReportPair pair{p.number, p.ref, p.tm, shown.corrected, shown.recalculated, {}, {}};
        keepLargest(point.largestBefore, pair.before);
        if (pair.after)
            keepLargest(point.largestAfter, *pair.after);
        chart.push_back(shown);
        point.pairs.push_back(pair);
    }
    // A point with no present pairs gets no chart.
    if (!chart.empty())
        point.chart = deviationChart(chart, table.cellText(Col::Ms, n));
    return point;
}

AdjustmentReport buildAdjustmentReport(WorkingState& state, int count, ReportKind kind,
                                       const QHash<QString, double>& tolerances) {
    AdjustmentReport report;
    report.regional = state.regional;
    report.kind = kind;
    report.device = state.device;
    // Adds one point per table row, from 1 to count, in row order.
    for (int n = 1; n <= count; ++n)
        report.points.push_back(reportPoint(state, n, kind, tolerances));
    // Judged as a type without settings would be, until the bench names its type and
    // standard (identify).
    assessReport(report);
    return report;
}

void judgeAsHeld(AdjustmentReport& report, const LoggedRecord& sent, const ControllerRecord& held) {
    // Walks only as far as the shorter of the report's points and the points sent. A point the
    // controller record lacks is compared against null.
    for (std::size_t k = 0; k < report.points.size() && k < sent.points.size(); ++k) {
        ReportPoint& point = report.points[k];
        const ControllerRecord::Point* in = k < held.points.size() ? &held.points[k] : nullptr;
        // Points the controller holds as sent, and points with no pairs, keep their deviations as
        // left.
        if (holdsAsSent(sent.points[k], in) || point.pairs.empty())
            continue;
        // Set as soon as any single point differs from what was sent.
        report.asLeftAsHeld = true;
        point.largestAfter.reset();
        for (ReportPair& pair : point.pairs) {
            pair.after.reset();
            // When the controller holds no a, or no b for a point that is not an offset, the pair
            // keeps no deviation as left.
            if (!in || !in->a || (!point.offset && !in->b))
                continue;
            // The raw value behind the pair, recovered as the report found it: with the
            // coefficients the bench displayed with.
            const double raw = rawValue(pair.tm, point.aBefore.value_or(0.0),
                                        point.bBefore.value_or(1.0), point.offset);
            if (!std::isfinite(raw))
                continue;
            pair.after =
                deviationAsSent(raw, pair.ref, *in->a, point.offset ? 1.0 : *in->b, point.offset);
            keepLargest(point.largestAfter, *pair.after);
        }
        // Only this point is assessed again, because only its as-left values changed.
        assessPoint(point, report.standard, report.type);
    }
}

void assessPoint(ReportPoint& point, const std::optional<ReferenceStandard>& standard,
                 const DeviceTypeSettings& type) {
    // Earlier results are cleared first, so calling this again, for example after the standard
    // changed, leaves no stale U values.
    point.rule = type.rule;
    point.budget.reset();
    for (ReportPair& pair : point.pairs) {
        pair.uBefore.reset();
        pair.uAfter.reset();
    }
    // After the reset, a simple rule or a point without pairs leaves every budget empty.
    if (type.rule == DecisionRule::SimpleWithoutUncertainty || point.pairs.empty())
        return;
    const StandardUncertainty stated = standard && standard->uncertainty
                                           ? *standard->uncertainty
                                           : StandardUncertainty{0, 2, false};
    // The raw values behind the pairs, with the coefficients the bench displayed with.
    std::vector<double> raw(point.pairs.size(), qQNaN());
    std::vector<double> fitRaw;
    std::vector<double> fitRef;
    for (std::size_t i = 0; i < point.pairs.size(); ++i) {
        raw[i] = rawValue(point.pairs[i].tm, point.aBefore.value_or(0.0),
                          point.bBefore.value_or(1.0), point.offset);
        if (std::isfinite(raw[i])) {
            fitRaw.push_back(raw[i]);
            fitRef.push_back(point.pairs[i].ref);
        }
    }
    const FitSpread spread = fitSpread(fitRaw, fitRef, point.offset, type.uncertainty);
    // A point with deviations as left is decided by those; otherwise by those as found.
    const std::optional<double> decisive =
        point.largestAfter ? point.largestAfter : point.largestBefore;
    for (std::size_t i = 0; i < point.pairs.size(); ++i) {
        ReportPair& pair = point.pairs[i];
        const Budget found = deviationBudget(pair.ref, stated, type.uncertainty, spread);
        pair.uBefore = found.expanded;
        std::optional<Budget> left;
        // A budget as left exists only for pairs that have a deviation after and a finite raw
        // value. The raw value is passed by address.
        if (pair.after && std::isfinite(raw[i])) {
            left = deviationBudget(pair.ref, stated, type.uncertainty, spread, &raw[i]);
            pair.uAfter = left->expanded;
        }
        // The first pair whose deviation equals the decisive value supplies the point's budget.
        // Later pairs with the same value are ignored because the budget is already set.
        const bool decides = point.largestAfter ? pair.after == decisive : pair.before == decisive;
        if (decides && !point.budget)
            point.budget = point.largestAfter ? left : found;
    }
}

void assessReport(AdjustmentReport& report) {
    for (ReportPoint& point : report.points)
        assessPoint(point, report.standard, report.type);
}

namespace {

// A missing value becomes JSON null, so the key is still present.
QJsonValue jsonNumber(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QString compact(const QJsonObject& object) {
    // Serialised as single-line JSON, which is the form the rows keep.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

namespace {

// Both uploadBasis and checkBasis start from this object.
QJsonObject basisObject(const AdjustmentReport& report) {
    QJsonObject basis{{QStringLiteral("bearbeiter"), report.operatorName},
                      {QStringLiteral("akkreditiert"), report.type.accredited},
                      {QStringLiteral("regel"), ruleKey(report.type.rule)},
                      {QStringLiteral("aufloesung"), report.type.uncertainty.resolution},
                      {QStringLiteral("wiederholbarkeit"), report.type.uncertainty.repeatability}};
    // The standard appears only when the report has one. U, k and relativ appear only when its
    // certificate states an uncertainty.
    if (const auto& s = report.standard) {
        QJsonObject standard{{QStringLiteral("id"), s->id},
                             {QStringLiteral("fassung"), s->version},
                             {QStringLiteral("bezeichnung"), s->description},
                             {QStringLiteral("schein"), s->certificate},
                             {QStringLiteral("bis"), s->validUntil.toString(Qt::ISODate)},
                             {QStringLiteral("labor"), s->laboratory}};
        if (s->uncertainty) {
            standard.insert(QStringLiteral("U"), s->uncertainty->expanded);
            standard.insert(QStringLiteral("k"), s->uncertainty->k);
            standard.insert(QStringLiteral("relativ"), s->uncertainty->relative);
        }
        basis.insert(QStringLiteral("pruefmittel"), standard);
    }
    // The optional keys below are left out when they are empty, not written as empty strings.
    if (!report.expiredReason.isEmpty())
        basis.insert(QStringLiteral("begruendung"), report.expiredReason);
    if (const std::optional<Environment>& e = report.environment)
        basis.insert(QStringLiteral("umgebung"),
                     QJsonObject{{QStringLiteral("temperatur"), e->temperature},
                                 {QStringLiteral("feuchte"), e->humidity}});
    // The date of the last correction is written only when its kind is Known.
    if (const LastCorrection& last = report.device.lastCorrection;
        last.kind == LastCorrection::Kind::Known)
        basis.insert(QStringLiteral("letzte_korrektur"), last.when.toString(Qt::ISODate));
    if (!report.laboratory.isEmpty())
        basis.insert(QStringLiteral("laboratorium"), report.laboratory);
    if (!report.laboratoryAddress.isEmpty())
        basis.insert(QStringLiteral("anschrift"), report.laboratoryAddress);
    if (!report.procedure.isEmpty())
        basis.insert(QStringLiteral("verfahren"), report.procedure);
    return basis;
}

} // namespace

QString uploadBasis(const AdjustmentReport& report) {
    return compact(basisObject(report));
}

QString checkBasis(const AdjustmentReport& report) {
    QJsonObject basis = basisObject(report);
    // The check's time is stored as milliseconds since the epoch.
    basis.insert(QStringLiteral("gemessen"), report.when.toMSecsSinceEpoch());
    QJsonObject tolerances;
    // Points without a tolerance are left out. When two points share a name, the later one
    // replaces the earlier entry.
    for (const ReportPoint& point : report.points)
        if (point.tolerance)
            tolerances.insert(point.name, *point.tolerance);
    basis.insert(QStringLiteral("toleranzen"), tolerances);
    return compact(basis);
}

QString pointBasis(const ReportPoint& point) {
    // Missing numbers are written as JSON null.
    return compact({{QStringLiteral("toleranz"), jsonNumber(point.tolerance)},
                    {QStringLiteral("U_vorher"), jsonNumber(point.uLargestBefore())},
                    {QStringLiteral("U_nachher"), jsonNumber(point.uLargestAfter())},
                    {QStringLiteral("vorgefunden"), verdictText(point.asFound())},
                    {QStringLiteral("hinterlassen"), verdictText(point.asLeft())}});
}

QString verdictsToolTip(const ReportPoint& point, const RegionalSettings& rs) {
    const auto line = [&](const QString& label, Verdict verdict,
                          const std::optional<double>& largest, const std::optional<double>& u) {
        QString text = label + QStringLiteral(": ") + verdictText(verdict);
        // Without a largest deviation, the line shows only the verdict.
        if (!largest)
            return text;
        text += QStringLiteral(" (größte Abweichung %1").arg(formatFixed3(*largest, rs));
        // U appears only when expandedThousandths gives a value. It is shown as thousandths
        // divided by 1000 with three decimals, so 1234 is shown as 1.234 in the regional format.
        if (const std::optional<qint64> u1000 = u ? expandedThousandths(*u) : std::nullopt)
            text += QStringLiteral(", U %1").arg(formatFixed3(double(*u1000) / 1000.0, rs));
        if (point.tolerance)
            text += QStringLiteral(", Toleranz ± %1").arg(formatFixed3(*point.tolerance, rs));
        return text + u')';
    };
    // Two lines, as found and as left, followed by a line naming the decision rule.
    return line(QStringLiteral("Wie vorgefunden"), point.asFound(), point.largestBefore,
                point.uLargestBefore()) +
           u'\n' +
           line(QStringLiteral("Wie hinterlassen (berechnet)"), point.asLeft(), point.largestAfter,
                point.uLargestAfter()) +
           QStringLiteral("\nEntscheidungsregel: ") + ruleName(point.rule);
}

} // namespace abgleich
