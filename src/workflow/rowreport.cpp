// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// An upload's report made again from its row in the records: for an upload whose report was
// never written (the tool ended before it, or the disk was full), so that every number the
// records hold has its document.
#include "calc/recalculation.h"
#include "core/ansicodec.h"
#include "core/errors.h"
#include "records/recordsregister.h"
#include "workflow/reportcontent.h"
#include "workflow/workbench.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace abgleich {

namespace {

QString number17(double value) {
    return QString::number(value, 'g', 17);
}

// The records hold coefficients as integer thousandths, so 1234 becomes 1.234; a value that was
// never found stays absent rather than becoming 0.
std::optional<double> unitsOf(const std::optional<qint64>& value) {
    return value ? std::optional(double(*value) / 1000.0) : std::nullopt;
}

// Turns one recorded point into the report's point number n, counted from 1 by the caller; its
// tolerance comes from the given hash by trimmed name, and reportOfRow may still replace or drop
// it from the point's basis.
ReportPoint pointOfRow(const RecordedPoint& recorded, int n,
                       const QHash<QString, double>& tolerances) {
    ReportPoint point;
    point.number = n;
    point.name = recorded.name.trimmed();
    point.unit = recorded.unit.trimmed();
    point.offset = isOffsetPoint(point.name);
    // The found values are optional, but the sent values (aAfter, bAfter) are always present in a
    // row.
    point.aBefore = unitsOf(recorded.aFound1000);
    point.bBefore = unitsOf(recorded.bFound1000);
    point.aAfter = double(recorded.aSent1000) / 1000.0;
    point.bAfter = double(recorded.bSent1000) / 1000.0;
    point.pairs = pairsOf(recorded.pairs);
    point.largestBefore = recorded.largestBefore;
    point.largestAfter = recorded.largestAfter;
    if (const auto tolerance = tolerances.constFind(point.name); tolerance != tolerances.cend())
        point.tolerance = *tolerance;
    std::vector<ChartDeviations> chart;
    for (const ReportPair& pair : point.pairs) {
        // A point without found coefficients is charted with a taken as 0 and b as 1.
        ChartDeviations shown =
            pairDeviations({pair.ref, pair.tm, pair.number}, point.aBefore.value_or(0),
                           point.bBefore.value_or(1), point.offset, pair.after);
        // The chart shows the deviation the row recorded for each pair, not the one pairDeviations
        // worked out again.
        shown.corrected = pair.before;
        chart.push_back(shown);
    }
    // A point without pairs gets no chart; the label starts with the point's number and a blank,
    // e.g. "3 ".
    if (!chart.empty())
        point.chart = deviationChart(chart, QString::number(n) + u' ');
    return point;
}

// Text that is not JSON, or whose top level is not an object, gives an empty object, which the
// callers take as "nothing kept".
QJsonObject objectOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// What an upload's row says its verdicts rested on: the device type's calibration, the
// standard in the version used and the reason to use it past its date. Rows written before
// it was kept say nothing, and the report stays as the type without settings judges it.
void takeBasis(AdjustmentReport& report, const QString& basis) {
    const QJsonObject o = objectOf(basis);
    // An empty basis leaves every field of the report as reportOfRow set it.
    if (o.isEmpty())
        return;
    report.type.accredited = o.value(QStringLiteral("akkreditiert")).toBool();
    // A missing or unknown rule key falls back to the simple rule; a missing resolution counts as
    // 0.001 and a missing repeatability as 0.
    report.type.rule =
        ruleOfKey(o.value(QStringLiteral("regel")).toString()).value_or(DecisionRule::Simple);
    report.type.uncertainty = {o.value(QStringLiteral("aufloesung")).toDouble(0.001),
                               o.value(QStringLiteral("wiederholbarkeit")).toDouble()};
    report.expiredReason = o.value(QStringLiteral("begruendung")).toString();
    // Only a non-empty name replaces the placeholder reportOfRow set, and only a time that parses
    // as ISO replaces the last correction.
    if (const QString name = o.value(QStringLiteral("bearbeiter")).toString(); !name.isEmpty())
        report.operatorName = name;
    if (const QDateTime last = QDateTime::fromString(
            o.value(QStringLiteral("letzte_korrektur")).toString(), Qt::ISODate);
        last.isValid())
        report.device.lastCorrection = LastCorrection::known(last);
    // The laboratory, its address and the procedure keep their present values when the basis lacks
    // their keys.
    report.laboratory = o.value(QStringLiteral("laboratorium")).toString(report.laboratory);
    report.laboratoryAddress =
        o.value(QStringLiteral("anschrift")).toString(report.laboratoryAddress);
    report.procedure = o.value(QStringLiteral("verfahren")).toString(report.procedure);
    // Inside a non-empty environment object, a missing temperature or humidity reads as 0.
    if (const QJsonObject e = o.value(QStringLiteral("umgebung")).toObject(); !e.isEmpty())
        report.environment = Environment{e.value(QStringLiteral("temperatur")).toDouble(),
                                         e.value(QStringLiteral("feuchte")).toDouble()};
    const QJsonObject s = o.value(QStringLiteral("pruefmittel")).toObject();
    // Without a standard object, report.standard is left as it was.
    if (s.isEmpty())
        return;
    ReferenceStandard standard;
    standard.id = s.value(QStringLiteral("id")).toString();
    standard.version = s.value(QStringLiteral("fassung")).toInt();
    standard.description = s.value(QStringLiteral("bezeichnung")).toString();
    standard.certificate = s.value(QStringLiteral("schein")).toString();
    standard.validUntil = QDate::fromString(s.value(QStringLiteral("bis")).toString(), Qt::ISODate);
    standard.laboratory = s.value(QStringLiteral("labor")).toString();
    // An uncertainty is set only when "U" is present; k then defaults to 2 and "relativ" to false.
    if (s.contains(QStringLiteral("U")))
        standard.uncertainty = StandardUncertainty{s.value(QStringLiteral("U")).toDouble(),
                                                   s.value(QStringLiteral("k")).toDouble(2),
                                                   s.value(QStringLiteral("relativ")).toBool()};
    report.standard = standard;
}

} // namespace

// Each pair is written as five blank-separated fields (ref, tm, before, after or "-", number) and
// the pairs are joined by ";". For ref 10, tm 10.2, before 0.2, no after and number 3 this gives
// "10 10.199999999999999 0.20000000000000001 - 3". The fifth field is filled by the second arg
// call.
QString pairsText(const std::vector<ReportPair>& pairs) {
    QStringList parts;
    for (const ReportPair& p : pairs)
        parts << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(number17(p.ref), number17(p.tm), number17(p.before),
                          p.after ? number17(*p.after) : QStringLiteral("-"))
                     .arg(p.number);
    return parts.join(u';');
}

std::vector<ReportPair> pairsOf(const QString& text) {
    std::vector<ReportPair> pairs;
    // Empty parts are skipped, and so is any part with neither four nor five fields; a field that
    // is not a number reads as 0.
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList values = part.split(u' ');
        if (values.size() != 4 && values.size() != 5)
            continue;
        ReportPair pair;
        // Rows written before the pair's place in its row was kept: in their order.
        pair.number = values.size() == 5 ? values[4].toInt() : int(pairs.size()) + 1;
        pair.ref = values[0].toDouble();
        pair.tm = values[1].toDouble();
        pair.before = values[2].toDouble();
        if (values[3] != u"-")
            pair.after = values[3].toDouble();
        pairs.push_back(pair);
    }
    return pairs;
}

// The operator is a placeholder until takeBasis finds a name. The record's SHA-256 is taken over
// its ANSI-encoded text and kept as lowercase hex.
AdjustmentReport reportOfRow(const UploadRow& row, const QString& number, const QString& state,
                             const QDateTime& remadeAt, const RegionalSettings& rs,
                             const QHash<QString, double>& tolerances) {
    AdjustmentReport report;
    report.regional = rs;
    report.kind = ReportKind::Upload;
    report.number = number;
    report.when = row.when;
    report.comment = row.comment;
    report.readBack = state;
    report.device.geraeteId = row.deviceId;
    report.device.geraetetyp = row.deviceType;
    report.device.spsVersion = row.controllerVersion;
    // The point count comes from the recorded points, not from a stored count.
    report.device.anzMS = QString::number(row.points.size());
    report.benchName = row.benchName;
    report.operatorName = QStringLiteral("nicht aufgezeichnet");
    report.recordSha256 = QString::fromLatin1(
        QCryptographicHash::hash(encodeAnsi(row.record), QCryptographicHash::Sha256).toHex());
    report.remadeAt = remadeAt;
    for (std::size_t k = 0; k < row.points.size(); ++k) {
        ReportPoint point = pointOfRow(row.points[k], int(k) + 1, tolerances);
        // The tolerance the verdict rested on, not the one set since.
        const QJsonObject basis = objectOf(row.points[k].basis);
        if (const QJsonValue t = basis.value(QStringLiteral("toleranz")); t.isDouble())
            point.tolerance = t.toDouble();
        else if (!basis.isEmpty())
            point.tolerance.reset();
        report.points.push_back(std::move(point));
    }
    // This runs after the placeholder and the points, so the basis can override them; assessReport
    // runs last because it judges with the type's calibration settings that takeBasis sets.
    takeBasis(report, row.basis);
    assessReport(report);
    return report;
}

// Builds the tail that checkReportOfEvent's pattern takes apart, e.g. "; Wertepaare: P1 [10 10 0 -
// 1], P2 [...]; Grundlage: {...}". Points without pairs are left out.
QString checkEventKeeps(const AdjustmentReport& report) {
    QStringList pairs;
    for (const ReportPoint& point : report.points)
        if (!point.pairs.empty())
            pairs << point.name + QStringLiteral(" [") + pairsText(point.pairs) + u']';
    return QStringLiteral("; Wertepaare: ") + pairs.join(QStringLiteral(", ")) +
           QStringLiteral("; Grundlage: ") + checkBasis(report);
}

std::optional<AdjustmentReport> checkReportOfEvent(const UploadRow& row,
                                                   const QString& uploadNumber,
                                                   const QString& state,
                                                   const RegionalSettings& rs) {
    // Captures the report number (no blanks), the pair list lazily up to the first "; Grundlage:
    // ", and the basis from its first "{" to the final "}".
    static const QRegularExpression event(
        QStringLiteral("^Protokoll (\\S+) \\(Nachmessung\\): Datei .*?; Wertepaare: (.*?); "
                       "Grundlage: (\\{.*\\})$"));
    // A pair list holds numbers, blanks and ";" only, so its "]" ends it.
    static const QRegularExpression measured(QStringLiteral("(.+?) \\[([^\\]]*)\\](?:, |$)"));
    const QRegularExpressionMatch m = event.match(state);
    if (!m.hasMatch())
        return std::nullopt;
    QHash<QString, QString> pairsByName;
    // A name that occurs twice keeps its last pair list, because insert replaces.
    for (auto it = measured.globalMatch(m.captured(2)); it.hasNext();) {
        const QRegularExpressionMatch point = it.next();
        pairsByName.insert(point.captured(1), point.captured(2));
    }
    const QJsonObject basis = objectOf(m.captured(3));
    const QJsonObject tolerances = basis.value(QStringLiteral("toleranzen")).toObject();
    // The coefficients sent were in force when the pairs were measured; the points measured
    // again carry their pairs and the tolerance of the day of the check.
    UploadRow checked = row;
    checked.basis = m.captured(3);
    for (RecordedPoint& point : checked.points) {
        const QString name = point.name.trimmed();
        point.aFound1000 = point.aSent1000;
        point.bFound1000 = point.bSent1000;
        point.pairs = pairsByName.value(name);
        point.largestBefore.reset();
        point.largestAfter.reset();
        for (const ReportPair& pair : pairsOf(point.pairs))
            if (!point.largestBefore || std::fabs(pair.before) > std::fabs(*point.largestBefore))
                point.largestBefore = pair.before;
        // A tolerance that is missing or not a number is written as null, so reportOfRow gives
        // that point no tolerance.
        const QJsonValue tolerance = tolerances.value(name);
        point.basis = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("toleranz"),
                                       tolerance.isDouble() ? tolerance : QJsonValue()}})
                .toJson(QJsonDocument::Compact));
    }
    // An empty tolerance hash means every tolerance comes from the basis; the read-back state and
    // the remade time stay empty.
    AdjustmentReport report = reportOfRow(checked, m.captured(1), QString(), QDateTime(), rs, {});
    report.kind = ReportKind::Check;
    // "gemessen" holds milliseconds since the epoch; when it is missing it reads as 0, which gives
    // the epoch itself.
    report.when =
        QDateTime::fromMSecsSinceEpoch(qint64(basis.value(QStringLiteral("gemessen")).toDouble()));
    report.uploadNumber = uploadNumber;
    report.uploadedAt = row.when;
    // The record hash and the comment belong to the upload, not to the check.
    report.recordSha256.clear();
    report.comment.clear();
    return report;
}

void Workbench::remakeMissingReports() {
    // Without a report writer nothing is remade.
    if (!reports_.enabled())
        return;
    RecordsDb& db = records();
    for (const qint64 id : db.reportsNeverWritten()) {
        const UploadRow row = db.upload(id);
        const QString number = db.uploadReportNumber(id);
        // Each report takes its upload's last state as its read-back result and the current time
        // as its remade time; registered tolerances for the device type apply only where a point's
        // basis keeps none.
        AdjustmentReport report =
            reportOfRow(row, number, db.lastState(id), clock_.now(), state_.regional,
                        RecordsRegister(db).tolerances(row.deviceType.trimmed()));
        nameLaboratory(report);
        const QString made = QStringLiteral("Abgleichprotokoll Nr. %1 (Übertragung vom %2 an "
                                            "Gerät %3) neu erstellt am %4")
                                 .arg(number, state_.regional.formatDateTime(row.when),
                                      row.deviceId, state_.regional.formatDateTime(clock_.now()));
        reports_.start(
            std::move(report), state_.configdir, [this, id, made](const ReportOutcome& outcome) {
                if (!outcome.error.isEmpty()) {
                    emit logLine(made + QStringLiteral(": nicht möglich: ") + outcome.error);
                    return;
                }
                emit logLine(made + QStringLiteral(": ") + QDir::toNativeSeparators(outcome.path));
                guarded([&] {
                    // The row takes the file's name without its folder, together with the file's
                    // hash; a push to the plant is then scheduled.
                    records().setReport(id, QFileInfo(outcome.path).fileName(),
                                        fileSha256(outcome.path));
                    plant_.pushSoon();
                });
            });
    }
}

} // namespace abgleich
