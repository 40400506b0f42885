// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// What the tool says at start about the folder it keeps its files in.
#include "scripted/scripteddialogs.h"
#include "workflow/startupcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::ScriptedDialogs;

namespace {

struct Announced {
    std::vector<QString> protocol;
    std::vector<ScriptedDialogs::Shown> shown;
};

Announced announce(const QString& workingDir) {
    ScriptedDialogs dialogs;
    Announced result;
    announceConfigFolder(workingDir, dialogs,
                         [&](const QString& line) { result.protocol.push_back(line); });
    result.shown = dialogs.shown;
    return result;
}

// A file made with the given bytes; false where it cannot be.
bool writeFile(const QString& path, const QByteArray& bytes = {}) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString configDir(const QTemporaryDir& dir) {
    return QDir::toNativeSeparators(dir.path() + u"/config"_s);
}

TEST(StartupCheck, NamesTheFolderAndStaysSilentWhereFilesCanBeKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Announced a = announce(dir.path());
    ASSERT_EQ(a.protocol.size(), 1u);
    EXPECT_EQ(a.protocol[0], u"Einstellungen und Aufzeichnungen in: "_s + configDir(dir));
    EXPECT_TRUE(a.shown.empty());
    // config/ is there, and the probe that found it writable is gone again.
    EXPECT_TRUE(QDir(dir.path() + u"/config"_s).exists());
    EXPECT_TRUE(QDir(dir.path() + u"/config"_s)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// A regular file where config/ should be stops every write, also for root.
TEST(StartupCheck, WarnsWhenConfigCannotBeMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.path() + u"/config"_s));

    const Announced a = announce(dir.path());
    const QString warning =
        u"Im Ordner "_s + QDir::toNativeSeparators(dir.path()) +
        u" können keine Aufzeichnungen gespeichert werden (config/ ist nicht "
        u"beschreibbar). Abgleichwerte können gelesen, aber nicht übertragen werden."_s;
    // The folder, then the warning, which stays in the protocol after the box is closed.
    ASSERT_EQ(a.protocol.size(), 2u);
    EXPECT_EQ(a.protocol[0], u"Einstellungen und Aufzeichnungen in: "_s + configDir(dir));
    EXPECT_EQ(a.protocol[1], warning);
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].kind, ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(a.shown[0].text, warning);
    EXPECT_TRUE(QFileInfo(dir.path() + u"/config"_s).isFile()); // left as it was
}

// A working directory below a file cannot take config/ either.
TEST(StartupCheck, WarnsWhenTheWorkingDirectoryCannotHoldFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.path() + u"/datei"_s));
    const Announced a = announce(dir.path() + u"/datei"_s);
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].kind, ScriptedDialogs::Kind::Warning);
}

// config/ write-protected: no file can be made in it. Root writes there all the same, so
// the test can say nothing as root.
TEST(StartupCheck, WarnsWhenConfigIsWriteProtected) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.path() + u"/config"_s;
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner));
    QFile probe(config + u"/probe"_s);
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "a write-protected folder takes files for this user (root)";
    }
    const Announced a = announce(dir.path());
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].kind, ScriptedDialogs::Kind::Warning);
}

// A write-protected settings file in a writable config/ changes nothing at start.
TEST(StartupCheck, AWriteProtectedSettingsFileIsNoReasonToWarn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.path() + u"/config"_s));
    const QString ini = dir.path() + u"/config/Abgleich.ini"_s;
    ASSERT_TRUE(writeFile(ini, "[FoAbgleich]\r\nED_IP_Text=127.0.0.97\r\n"));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner));
    const Announced a = announce(dir.path());
    EXPECT_EQ(a.protocol.size(), 1u);
    EXPECT_TRUE(a.shown.empty());
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace
