// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/listpdf.h"

#include "ui/reportpages.h"
#include "version.h"

#include <QBuffer>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSaveFile>

#include <numeric>

namespace abgleich {

using namespace report;

namespace {

constexpr double kWidestShare = 0.3; // a long text wraps rather than crowd the others
constexpr double kPoints = 8;        // a list has more columns than a report's tables

double longestWord(const QString& text, const QFont& font, Measures& measures) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    double widest = 0;
    for (const QString& word : text.split(space, Qt::SkipEmptyParts))
        widest = std::max(widest, measures.advance(word, font));
    return widest;
}

// Each column at least as wide as its longest word, and as wide as its widest text (up to a
// share of the page) where the page has room.
std::vector<Column> columnsOf(const ExportTable& table, const QList<int>& printed,
                              Measures& measures, double width) {
    const QFont plain = reportFont(kPoints);
    const QFont bold = reportFont(kPoints, true);
    std::vector<double> wanted;
    std::vector<double> least;
    for (const int c : printed) {
        const QString& caption = table.captions.value(c);
        // A caption wraps between its words rather than take room from the rows.
        double word = longestWord(caption, bold, measures);
        double natural = word;
        for (const QStringList& row : table.rows) {
            natural = std::max(natural, measures.advance(row.value(c), plain));
            word = std::max(word, longestWord(row.value(c), plain, measures));
        }
        least.push_back(word + 2 * kCellPad + 1);
        wanted.push_back(
            std::max(least.back(), std::min(natural, width * kWidestShare) + 2 * kCellPad + 1));
    }
    // The room left over goes first to the columns that lack least, so that as many texts as
    // can stand on one line; the last one it reaches gets what remains.
    double spare = width;
    for (const double w : least)
        spare -= w;
    std::vector<double> widths = least;
    std::vector<std::size_t> order(least.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return wanted[l] - least[l] < wanted[r] - least[r];
    });
    for (const std::size_t k : order) {
        const double given = std::clamp(wanted[k] - least[k], 0.0, std::max(spare, 0.0));
        widths[k] += given;
        spare -= given;
    }
    double used = 0;
    for (const double w : widths)
        used += w;
    std::vector<Column> columns;
    for (std::size_t k = 0; k < widths.size(); ++k)
        // Room still over (every text on one line) shared out evenly; too little shrinks all.
        columns.push_back({table.captions.value(printed[qsizetype(k)]),
                           used > width
                               ? widths[k] / used
                               : (widths[k] + (width - used) / double(widths.size())) / width});
    return columns;
}

void layOutList(Pages& pages, const ExportTable& table, const QList<int>& printed,
                const std::vector<Column>& columns) {
    pages.paragraph(table.title, reportFont(14, true));
    for (const QString& note : table.notes)
        pages.paragraph(note, reportFont(9));
    std::vector<std::vector<Cell>> rows;
    rows.reserve(table.rows.size());
    for (const QStringList& row : table.rows) {
        std::vector<Cell> cells;
        for (const int c : printed)
            cells.push_back({row.value(c), false, false});
        rows.push_back(std::move(cells));
    }
    pages.table(columns, rows, kPoints);
    pages.finish();
}

} // namespace

QByteArray exportPdf(const ExportTable& table, const QString& footer) {
    QList<int> printed = table.printed;
    if (printed.isEmpty())
        for (int c = 0; c < table.captions.size(); ++c)
            printed << c;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        writer.setTitle(table.title);
        writer.setCreator(QStringLiteral("Abgleich ") + QLatin1String(kFileVersion));
        Measures measures(writer);
        Pages counting(writer, measures, nullptr, footer, 0);
        const std::vector<Column> columns = columnsOf(table, printed, measures, counting.width());
        layOutList(counting, table, printed, columns);
        QPainter painter(&writer);
        Pages drawing(writer, measures, &painter, footer, counting.count());
        layOutList(drawing, table, printed, columns);
    }
    return buffer.data();
}

void saveExport(QWidget* parent, const ExportTable& table, const QString& stem,
                const QString& footer) {
    const QString csv = QStringLiteral("CSV für Tabellenkalkulation (*.csv)");
    const QString pdf = QStringLiteral("PDF-Liste (*.pdf)");
    QString chosen = csv;
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Liste exportieren"),
                                                      stem + QStringLiteral(".csv"),
                                                      csv + QStringLiteral(";;") + pdf, &chosen);
    if (path.isEmpty())
        return;
    const bool asPdf =
        path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ||
        (chosen == pdf && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
    // Whole or not at all: a full disk leaves no half list.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(asPdf ? exportPdf(table, footer) : exportCsv(table)) < 0 || !file.commit())
        QMessageBox::warning(
            parent, parent->windowTitle(),
            QStringLiteral("Die Liste kann nicht gespeichert werden: %1").arg(file.errorString()));
}

} // namespace abgleich
