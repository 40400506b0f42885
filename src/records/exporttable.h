// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

namespace abgleich {

// A list as it leaves the tool for the quality system, as a spreadsheet file or on paper: a
// title, lines below it, the columns' captions and the rows' texts.
struct ExportTable {
    QString title;
    QStringList notes;
    QStringList captions;
    std::vector<QStringList> rows;
    QList<int> printed; // the columns a printed list shows; empty: all
};

// As a German spreadsheet program opens it: UTF-8 with a byte order mark, ";" between
// fields, fields quoted where they hold ";", quotes or line breaks, lines ended by CR LF.
// The title and notes stay out: the first line names the columns.
QByteArray exportCsv(const ExportTable& table);

// A number with a decimal comma, as German spreadsheets read it; empty for none.
QString decimalComma(const std::optional<double>& value, int decimals);

} // namespace abgleich
