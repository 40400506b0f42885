// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/plantdialogs.h"
#include "workflow/plantsync.h"

#include "core/errors.h"
#include "core/numbers.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace abgleich {

// Every field starts from current, so pressing OK without edits gives back the same settings apart
// from trimming and upper-casing, which settings() applies; Cb_NeueKennung alone is not taken from
// current and always starts unchecked.
TServerDialog::TServerDialog(const PlantSettings& current, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FoZentraleDatenbank"));
    setWindowTitle(QStringLiteral("Zentrale Datenbank"));
    // All text fields share this maker: an object name to find them by and a 255-character cap,
    // which Ed_Kuerzel narrows to 8 afterwards.
    const auto edit = [](const char* name, const QString& text) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(255);
        return e;
    };
    Ed_Host = edit("Ed_Host", current.server.host);
    Ed_Host->setPlaceholderText(QStringLiteral("leer: keine zentrale Datenbank"));
    Ed_Port = new QSpinBox;
    Ed_Port->setObjectName(QStringLiteral("Ed_Port"));
    // QSpinBox clamps a stored port outside 1 to 65535 to the nearest bound, so a stored 0 shows,
    // and is saved back, as 1.
    Ed_Port->setRange(1, 65535);
    Ed_Port->setValue(current.server.port);
    Ed_Datenbank = edit("Ed_Datenbank", current.server.database);
    Ed_Benutzer = edit("Ed_Benutzer", current.server.user);
    Ed_Pruefstand = edit("Ed_Pruefstand", current.benchName);
    Ed_Pruefstand->setPlaceholderText(QStringLiteral("leer: Name des Rechners"));
    Ed_Kuerzel = edit("Ed_Kuerzel", current.benchCode);
    Ed_Kuerzel->setMaxLength(8);
    Ed_Kuerzel->setPlaceholderText(QStringLiteral("leer: aus der Kennung des Prüfstands"));
    // Up to eight ASCII letters or digits, the empty text included (the placeholder covers that
    // case); lower case is accepted here and upper-cased in settings(), so "ab12" is saved as
    // "AB12".
    Ed_Kuerzel->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,8}")), Ed_Kuerzel));
    Ed_Kuerzel->setToolTip(QStringLiteral(
        "1 bis 8 Buchstaben oder Ziffern; steht in jeder Protokollnummer (A-KÜRZEL-00012), "
        "damit zwei Prüfstände nie dieselbe Nummer vergeben."));
    Ed_Verbindungsaufbau = new QSpinBox;
    Ed_Verbindungsaufbau->setObjectName(QStringLiteral("Ed_Verbindungsaufbau"));
    // The wait is bounded from 1 second up to kMaxConnectSeconds; a stored value beyond either end
    // is clamped.
    Ed_Verbindungsaufbau->setRange(1, kMaxConnectSeconds);
    Ed_Verbindungsaufbau->setSuffix(QStringLiteral(" s"));
    Ed_Verbindungsaufbau->setValue(current.server.connectSeconds);
    Ed_Verbindungsaufbau->setToolTip(QStringLiteral(
        "So lange wird auf den Verbindungsaufbau gewartet (TCP, TLS und Anmeldung); über eine "
        "langsame Leitung mehr."));
    Cb_TLS = new QComboBox;
    Cb_TLS->setObjectName(QStringLiteral("Cb_TLS"));
    // Each item's data is the mode's text, so the stored mode is found with findData and read back
    // in settings() through tlsModeFrom.
    Cb_TLS->addItem(QStringLiteral("TLS, wenn der Server es anbietet (prefer)"),
                    tlsModeText(TlsMode::Prefer));
    Cb_TLS->addItem(QStringLiteral("nur mit TLS (require)"), tlsModeText(TlsMode::Require));
    Cb_TLS->addItem(QStringLiteral("nur mit TLS und geprüftem Zertifikat (verify-full)"),
                    tlsModeText(TlsMode::VerifyFull));
    // If the stored mode's text matches none of the three items, findData gives -1 and no item is
    // selected; settings() then reads an empty text and uses Prefer wherever tlsModeFrom yields no
    // mode.
    Cb_TLS->setCurrentIndex(Cb_TLS->findData(tlsModeText(current.server.tls)));
    Ed_Stammzertifikat = edit("Ed_Stammzertifikat", current.server.rootCertificate);
    Ed_Stammzertifikat->setPlaceholderText(
        QStringLiteral("Datei des Stammzertifikats (für verify-full)"));
    // The certificate field is editable only for verify-full; run once here for the starting mode
    // and again on each change of mode, and a disabled field keeps its text, which settings()
    // still returns.
    const auto showRoot = [this] {
        Ed_Stammzertifikat->setEnabled(Cb_TLS->currentData().toString() ==
                                       tlsModeText(TlsMode::VerifyFull));
    };
    showRoot();
    connect(Cb_TLS, &QComboBox::currentIndexChanged, this, showRoot);
    Cb_NeueKennung = new QCheckBox(QStringLiteral("Neue Prüfstandskennung vergeben"));
    Cb_NeueKennung->setObjectName(QStringLiteral("Cb_NeueKennung"));
    Cb_NeueKennung->setToolTip(QStringLiteral(
        "Wenn die zentrale Datenbank meldet, dass die Kennung dieses Prüfstands schon von einem "
        "anderen belegt ist (kopierter config-Ordner): Die noch nicht übertragenen Einträge "
        "bekommen die neue Kennung, keiner geht verloren."));
    auto* hint = new QLabel(QStringLiteral(
        "Das Passwort steht nicht in den Einstellungen: die PostgreSQL-Client-Bibliothek liest "
        "es aus ihrer Passwortdatei (~/.pgpass, eine Zeile "
        "Host:Port:Datenbank:Benutzer:Passwort, nur für den Benutzer lesbar)."));
    hint->setWordWrap(true);
    Btn_OK = new QPushButton(QStringLiteral("OK"));
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setDefault(true);
    Btn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    Btn_Abbrechen->setObjectName(QStringLiteral("Btn_Abbrechen"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server:"), Ed_Host);
    form->addRow(QStringLiteral("Port:"), Ed_Port);
    form->addRow(QStringLiteral("Datenbank:"), Ed_Datenbank);
    form->addRow(QStringLiteral("Benutzer:"), Ed_Benutzer);
    form->addRow(QStringLiteral("Name dieses Prüfstands:"), Ed_Pruefstand);
    form->addRow(QStringLiteral("Kürzel in den Protokollnummern:"), Ed_Kuerzel);
    form->addRow(QStringLiteral("Verbindungsaufbau höchstens:"), Ed_Verbindungsaufbau);
    form->addRow(QStringLiteral("Verschlüsselung:"), Cb_TLS);
    form->addRow(QStringLiteral("Stammzertifikat:"), Ed_Stammzertifikat);
    // An empty label puts the checkbox in the field column, under the other edits.
    form->addRow(QString(), Cb_NeueKennung);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Abbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    setMinimumWidth(460);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds a new PlantSettings from the widgets only; any member not set here keeps its default. The
// braced server list is positional, so its order must follow the server settings type.
PlantSettings TServerDialog::settings() const {
    PlantSettings settings;
    settings.server = {Ed_Host->text().trimmed(),
                       Ed_Port->value(),
                       Ed_Datenbank->text().trimmed(),
                       Ed_Benutzer->text().trimmed(),
                       Ed_Verbindungsaufbau->value(),
                       tlsModeFrom(Cb_TLS->currentData().toString()).value_or(TlsMode::Prefer),
                       Ed_Stammzertifikat->text().trimmed()};
    settings.benchName = Ed_Pruefstand->text().trimmed();
    // Trimmed before upper-casing: " ab1 " becomes "AB1".
    settings.benchCode = Ed_Kuerzel->text().trimmed().toUpper();
    settings.renewIdentity = Cb_NeueKennung->isChecked();
    return settings;
}

} // namespace abgleich
