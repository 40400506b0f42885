// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// Report numbers: the series, the bench's short code and a running number
// ("A-3F9C21-00012"). The code keeps two benches apart; a database file made afresh in a
// folder that holds reports continues after the highest number they bear, so that a renamed
// or replaced file never hands out a number twice.
#include "records/recordsdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>
#include <map>

namespace abgleich {

namespace {

// Meta key of the bench code that setBenchCode stores. While it is empty, benchCode falls back to
// a code derived from the bench id.
const QString kCodeKey = QStringLiteral("bench_code");

// There is one floor key per series letter, e.g. 'A' gives "report_floor_A". continueReportNumbers
// writes it, and nextReportNumber never hands out a number at or below it.
QString floorKey(QChar series) {
    return QStringLiteral("report_floor_") + series;
}

// A PDF literal string from its opening "(": escapes resolved, nested brackets kept.
QByteArray literalString(const QByteArray& bytes, qsizetype at) {
    // Depth starts at 1 for the opening bracket. Each unescaped "(" raises it, and the string ends
    // at the ")" that brings it back to 0, so "(a(b)c)" yields "a(b)c". When the bytes end first,
    // what was read so far is returned.
    QByteArray raw;
    int depth = 1;
    for (qsizetype i = at + 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Only a backslash with a byte after it is an escape; a backslash as the very last byte is
        // kept as itself.
        if (c == '\\' && i + 1 < bytes.size()) {
            const char n = bytes[++i];
            // An octal escape takes one to three digits: "\101" goes 1, 1*8+0=8, 8*8+1=65, giving
            // 'A'. "\18" stops after the "1" because 8 is not octal, and the "8" is then read as a
            // plain byte.
            if (n >= '0' && n <= '7') {
                int value = n - '0';
                for (int k = 0;
                     k < 2 && i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '7';
                     ++k)
                    value = value * 8 + (bytes[++i] - '0');
                raw += char(value);
            } else {
                // n, r, t, b and f map by position to their control characters. Any other escaped
                // byte, such as "\(" or "\\", is kept as itself. strchr would find a NUL at the
                // end of `from`, so a NUL is tested apart and kept as is.
                const char* const from = "nrtbf";
                const char* const to = "\n\r\t\b\f";
                const char* found = std::strchr(from, n);
                raw += found && n ? to[found - from] : n;
            }
            continue;
        }
        if (c == '(')
            ++depth;
        if (c == ')' && --depth == 0)
            break;
        raw += c;
    }
    return raw;
}

} // namespace

// Only the first "/Title" in the whole file is looked at, and only a literal string after it is
// read. A hex string or a missing key gives an empty text.
QString pdfTitle(const QByteArray& pdf) {
    const qsizetype key = pdf.indexOf("/Title");
    if (key < 0)
        return {};
    // 6 is the length of "/Title"; blanks between the key and its value are skipped.
    qsizetype at = key + 6;
    while (at < pdf.size() && QChar::isSpace(uchar(pdf[at])))
        ++at;
    if (at >= pdf.size() || pdf[at] != '(')
        return {};
    const QByteArray raw = literalString(pdf, at);
    // Without the UTF-16 big-endian byte-order mark the bytes are taken as Latin-1. With it, each
    // following byte pair is one big-endian code unit, and an odd last byte is dropped.
    if (!raw.startsWith("\xfe\xff"))
        return QString::fromLatin1(raw);
    QString text;
    for (qsizetype i = 2; i + 1 < raw.size(); i += 2)
        text += QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1])));
    return text;
}

// The text is trimmed and upper-cased before the check, so " a7 " becomes "A7". Empty text or more
// than eight characters gives none.
std::optional<QString> benchCodeFrom(const QString& text) {
    static const QRegularExpression code(QStringLiteral("^[0-9A-Z]{1,8}$"));
    const QString upper = text.trimmed().toUpper();
    if (!code.match(upper).hasMatch())
        return std::nullopt;
    return upper;
}

// A stored code wins. Otherwise the code is the first six hex digits of the SHA-256 of the bench
// id, upper-cased.
QString RecordsDb::benchCode() {
    const QString set = metaValue(kCodeKey);
    if (!set.isEmpty())
        return set;
    // Six characters of the bench's identity, which every database file makes afresh.
    return QString::fromLatin1(
               QCryptographicHash::hash(benchId().toUtf8(), QCryptographicHash::Sha256).toHex())
        .left(6)
        .toUpper();
}

// An invalid code is ignored without a word. A valid one is written only when it differs from the
// stored one, so repeating a call writes nothing.
void RecordsDb::setBenchCode(const QString& code) {
    const std::optional<QString> valid = benchCodeFrom(code);
    if (valid && *valid != metaValue(kCodeKey))
        setMetaValue(kCodeKey, *valid);
}

// Each report's PDF title is searched for a number such as "A-3F9C21-00012" or "P-00012" (code
// optional, at least five digits). The highest per series letter becomes that series' floor.
// Unreadable files and titles without a number are skipped, and a series no file names keeps its
// floor.
void RecordsDb::continueReportNumbers(const QString& reportFolder) {
    if (reportFolder.isEmpty())
        return;
    static const QRegularExpression number(
        QStringLiteral("\\b([APN])-(?:[0-9A-Z]{1,8}-)?(\\d{5,})\\b"));
    std::map<QChar, qint64> highest;
    const QDir folder(reportFolder);
    for (const QString& name :
         folder.entryList({QStringLiteral("Abgleichprotokoll_*.pdf")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch found = number.match(pdfTitle(file.readAll()));
        if (!found.hasMatch())
            continue;
        // operator[] inserts 0 for a series seen the first time, so its first match simply sets
        // it.
        qint64& top = highest[found.captured(1).at(0)];
        top = std::max(top, found.captured(2).toLongLong());
    }
    for (const auto& [series, top] : highest)
        setMetaValue(floorKey(series), QString::number(top));
}

// The new number is one past the larger of the series' highest stored number and its floor: stored
// maximum 11 and floor 12 give 13. The row stores the current bench code, which the returned text
// also carries. An uploadId of 0 or less is stored as NULL.
QString RecordsDb::nextReportNumber(ReportSeries series, qint64 uploadId, qint64 ms) {
    const QChar letter{char(series)};
    QSqlQuery last =
        prepare(QStringLiteral("SELECT COALESCE(MAX(number), 0) FROM reports WHERE series = ?"));
    last.addBindValue(QString(letter));
    exec(last);
    last.next();
    const qint64 number =
        std::max(last.value(0).toLongLong(), metaValue(floorKey(letter)).toLongLong()) + 1;
    // The SELECT's result is finished before the INSERT runs on the same connection.
    last.finish();
    const QString code = benchCode();
    QSqlQuery q = prepare(QStringLiteral(
        "INSERT INTO reports (series, number, upload_id, made_ms, code) VALUES (?, ?, ?, ?, ?)"));
    for (const QVariant& v :
         {QVariant(QString(letter)), QVariant(number),
          uploadId > 0 ? QVariant(uploadId) : QVariant(), QVariant(ms), QVariant(code)})
        q.addBindValue(v);
    exec(q);
    return reportNumberText(series, code, number);
}

// Takes the lowest upload-series number tied to the upload, with the code stored in that row
// rather than the current one. Gives empty text when there is none.
QString RecordsDb::uploadReportNumber(qint64 uploadId) {
    QSqlQuery q = prepare(QStringLiteral("SELECT code, number FROM reports WHERE upload_id = ? "
                                         "AND series = ? ORDER BY number LIMIT 1"));
    q.addBindValue(uploadId);
    q.addBindValue(QString(QChar(char(ReportSeries::Upload))));
    exec(q);
    return q.next() ? reportNumberText(ReportSeries::Upload, q.value(0).toString(),
                                       q.value(1).toLongLong())
                    : QString();
}

// Finds this bench's uploads, written by the program rather than read from a change log, that hold
// an upload-series report number but no report file. Uploads with a state starting "abgewiesen"
// are left out. Results are ordered oldest id first.
std::vector<qint64> RecordsDb::reportsNeverWritten() {
    return idsOf(
        QStringLiteral("SELECT u.id FROM uploads u JOIN reports r ON r.upload_id = u.id AND "
                       "r.series = ? WHERE u.bench_id = ? AND u.source = ? AND u.report_file IS "
                       "NULL AND NOT EXISTS (SELECT 1 FROM upload_states s WHERE s.upload_id = "
                       "u.id AND s.state LIKE 'abgewiesen%') ORDER BY u.id"),
        {QString(QChar(char(ReportSeries::Upload))), benchId(), rowSourceText(RowSource::Program)});
}

} // namespace abgleich
