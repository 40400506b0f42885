// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The built program as the operator starts it: Qt's own command-line options must not reach
// Qt, since the tool is configured by its settings file alone.
#include "records/recordsdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The program started offscreen in a fresh working directory whose settings point the bench
// address at loopback before it starts (it sends nothing here anyway).
struct StartedProgram {
    QTemporaryDir workDir;
    QProcess process;

    // With a pending upload in its records, the program, once up, writes that upload's
    // change log entry from the row: a sign on disk that the window was built and its event
    // loop runs.
    explicit StartedProgram(const QStringList& arguments, bool pendingUpload = false) {
        const QByteArray settings = "[FoAbgleich]\r\nED_IP_Text=127.0.0.1\r\n";
        QDir(workDir.path()).mkpath(u"config"_s);
        if (pendingUpload) {
            abgleich::UploadRow row;
            row.deviceId = u"4711"_s;
            row.deviceType = u"ABC12"_s;
            row.when = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
            row.record = u"U4711,ABC12,,,1,TA_1,C,-500,1000;"_s;
            row.readBack = abgleich::kAnswerPending;
            row.points.push_back({u"TA_1"_s, u"C"_s, 0, 1000, -500, 1000, QString(), {}, {}, {}});
            abgleich::RecordsDb::openLocal(database())->addUpload(row);
        }
        for (const QString& name : {u"config/Abgleich.ini"_s, u"Abgleich.ini"_s}) {
            QFile file(QDir(workDir.path()).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(settings);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workDir.path());
        process.start(QStringLiteral(ABGLEICH_PROGRAM), arguments);
    }
    ~StartedProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QString database() const { return QDir(workDir.path()).filePath(u"config/Abgleich.sqlite"_s); }
    QString changeLog() const { return QDir(workDir.path()).filePath(u"config/Log_4711.log"_s); }
};

} // namespace

// Qt would leave at once on a platform plugin it does not have; the program must ignore the
// option and start on the platform of its environment (offscreen here), in its own working
// directory, where it takes up the records it finds once its window is up.
TEST(Program, IgnoresQtCommandLineOptions) {
    StartedProgram program({u"-platform"_s, u"keine-solche-plattform"_s, u"-reverse"_s}, true);
    ASSERT_TRUE(program.process.waitForStarted(10000))
        << program.process.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(program.changeLog()) ||
                   program.process.state() == QProcess::NotRunning;
        },
        20000));
    const bool running = program.process.state() == QProcess::Running;
    const QString output = QString::fromLocal8Bit(program.process.readAllStandardError());
    EXPECT_TRUE(running) << output.toStdString();
    EXPECT_TRUE(QFile::exists(program.changeLog()));
}

// --version and --help answer in German and end at once, before any window or file.
TEST(Program, VersionAndHelpAnswerAndEnd) {
    struct Case {
        QString option;
        QString starts;
    };
    const Case cases[] = {{u"--version"_s, u"abgleich "_s}, {u"--help"_s, u"Aufruf: abgleich"_s}};
    for (const Case& c : cases) {
        StartedProgram program({c.option});
        ASSERT_TRUE(program.process.waitForFinished(10000)) << c.option.toStdString();
        EXPECT_EQ(program.process.exitCode(), 0);
        const QString output = QString::fromUtf8(program.process.readAllStandardOutput());
        EXPECT_TRUE(output.startsWith(c.starts)) << output.toStdString();
        EXPECT_FALSE(QFile::exists(program.database())) << c.option.toStdString();
    }
}
