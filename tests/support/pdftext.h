// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace abgleich::test {

// The text of a PDF as pdftotext (poppler-utils) lays it out, each run of blanks made one
// blank; every page ends in a form feed. A failure of pdftotext fails the test.
QString pdfText(const QByteArray& pdf);

// What a poppler-utils program prints about a PDF, "%pdf" in the arguments standing for its
// file ("pdfinfo", {"-meta", "%pdf"}). A failure of the program fails the test.
QString popplerOutput(const QByteArray& pdf, const QString& program, QStringList arguments);

} // namespace abgleich::test
