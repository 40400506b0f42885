// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The page layout of the PDF reports: text measured once for both passes, and pages filled
// from top to bottom (paragraphs, fields, tables, charts, signatures) with a footer that says
// "Seite x von y". Used by the report writer only.
#pragma once

#include "state/workingstate.h"
#include "ui/reportchart.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QVarLengthArray>

#include <map>
#include <optional>
#include <vector>

namespace abgleich::report {

// The document is laid out in pixels of 96 to the inch, the window's own, so that a chart
// has the size it has on the screen. The PDF stays vector graphics at any resolution.
constexpr int kDpi = 96;
const QSizeF kChartSize(640, 225);
constexpr double kFooterPixels = 28;
constexpr double kCellPad = 3;
constexpr double kGap = 8; // below a paragraph
const QString kDash = QStringLiteral("–");
const QColor kRuleColour(0x90, 0x90, 0x90);
const QColor kCaptionBackground(0xe6, 0xe6, 0xe6);
const QColor kNotSentColour(0xb0, 0, 0);

inline QFont reportFont(double points, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A piece of a line in its own weight.
struct Run {
    QString text;
    bool bold = false;
};

// A table cell: numbers right-aligned, a changed coefficient in bold.
struct Cell {
    QString text;
    bool right = true;
    bool bold = false;
};

struct Column {
    QString caption;
    double share; // of the page's width
};

// Text measured on the document, kept for both passes: a 256-point report measures tens of
// thousands of cells, most of them twice.
class Measures {
public:
    explicit Measures(QPdfWriter& writer) : writer_(writer) {}

    const QFontMetricsF& metrics(const QFont& font) {
        const auto key = std::pair(font.pointSizeF(), font.bold());
        auto it = metrics_.find(key);
        if (it == metrics_.end())
            it = metrics_.emplace(key, QFontMetricsF(font, &writer_)).first;
        return it->second;
    }
    double advance(const QString& text, const QFont& font) {
        const QString key =
            QString::number(font.pointSizeF()) + (font.bold() ? u'b' : u'n') + u'\x1f' + text;
        auto it = advances_.constFind(key);
        if (it == advances_.cend())
            it = advances_.insert(key, metrics(font).horizontalAdvance(text));
        return *it;
    }
    // The height of a text wrapped at a width.
    double wrappedHeight(const QString& text, const QFont& font, double width) {
        const QString key = QString::number(font.pointSizeF()) + (font.bold() ? u'b' : u'n') +
                            QString::number(width) + u'\x1f' + text;
        auto it = heights_.constFind(key);
        if (it == heights_.cend())
            it = heights_.insert(key,
                                 metrics(font)
                                     .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text)
                                     .height());
        return *it;
    }

private:
    QPdfWriter& writer_;
    QHash<QString, double> heights_;
    std::map<std::pair<double, bool>, QFontMetricsF> metrics_;
    QHash<QString, double> advances_;
};

// Lays the report out from top to bottom, page by page, with the painter alone. Run once
// without drawing to count the pages, then again to draw them with "Seite x von y".
class Pages {
public:
    Pages(QPdfWriter& writer, Measures& measures, QPainter* painter, QString footer, int total)
        : writer_(writer), measures_(measures), painter_(painter), footer_(std::move(footer)),
          total_(total) {
        const QRectF page = writer.pageLayout().paintRectPixels(kDpi);
        width_ = page.width();
        pageHeight_ = page.height();
        bottom_ = pageHeight_ - kFooterPixels;
    }

    double width() const { return width_; }
    int count() const { return page_; }

    // A new page, unless nothing stands on this one yet.
    void newPage() {
        if (y_ <= 0)
            return;
        finishPage();
        if (painter_)
            writer_.newPage();
        ++page_;
        y_ = 0;
    }
    void ensure(double height) {
        if (y_ + height > bottom_)
            newPage();
    }
    void finish() { finishPage(); }

    double textHeight(const QString& text, const QFont& font, double width) const {
        const QFontMetricsF& m = measures_.metrics(font);
        // One line that fits needs no layout.
        if (!text.contains(u'\n') && measures_.advance(text, font) <= width)
            return m.height();
        return measures_.wrappedHeight(text, font, width);
    }

    // A text in a cell: one line that fits is placed directly, the rest laid out.
    void cellText(const QRectF& room, int alignment, const QString& text, const QFont& font) {
        const QFontMetricsF& m = measures_.metrics(font);
        const double advance = measures_.advance(text, font);
        if (text.contains(u'\n') || advance > room.width()) {
            // Wrapped as its height was measured.
            painter_->drawText(room, alignment | Qt::TextWordWrap, text);
            return;
        }
        double x = room.left();
        if (alignment & Qt::AlignRight)
            x = room.right() - advance;
        else if (alignment & Qt::AlignHCenter)
            x = room.left() + (room.width() - advance) / 2;
        painter_->drawText(QPointF(x, room.top() + m.ascent()), text);
    }

    void paragraph(const QString& text, const QFont& font, const QColor& colour = Qt::black) {
        const double height = textHeight(text, font, width_);
        ensure(height);
        if (painter_) {
            painter_->setFont(font);
            painter_->setPen(colour);
            painter_->drawText(QRectF(0, y_, width_, height), Qt::TextWordWrap, text);
        }
        y_ += height + kGap;
    }

    // Runs on one line, wrapped between runs where the line is full.
    void runs(const std::vector<Run>& line, double points) {
        const QFont plain = reportFont(points);
        const QFont bold = reportFont(points, true);
        const double height = QFontMetricsF(bold, &writer_).height();
        ensure(height);
        double x = 0;
        for (const Run& run : line) {
            const QFont& font = run.bold ? bold : plain;
            const double advance = measures_.advance(run.text, font);
            if (x > 0 && x + advance > width_) {
                x = 0;
                y_ += height;
                ensure(height);
            }
            if (painter_) {
                painter_->setFont(font);
                painter_->setPen(Qt::black);
                painter_->drawText(QRectF(x, y_, advance + 1, height), Qt::AlignLeft, run.text);
            }
            x += advance;
        }
        y_ += height + kGap;
    }

    // Label and value rows without rules; the value wraps.
    void fields(const std::vector<std::pair<QString, Run>>& rows) {
        // The labels' column as wide as its widest label, at least a fifth of the page.
        double labelWidth = width_ * 0.2;
        const QFontMetricsF labels(reportFont(9), &writer_);
        for (const auto& row : rows)
            labelWidth = std::max(labelWidth, labels.horizontalAdvance(row.first) + 12);
        const double valueWidth = width_ - labelWidth;
        for (const auto& [label, value] : rows) {
            const QFont valueFont = reportFont(9, value.bold);
            const double height = textHeight(value.text, valueFont, valueWidth) + 4;
            ensure(height);
            if (painter_) {
                painter_->setPen(Qt::black);
                painter_->setFont(reportFont(9));
                painter_->drawText(QRectF(0, y_ + 2, labelWidth, height), Qt::AlignLeft, label);
                painter_->setFont(valueFont);
                painter_->drawText(QRectF(labelWidth, y_ + 2, valueWidth, height), Qt::TextWordWrap,
                                   value.text);
            }
            y_ += height;
        }
        y_ += kGap;
    }

    // A ruled table whose caption row stands again at the top of every page it goes on to.
    void table(const std::vector<Column>& columns, const std::vector<std::vector<Cell>>& rows,
               double points = 9) {
        const QFont plain = reportFont(points);
        const QFont bold = reportFont(points, true);
        std::vector<double> widths;
        for (const Column& column : columns)
            widths.push_back(width_ * column.share);
        const auto rowHeight = [&](const auto& texts, const auto& fontOf) {
            double height = 0;
            for (std::size_t c = 0; c < widths.size() && c < std::size_t(texts.size()); ++c)
                height =
                    std::max(height, textHeight(texts[c], fontOf(c), widths[c] - 2 * kCellPad));
            return height + 2 * kCellPad;
        };
        QStringList captions;
        for (const Column& column : columns)
            captions << column.caption;
        const double captionHeight = rowHeight(captions, [&](std::size_t) { return bold; });
        const auto captionRow = [&] {
            drawRow(widths, captionHeight, [&](std::size_t c, const QRectF& r) {
                if (!painter_)
                    return;
                painter_->fillRect(r, kCaptionBackground);
                painter_->setFont(bold);
                painter_->setPen(Qt::black);
                cellText(r.adjusted(kCellPad, kCellPad, -kCellPad, -kCellPad),
                         Qt::AlignHCenter | Qt::TextWordWrap, captions[c], bold);
            });
        };
        ensure(captionHeight +
               rowHeight(QStringList{QStringLiteral("0")}, [&](std::size_t) { return plain; }));
        captionRow();
        for (const std::vector<Cell>& row : rows) {
            QStringList texts;
            for (const Cell& cell : row)
                texts << cell.text;
            const double height =
                rowHeight(texts, [&](std::size_t c) { return row[c].bold ? bold : plain; });
            if (y_ + height > bottom_) {
                newPage();
                captionRow();
            }
            drawRow(widths, height, [&](std::size_t c, const QRectF& r) {
                if (!painter_ || c >= row.size())
                    return;
                const QFont& font = row[c].bold ? bold : plain;
                painter_->setFont(font);
                painter_->setPen(Qt::black);
                // Numbers stay on one line: "-1500,37" above "6" would read as two values.
                cellText(r.adjusted(kCellPad, kCellPad, -kCellPad, -kCellPad),
                         row[c].right ? Qt::AlignRight : Qt::AlignLeft | Qt::TextWordWrap,
                         row[c].text, font);
            });
        }
        y_ += kGap;
    }

    void chart(const DeviationChartData& data, const std::optional<double>& tolerance,
               const RegionalSettings& rs) {
        ensure(kChartSize.height());
        if (painter_)
            drawDeviationChart(*painter_,
                               QRectF(QPointF((width_ - kChartSize.width()) / 2, y_), kChartSize),
                               data, rs, tolerance);
        y_ += kChartSize.height() + kGap;
    }

    // Lines to sign on, side by side, each with its label below.
    void signatures(const QStringList& labels) {
        const QFont font = reportFont(9);
        const double line = QFontMetricsF(font, &writer_).height();
        const double height = 4 * line;
        ensure(height + kGap);
        const double columnWidth = width_ / double(labels.size());
        for (int i = 0; painter_ && i < labels.size(); ++i) {
            const double x = i * columnWidth;
            const double rule = y_ + 2.5 * line;
            painter_->setPen(QPen(Qt::black, 0.7));
            painter_->drawLine(QPointF(x, rule), QPointF(x + columnWidth - 32, rule));
            painter_->setFont(font);
            painter_->drawText(QRectF(x, rule + 2, columnWidth - 32, line), Qt::AlignLeft,
                               labels[i]);
        }
        y_ += height + kGap;
    }

    // The height a table of these rows takes, one line to a row.
    double tableHeight(std::size_t rows) const {
        return (double(rows) + 1) *
                   (QFontMetricsF(reportFont(9), &writer_).height() + 2 * kCellPad) +
               kGap;
    }

private:
    template <typename DrawCell>
    void drawRow(const std::vector<double>& widths, double height, DrawCell&& drawCell) {
        double x = 0;
        // The rules in one go: the row's top and bottom and the columns' borders.
        QVarLengthArray<QLineF, 16> rules;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QRectF r(x, y_, widths[c], height);
            drawCell(c, r);
            rules.append(QLineF(r.topLeft(), r.bottomLeft()));
            x += widths[c];
        }
        if (painter_) {
            rules.append(QLineF(x, y_, x, y_ + height));
            rules.append(QLineF(0, y_, x, y_));
            rules.append(QLineF(0, y_ + height, x, y_ + height));
            painter_->setPen(QPen(kRuleColour, 0.7));
            painter_->drawLines(rules.data(), int(rules.size()));
        }
        y_ += height;
    }

    void finishPage() {
        if (!painter_)
            return;
        painter_->setFont(reportFont(8));
        painter_->setPen(Qt::darkGray);
        const QRectF line(0, pageHeight_ - kFooterPixels * 0.7, width_, kFooterPixels * 0.7);
        painter_->drawText(line, Qt::AlignLeft | Qt::AlignBottom, footer_);
        painter_->drawText(line, Qt::AlignRight | Qt::AlignBottom,
                           QStringLiteral("Seite %1 von %2").arg(page_).arg(total_));
    }

    QPdfWriter& writer_;
    Measures& measures_;
    QPainter* painter_; // none: only counting
    QString footer_;
    int total_;
    double width_ = 0;
    double pageHeight_ = 0;
    double bottom_ = 0;
    double y_ = 0;
    int page_ = 1;
};

} // namespace abgleich::report
