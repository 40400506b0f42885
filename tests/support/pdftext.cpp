// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "support/pdftext.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace abgleich::test {

// Writes the PDF into a temporary folder and runs the program on that file. Any failure records a
// non-fatal test failure and returns an empty string, so the calling test goes on.
QString popplerOutput(const QByteArray& pdf, const QString& program, QStringList arguments) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    file.close();
    arguments.replaceInStrings(u"%pdf"_s, path);
    QProcess tool;
    tool.start(program, arguments);
    // A program that takes over 30 seconds, crashes or exits non-zero counts as not run.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " (poppler-utils) did not run: " << tool.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString pdfText(const QByteArray& pdf) {
    // "-layout" keeps the page's columns and "-" sends the text to standard output.
    return popplerOutput(pdf, u"pdftotext"_s, {u"-layout"_s, u"%pdf"_s, u"-"_s})
        .replace(QRegularExpression(u"[ \t\u00A0]+"_s), u" "_s);
}

} // namespace abgleich::test
