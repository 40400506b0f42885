// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The adjustment report as a PDF, its text read back with pdftotext.
#include "calc/recalculation.h"
#include "core/numbers.h"
#include "records/recordsdb.h"
#include "support/adjustment.h"
#include "support/pdftext.h"
#include "support/qtprint.h"
#include "ui/reportchart.h"
#include "ui/reportpdf.h"
#include "workflow/reportcontent.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::fileBytes;
using test::pdfText;

namespace {

const QDateTime kUploadTime(QDate(2022, 3, 15), QTime(14, 30, 5));

class ReportPdf : public ::testing::Test {
protected:
    ReportPdf() : state(RegionalSettings::german()) {
        state.prepare(dir_.path());
        test::setUpAdjustment(state);
    }
    QString shown(int column, int row) { return state.table.normaliseCell(column, row); }

    QTemporaryDir dir_;
    WorkingState state;
};

} // namespace

TEST_F(ReportPdf, HoldsTheTextsAndNumbersOfTheAdjustment) {
    AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload);
    report.when = kUploadTime;
    report.number = u"A-00017"_s;
    report.comment = u"Sensor getauscht\nPrüfmittel PM-17"_s;
    report.recordSha256 = QString(64, u'e');
    const QString text = pdfText(adjustmentReportPdf(report));

    // What the table shows is what the report says, for the recalculated point.
    const QString aNew = shown(Col::ANeu, 1);
    const QString bNew = shown(Col::BNeu, 1);
    QStringList diffs;
    for (int k = 0; k < 3; ++k)
        diffs << shown(Col::Diff1 + k, 1);
    ASSERT_NE(aNew, u"1,000"_s);
    const QStringList expected = {
        u"Abgleichprotokoll Nr. A-00017"_s,
        u"Geräte-ID 4711"_s,
        u"Geräteart ABC12"_s,
        u"SPS-Version 205"_s,
        u"Letzte Korrektur zuvor 01.03.2025 08:15:00"_s,
        u"Übertragen am 15.03.2022 14:30:05"_s,
        u"Kommentar Sensor getauscht"_s,
        u"Prüfmittel PM-17"_s,
        u"SHA-256 des gesendeten Datensatzes "_s + QString(64, u'e'),
        // Number, name, unit, a and b before and after, tolerance, largest deviations.
        u"1 TA_1 °C 1,000 2,000 "_s + aNew + u' ' + bNew + u" keine"_s,
        // An offset point has no b, before or after.
        u"2 of Druck bar -0,035 – 0,000 – keine"_s,
        u"3 P_1 bar 0,000 1,000 1,003 1,000 keine"_s,
        u"Messstelle 1: TA_1 (°C)"_s,
        u"a: 1,000 → "_s + aNew + u" b: 2,000 → "_s + bNew,
        // The pair keeps its place in the row: P_1's only pair is pair 2.
        u"Messstelle 3: P_1 (bar)"_s,
        // The charts, with every entry of the legend.
        u"unkorrigierte Abweichungen"_s,
        u"neu berechnete Abweichungen"_s,
        u"aktuell korrigierte Abweichungen"_s,
        u"Abgleichprotokoll Nr. A-00017 · Gerät 4711 · 15.03.2022 14:30:05"_s,
        u"Ende des Abgleichprotokolls Nr. A-00017"_s,
    };
    for (const QString& line : expected)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // Each pair: Ref, tm, the deviations before and after, each with its U beside it.
    const QString u = u"\\d+,\\d{3}"_s;
    const QStringList pairRows = {u"1 10,000 21,500 11,500 "_s + u + u' ' + diffs[0] + u' ' + u,
                                  u"2 100,000 200,000 100,000 "_s + u + u' ' + diffs[1] + u' ' + u,
                                  u"3 200,000 401,200 201,200 "_s + u + u' ' + diffs[2] + u' ' + u,
                                  u"2 50,000 50,400 0,400 "_s + u + u" 1,403 "_s + u};
    for (const QString& row : pairRows)
        EXPECT_TRUE(text.contains(QRegularExpression(row))) << row.toStdString();
    EXPECT_FALSE(text.contains(u"icht übertragen"_s));
    EXPECT_EQ(text.count(u"Messstelle 2:"_s), 0); // no pairs, no section
    // Without tolerances nothing is passed.
    EXPECT_TRUE(text.contains(u"Wie vorgefunden keine Toleranz festgelegt"_s));
    EXPECT_TRUE(text.contains(u"Wie hinterlassen (berechnet) keine Toleranz festgelegt"_s));
    EXPECT_FALSE(text.contains(QRegularExpression(u"[^n]\\. i\\. O\\. "_s))) << text.toStdString();
    const int pages = int(text.count(u'\f'));
    EXPECT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(text.contains(u"Seite %1 von %2"_s.arg(page).arg(pages)));
}

// A point out of tolerance as found and within it as left (computed), with the verdicts,
// the rule, the standard (past its date), the report's number on every page and its end.
TEST_F(ReportPdf, VerdictsUnderTheStatedRule) {
    // Tolerances worked out from the table's own diff columns: TA_1 fails as found (201,2)
    // and passes as left; P_1 passes both (0,4 and 1,403 against 1,5).
    double largestLeft = 0;
    for (int k = 0; k < 3; ++k)
        largestLeft = std::max(largestLeft, std::fabs(state.table.storedNumber(Col::Diff1 + k, 1)));
    const double taTolerance = std::ceil(largestLeft * 1000 + 1) / 1000;
    const QHash<QString, double> tolerances{{u"TA_1"_s, taTolerance}, {u"P_1"_s, 1.5}};
    AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload, tolerances);
    report.when = kUploadTime;
    report.number = u"A-00018"_s;
    report.operatorName = u"Erika Muster"_s;
    report.benchName = u"Prüfstand 3"_s;
    report.standard =
        ReferenceStandard{u"PM-17"_s, u"Druckwaage"_s, u"K-123"_s, QDate(2022, 3, 14), {}, {}};
    ASSERT_EQ(report.points[0].asFound(), Verdict::Fail);
    ASSERT_EQ(report.points[0].asLeft(), Verdict::Pass);
    EXPECT_EQ(report.asFound(), Verdict::Fail);
    EXPECT_EQ(report.asLeft(), Verdict::Pass);
    const QString text = pdfText(adjustmentReportPdf(report));
    // Line breaks as blanks: a long field wraps where the page ends.
    const QString flat = text.simplified();
    const RegionalSettings rs = RegionalSettings::german();
    const QStringList expected = {
        u"Wie vorgefunden n. i. O."_s,
        u"Wie hinterlassen (berechnet) i. O."_s,
        u"Entscheidungsregel: einfache Annahme (ILAC-G8:09/2019, 4.2.1). i. O., wenn"_s,
        u"Kalibrierart betriebsinterne Kalibrierung"_s,
        u"Prüfmittel PM-17 – Druckwaage, Kalibrierschein K-123, kalibriert bis 14.03.2022, "
        "Messunsicherheit im Register nicht angegeben (geht mit 0 ein) – am Tag des Protokolls "
        "abgelaufen; der Bearbeiter hat trotzdem fortgesetzt"_s,
        u"Bearbeiter Erika Muster"_s,
        u"Prüfstand Prüfstand 3"_s,
        u"Programm Abgleich "_s,
        u"Toleranz: ± 1,500 vorher: 0,400 i. O. nachher (berechnet): 1,403 i. O."_s,
        u"Toleranz ± 1,500"_s, // the chart's band
        u"Datum, Unterschrift Bearbeiter (Erika Muster)"_s,
        u"Datum, Unterschrift Prüfer"_s,
        u"Ende des Abgleichprotokolls Nr. A-00018"_s,
    };
    for (const QString& line : expected)
        EXPECT_TRUE(flat.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // The table's largest deviations, each with its U on the line below.
    for (
        const QString& row :
        {u"1 TA_1 °C 1,000 2,000 -0,017 1,001 ± "_s + formatFixed3(taTolerance, rs) +
             u" 201,200 n\\. i\\. O\\. -0,418 i\\. O\\. ± \\d+,\\d{3} ± \\d+,\\d{3}"_s,
         u"3 P_1 bar 0,000 1,000 1,003 1,000 ± 1,500 0,400 i\\. O\\. 1,403 i\\. O\\. ± 0,001 ± 0,001"_s})
        EXPECT_TRUE(flat.contains(QRegularExpression(row))) << row.toStdString();
    const int pages = int(text.count(u'\f'));
    EXPECT_EQ(text.count(u"Abgleichprotokoll Nr. A-00018 · Gerät 4711"_s), pages);
    // The end line is the last thing of the last page.
    EXPECT_GT(text.lastIndexOf(u"Ende des Abgleichprotokolls"_s),
              text.lastIndexOf(u"aktuell korrigierte Abweichungen"_s));
}

// An accredited type's report: the standard as the register holds it, the reason to use it
// past its date, the rule and its risk, and each point's U with its budget, worked out here
// from the formulas for P_1 (one pair: repeatability from the type, the fit's own term at
// its only pair s / sqrt(1)).
TEST_F(ReportPdf, AnAccreditedReportStatesTheUncertaintyItsBudgetAndTheRule) {
    AdjustmentReport report =
        buildAdjustmentReport(state, 3, ReportKind::Upload, {{u"P_1"_s, 1.5}});
    report.when = kUploadTime;
    report.type = DeviceTypeSettings{true, DecisionRule::NonBinary, {0.001, 0.2}};
    report.standard = ReferenceStandard{u"PM-17"_s,
                                        u"Druckwaage"_s,
                                        u"K-123"_s,
                                        QDate(2022, 3, 14),
                                        u"Kalibrierlabor Nord"_s,
                                        StandardUncertainty{0.02, 2, false},
                                        3};
    report.expiredReason = u"Ersatzgerät in Kalibrierung"_s;
    report.environment = Environment{21.5, 40};
    report.laboratory = u"Kalibrierlabor Nord"_s;
    report.laboratoryAddress = u"Hafenstr. 1, 28195 Bremen"_s;
    report.procedure = u"AA-17 Abgleich von Messstellen, Ausgabe 3"_s;
    assessReport(report);
    const double uStandard = 0.02 / 2;
    const double uResolution = 0.001 / std::sqrt(12.0);
    const double uFound = std::sqrt(uStandard * uStandard + uResolution * uResolution + 0.04);
    const double uLeft = std::sqrt(uFound * uFound + 0.04);
    const auto printed = [](double u) { return std::ceil(2 * u * 1000 - 1e-9) / 1000; };
    ASSERT_EQ(printed(uLeft), 0.567);
    ASSERT_EQ(printed(uFound), 0.401);
    // 1,403 lies between T − U = 0,933 and T: conditionally passed; 0,400 below T − U.
    EXPECT_EQ(report.points[2].asLeft(), Verdict::ConditionalPass);
    EXPECT_EQ(report.points[2].asFound(), Verdict::Pass);

    const QString text = pdfText(adjustmentReportPdf(report));
    const QString flat = text.simplified();
    for (const QString& line : {
             u"Kalibrierlabor Nord · Hafenstr. 1, 28195 Bremen Abgleichprotokoll Nr."_s,
             u"Entwurf – nicht freigegeben. Das Protokoll gilt erst, wenn es mit „Protokoll "
             "freigeben…“ freigegeben ist."_s,
             u"Freigabe Entwurf – nicht freigegeben"_s,
             u"Kalibrierart akkreditierte Kalibrierung"_s,
             u"Kalibrierverfahren AA-17 Abgleich von Messstellen, Ausgabe 3"_s,
             u"Umgebungsbedingungen 21,5 °C, 40 % relative Luftfeuchte"_s,
             u"Auftraggeber, Eingang, Probenahme entfällt (Kalibrierung im eigenen Haus)"_s,
             u"Ausgestellt am 15.03.2022 14:30:05"_s,
             u"Die Ergebnisse beziehen sich ausschließlich auf den kalibrierten Gegenstand."_s,
             u"Prüfmittel PM-17 – Druckwaage (Fassung 3 des Registers), Kalibrierschein K-123 von "
             "Kalibrierlabor Nord, kalibriert bis 14.03.2022, U = 0,0200 (k = 2,00) – am Tag des "
             "Protokolls abgelaufen; der Bearbeiter hat trotzdem fortgesetzt. Begründung: "
             "Ersatzgerät in Kalibrierung"_s,
             u"Entscheidungsregel: nicht binär mit Schutzband w = U (ILAC-G8:09/2019, 4.2.3). "
             "i. O. bis Toleranz − U, bedingt i. O. bis zur Toleranz"_s,
             // The table's row: each deviation with its U on the line below.
             u"3 P_1 bar 0,000 1,000 1,003 1,000 ± 1,500 0,400 i. O. 1,403 bedingt ± 0,401 "
             "± 0,567 i. O."_s,
             u"nachher (berechnet): 1,403 bedingt i. O."_s,
             u"U = 0,567 (k = 2,00, ν_eff = ∞) T : U = 2,6 : 1 – unter 4 : 1"_s,
             u"2 50,000 50,400 0,400 0,401 1,403 0,567"_s,
             u"Messunsicherheit der größten Abweichung nachher: U = k · u_c = 2,00 · 0,283 = "
             "0,567"_s,
             u"Prüfmittel (Kalibrierschein) 0,0200 normal 2,00 0,0100 ∞"_s,
             u"Auflösung der Anzeige 0,00100 rechteckig 3,46 0,000289 ∞"_s,
             u"Wiederholbarkeit 0,200 normal 1,00 0,200 ∞"_s,
             u"Ausgleichsgerade an dieser Stelle 0,200 normal 1,00 0,200 ∞"_s,
         })
        // Without blanks: table cells side by side come out of the text with or without one.
        EXPECT_TRUE(QString(flat).remove(u' ').contains(QString(line).remove(u' ')))
            << line.toStdString() << "\n"
            << text.toStdString();
    // Released: named with the time, on the page and at the signature; no longer a draft.
    report.releasedBy = u"Max Prüfer"_s;
    report.releasedAt = kUploadTime.addDays(1);
    const QString released = pdfText(adjustmentReportPdf(report)).simplified();
    EXPECT_TRUE(released.contains(u"Freigabe freigegeben von Max Prüfer am 16.03.2022 14:30:05"_s));
    EXPECT_TRUE(released.contains(u"Datum, Unterschrift Freigabe (Max Prüfer)"_s));
    EXPECT_FALSE(released.contains(u"Entwurf"_s));
}

// A point with values but no tolerance beside one that passes: the device is not called
// passed, nor "keine Toleranz festgelegt", and the points' verdicts are counted.
TEST_F(ReportPdf, APointWithoutToleranceLeavesTheDeviceNotFullyJudged) {
    AdjustmentReport report =
        buildAdjustmentReport(state, 3, ReportKind::Upload, {{u"P_1"_s, 1.5}});
    report.when = kUploadTime;
    ASSERT_EQ(report.points[0].asFound(), Verdict::NoTolerance);
    ASSERT_EQ(report.points[2].asFound(), Verdict::Pass);
    EXPECT_EQ(report.asFound(), Verdict::Incomplete);
    EXPECT_EQ(report.asLeft(), Verdict::Incomplete);
    const QString flat = pdfText(adjustmentReportPdf(report)).simplified();
    for (const QString& line :
         {u"Wie vorgefunden nicht vollständig bewertet: 1 Messstelle i. O., 1 ohne Toleranz"_s,
          u"Wie hinterlassen (berechnet) nicht vollständig bewertet: 1 Messstelle i. O., 1 ohne "
          "Toleranz"_s})
        EXPECT_TRUE(flat.contains(line)) << line.toStdString() << "\n" << flat.toStdString();
    // A failing point still fails the device.
    report.points[2].tolerance = 0.1;
    EXPECT_EQ(report.asFound(), Verdict::Fail);
}

TEST_F(ReportPdf, OfATableNotUploadedSaysSoOnEveryPage) {
    AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Table);
    report.when = kUploadTime;
    report.number = u"P-00003"_s;
    const QString text = pdfText(adjustmentReportPdf(report));
    EXPECT_TRUE(text.contains(u"Nicht übertragen: Stand der Tabelle."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Erstellt am 15.03.2022 14:30:05"_s));
    EXPECT_FALSE(text.contains(u"Übertragen am"_s));
    const int pages = int(text.count(u'\f'));
    EXPECT_EQ(text.count(u"Abgleichprotokoll Nr. P-00003 · Gerät 4711 · 15.03.2022 14:30:05 · "
                         "nicht übertragen Seite"_s),
              pages);
}

// An amendment names the report it replaces and why; a report made again after it was
// replaced says so at its head and on every page.
TEST_F(ReportPdf, AnAmendmentAndTheReportItReplacedSaySo) {
    AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload);
    report.when = kUploadTime;
    report.number = u"A-00017-B1"_s;
    report.replaces = u"A-00017"_s;
    report.amendmentReason = u"Kalibrierschein-Nr. falsch"_s;
    EXPECT_TRUE(pdfText(adjustmentReportPdf(report))
                    .simplified()
                    .contains(u"Berichtigung: ersetzt das Abgleichprotokoll Nr. A-00017. Grund: "
                              "Kalibrierschein-Nr. falsch"_s));
    report = buildAdjustmentReport(state, 3, ReportKind::Table);
    report.when = kUploadTime;
    report.number = u"P-00004"_s;
    report.uploadNumber = u"A-00017"_s;
    report.replacedBy = u"A-00017-B1"_s;
    const QString text = pdfText(adjustmentReportPdf(report));
    EXPECT_TRUE(text.simplified().contains(
        u"Ersetzt durch das Abgleichprotokoll Nr. A-00017-B1: dieses Protokoll gilt nicht mehr."_s));
    EXPECT_EQ(text.count(u"· ersetzt durch A-00017-B1 Seite"_s), text.count(u'\f'));
}

TEST_F(ReportPdf, EveryReportIsANewFile) {
    AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload);
    report.when = kUploadTime;
    const QString first = writeAdjustmentReport(report, state.configdir);
    const QString second = writeAdjustmentReport(report, state.configdir);
    const QString stem =
        state.configdir + QDir::separator() + u"Abgleichprotokoll_4711_20220315-143005"_s;
    EXPECT_EQ(first, stem + u".pdf"_s);
    EXPECT_EQ(second, stem + u"_2.pdf"_s);
    for (const QString& path : {first, second})
        EXPECT_TRUE(fileBytes(path).startsWith("%PDF-")) << path.toStdString();
}

// A records file made afresh beside reports (the old one renamed or lost) never hands out a
// number they bear: each series continues after the highest number in their titles, with or
// without a bench code.
TEST_F(ReportPdf, ANewRecordsFileContinuesAfterTheReportsBesideIt) {
    const std::pair<QString, QString> written[] = {
        {u"A-OLD1-00041"_s, u"47(1)\\1"_s}, {u"A-00007"_s, u"4711"_s}, {u"N-00003"_s, u"4711"_s}};
    int second = 0;
    for (const auto& [number, device] : written) {
        AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload);
        report.when = kUploadTime.addSecs(++second);
        report.number = number;
        report.device.geraeteId = device;
        EXPECT_TRUE(pdfTitle(fileBytes(writeAdjustmentReport(report, state.configdir)))
                        .contains(number + u' ' + device));
    }
    const std::unique_ptr<RecordsDb> db = RecordsDb::openLocal(recordsFilePath(state.configdir));
    db->setBenchCode(u"NEU"_s);
    EXPECT_EQ(db->drawReportNumber(ReportSeries::Upload, 0, 0), u"A-NEU-00042"_s);
    EXPECT_EQ(db->drawReportNumber(ReportSeries::Check, 0, 0), u"N-NEU-00004"_s);
    EXPECT_EQ(db->drawReportNumber(ReportSeries::Table, 0, 0), u"P-NEU-00001"_s);
}

// An upload's report made again from its row shows what the report of the time showed (the
// row keeps every value, pair and deviation) and says on every page that it was made later.
TEST_F(ReportPdf, AReportMadeAgainFromItsRowSaysSo) {
    const AdjustmentReport original = buildAdjustmentReport(state, 3, ReportKind::Upload);
    UploadRow row;
    row.deviceId = u"4711"_s;
    row.when = kUploadTime;
    for (const ReportPoint& p : original.points) {
        const auto scaled = [](const std::optional<double>& v) {
            return v ? thousandths(*v) : std::nullopt;
        };
        row.points.push_back({p.name,
                              p.unit,
                              scaled(p.aBefore),
                              scaled(p.bBefore),
                              *thousandths(p.aAfter),
                              *thousandths(p.bAfter),
                              pairsText(p.pairs),
                              p.largestBefore,
                              p.largestAfter,
                              {}});
    }
    const QDateTime later(QDate(2026, 12, 12), QTime(8, 15));
    const AdjustmentReport remade =
        reportOfRow(row, u"A-K9-00005"_s, u"gesendet, Antwort ausstehend"_s, later,
                    RegionalSettings::german(), {});
    ASSERT_EQ(remade.points.size(), original.points.size());
    for (std::size_t k = 0; k < remade.points.size(); ++k) {
        SCOPED_TRACE(k);
        const ReportPoint& was = original.points[k];
        const ReportPoint& is = remade.points[k];
        EXPECT_EQ(is.pairs, was.pairs);
        EXPECT_EQ(is.aBefore, was.aBefore);
        EXPECT_EQ(is.aAfter, was.aAfter);
        EXPECT_EQ(is.largestAfter, was.largestAfter);
        EXPECT_EQ(is.chart.uncorrected, was.chart.uncorrected);
        EXPECT_EQ(is.chart.recalculated, was.chart.recalculated);
    }
    const QString text = pdfText(adjustmentReportPdf(remade));
    EXPECT_TRUE(text.contains(u"Neu erstellt am 12.12.2026 08:15:00 aus der Datenbank"_s))
        << text.toStdString();
    EXPECT_EQ(text.count(u"Abgleichprotokoll Nr. A-K9-00005 · Gerät 4711 · 15.03.2022 14:30:05 · "
                         "neu erstellt am 12.12.2026 08:15:00 Seite"_s),
              text.count(u'\f'));
}

// A report's chart scales to its values on round steps: references of 500 and 3000 or
// deviations of a few thousandths fill the plot, and zero stays on the deviations' axis.
TEST(ReportChartAxis, RoundStepsAroundTheValues) {
    struct Case {
        double smallest, largest;
        int steps;
        ChartAxis expected;
    };
    const Case cases[] = {
        {0.9, 3.0, 5, {0.5, 3.0, 0.5}},
        {450, 3100, 6, {0, 3500, 500}},
        {-0.017, 0.004, 5, {-0.02, 0.005, 0.005}},
        {2, 2, 5, {2, 2.5, 0.5}}, // a single value still has a range
        {0, 0, 5, {0, 0.2, 0.2}},
        {std::nan(""), 1, 5, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        const ChartAxis axis = chartAxis(c.smallest, c.largest, c.steps);
        const std::string at = std::to_string(c.smallest) + ".." + std::to_string(c.largest);
        EXPECT_NEAR(axis.step, c.expected.step, 1e-12) << at;
        EXPECT_NEAR(axis.low, c.expected.low, 1e-12) << at;
        EXPECT_NEAR(axis.high, c.expected.high, 1e-12) << at;
        EXPECT_LE(axis.low, std::isnan(c.smallest) ? axis.low : c.smallest) << at;
        EXPECT_GE(axis.high, c.largest) << at;
    }
}

// An archive's PDF: identified as PDF/A-1b in its metadata, with the report's title, number
// and operator there too; every font embedded.
TEST_F(ReportPdf, IsIdentifiedAsArchivalWithItsNumberAndOperator) {
    AdjustmentReport report = buildAdjustmentReport(state, 3, ReportKind::Upload, {});
    report.when = kUploadTime;
    report.number = u"A-00018"_s;
    report.operatorName = u"Erika <Muster> & Söhne"_s;
    const QByteArray pdf = adjustmentReportPdf(report);
    const QString meta = test::popplerOutput(pdf, u"pdfinfo"_s, {u"-meta"_s, u"%pdf"_s});
    for (const QString& expected :
         {u"pdfaid:part=\"1\""_s, u"pdfaid:conformance=\"B\""_s,
          u"<rdf:li xml:lang=\"x-default\">Abgleichprotokoll A-00018 4711</rdf:li>"_s,
          u"<dc:identifier>A-00018</dc:identifier>"_s,
          u"<rdf:li>Erika &lt;Muster&gt; &amp; Söhne</rdf:li>"_s, u"xmp:CreatorTool=\"Abgleich "_s})
        EXPECT_TRUE(meta.contains(expected)) << expected.toStdString() << "\n"
                                             << meta.toStdString();
    // The document's information says the same title.
    EXPECT_TRUE(test::popplerOutput(pdf, u"pdfinfo"_s, {u"%pdf"_s})
                    .simplified()
                    .contains(u"Title: Abgleichprotokoll A-00018 4711"_s));
    // pdffonts: a heading, a rule, then one line per font whose "emb" column says yes.
    const QStringList fonts =
        test::popplerOutput(pdf, u"pdffonts"_s, {u"%pdf"_s}).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(fonts.size(), 2);
    const qsizetype emb = fonts[0].indexOf(u"emb"_s);
    for (const QString& font : fonts.mid(2))
        EXPECT_EQ(font.mid(emb, 3), u"yes"_s) << font.toStdString();
}
