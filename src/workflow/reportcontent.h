// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/adjustmentreport.h"
#include "records/history.h"
#include "records/recordsdb.h"
#include "state/loadedrecord.h"
#include "state/workingstate.h"

#include <QHash>

namespace abgleich {

class IniFile;

// Who signs the reports and which reference standard is in use, kept in the settings file
// ("[Protokoll]" Bearbeiter, Pruefmittel); and the laboratory and procedure the reports name
// (Labor, Anschrift, Verfahren), set there by the administrator.
struct ReportSettings {
    QString operatorName; // empty: the system user's full name
    QString standardId;   // empty: none chosen
    QString laboratory;
    QString laboratoryAddress;
    QString procedure;
    bool operator==(const ReportSettings&) const = default;
};
ReportSettings reportSettingsIn(const IniFile& file);
void storeReportSettings(IniFile& file, const ReportSettings& settings);
// The full name of the user the tool runs as (its login name where none is kept).
QString systemUserFullName();

// The report of points 1..count of the table as it stands. As found are the coefficients
// the controller holds (the store) and the deviations tm - Ref; as left the new
// coefficients as the upload sends them and the deviations they leave, computed with the
// same function as the table's diff columns, so never stale. The raw values use the
// coefficients of the store, as the recalculation does (so the report of an upload is built
// before the upload changes the store). A check report documents the coefficients in force
// and its pairs' tm - Ref as measured. Tolerances are by point name. Never raises for a
// point whose values cannot be converted: that part of its chart stays empty.
// Point n of such a report.
ReportPoint reportPoint(WorkingState& state, int n, ReportKind kind,
                        const QHash<QString, double>& tolerances);
// What the view tells of a point's verdicts: as found and as left (computed), each with its
// largest deviation and the tolerance, and the rule.
// A point's value pairs as the records keep them ("ref tm before after n" per pair, "-" for
// no after, n the pair's place 1..4 in its row; pairs joined by ";"), and back (pairs of older
// rows, without their place, numbered 1.. in their order).
QString pairsText(const std::vector<ReportPair>& pairs);
std::vector<ReportPair> pairsOf(const QString& text);
// The upload's report made again from its row, for one that was never written: what the row
// keeps (who and with which reference standard are not kept), marked as made at `remadeAt`.
AdjustmentReport reportOfRow(const UploadRow& row, const QString& number, const QString& state,
                             const QDateTime& remadeAt, const RegionalSettings& rs,
                             const QHash<QString, double>& tolerances);
// Who released an upload's report, from the state that records it; nothing: another state.
std::optional<QString> releasedBy(const QString& state);
QString verdictsToolTip(const ReportPoint& point, const RegionalSettings& rs);
AdjustmentReport buildAdjustmentReport(WorkingState& state, int count, ReportKind kind,
                                       const QHash<QString, double>& tolerances = {});
// After a read-back that found other values than sent: the deviations left of every point
// whose values differ worked out again with what the controller holds (none where it holds
// none), so that the verdict as left is that of the values in force.
void judgeAsHeld(AdjustmentReport& report, const LoggedRecord& sent, const ControllerRecord& held);
// The expanded uncertainty of every deviation of a point, from the standard's certificate
// (nothing: none stated, its line is 0), the device type's resolution and repeatability and
// the scatter of the point's own pairs; the point follows the type's rule, and keeps the
// budget its verdict rests on (as left where it has new coefficients, else as found). With
// the rule "einfache Annahme ohne Messunsicherheit" nothing is worked out.
void assessPoint(ReportPoint& point, const std::optional<ReferenceStandard>& standard,
                 const DeviceTypeSettings& type);
// Every point of a report by its standard and device type.
void assessReport(AdjustmentReport& report);
// What an upload's verdicts rested on, as its row keeps it (compact JSON): the device type's
// calibration, the standard with its version and uncertainty, a reason typed; and per point
// its tolerance, U at its largest deviations and its verdicts.
QString uploadBasis(const AdjustmentReport& report);
// What a check's verdicts rested on, kept with its event: as an upload's, with the time of the
// check and the tolerance of each point (by name).
QString checkBasis(const AdjustmentReport& report);
// A check's report made again from its event among its upload's states (its number, pairs and
// basis, see checkEventKeeps) and the upload's row, whose coefficients sent it documents as those
// in force; nothing: the state is not a check's event, or one written before its basis was kept.
std::optional<AdjustmentReport> checkReportOfEvent(const UploadRow& row,
                                                   const QString& uploadNumber,
                                                   const QString& state,
                                                   const RegionalSettings& rs);
// A check's event text after its file and hash: "; Wertepaare: NAME [pairs], …; Grundlage: {…}".
QString checkEventKeeps(const AdjustmentReport& report);
QString pointBasis(const ReportPoint& point);

} // namespace abgleich
