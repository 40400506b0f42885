// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/reportpdf.h"

#include "core/numbers.h"
#include "records/textfile.h"
#include "ui/reportchart.h"
#include "ui/reportpages.h"
#include "ui/reportpoint.h"
#include "version.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QVarLengthArray>

#include <cmath>
#include <map>

namespace abgleich {

namespace {

using namespace report;

// Names the point that holds the largest deviation, with the deviation chosen through the member
// pointer, so one function serves both "before" and "after". A null point gives only the dash;
// otherwise the result reads like "0,031 (Messstelle 3 Druck)".
QString largestText(const ReportPoint* point, std::optional<double> ReportPoint::*deviation,
                    const RegionalSettings& rs) {
    if (!point)
        return kDash;
    return QStringLiteral("%1 (Messstelle %2 %3)")
        .arg(number(point->*deviation, rs))
        .arg(point->number)
        .arg(point->name);
}

// A deviation and, where worked out, its expanded uncertainty below it: "0,031", "± 0,004".
QString withU(const std::optional<double>& deviation, const std::optional<double>& u,
              const RegionalSettings& rs) {
    // If either value is missing, only the deviation is printed, and a missing deviation prints as
    // the dash. The "±" line is added only when both values exist.
    if (!deviation || !u)
        return number(deviation, rs);
    return number(deviation, rs) + QStringLiteral("\n± ") + uncertaintyText(u, rs);
}

QString reportTitle(const AdjustmentReport& report) {
    // Only a check report is titled "Nachmessung"; a table report and every other kind is titled
    // "Abgleichprotokoll".
    return report.kind == ReportKind::Check ? QStringLiteral("Nachmessung")
                                            : QStringLiteral("Abgleichprotokoll");
}

QString numberText(const AdjustmentReport& report) {
    // A report without a number still gets readable text here. The same text goes into the
    // heading, the fields, the footer, the XMP identifier and the closing line, so they all agree.
    return report.number.isEmpty() ? QStringLiteral("ohne Nummer (Datenbank nicht verfügbar)")
                                   : report.number;
}

// Builds the reference standard as one running sentence: ID, then description, register version
// and laboratory where each is set. Certificate and expiry are always present, using a dash when
// empty. Then comes the uncertainty and, last, any expiry note.
QString standardText(const AdjustmentReport& report) {
    if (!report.standard)
        return QStringLiteral("kein Prüfmittel angegeben");
    const ReferenceStandard& s = *report.standard;
    const RegionalSettings& rs = report.regional;
    QString text = s.id;
    if (!s.description.trimmed().isEmpty())
        text += QStringLiteral(" – ") + s.description;
    // A version of zero or below is left out rather than printed.
    if (s.version > 0)
        text += QStringLiteral(" (Fassung %1 des Registers)").arg(s.version);
    text += QStringLiteral(", Kalibrierschein ") + orDash(s.certificate);
    if (!s.laboratory.trimmed().isEmpty())
        text += QStringLiteral(" von ") + s.laboratory;
    text += QStringLiteral(", kalibriert bis ") +
            (s.validUntil.isValid() ? rs.formatDate(s.validUntil.startOfDay()) : kDash);
    // A relative uncertainty is scaled to percent before formatting. For example, an expanded
    // value of 0.0005 prints as 0.05 with " % vom Messwert"; an absolute one prints unscaled with
    // no suffix. Both it and k are given to three significant digits.
    if (const std::optional<StandardUncertainty>& u = s.uncertainty)
        text += QStringLiteral(", U = %1%2 (k = %3)")
                    .arg(formatSignificant(u->relative ? u->expanded * 100 : u->expanded, 3, rs),
                         u->relative ? QStringLiteral(" % vom Messwert") : QString(),
                         formatSignificant(u->k, 3, rs));
    else
        text += QStringLiteral(", Messunsicherheit im Register nicht angegeben (geht mit 0 ein)");
    // When the report was uploaded, the expiry note also records that the operator went on anyway.
    // A reason is appended only when one was given.
    if (report.standardExpired()) {
        text += report.uploaded() ? QStringLiteral(" – am Tag des Protokolls abgelaufen; der "
                                                   "Bearbeiter hat trotzdem fortgesetzt")
                                  : QStringLiteral(" – am Tag des Protokolls abgelaufen");
        if (!report.expiredReason.isEmpty())
            text += QStringLiteral(". Begründung: ") + report.expiredReason;
    }
    return text;
}

// Shared by the environment text and the client/receipt field, so in-house reports use the same
// wording in both.
const QString kInHouse = QStringLiteral("entfällt (betriebsinterne Kalibrierung)");

QString environmentText(const AdjustmentReport& report) {
    const RegionalSettings& rs = report.regional;
    if (const std::optional<Environment>& e = report.environment)
        return QStringLiteral("%1 °C, %2 % relative Luftfeuchte")
            .arg(formatGeneral(e->temperature, rs), formatGeneral(e->humidity, rs));
    // Without recorded conditions, an accredited report says "not recorded". An in-house report
    // says the field does not apply.
    return report.type.accredited ? QStringLiteral("nicht erfasst") : kInHouse;
}

// The title, what kind of report it is, and the fields that identify device and upload.
void layOutHead(Pages& pages, const AdjustmentReport& report) {
    const RegionalSettings& rs = report.regional;
    const DeviceFields& device = report.device;
    const bool check = report.kind == ReportKind::Check;
    // The laboratory line appears only when a laboratory is set. The address is joined with " · "
    // only when it too is set.
    if (!report.laboratory.isEmpty())
        pages.paragraph(report.laboratory +
                            (report.laboratoryAddress.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" · ") + report.laboratoryAddress),
                        reportFont(10, true));
    pages.paragraph(reportTitle(report) + QStringLiteral(" Nr. ") + numberText(report),
                    reportFont(17, true));
    // A superseded report carries this warning in the not-sent colour above everything else, so it
    // cannot be mistaken for the valid one.
    if (!report.replacedBy.isEmpty())
        pages.paragraph(QStringLiteral("Ersetzt durch das Abgleichprotokoll Nr. %1: dieses "
                                       "Protokoll gilt nicht mehr.")
                            .arg(report.replacedBy),
                        reportFont(12, true), kNotSentColour);
    if (!report.replaces.isEmpty())
        pages.paragraph(QStringLiteral("Berichtigung: ersetzt das Abgleichprotokoll Nr. %1. "
                                       "Grund: %2")
                            .arg(report.replaces, report.amendmentReason),
                        reportFont(11, true));
    if (report.draft())
        pages.paragraph(QStringLiteral("Entwurf – nicht freigegeben. Das Protokoll gilt erst, "
                                       "wenn es mit „Protokoll freigeben…“ freigegeben ist."),
                        reportFont(12, true), kNotSentColour);
    // For a report remade from the database, the note names what the database lacks. Only the
    // operator is missing when a standard is known; otherwise the standard is missing as well. The
    // previous correction is named in both cases.
    if (report.remadeAt.isValid())
        pages.paragraph(QStringLiteral("Neu erstellt am %1 aus der Datenbank: zur Zeit der "
                                       "Übertragung wurde das Protokoll nicht geschrieben. %2 "
                                       "und die letzte Korrektur zuvor sind dort nicht "
                                       "aufgezeichnet.")
                            .arg(rs.formatDateTime(report.remadeAt),
                                 report.standard ? QStringLiteral("Der Bearbeiter")
                                                 : QStringLiteral("Bearbeiter, Prüfmittel")),
                        reportFont(11, true), kNotSentColour);
    // There are three cases. A check is tied to the upload it re-measured. A table with an upload
    // number is a copy of that upload. A table without one is flagged in colour as never sent.
    // Other kinds get no line here.
    if (check)
        pages.paragraph(QStringLiteral("Nachmessung nach der Übertragung vom %1 "
                                       "(Abgleichprotokoll Nr. %2): die Wertepaare wurden mit den "
                                       "übertragenen Koeffizienten gemessen.")
                            .arg(rs.formatDateTime(report.uploadedAt), orDash(report.uploadNumber)),
                        reportFont(11, true));
    else if (report.kind == ReportKind::Table && !report.uploadNumber.isEmpty())
        pages.paragraph(QStringLiteral("Abschrift: Stand der Übertragung vom %1 "
                                       "(Abgleichprotokoll Nr. %2). Die Koeffizienten „nachher“ "
                                       "wurden an die SPS gesendet.")
                            .arg(rs.formatDateTime(report.uploadedAt), report.uploadNumber),
                        reportFont(11, true));
    else if (report.kind == ReportKind::Table)
        pages.paragraph(QStringLiteral("Nicht übertragen: Stand der Tabelle. Die Koeffizienten "
                                       "„nachher“ wurden nicht an die SPS gesendet."),
                        reportFont(12, true), kNotSentColour);

    // The time is appended only when the previous correction has one, so a date-only entry prints
    // without a trailing space.
    QString lastCorrection = device.lastCorrection.dateText(rs);
    if (const QString time = device.lastCorrection.timeText(rs); !time.isEmpty())
        lastCorrection += u' ' + time;
    // The flag in a Run highlights it. Here the report number and device ID always stand out, and
    // the standard stands out only when it had expired.
    std::vector<std::pair<QString, Run>> fields = {
        {QStringLiteral("Protokoll-Nr."), {numberText(report), true}},
        {QStringLiteral("Geräte-ID"), {orDash(device.geraeteId), true}},
        {QStringLiteral("Geräteart"), {orDash(device.geraetetyp)}},
        {QStringLiteral("SPS-Version"), {orDash(device.spsVersion)}},
        {QStringLiteral("Letzte Korrektur zuvor"), {orDash(lastCorrection)}},
        {report.uploaded() ? QStringLiteral("Übertragen am") : QStringLiteral("Erstellt am"),
         {rs.formatDateTime(report.when)}},
        {QStringLiteral("Kalibrierart"),
         {report.type.accredited ? QStringLiteral("akkreditierte Kalibrierung")
                                 : QStringLiteral("betriebsinterne Kalibrierung")}},
        {QStringLiteral("Kalibrierverfahren"), {orDash(report.procedure)}},
        {QStringLiteral("Umgebungsbedingungen"), {environmentText(report)}},
        {QStringLiteral("Auftraggeber, Eingang, Probenahme"),
         {report.type.accredited ? QStringLiteral("entfällt (Kalibrierung im eigenen Haus)")
                                 : kInHouse}},
        {QStringLiteral("Ausgestellt am"),
         {rs.formatDateTime(report.issuedAt.isValid()   ? report.issuedAt
                            : report.remadeAt.isValid() ? report.remadeAt
                                                        : report.when)}},
        {QStringLiteral("Prüfstand"), {orDash(report.benchName)}},
        {QStringLiteral("Bearbeiter"), {orDash(report.operatorName)}},
        {QStringLiteral("Prüfmittel"), {standardText(report), report.standardExpired()}},
        {QStringLiteral("Programm"), {QStringLiteral("Abgleich ") + QLatin1String(kFileVersion)}},
        {QStringLiteral("Messstellen"), {QString::number(report.points.size())}},
    };
    // The release row is added only for reports that need release. It shows either the draft state
    // or who released it and when, highlighted in both cases.
    if (report.needsRelease())
        fields.push_back(
            {QStringLiteral("Freigabe"),
             report.draft() ? Run{QStringLiteral("Entwurf – nicht freigegeben"), true}
                            : Run{QStringLiteral("freigegeben von %1 am %2")
                                      .arg(report.releasedBy, rs.formatDateTime(report.releasedAt)),
                                  true}});
    // An upload's report, or its copy.
    if (report.uploaded() || (report.kind == ReportKind::Table && !report.uploadNumber.isEmpty())) {
        fields.push_back({QStringLiteral("Rücklesen der SPS"), {orDash(report.readBack)}});
        fields.push_back(
            {QStringLiteral("SHA-256 des gesendeten Datensatzes"), {orDash(report.recordSha256)}});
    }
    // The comment is always the last field, shown as a dash when blank.
    fields.push_back({QStringLiteral("Kommentar"), {orDash(report.comment)}});
    pages.fields(fields);
}

// The verdicts, then how they were reached.
void layOutVerdicts(Pages& pages, const AdjustmentReport& report) {
    const RegionalSettings& rs = report.regional;
    const bool check = report.kind == ReportKind::Check;
    pages.paragraph(QStringLiteral("Ergebnis"), reportFont(12, true));
    std::vector<std::pair<QString, Run>> verdicts;
    // A check has only one measurement, taken with the transferred coefficients, so it gets no
    // separate "as found" row. Its single row below reports the as-found verdict under the as-left
    // label.
    if (!check)
        verdicts.push_back(
            {QStringLiteral("Wie vorgefunden"), {report.asFoundText(), failed(report.asFound())}});
    // The failed-highlight of the second row must follow the verdict that row actually shows. For
    // a check that is the as-found verdict.
    const Verdict left = check ? report.asFound() : report.asLeft();
    verdicts.push_back({check ? QStringLiteral("Wie hinterlassen (gemessen)")
                        : report.asLeftAsHeld
                            ? QStringLiteral("Wie hinterlassen (berechnet mit den "
                                             "zurückgelesenen Werten)")
                            : QStringLiteral("Wie hinterlassen (berechnet)"),
                        {check ? report.asFoundText() : report.asLeftText(), failed(left)}});
    pages.fields(verdicts);
    QString explanation =
        check ? QStringLiteral("Abweichung gemessen: tm − Ref, wie der Prüfstand mit den "
                               "übertragenen Koeffizienten anzeigte. Größte Abweichung: %1.")
                    .arg(largestText(report.largestBefore(), &ReportPoint::largestBefore, rs))
              : QStringLiteral("Korrektur der SPS: mk = a + b · mw. Wie vorgefunden: die "
                               "Abweichungen tm − Ref, wie der Prüfstand mit den Koeffizienten "
                               "vorher anzeigte. Wie hinterlassen (berechnet): die Abweichungen, "
                               "die die Koeffizienten „nachher“ so, wie sie gesendet werden, "
                               "rechnerisch lassen – eine Vorhersage, keine Messung. Größte "
                               "Abweichung vorher: %1; nachher: %2.")
                    .arg(largestText(report.largestBefore(), &ReportPoint::largestBefore, rs),
                         largestText(report.largestAfter(), &ReportPoint::largestAfter, rs));
    // Added to either explanation whenever the after-values were computed from the read-back
    // values instead of the values sent.
    if (report.asLeftAsHeld)
        explanation += QStringLiteral(
            " Die SPS hielt beim Rücklesen für einige Messstellen andere Werte als gesendet: "
            "deren Abweichungen nachher sind mit den zurückgelesenen Werten berechnet.");
    pages.paragraph(explanation, reportFont(9));
    QString rule = QStringLiteral("Entscheidungsregel: ") + ruleName(report.type.rule) +
                   QStringLiteral(". ") + ruleRisk(report.type.rule);
    // The note on U and k is given only under rules that use an uncertainty.
    if (report.type.rule != DecisionRule::SimpleWithoutUncertainty)
        rule += QStringLiteral(" Die Messunsicherheit U ist die erweiterte Messunsicherheit der "
                               "Abweichung mit dem Erweiterungsfaktor k für eine "
                               "Überdeckungswahrscheinlichkeit von etwa 95 % (GUM, EA-4/02).");
    pages.paragraph(rule, reportFont(9));
}

// Every point's coefficients, tolerance and verdicts in one table.
void layOutCoefficients(Pages& pages, const AdjustmentReport& report) {
    const RegionalSettings& rs = report.regional;
    const bool check = report.kind == ReportKind::Check;
    pages.paragraph(QStringLiteral("Koeffizienten je Messstelle"), reportFont(12, true));
    // One row per point, including points without pairs. Those appear only here, as the legend
    // below says.
    std::vector<std::vector<Cell>> rows;
    for (const ReportPoint& point : report.points) {
        // Each row must hold as many cells as the matching header has columns: 3 + 6 = 9 for a
        // check, 3 + 9 = 12 otherwise. In a Cell, the third flag sets the bold that the legend
        // explains; the name and unit columns pass false as the second flag.
        std::vector<Cell> row = {
            {QString::number(point.number)}, {point.name, false}, {point.unit, false}};
        if (check) {
            row.insert(row.end(), {{number(point.aAfter, rs)},
                                   {gainText(point, point.bAfter, rs)},
                                   {toleranceCell(point, rs), point.tolerance.has_value()},
                                   {QString::number(point.pairs.size())},
                                   {withU(point.largestBefore, point.uLargestBefore(), rs)},
                                   verdictCell(point.asFound())});
        } else {
            // Offset points have no gain, so b before is a dash. b after is bolded only for a
            // non-offset point whose gain changed.
            row.insert(row.end(), {{number(point.aBefore, rs)},
                                   {point.offset ? kDash : number(point.bBefore, rs)},
                                   {number(point.aAfter, rs), true, point.aChanged()},
                                   {gainText(point, point.bAfter, rs), true,
                                    !point.offset && point.bChanged()},
                                   {toleranceCell(point, rs), point.tolerance.has_value()},
                                   {withU(point.largestBefore, point.uLargestBefore(), rs)},
                                   verdictCell(point.asFound()),
                                   {withU(point.largestAfter, point.uLargestAfter(), rs)},
                                   verdictCell(point.asLeft())});
        }
        rows.push_back(std::move(row));
    }
    // The column widths are fractions of the table width, and in each header set they add up to
    // 1.00.
    if (check)
        pages.table({{QStringLiteral("MS"), 0.05},
                     {QStringLiteral("Name"), 0.20},
                     {QStringLiteral("Einheit"), 0.08},
                     {QStringLiteral("a in Kraft"), 0.10},
                     {QStringLiteral("b in Kraft"), 0.10},
                     {QStringLiteral("Toleranz"), 0.12},
                     {QStringLiteral("Paare"), 0.07},
                     {QStringLiteral("größte Abw. gemessen"), 0.18},
                     {QStringLiteral("Urteil"), 0.10}},
                    rows);
    else
        pages.table({{QStringLiteral("MS"), 0.04},
                     {QStringLiteral("Name"), 0.14},
                     {QStringLiteral("Einheit"), 0.07},
                     {QStringLiteral("a vorher"), 0.075},
                     {QStringLiteral("b vorher"), 0.075},
                     {QStringLiteral("a nachher"), 0.075},
                     {QStringLiteral("b nachher"), 0.075},
                     {QStringLiteral("Toleranz"), 0.09},
                     {QStringLiteral("größte Abw. vorher"), 0.10},
                     {QStringLiteral("vorge- funden"), 0.08},
                     {QStringLiteral("größte Abw. nachher"), 0.10},
                     {QStringLiteral("hinter- lassen"), 0.08}},
                    rows);
    // The no-tolerance note is appended to both legends, since either table can show "keine".
    const QString noTolerance =
        QStringLiteral(" Toleranz „keine“: keine Toleranz festgelegt; die Messstelle wird nicht "
                       "bewertet und nie als i. O. gezählt.");
    pages.paragraph((check ? QStringLiteral("Messstellen ohne neue Wertepaare stehen nur in dieser "
                                            "Tabelle.")
                           : QStringLiteral("Fett: Koeffizient gegenüber vorher geändert; "
                                            "Urteil n. i. O.; „± U“: erweiterte Messunsicherheit "
                                            "der Abweichung. Messstellen ohne Wertepaare stehen "
                                            "nur in dieser Tabelle; „–“ bei b: Offset-Messstelle "
                                            "ohne Verstärkung.")) +
                        noTolerance,
                    reportFont(9));
}

// Lays out the whole report in a fixed order: head, verdicts, coefficient table, one section per
// point with pairs, then closing text and signatures. It ends with finish() on the given Pages. It
// runs once per Pages object, so the order must not depend on anything but the report.
void layOut(Pages& pages, const AdjustmentReport& report) {
    const bool check = report.kind == ReportKind::Check;
    layOutHead(pages, report);
    layOutVerdicts(pages, report);
    layOutCoefficients(pages, report);
    // The height of one title line, measured against an effectively unbounded width of 1e6 so the
    // single character never wraps. layOutPoint uses it for its space estimate.
    const double titleHeight = pages.textHeight(QStringLiteral("M"), reportFont(11, true), 1e6);
    // Points with no pairs get no detail section. They appear only in the coefficient table.
    for (const ReportPoint& point : report.points)
        if (!point.pairs.empty())
            layOutPoint(pages, point, check, report.regional, titleHeight);

    pages.paragraph(QStringLiteral("Die Ergebnisse beziehen sich ausschließlich auf den "
                                   "kalibrierten Gegenstand."),
                    reportFont(9));
    // Signatures and the end of the report.
    pages.signatures(
        {QStringLiteral("Datum, Unterschrift Bearbeiter (%1)").arg(orDash(report.operatorName)),
         report.releasedBy.isEmpty()
             ? QStringLiteral("Datum, Unterschrift Prüfer")
             : QStringLiteral("Datum, Unterschrift Freigabe (%1)").arg(report.releasedBy)});
    pages.paragraph(QStringLiteral("Ende des %1s Nr. %2")
                        .arg(check ? QStringLiteral("Nachmessungsprotokoll")
                                   : QStringLiteral("Abgleichprotokoll"),
                             numberText(report)),
                    reportFont(9, true));
    pages.finish();
}

// The document's XMP metadata as Qt writes it for PDF/A-1b (title, creating program, dates,
// producer, the PDF/A identification), with the report's number and its operator added: Qt
// has no setter for either. `created` is the moment Qt stamps into the document's dates.
QByteArray archivalMetadata(const AdjustmentReport& report, const QString& title,
                            const QString& creator, const QDateTime& created) {
    // One UTC ISO timestamp serves as both creation and modification date, since the document is
    // written once.
    const QString date = created.toUTC().toString(Qt::ISODate);
    // Every value placed into the XML is escaped first: title, number, operator and creator.
    const auto text = [](const QString& value) { return value.toHtmlEscaped(); };
    QString xmp =
        QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "rdf:about=\"\">\n"
                       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
                       "</dc:title>\n"
                       "<dc:identifier>%2</dc:identifier>\n")
            .arg(text(title), text(numberText(report)));
    // The creator element is written only when an operator is known, so there is never an empty
    // entry.
    if (!report.operatorName.isEmpty())
        xmp += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                   .arg(text(report.operatorName));
    xmp += QStringLiteral(
               "</rdf:Description>\n"
               "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\" "
               "xmp:CreatorTool=\"%1\" xmp:CreateDate=\"%2\" xmp:ModifyDate=\"%2\"/>\n"
               "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\" "
               "pdf:Producer=\"Qt %3\"/>\n"
               "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" rdf:about=\"\" "
               "pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>\n"
               "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>")
               .arg(text(creator), date, QString::fromLatin1(qVersion()));
    return xmp.toUtf8();
}

} // namespace

QByteArray adjustmentReportPdf(const AdjustmentReport& report) {
    QBuffer buffer;
    // The writer streams into this in-memory buffer, whose bytes are returned once the inner scope
    // has closed.
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter before the writer. This completes the PDF in the buffer
        // before buffer.data() is read below.
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Margins are 15 mm left and right and 12 mm top and bottom on A4.
        writer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
        // The document title combines kind, number and device ID. It is later read back through
        // writer.title() for the XMP metadata.
        writer.setTitle(reportTitle(report) + QStringLiteral(" ") + numberText(report) +
                        QStringLiteral(" ") + report.device.geraeteId);
        writer.setCreator(QStringLiteral("Abgleich ") + QLatin1String(kFileVersion));
        // An archive's PDF: every font embedded, no transparency, identified as PDF/A-1b.
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);

        const RegionalSettings& rs = report.regional;
        // The footer repeats the report's identity and adds the same status marks the head shows:
        // not sent, remade, replaced, and draft or released.
        QString footer = reportTitle(report) + QStringLiteral(" Nr. ") + numberText(report) +
                         QStringLiteral(" · Gerät ") + report.device.geraeteId +
                         QStringLiteral(" · ") + rs.formatDateTime(report.when);
        // Matches the head's "not transferred" branch: a table report without an upload number.
        if (report.kind == ReportKind::Table && report.uploadNumber.isEmpty())
            footer += QStringLiteral(" · nicht übertragen");
        if (report.remadeAt.isValid())
            footer += QStringLiteral(" · neu erstellt am ") + rs.formatDateTime(report.remadeAt);
        if (!report.replacedBy.isEmpty())
            footer += QStringLiteral(" · ersetzt durch ") + report.replacedBy;
        if (report.draft())
            footer += QStringLiteral(" · Entwurf");
        else if (!report.releasedBy.isEmpty())
            footer += QStringLiteral(" · freigegeben");

        // Both passes share one Measures, so text is measured the same way and page breaks fall in
        // the same places.
        Measures measures(writer);
        // A first pass with no painter lays the report out only to count its pages. It is given 0
        // because no total is known yet.
        Pages counting(writer, measures, nullptr, footer, 0);
        layOut(counting, report);
        // Qt stamps the document's date when the painter begins, right after this.
        writer.setDocumentXmpMetadata(archivalMetadata(report, writer.title(), writer.creator(),
                                                       QDateTime::currentDateTimeUtc()));
        QPainter painter(&writer);
        // The drawing pass repeats the identical layout with a painter and the page total counted
        // above.
        Pages drawing(writer, measures, &painter, footer, counting.count());
        layOut(drawing, report);
    }

    return buffer.data();
}

QString writeAdjustmentReport(const AdjustmentReport& report, const QString& configdir) {
    // Writes the PDF bytes to a new file whose stem comes from the configuration directory, device
    // ID and report time. It returns whatever writeNewFile returns.
    return writeNewFile(adjustmentReportStem(configdir, report.device.geraeteId, report.when),
                        kReportSuffix, adjustmentReportPdf(report));
}

} // namespace abgleich
