// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "calc/uncertainty.h"
#include "core/conformity.h"
#include "state/workingstate.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace abgleich {

// Whether a point is within its tolerance, by its device type's decision rule (ILAC G8) on
// each deviation, to the thousandth as printed, with its expanded uncertainty: the worst
// pair decides. A point without a tolerance is never passed; one without values gets no
// verdict. A device's points: Incomplete where none failed and some have no tolerance;
// PartlyMeasured a check that did not measure every point with a tolerance again.
enum class Verdict {
    Pass,
    ConditionalPass,
    ConditionalFail,
    Fail,
    NoTolerance,
    NoValues,
    Incomplete,
    PartlyMeasured
};
// Simple acceptance of a deviation without its uncertainty.
Verdict judge(const std::optional<double>& largest, const std::optional<double>& tolerance);
// "i. O.", "bedingt i. O.", "bedingt n. i. O.", "n. i. O." (as a conformity), "keine Toleranz
// festgelegt", "keine Messwerte", "nicht vollständig bewertet", "nicht vollständig
// nachgemessen".
QString verdictText(Verdict verdict);
// A verdict the report marks: a failure, outright or conditional.
inline bool failed(Verdict verdict) {
    return verdict == Verdict::Fail || verdict == Verdict::ConditionalFail;
}

// How a device type is calibrated: accredited work (which asks for a valid standard, the
// environment and a release), its decision rule, and what its readings rest on beside the
// standard.
struct DeviceTypeSettings {
    bool accredited = false;
    DecisionRule rule = DecisionRule::Simple;
    TypeUncertainty uncertainty;
    bool operator==(const DeviceTypeSettings&) const = default;
};

// The laboratory's conditions while the pairs were taken: temperature in °C and relative
// humidity in percent.
struct Environment {
    double temperature = 0;
    double humidity = 0;
    bool operator==(const Environment&) const = default;
};

// A reference standard of the bench's register: the instrument the reference values were
// taken with.
// Each change to an entry is kept as a new version; a report names the version it used.
struct ReferenceStandard {
    QString id;
    QString description;
    QString certificate; // the calibration certificate's number
    QDate validUntil;    // calibrated until
    QString laboratory;  // the laboratory that calibrated it
    // Its expanded uncertainty and k as its certificate states them; nothing: not stated.
    std::optional<StandardUncertainty> uncertainty;
    int version = 0; // 0: not yet in the register
    // Past its date on that day.
    bool expiredOn(const QDate& day) const { return validUntil.isValid() && validUntil < day; }
    // What accredited work needs of its entry beside a date still to come, in German ("Im
    // Register fehlt: Kalibrierschein."); empty: nothing missing.
    QString missingEntries() const;
    // The same entry but for its version.
    bool sameEntry(const ReferenceStandard& other) const;
    bool operator==(const ReferenceStandard&) const = default;
};

// The report series of a bench: upload reports, reports of the table as it stands, and
// measured checks after an upload; each numbered on its own ("A-00017").
enum class ReportSeries : char { Upload = 'A', Table = 'P', Check = 'N' };
// "A-3F9C21-00012": the series, the bench's code (numbers drawn before benches had one have
// none: "A-00012") and the number.
QString reportNumberText(ReportSeries series, const QString& benchCode, qint64 number);

// A value pair of a point with its deviation before the adjustment (tm - Ref, as the bench
// displayed it) and the one left after it (the row's diff column, when it holds one).
struct ReportPair {
    int number = 0; // the pair's place in the row, 1..4
    double ref = 0;
    double tm = 0;
    double before = 0;
    std::optional<double> after;
    // The expanded uncertainty of each deviation; nothing where none was worked out.
    std::optional<double> uBefore;
    std::optional<double> uAfter;
    bool operator==(const ReportPair&) const = default;
};

// One measuring point of an adjustment: as found and as left.
struct ReportPoint {
    int number = 0;
    QString name;        // trimmed
    QString unit;        // trimmed
    bool offset = false; // an offset point: a alone, no gain
    // a and b as read from the controller; nothing where the table holds none (the b of an
    // offset point).
    std::optional<double> aBefore;
    std::optional<double> bBefore;
    // a and b as the upload sends them: to the thousandth, 0 and 1 for a point without a new a.
    double aAfter = 0;
    double bAfter = 1;
    std::vector<ReportPair> pairs;
    // The deviation of largest magnitude, signed; nothing without pairs (or without diffs).
    std::optional<double> largestBefore;
    std::optional<double> largestAfter;
    // The point's tolerance (absolute, in its unit); nothing: none set.
    std::optional<double> tolerance;
    // The deviation chart as the window draws it, for a point with pairs.
    DeviationChartData chart;
    // The rule the verdicts follow, and the budget of the deviation the report's verdict
    // rests on (as left, or as measured in a check); nothing where none was worked out.
    DecisionRule rule = DecisionRule::Simple;
    std::optional<Budget> budget;

    bool aChanged() const;
    bool bChanged() const;
    // As found: the deviations before the adjustment; as left: those with the coefficients
    // as sent (computed, or measured in a check report).
    Verdict asFound() const;
    Verdict asLeft() const;
    // The expanded uncertainty at the largest deviation before / after.
    std::optional<double> uLargestBefore() const;
    std::optional<double> uLargestAfter() const;
    bool operator==(const ReportPoint&) const = default;
};

// What a report documents: an upload; the table as it stands, nothing sent; or a measured
// check after an upload, whose pairs were typed with the uploaded coefficients in force.
enum class ReportKind { Upload, Table, Check };

// What an adjustment report documents: the device, when and why, and every point.
struct AdjustmentReport {
    RegionalSettings regional;
    ReportKind kind = ReportKind::Upload;
    QString number;   // "A-00017"; empty: none could be drawn
    QDateTime when;   // the upload's time, or when the report was made
    QString comment;  // the upload's comment, line breaks as "\n"
    QString readBack; // what reading the controller back after the upload found
    // The deviations left were worked out with the values the controller held when read back,
    // not with those sent (it held others).
    bool asLeftAsHeld = false;
    DeviceFields device;
    std::vector<ReportPoint> points;
    // Who and where: the operator, the bench, the controller's address.
    QString operatorName;
    QString benchName;
    // The reference standard in use; and whether it was past its date on the report's day.
    std::optional<ReferenceStandard> standard;
    // Why the work went on with a standard past its date, as the operator typed it.
    QString expiredReason;
    // The device type's calibration: accredited or not, its rule and uncertainties.
    DeviceTypeSettings type;
    // The conditions as the operator stated them (asked for accredited types only).
    std::optional<Environment> environment;
    // The calibrating laboratory (its name and address) and the procedure followed, as the
    // settings name them; empty: not set.
    QString laboratory;
    QString laboratoryAddress;
    QString procedure;
    // The upload this report follows: a check's upload, or the upload a table report of the
    // unchanged table repeats. Its report number and time.
    QString uploadNumber;
    QDateTime uploadedAt;
    // SHA-256 of the record as sent (an upload's), lower-case hex.
    QString recordSha256;
    // When an upload's report that was never written was made from its records; invalid:
    // written at the time.
    QDateTime remadeAt;
    // An amendment: the report it replaces and why; and, on a report made again after it was
    // replaced, the number of the one that replaced it.
    QString replaces;
    QString amendmentReason;
    QString replacedBy;
    // When this report was issued, where later than the work (a release, an amendment);
    // invalid: with the work, or when it was made again from the records.
    QDateTime issuedAt;
    // Who released an accredited type's upload report, and when; empty: not (yet) released.
    QString releasedBy;
    QDateTime releasedAt;

    bool uploaded() const { return kind == ReportKind::Upload; }
    // An accredited type's upload or check report is released by a person named; it stays a
    // draft until then.
    bool needsRelease() const {
        return (uploaded() || kind == ReportKind::Check) && type.accredited;
    }
    bool draft() const { return needsRelease() && releasedBy.isEmpty(); }
    bool standardExpired() const { return standard && standard->expiredOn(when.date()); }
    // The point with the largest deviation before / after, among all points.
    const ReportPoint* largestBefore() const;
    const ReportPoint* largestAfter() const;
    // The device's verdict: failed when a point failed; not complete when the points with a
    // tolerance passed and a point with values has none; without a verdict when no point with
    // values has a tolerance; passed when every point with values passed. A check that left
    // a point with a tolerance unmeasured is not complete either, unless a point failed.
    Verdict asFound() const;
    Verdict asLeft() const;
    // The verdict as the report states it; one not complete counts the points' verdicts
    // ("nicht vollständig bewertet: 5 Messstellen i. O., 1 ohne Toleranz").
    QString asFoundText() const;
    QString asLeftText() const;
};

// The report's file name in the configuration directory, without ".pdf" and without the
// "_2", "_3", ... that keeps an earlier report of the same second.
QString adjustmentReportStem(const QString& configdir, const QString& deviceId,
                             const QDateTime& when);
inline const QString kReportSuffix = QStringLiteral(".pdf");

// Writes an adjustment report as a document into the configuration directory, as a new file
// that never replaces an earlier one, and returns its path; raises the write error when it
// cannot be written.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual QString write(const AdjustmentReport& report, const QString& configdir) = 0;
};

} // namespace abgleich
