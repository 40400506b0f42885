// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/exporttable.h"

#include <QByteArray>

class QWidget;

namespace abgleich {

// The list on landscape A4 pages for the quality system's binder: its title and notes, a
// ruled table of its printed columns whose captions stand again on every page, and a footer
// of `footer` and "Seite x von y". No column is narrower than its longest word.
QByteArray exportPdf(const ExportTable& table, const QString& footer);

// Asks where to save the list, as a spreadsheet file or a PDF list (by the type chosen, or
// the name's ending), and writes it whole or not at all; says so when it cannot.
void saveExport(QWidget* parent, const ExportTable& table, const QString& stem,
                const QString& footer);

} // namespace abgleich
