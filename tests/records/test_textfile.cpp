// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/ansicodec.h"
#include "core/errors.h"
#include "records/inifile.h"
#include "records/textfile.h"
#include "support/qtprint.h"
#include "support/restricteduser.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace abgleich;
using namespace Qt::StringLiterals;

namespace {

// Fixture that gives each test a fresh temporary directory with a config subdirectory, and helpers
// to write a file with a chosen mode, read its bytes back and report its permission bits.
class ReplacedFile : public ::testing::Test {
protected:
    // config_ is built from dir_ in its member initializer, which works because dir_ is declared
    // first and so is constructed first.
    ReplacedFile() { QDir().mkpath(config_); }

    // The mode is applied only after the bytes are written, so a mode without the owner's write
    // bit (such as 0444) still gets its content.
    QString write(const QString& name, const QByteArray& bytes, mode_t mode) {
        const QString path = config_ + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to
    // empty content.
    static QByteArray bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The permission bits, in octal as chmod takes them.
    static QString modeOf(const QString& path) {
        struct stat info {};
        if (stat(QFile::encodeName(path).constData(), &info) != 0)
            return u"missing"_s;
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
        // bits, e.g. st_mode 0100644 gives "644".
        return octal(info.st_mode & 07777);
    }
    static QString octal(mode_t mode) { return QString::number(mode, 8); }

    QTemporaryDir dir_;
    QString config_ = dir_.filePath(u"config"_s);
};

} // namespace

// A directory that takes no temporary file: the file is not written in place either (a failure
// part-way would leave it emptied); it stays as it was.
TEST_F(ReplacedFile, ReadOnlyDirectoryWithWritableFilesKeepsTheOldFile) {
    // replace returns true when the write went through and false when it was refused, so both file
    // kinds can be checked the same way.
    struct Case {
        const char* name;
        QString file;
        mode_t mode;
        std::function<bool(const QString& path)> replace;
    };
    const Case cases[] = {
        {"correction-data record", u"Abgleich_4711.csv"_s, 0664,
         [](const QString& path) {
             // replaceTextFile reports failure only by throwing AppError, which is turned into
             // false here.
             try {
                 replaceTextFile(path, u"neu;\r\n"_s);
                 return true;
             } catch (const AppError&) {
                 return false;
             }
         }},
        {"settings file", u"Abgleich.ini"_s, 0640,
         [](const QString& path) {
             // IniFile reports failure through save()'s return value instead of an exception.
             IniFile ini(path);
             ini.load();
             ini.setValue(u"FoAbgleich"_s, u"FormVersion"_s, u"0"_s);
             return ini.save();
         }},
    };
    const test::RestrictedUser user = test::restrictedUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            write(c.file, "[FoAbgleich]\r\n; alter Inhalt, alter Inhalt\r\n", c.mode);
        // The restricted user owns the directories and the file, so the file's own mode lets it
        // write, while the 0555 directory alone blocks creating a temporary file beside it.
        for (const QString& p : {dir_.path(), config_, path})
            ASSERT_EQ(chown(QFile::encodeName(p).constData(), user.uid, user.gid), 0);
        ASSERT_EQ(chmod(QFile::encodeName(config_).constData(), 0555), 0);
        const auto written = test::runAsRestrictedUser([&] { return c.replace(path) ? 0 : 1; });
        // The directory gets its write bit back before anything can skip or fail, so the next case
        // and the removal of the temporary directory still work.
        ASSERT_EQ(chmod(QFile::encodeName(config_).constData(), 0755), 0);
        // An empty result means no user was available to whom permissions apply, not that the
        // write failed.
        if (!written)
            GTEST_SKIP() << "no user to whom file permissions apply";
        // 1 means the replace was refused.
        EXPECT_EQ(*written, 1);
        // The old content and the original mode must both survive the refused write.
        EXPECT_EQ(bytes(path), QByteArray("[FoAbgleich]\r\n; alter Inhalt, alter Inhalt\r\n"));
        EXPECT_EQ(modeOf(path), octal(c.mode));
    }
}

TEST_F(ReplacedFile, KeepsItsPermissionBits) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a file without the owner's write permission is written by root only";
    // Three of these modes lack the owner's write bit, and 0604 gives the group nothing, so the
    // replacement has to restore exactly the bits it found.
    for (const mode_t mode : {mode_t(0444), mode_t(0440), mode_t(0004), mode_t(0604)}) {
        SCOPED_TRACE(octal(mode).toStdString());
        const QString path = write(u"Abgleich_4711.csv"_s, "alt\r\n", mode);
        replaceTextFile(path, u"neu\r\n"_s);
        EXPECT_EQ(bytes(path), QByteArray("neu\r\n"));
        EXPECT_EQ(modeOf(path), octal(mode));
    }
}

// When the stem plus suffix is already taken, writeNewFile counts on from _2, and the existing
// file is left untouched.
TEST_F(ReplacedFile, NewFileNeverTakesTheNameOfAnEarlierOne) {
    const QString stem = config_ + u"/Abgleichprotokoll_4711_20220315-143005"_s;
    const QString first = write(u"Abgleichprotokoll_4711_20220315-143005.pdf"_s, "alt", 0644);
    EXPECT_EQ(writeNewFile(stem, u".pdf"_s, "zweiter"), stem + u"_2.pdf"_s);
    EXPECT_EQ(writeNewFile(stem, u".pdf"_s, "dritter"), stem + u"_3.pdf"_s);
    EXPECT_EQ(bytes(first), QByteArray("alt"));
    EXPECT_EQ(bytes(stem + u"_2.pdf"_s), QByteArray("zweiter"));
    EXPECT_EQ(bytes(stem + u"_3.pdf"_s), QByteArray("dritter"));
    EXPECT_EQ(modeOf(stem + u"_3.pdf"_s), u"644"_s);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(config_).entryList(QDir::Files).size(), 3);

    // A directory that takes no new file: the write error, and no file.
    const test::RestrictedUser user = test::restrictedUser();
    for (const QString& p : {dir_.path(), config_})
        ASSERT_EQ(chown(QFile::encodeName(p).constData(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(QFile::encodeName(config_).constData(), 0555), 0);
    // 0 means the write succeeded, 1 means the expected German write error was thrown, and 2 means
    // some other message was thrown.
    const auto refused = test::runAsRestrictedUser([&] {
        try {
            writeNewFile(config_ + u"/Abgleichprotokoll_4711_neu"_s, u".pdf"_s, "x");
            return 0;
        } catch (const AppError& e) {
            return e.message().startsWith(u"Die Datei '"_s) ? 1 : 2;
        }
    });
    ASSERT_EQ(chmod(QFile::encodeName(config_).constData(), 0755), 0);
    if (!refused)
        GTEST_SKIP() << "no user to whom file permissions apply";
    EXPECT_EQ(*refused, 1);
    // Still three files: the refused write left neither a new file nor a temporary one.
    EXPECT_EQ(QDir(config_).entryList(QDir::Files).size(), 3);
}

// On a full disk every record and the settings file stay byte for byte as they were, and the
// error names the file and the reason in German.
TEST(FullDisk, RecordsAndSettingsStayWhole) {
    // A 64 KiB file system of its own, so filling it cannot touch the rest of the machine.
    test::SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small file system needs an administrator";
    const QString log = disk.path() + u"/Log_4711.log"_s;
    const QString csv = disk.path() + u"/Abgleich_4711.csv"_s;
    const QString ini = disk.path() + u"/Abgleich.ini"_s;
    // All three files are written while space is still free, giving the byte contents that must
    // survive.
    appendTextFile(log, u"15.03.2022 14:30:05 alt\r\nU4711,ABC12,,,0;\r\n"_s);
    replaceTextFile(csv, u"alt;4711;ABC12;\r\n"_s);
    replaceTextFile(ini, u"[FoAbgleich]\r\nED_IP_Text=127.0.0.1\r\n\r\n"_s);
    const auto contentOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    const QByteArray logBefore = contentOf(log);
    const QByteArray csvBefore = contentOf(csv);
    const QByteArray iniBefore = contentOf(ini);
    // Each entry below is 25 + 20000 + 2 = 20027 characters, far more than the 8192 bytes left
    // free.
    disk.fill(8192); // room for the beginning of each write, not for its end

    const QString entry = u"15.03.2022 14:31:00 neu\r\n"_s + QString(20000, u'x') + u"\r\n"_s;
    // Returns the error message, or an empty string when nothing was thrown, so a missing error
    // shows up as a mismatch against the expected text.
    const auto failure = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    // The message names the path in native separators, followed by the system's reason in German.
    EXPECT_EQ(
        failure([&] { appendTextFile(log, entry); }),
        u"Die Datei '"_s + QDir::toNativeSeparators(log) +
            u"' kann nicht geschrieben werden: Kein Speicherplatz mehr auf dem Datenträger"_s);
    EXPECT_EQ(
        failure([&] { replaceTextFile(csv, entry); }),
        u"Die Datei '"_s + QDir::toNativeSeparators(csv) +
            u"' kann nicht geschrieben werden: Kein Speicherplatz mehr auf dem Datenträger"_s);
    IniFile settings(ini);
    settings.load();
    settings.setValue(u"FoAbgleich"_s, u"ED_IP_Text"_s, u"127.0.0.2"_s + QString(20000, u'x'));
    // The oversized value cannot fit, so save() returns false instead of throwing.
    EXPECT_FALSE(settings.save());
    EXPECT_TRUE(contentOf(log) == logBefore) << contentOf(log).size() << " bytes";
    EXPECT_TRUE(contentOf(csv) == csvBefore) << contentOf(csv).size() << " bytes";
    EXPECT_TRUE(contentOf(ini) == iniBefore) << contentOf(ini).size() << " bytes";
    // No temporary file is left behind.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// An entry the disk takes only in part is cut back to the old length for real: nothing of it
// stays, and the next entry starts on its own line. The log ends 96 bytes before a page
// boundary, so the entry's beginning still goes in before the disk says no.
TEST(FullDisk, AnAppendThatBreaksOffIsCutBack) {
    test::SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small file system needs an administrator";
    const QString log = disk.path() + u"/Log_4711.log"_s;
    // 3998 'a' plus CRLF make 4000 bytes, which is 96 short of 4096.
    const QString old = QString(4000 - 2, u'a') + u"\r\n"_s;
    appendTextFile(log, old);
    disk.fill();
    // 25 + 300 + 2 = 327 bytes, more than the 96 that fit before the boundary, so the append
    // breaks off part-way.
    const QString broken = u"15.03.2022 14:31:00 neu\r\n"_s + QString(300, u'x') + u"\r\n"_s;
    EXPECT_THROW(appendTextFile(log, broken), AppError);
    QFile read(log);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray afterFailure = read.readAll();
    // Compared with encodeAnsi because the log is stored in ANSI bytes; nothing of the broken
    // entry may remain.
    EXPECT_TRUE(afterFailure == encodeAnsi(old)) << afterFailure.size() << " bytes";
    read.close();

    // Removing the filler frees the disk, so the next append must succeed.
    ASSERT_TRUE(QFile::remove(disk.path() + u"/.filler"_s));
    const QString next = u"15.03.2022 14:32:00 danach\r\nU4711,ABC12,,,0;\r\n"_s;
    appendTextFile(log, next);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray afterNext = read.readAll();
    // The new entry follows the old content directly, which shows that the cut-back left no
    // partial line.
    EXPECT_TRUE(afterNext == encodeAnsi(old + next)) << afterNext.size() << " bytes";
}
