// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// abgleich-export: the plant view's lists as a spreadsheet file or a PDF list, for a nightly
// job of the quality management system. It reads only (the plant server named in the settings, else
// the bench's own records file), needs no display, and writes the whole file or nothing.
#include "core/errors.h"
#include "core/translations.h"
#include "records/devicestatus.h"
#include "records/inifile.h"
#include "state/workingstate.h"
#include "ui/listpdf.h"
#include "workflow/plantsync.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

using namespace abgleich;

namespace {

// Each --liste value maps to one PlantList. The lookup further down compares whole names and is
// case-sensitive, so "faellig" selects PlantList::Due while "Faellig" is rejected with exit code
// 2.
const std::pair<const char*, PlantList> kLists[] = {
    {"alle", PlantList::All},
    {"vorgefunden-nio", PlantList::FoundOut},
    {"faellig", PlantList::Due},
    {"pruefmittel", PlantList::ExpiredStandard},
    {"unbestaetigt", PlantList::NotConfirmed},
    {"berichtigt", PlantList::Amended},
};

// Prefixes the tool's name, writes the message with a newline to stderr and returns the code, so a
// caller can end main with one `return fail(...)`. Wrong usage exits with 2; failures to read or
// write exit with the default 1.
int fail(const QString& message, int code = 1) {
    std::fputs(qPrintable(QStringLiteral("abgleich-export: ") + message + u'\n'), stderr);
    return code;
}

// A date given as JJJJ-MM-TT; `otherwise` where it is not given; nothing (and the error said)
// where it is no date.
std::optional<QDate> dateOption(const QCommandLineParser& parser, const QString& name,
                                const QDate& otherwise) {
    // An unset option returns the caller's fallback unchanged. For --von and --bis that fallback
    // is an invalid QDate, which stands for no bound at all.
    if (!parser.isSet(name))
        return otherwise;
    // Qt::ISODate accepts "2025-03-01", while "1.3.2025" gives an invalid date. Only this function
    // prints the error, so the caller just returns 2 on nullopt.
    const QDate date = QDate::fromString(parser.value(name), Qt::ISODate);
    if (!date.isValid()) {
        fail(
            QStringLiteral("--%1: „%2“ ist kein Datum (JJJJ-MM-TT)").arg(name, parser.value(name)));
        return std::nullopt;
    }
    return date;
}

} // namespace

int main(int argc, char** argv) {
    // A PDF list needs fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // This has to come after the environment variable is set, because the platform plugin is
    // chosen when the application is constructed.
    QGuiApplication app(argc, argv);
    installGermanQtTexts(app); // the option parser's own messages
    QCoreApplication::setApplicationName(QStringLiteral("abgleich-export"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Schreibt die Anlagenübersicht oder eine ihrer Listen als CSV-Datei (UTF-8, \";\", "
        "Dezimalkomma) oder als PDF-Liste."));
    parser.addHelpOption();
    // The fourth argument of an option is its default, so konfiguration, liste and tage always
    // have a value. von, bis, stichtag and ausgabe are only set when given. Each option's first
    // name is the one checked in the loop below.
    const QList<QCommandLineOption> options{
        {QStringLiteral("konfiguration"),
         QStringLiteral("Ordner mit Abgleich.ini und der Datenbank des Prüfstands (Vorgabe: "
                        "./config)."),
         QStringLiteral("ordner"), QStringLiteral("config")},
        {QStringLiteral("liste"),
         QStringLiteral("alle, vorgefunden-nio, faellig, pruefmittel, unbestaetigt oder "
                        "berichtigt (Vorgabe: alle)."),
         QStringLiteral("liste"), QStringLiteral("alle")},
        {QStringLiteral("tage"),
         QStringLiteral("faellig: in so vielen Tagen fällig oder überfällig (Vorgabe: 30)."),
         QStringLiteral("n"), QStringLiteral("30")},
        {QStringLiteral("von"), QStringLiteral("vorgefunden-nio: letzter Abgleich ab JJJJ-MM-TT."),
         QStringLiteral("datum")},
        {QStringLiteral("bis"), QStringLiteral("vorgefunden-nio: letzter Abgleich bis JJJJ-MM-TT."),
         QStringLiteral("datum")},
        {QStringLiteral("stichtag"),
         QStringLiteral("Tag, von dem aus Fälligkeiten gerechnet werden (Vorgabe: heute)."),
         QStringLiteral("datum")},
        {QStringLiteral("ausgabe"),
         QStringLiteral("Datei statt der Standardausgabe; endet ihr Name auf .pdf, eine "
                        "PDF-Liste (A4 quer)."),
         QStringLiteral("datei")},
    };
    parser.addOptions(options);
    // Wrong options end with 2, as the manual page says (process() would end with 1).
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(QStringLiteral("falsche Option: ") + parser.errorText(), 2);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unerwartetes Argument „%1“ (Optionen beginnen mit --)")
                        .arg(parser.positionalArguments().constFirst()),
                    2);
    // A value beginning with "--" means the parser took the next option as this option's value.
    // For example, "--ausgabe --tage" sets ausgabe to "--tage"; that is rejected here instead of
    // writing a file of that name.
    for (const QCommandLineOption& option : options)
        if (const QString name = option.names().constFirst();
            parser.isSet(name) && parser.value(name).startsWith(QStringLiteral("--")))
            return fail(QStringLiteral("--%1 braucht einen Wert").arg(name), 2);

    PlantFilter filter;
    const QString list = parser.value(QStringLiteral("liste"));
    // Reaching the end of the table means the name is unknown, which is a usage error.
    const auto named = std::find_if(std::begin(kLists), std::end(kLists),
                                    [&](const auto& l) { return list == QLatin1String(l.first); });
    if (named == std::end(kLists))
        return fail(QStringLiteral("unbekannte Liste „%1“").arg(list), 2);
    filter.list = named->second;
    bool whole = false;
    // toInt clears `whole` for text that is not an integer, such as "3,5" or "". Negative counts
    // are refused, but 0 is accepted.
    filter.days = parser.value(QStringLiteral("tage")).toInt(&whole);
    if (!whole || filter.days < 0)
        return fail(QStringLiteral("--tage: „%1“ ist keine Zahl von 0 an")
                        .arg(parser.value(QStringLiteral("tage"))),
                    2);
    const std::optional<QDate> today =
        dateOption(parser, QStringLiteral("stichtag"), QDate::currentDate());
    const std::optional<QDate> from = dateOption(parser, QStringLiteral("von"), QDate());
    const std::optional<QDate> to = dateOption(parser, QStringLiteral("bis"), QDate());
    // dateOption has already printed its message, so nothing more is said here.
    if (!today || !from || !to)
        return 2;
    // The dates are compared only when both bounds are given. Equal dates pass.
    if (from->isValid() && to->isValid() && *from > *to)
        return fail(QStringLiteral("--von liegt nach --bis"), 2);
    filter.today = *today;
    filter.from = *from;
    filter.to = *to;

    // The default "config" resolves against the current working directory.
    const QString configdir = parser.value(QStringLiteral("konfiguration"));
    if (!QDir(configdir).exists())
        return fail(QStringLiteral("Ordner „%1“ gibt es nicht").arg(configdir));
    // Reading the settings and the records throws AppError. The catch at the end reports it with
    // exit code 1.
    try {
        const PlantSettings plant =
            plantSettingsIn(IniFile(QDir(configdir).filePath(QStringLiteral("Abgleich.ini"))));
        const QString local = recordsFilePath(configdir);
        // The tool fails before opening anything when there is neither a configured server nor a
        // local records file.
        if (!plant.server.configured() && !QFile::exists(local))
            return fail(QStringLiteral("keine Datenbank: weder eine zentrale in Abgleich.ini noch "
                                       "%1")
                            .arg(local));
        const RecordsSource source{local, plant.server};
        std::vector<PlantDevice> shownDevices;
        int overdue = 0;
        // Each device that passes the filter is moved out rather than copied. A device counts as
        // overdue only if its due date is valid and before the reference day: with --stichtag
        // 2025-03-02, due 2025-03-01 counts, but due 2025-03-02 does not.
        for (PlantDevice& device : source.open()->plant())
            if (const DeviceStatus status = deviceStatus(device); shown(device, status, filter)) {
                shownDevices.push_back(std::move(device));
                overdue += status.due.isValid() && status.due < filter.today ? 1 : 0;
            }
        const RegionalSettings german = RegionalSettings::german();
        // German formatting is used whatever the system locale is. The notes are built from the
        // filter and the counts gathered above.
        ExportTable table = plantTable(shownDevices, filter.today, german);
        table.notes = plantNotes(filter, int(shownDevices.size()), overdue, german);
        const QString output = parser.value(QStringLiteral("ausgabe"));
        // Despite its name, csv holds PDF bytes when the output name ends in .pdf in any case, for
        // example "liste.PDF". The PDF heading is the table title, " · Stand " and the reference
        // day. Without --ausgabe the name is empty, so the output is CSV.
        const QByteArray csv =
            output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                ? exportPdf(table, table.title + QStringLiteral(" · Stand ") +
                                       german.formatDate(filter.today.startOfDay()))
                : exportCsv(table);
        if (!parser.isSet(QStringLiteral("ausgabe"))) {
            // If the flush to stdout fails, for example on a closed pipe, the exit code is 1.
            std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout);
            return std::fflush(stdout) == 0 ? 0 : fail(QStringLiteral("Ausgabe gescheitert"));
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so after a
        // failed or short write an earlier file of that name is left as it was.
        QSaveFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
            return fail(QStringLiteral("%1 kann nicht geschrieben werden: %2")
                            .arg(file.fileName(), file.errorString()));
        return 0;
    } catch (const AppError& e) {
        return fail(e.message());
    }
}
