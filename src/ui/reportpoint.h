// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The texts the PDF reports print for numbers, points and verdicts, and a point's own part of
// the report: its line of coefficients and verdicts, its pairs, its uncertainty budget and
// its chart. Used by the report writer only.
#pragma once

#include "records/adjustmentreport.h"
#include "ui/reportpages.h"

namespace abgleich::report {

// To the thousandth; "–" for none.
QString number(double value, const RegionalSettings& rs);
QString number(const std::optional<double>& value, const RegionalSettings& rs);
// An expanded uncertainty to the thousandth, rounded up as the verdicts take it; "–" for none.
QString uncertaintyText(const std::optional<double>& expanded, const RegionalSettings& rs);
QString orDash(const QString& text);
// "± 0,050", or "keine Toleranz festgelegt".
QString toleranceText(const ReportPoint& point, const RegionalSettings& rs);
// The tolerance in a table: "keine" where none is set.
QString toleranceCell(const ReportPoint& point, const RegionalSettings& rs);
// b of an offset point: it has none, before or after.
QString gainText(const ReportPoint& point, double b, const RegionalSettings& rs);
// A verdict in a table cell: "–" where there is none to give; a failure in bold.
Cell verdictCell(Verdict verdict);
Run verdictRun(Verdict verdict);

// A point with value pairs: its coefficients and verdicts, its pairs, its budget and its
// chart; on the next page only where it does not fit below the point before.
void layOutPoint(Pages& pages, const ReportPoint& point, bool check, const RegionalSettings& rs,
                 double titleHeight);

} // namespace abgleich::report
