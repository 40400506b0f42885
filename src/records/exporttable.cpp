// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "records/exporttable.h"

namespace abgleich {

namespace {

// A field is quoted only when it holds a separator, a quote or a line break, with its quotes
// doubled: a"b becomes "a""b".
QString csvField(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString csvLine(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << csvField(f);
    return quoted.join(u';');
}

} // namespace

// The caption line always comes first, so an empty table still gives one line; every line, the
// last included, ends with CR LF after the byte order mark.
QByteArray exportCsv(const ExportTable& table) {
    QStringList lines{csvLine(table.captions)};
    for (const QStringList& row : table.rows)
        lines << csvLine(row);
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString decimalComma(const std::optional<double>& value, int decimals) {
    // With 1 decimal, 12.345 gives "12,3".
    return value ? QString::number(*value, 'f', decimals).replace(u'.', u',') : QString();
}

} // namespace abgleich
