// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The connection to the plant server: its options (time-out, TLS), opening it and checking
// the ledger's schema, and the light check that it is still there.
#include "records/recordsdb.h"
#include "records/recordsschema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace abgleich {

namespace {

// A value in the client library's connection string: quoted, with \\ and ' escaped.
QString quotedOption(const QString& value) {
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslash just put before a quote. For example C:\a'b becomes 'C:\\a\'b'.
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return QStringLiteral("'%1'").arg(escaped);
}

// The time-out is at least one second, so 0 or a negative value becomes 1. A root certificate is
// named only for verify-full and only when it is not blank. The options are joined with ';'.
QString connectOptions(const ServerSettings& server) {
    QStringList options{
        QStringLiteral("connect_timeout=%1").arg(std::max(1, server.connectSeconds)),
        QStringLiteral("sslmode=") + tlsModeText(server.tls)};
    if (server.tls == TlsMode::VerifyFull && !server.rootCertificate.trimmed().isEmpty())
        options << QStringLiteral("sslrootcert=") + quotedOption(server.rootCertificate.trimmed());
    return options.join(u';');
}

} // namespace

// Prefer, and any value outside the three cases, gives "prefer".
QString tlsModeText(TlsMode mode) {
    switch (mode) {
    case TlsMode::Require:
        return QStringLiteral("require");
    case TlsMode::VerifyFull:
        return QStringLiteral("verify-full");
    case TlsMode::Prefer:
        break;
    }
    return QStringLiteral("prefer");
}

// Case and surrounding spaces are ignored, so " Verify-Full " gives VerifyFull; any other text
// gives nullopt.
std::optional<TlsMode> tlsModeFrom(const QString& text) {
    for (const TlsMode mode : {TlsMode::Prefer, TlsMode::Require, TlsMode::VerifyFull})
        if (text.trimmed().compare(tlsModeText(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return std::nullopt;
}

// The connection is named database@host:port from the untrimmed settings, while host, database and
// user are trimmed before use. Once the connection is open, requireServer checks the ledger's
// schema.
std::unique_ptr<RecordsDb> RecordsDb::openServer(const ServerSettings& server) {
    std::unique_ptr<RecordsDb> records(new RecordsDb(
        QStringLiteral("%1@%2:%3").arg(server.database, server.host).arg(server.port), true));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        records->fail(QStringLiteral("kann nicht geöffnet werden"),
                      QStringLiteral("Der PostgreSQL-Treiber von Qt (libqt6sql6-psql) fehlt"));
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), records->connection_);
    d.setHostName(server.host.trimmed());
    d.setPort(server.port);
    d.setDatabaseName(server.database.trimmed());
    d.setUserName(server.user.trimmed());
    d.setConnectOptions(connectOptions(server));
    if (!d.open())
        records->fail(QStringLiteral("kann nicht geöffnet werden"), d.lastError().text());
    RecordsSchema(*records).requireServer();
    return records;
}

// Runs SELECT 1 as a round trip on the open connection; a failed exec goes to fail with the
// driver's error text.
void RecordsDb::ping() {
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT 1")))
        fail(QStringLiteral("ist nicht erreichbar"), q.lastError().text());
}

} // namespace abgleich
