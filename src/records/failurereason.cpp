// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/recordssql.h"

#include <QHash>
#include <QRegularExpression>

namespace abgleich::sql {

namespace {

// Why a TLS connection failed, in German where the client library's text says.
QString tlsReason(const QString& lower, const QString& driverText) {
    const auto has = [&lower](const char* part) { return lower.contains(QLatin1String(part)); };
    if (has("does not support ssl"))
        return QStringLiteral("Der Server bietet kein TLS an, verlangt ist es");
    if (has("verify failed"))
        return QStringLiteral(
            "Das Zertifikat des Servers ist nicht vom angegebenen Stammzertifikat bestätigt");
    if (has("does not match host name"))
        return QStringLiteral(
            "Das Zertifikat des Servers nennt einen anderen Namen als den eingetragenen Server");
    if (has("root certificate"))
        return QStringLiteral("Die Datei des Stammzertifikats fehlt oder ist nicht lesbar");
    return QStringLiteral("Die TLS-Verbindung kam nicht zustande (%1)")
        .arg(driverText.simplified());
}

} // namespace

// The driver's reason in German where it is one the operator can act on, and for the plant
// server the short reason its status line shows. The server's own messages may come in
// English or in German (its lc_messages), so both are looked for.
FailureReason failureReason(const QString& driverText, bool server) {
    const QString t = driverText.toLower();
    const auto has = [&t](const char* part) { return t.contains(QString::fromUtf8(part)); };
    const auto unreachable = [] {
        return FailureReason{QStringLiteral("Der Server ist nicht erreichbar"),
                             QStringLiteral("nicht erreichbar")};
    };
    static const QRegularExpression denied(
        QStringLiteral("(?:permission denied for|keine berechtigung für) (table|tabelle|schema|"
                       "sequence|sequenz|relation|function|funktion) \"?([^\"\\s]+)"));
    if (const QRegularExpressionMatch m = denied.match(t); m.hasMatch()) {
        static const QHash<QString, QString> kinds{
            {QStringLiteral("table"), QStringLiteral("Tabelle")},
            {QStringLiteral("relation"), QStringLiteral("Tabelle")},
            {QStringLiteral("sequence"), QStringLiteral("Sequenz")},
            {QStringLiteral("function"), QStringLiteral("Funktion")}};
        const QString kind =
            kinds.value(m.captured(1), m.captured(1).at(0).toUpper() + m.captured(1).mid(1));
        const QString status =
            QStringLiteral("keine Berechtigung für %1 %2").arg(kind, m.captured(2));
        return {status.at(0).toUpper() + status.mid(1) +
                    QStringLiteral(" (der Benutzer braucht die Rechte der Rolle "
                                   "abgleich_pruefstand, siehe Bedienungsanleitung)"),
                status};
    }
    if (has("password") || has("passwort") || has("authentication") || has("authentifizierung") ||
        has("pg_hba.conf"))
        return {QStringLiteral("Anmeldung abgelehnt (Benutzer und Passwort in der Passwortdatei "
                               "des PostgreSQL-Clients prüfen)"),
                QStringLiteral("Anmeldung abgelehnt")};
    if (has("timeout expired") || has("timed out") || has("zeitüberschreitung"))
        return {QStringLiteral("Zeitüberschreitung beim Verbindungsaufbau"),
                QStringLiteral("Zeitüberschreitung")};
    // A connection refused or lost (an encrypted one too: "SSL connection has been closed
    // unexpectedly") before a failed TLS handshake.
    if (has("could not connect") || has("connection refused") || has("could not translate host") ||
        has("server closed") || has("closed unexpectedly") || has("terminating connection") ||
        has("no connection"))
        return unreachable();
    if (has("ssl") || has("certificate") || has("zertifikat"))
        return {QStringLiteral("TLS-Fehler: ") + tlsReason(t, driverText),
                QStringLiteral("TLS-Fehler")};
    if (has("readonly") || has("read-only") || has("read only"))
        return {QStringLiteral("Schreibgeschützt"), {}};
    if (has("disk is full") || has("no space"))
        return {QStringLiteral("Kein Speicherplatz mehr auf dem Datenträger"), {}};
    if (has("not a database"))
        return {QStringLiteral("Die Datei ist keine Datenbank"), {}};
    if (has("locked") || has("busy"))
        return {QStringLiteral("Die Datenbank ist von einem anderen Programm gesperrt"), {}};
    if (has("unable to open") || has("out of memory"))
        return {QStringLiteral("Die Datei lässt sich nicht öffnen"), {}};
    // The server's German words for the same (its lc_messages); a file's driver says
    // "konnte nicht" of anything.
    if (server && (has("verbindung") || has("konnte nicht")))
        return unreachable();
    return {driverText.trimmed(), {}};
}

} // namespace abgleich::sql
