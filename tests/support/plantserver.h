// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/recordsdb.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <optional>

namespace abgleich::test {

// The PostgreSQL server on 127.0.0.1 that the test command starts for the plant tests
// (scripts/pg-test-server.sh; its port, folder and password file in the environment), with
// a database of this test's own, dropped at the end.
class PlantServer {
public:
    static std::optional<int> port() {
        bool ok = false;
        const int p = qEnvironmentVariableIntValue("ABGLEICH_TEST_PG_PORT", &ok);
        return ok && p > 0 ? std::optional(p) : std::nullopt;
    }

    // The ledger as the plant's administrator sets it up (sql/plant/create.sql); with
    // ledger false, an empty database.
    explicit PlantServer(bool ledger = true)
        : name_(QStringLiteral("abgleich_t_") +
                QUuid::createUuid().toString(QUuid::Id128).left(16)) {
        ok_ = admin(QStringLiteral("CREATE DATABASE ") + name_) &&
              (!ledger || runScript(plantScript(QStringLiteral("create.sql"))));
    }
    ~PlantServer() { admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_)); }
    PlantServer(const PlantServer&) = delete;
    PlantServer& operator=(const PlantServer&) = delete;

    bool ok() const { return ok_; }
    // A bench's login ("pruefstand": read and append only), or another of the test server's.
    ServerSettings settings(const QString& user = QStringLiteral("pruefstand")) const {
        ServerSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port().value_or(0);
        settings.database = name_;
        settings.user = user;
        return settings;
    }
    const QString& name() const { return name_; }

    // A number the test's database answers (a count), asked as the administrator.
    qint64 number(const QString& sql) const {
        qint64 result = -1;
        withConnection(name_, kAdmin, [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                result = q.value(0).toLongLong();
        });
        return result;
    }

    // Runs a statement in the test's database as a user (the administrator unless named);
    // the server's error, empty when it succeeded.
    QString run(const QString& sql, const QString& user = kAdmin) const {
        QString error = QStringLiteral("keine Verbindung");
        withConnection(name_, user, [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            error = q.exec(sql) ? QString() : q.lastError().databaseText();
        });
        return error;
    }
    bool exec(const QString& sql) const { return run(sql).isEmpty(); }

    // Runs a script with psql as a user (the administrator unless named), as the guide says;
    // whether it went through.
    bool runScript(const QString& path, const QString& user = kAdmin) const {
        QProcess psql;
        psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(port().value_or(0)), QStringLiteral("-U"), user,
                    QStringLiteral("-d"), name_, QStringLiteral("-f"), path});
        return psql.waitForFinished(60000) && psql.exitStatus() == QProcess::NormalExit &&
               psql.exitCode() == 0;
    }
    // The administrator's scripts as the package installs them.
    static QString plantScript(const QString& name) {
        return QStringLiteral(ABGLEICH_SOURCE_DIR "/sql/plant/") + name;
    }

    // Stops and starts the server on its port (an outage).
    static bool halt() { return control(QStringLiteral("halt")); }
    static bool resume() { return control(QStringLiteral("resume")); }

private:
    // The test server's role that plays the plant's database administrator.
    static inline const QString kAdmin = QStringLiteral("abgleich");

    template <typename Use>
    static void withConnection(const QString& database, const QString& user, Use use) {
        const QString connection = QStringLiteral("plant-test-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port().value_or(0));
            db.setDatabaseName(database);
            db.setUserName(user);
            db.setConnectOptions(QStringLiteral("connect_timeout=5"));
            if (db.open())
                use(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    static bool admin(const QString& sql) {
        bool done = false;
        withConnection(QStringLiteral("postgres"), kAdmin,
                       [&](QSqlDatabase& db) { done = QSqlQuery(db).exec(sql); });
        return done;
    }
    static bool control(const QString& command) {
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(ABGLEICH_SOURCE_DIR "/scripts/pg-test-server.sh"), command,
                      qEnvironmentVariable("ABGLEICH_TEST_PG_DIR")});
        return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
               script.exitCode() == 0;
    }

    QString name_;
    bool ok_ = false;
};

} // namespace abgleich::test
