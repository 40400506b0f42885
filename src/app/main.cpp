// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/regionalsettings.h"
#include "core/translations.h"
#include "records/inifile.h"
#include "ui/mainwindow.h"
#include "ui/qtdialogs.h"
#include "ui/reportpdf.h"
#include "workflow/startupcheck.h"
#include "workflow/workbench.h"

#include "version.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

const char* const kHelp =
    "Aufruf: abgleich [--help | --version]\n"
    "\n"
    "Prüfstands-Abgleich: liest die Korrekturkoeffizienten (Offset a, Verstärkung b) der\n"
    "Messstellen von der Prüfstands-SPS (TCP, Port 1209), berechnet sie aus Referenz- und\n"
    "Anzeigewerten neu und überträgt sie nach Freigabe mit Passwort zurück.\n"
    "\n"
    "Das Programm arbeitet im Ordner, in dem es gestartet wird: Einstellungen,\n"
    "Änderungsprotokoll, CSV-Datei, Abgleichprotokolle und Datenbank liegen im Unterordner\n"
    "„config“. Eingestellt wird es allein über config/Abgleich.ini; andere Optionen werden\n"
    "nicht beachtet.\n"
    "\n"
    "  --help     diese Hilfe zeigen und beenden\n"
    "  --version  die Version zeigen und beenden\n";

} // namespace

// The program entry: the services, the application layer over them and the main window
// (the authorisation dialog is made over it when first needed, and reused); the event loop
// runs until the main window has been closed.
int main(int argc, char** argv) {
    // These two answer and end at once, before any window or folder exists.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--version") == 0) {
            std::printf("abgleich %s\n", abgleich::kFileVersion);
            return 0;
        }
        if (std::strcmp(argv[k], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    // The tool is configured by its settings file alone: Qt sees only the program name, so
    // options such as -style, -stylesheet, -platform or -reverse change nothing.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Abgleich"));
    abgleich::applyApplicationIdentity();
    abgleich::installGermanQtTexts(app); // without them Qt's dialogs stay English
    app.setQuitOnLastWindowClosed(true);

    abgleich::QtOperatorDialogs dialogs;
    abgleich::BenchSession session;
    const abgleich::SystemClock clock;
    abgleich::PdfReportWriter reports;
    // The settings file, read once here, gives the workbench its settings and the window its
    // controls' values.
    abgleich::IniFile settings(abgleich::TFoAbgleich::AppIniFileStorageGetFileName());
    settings.load();
    abgleich::Workbench bench({dialogs, session, clock, &reports},
                              abgleich::RegionalSettings::fromSystem(), QDir::currentPath(),
                              abgleich::workbenchSettingsIn(settings));
    abgleich::TFoAbgleich window(bench, settings);
    dialogs.setMainWindow(&window);
    const auto protocol = [&bench](const QString& line) { emit bench.logLine(line); };

    window.show();
    // The protocol names where the files are; a warning comes before any work when no
    // records can be kept there.
    abgleich::announceConfigFolder(QDir::currentPath(), dialogs, protocol);
    // Uploads the tool was waiting on when it last ended, once the window is on the screen.
    QTimer::singleShot(0, &bench, [&bench] {
        // Records copied from another bench are named before any work is recorded.
        bench.checkBenchIdentity();
        bench.namePendingUploads();
    });
    const int result = app.exec();
    settings.save(); // once more at the end, with the same content
    return result;
}
