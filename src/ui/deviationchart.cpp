// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/deviationchart.h"

#include "core/numbers.h"
#include "ui/chartdesign.h"

#include <QChart>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QLegend>
#include <QPainter>
#include <QScopedValueRollback>
#include <QValueAxis>

#include <algorithm>
#include <array>

namespace abgleich {

namespace {

constexpr int kMarkerSize = 3;
// The title in 14 pt, smaller down to 8 pt where the chart is too narrow for it.
constexpr int kTitlePointSize = 14;
constexpr int kTitleLeastPointSize = 8;
// Tick steps of the axes, the first that leaves each label room.
constexpr std::array<double, 3> kXSteps = {50, 100, 250};
constexpr std::array<double, 2> kYSteps = {5, 10};
constexpr qreal kLabelGap = 8;    // between two axis labels
constexpr qreal kLegendInset = 6; // between the plot's corner and the legend
// What an entry of the legend needs beside its text: its marker and margins across, its
// margins down.
constexpr QSizeF kLegendEntryExtra(50, 12);
constexpr qreal kLegendMargins = 16; // above the first entry and below the last
// The chart's margins, and those of a chart narrower than kRoomyWidth.
constexpr int kRoomyWidth = 360;
constexpr QMargins kMargins(20, 20, 20, 20);
constexpr QMargins kNarrowMargins(4, 4, 4, 4);
constexpr int kLayoutMargin = 9; // around the chart's background

QImage markerImage(bool diamond, const QColor& colour) {
    QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (diamond)
        p.drawPolygon(QPolygonF({{4.5, 0}, {9, 4.5}, {4.5, 9}, {0, 4.5}}));
    else
        p.drawEllipse(QRectF(0, 0, 9, 9));
    return image;
}

} // namespace

// Draws the value of every point of the labelled series beside it, turned by 45°, on a
// transparent background. A value goes up and to the right of its point where there is room;
// else down and to the right, up and to the left or down and to the left; where none of these
// stays inside the plot, clear of the legend and of the values already placed, it is left
// out (the point's value is in the table).
class PointLabels : public QGraphicsItem {
public:
    PointLabels(QChart* chart, std::vector<QLineSeries*> series, const DeviationChart* owner)
        : QGraphicsItem(chart), chart_(chart), series_(std::move(series)), owner_(owner) {
        setZValue(10);
        font_ = chart_->font();
        font_.setPointSize(8);
    }

    QRectF boundingRect() const override { return chart_->boundingRect(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setFont(font_);
        for (const Placed& label : placed_) {
            painter->setPen(label.colour);
            painter->save();
            painter->setTransform(label.transform, true);
            painter->drawText(QPointF(0, 0), label.text);
            painter->restore();
        }
        painter->restore();
    }

    void refresh() {
        prepareGeometryChange();
        place();
        update();
    }

    std::vector<std::pair<QString, QPolygonF>> shapes() const {
        std::vector<std::pair<QString, QPolygonF>> result;
        for (const Placed& label : placed_)
            result.emplace_back(label.text, label.shape);
        return result;
    }

private:
    struct Placed {
        QString text;
        QColor colour;
        QTransform transform; // from the text's baseline origin to the chart
        QPolygonF shape;      // the text's box as placed
    };

    void place() {
        placed_.clear();
        const QRectF plot = chart_->plotArea();
        const QRectF legend =
            chart_->legend()->isVisible() ? chart_->legend()->geometry() : QRectF();
        const QFontMetricsF metrics(font_);
        for (QLineSeries* series : series_) {
            for (const QPointF& point : series->points()) {
                const QPointF at = chart_->mapToPosition(point, series);
                const QString text = owner_->labelText(point.y());
                const qreal advance = metrics.horizontalAdvance(text);
                // Rising to the right from beside the point, falling to the right from below
                // it, and the same two ending beside the point on its left.
                const struct {
                    QPointF offset;
                    qreal angle;
                    bool ending;
                } tries[] = {{{4, -4}, kLabelAngle, false},
                             {{4, 4}, -kLabelAngle, false},
                             {{-4, -4}, -kLabelAngle, true},
                             {{-4, 4}, kLabelAngle, true}};
                for (const auto& t : tries) {
                    QTransform transform;
                    transform.translate(at.x() + t.offset.x(), at.y() + t.offset.y());
                    transform.rotate(t.angle);
                    if (t.ending)
                        transform.translate(-advance, 0);
                    const QPolygonF shape = transform.map(
                        QPolygonF(QRectF(0, -metrics.ascent(), advance, metrics.height())));
                    const QRectF bounds = shape.boundingRect();
                    if (!plot.contains(bounds) || bounds.intersects(legend))
                        continue;
                    if (std::any_of(placed_.begin(), placed_.end(), [&](const Placed& other) {
                            return other.shape.intersects(shape);
                        }))
                        continue;
                    placed_.push_back({text, series->color(), transform, shape});
                    break;
                }
            }
        }
    }

    QChart* chart_;
    std::vector<QLineSeries*> series_;
    const DeviationChart* owner_;
    QFont font_;
    std::vector<Placed> placed_;
};

DeviationChart::DeviationChart(const RegionalSettings& regional, QWidget* parent)
    : QChartView(parent), regional_(regional) {
    setObjectName(QStringLiteral("RegChart"));
    // Nothing in it takes a key: the focus passes it by (it could not show it had it).
    setFocusPolicy(Qt::NoFocus);
    setRenderHint(QPainter::Antialiasing);
    // The view's own chart: setChart would release (not delete) the one the view made.
    QChart* chart = this->chart();
    QFont titleFont = chart->titleFont();
    titleFont.setPointSize(kTitlePointSize);
    chart->setTitleFont(titleFont);
    title_ = DeviationChartData::initialTitle();
    chart->setTitle(title_.toHtmlEscaped());

    for (int i = 0; i < 4; ++i) {
        const SeriesDesign& d = seriesDesigns()[std::size_t(i)];
        auto* series = new QLineSeries(this);
        series->setObjectName(QLatin1String(d.name));
        series->setName(QString::fromUtf8(d.title));
        QPen pen(d.colour);
        pen.setStyle(d.line);
        pen.setWidth(d.line == Qt::DotLine ? 1 : 2);
        series->setPen(pen);
        series->setPointsVisible(d.points);
        if (d.points) {
            series->setMarkerSize(kMarkerSize);
            series->setLightMarker(markerImage(d.diamond, d.colour));
        }
        series_[std::size_t(i)] = series;
    }
    // The legend lists them in this order.
    for (int number : kLegendOrder)
        chart->addSeries(series(number));

    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    x->setRange(kXMin, kXMax);
    y->setRange(kYMin, kYMax);
    // Ticks on round numbers from 0, whatever the fixed range.
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(50);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(5);
    x->setLabelFormat(QStringLiteral("%.0f"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : series_) {
        s->attachAxis(x);
        s->attachAxis(y);
    }

    // The legend lies over the plot at its upper left without shrinking it.
    QLegend* legend = chart->legend();
    legend->setAlignment(Qt::AlignLeft);
    legend->detachFromChart();
    legend->setBackgroundVisible(true);
    legend->setBrush(QColor(255, 255, 255, 210));
    legend->setPen(QColor(160, 160, 160));

    std::vector<QLineSeries*> labelled;
    for (int i = 0; i < 4; ++i)
        if (seriesDesigns()[std::size_t(i)].labelled)
            labelled.push_back(series_[std::size_t(i)]);
    labels_ = new PointLabels(chart, std::move(labelled), this);
    connect(chart, &QChart::plotAreaChanged, this, &DeviationChart::fitTexts);
    // No narrower or lower than its title, axis labels and legend can be read in.
    setMinimumSize(kMinimumSize);
}

void DeviationChart::fitTexts() {
    // Changing a font or a tick step lays the chart out again, which calls this again.
    if (fitting_)
        return;
    const QScopedValueRollback<bool> fitting(fitting_, true);
    QChart* chart = this->chart();
    // Narrow (the table wide on a small screen), the plot takes the room of the margins.
    const bool narrow = width() < kRoomyWidth;
    const QMargins margins = narrow ? kNarrowMargins : kMargins;
    if (chart->margins() != margins) {
        chart->setMargins(margins);
        const int frame = narrow ? 0 : kLayoutMargin;
        chart->layout()->setContentsMargins(frame, frame, frame, frame);
    }
    qreal left = 0, top = 0, right = 0, bottom = 0;
    chart->layout()->getContentsMargins(&left, &top, &right, &bottom);
    const qreal room =
        chart->size().width() - left - right - margins.left() - margins.right() - 2 * kLabelGap;
    fitTitle(room);

    const auto stepFor = [](const auto& steps, qreal pixelsPerUnit, qreal needed) {
        for (const double step : steps)
            if (step * pixelsPerUnit >= needed)
                return step;
        return steps.back();
    };
    const QRectF plot = chart->plotArea();
    auto* x = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
    auto* y = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).first());
    const QFontMetricsF xLabels(x->labelsFont());
    const QFontMetricsF yLabels(y->labelsFont());
    x->setTickInterval(stepFor(kXSteps, plot.width() / (kXMax - kXMin),
                               xLabels.horizontalAdvance(QStringLiteral("250")) + kLabelGap));
    y->setTickInterval(
        stepFor(kYSteps, plot.height() / (kYMax - kYMin), yLabels.height() + kLabelGap / 2));

    // The legend as wide as its longest entry with its marker, one row per series.
    QLegend* legend = chart->legend();
    const QFontMetricsF entries(legend->font());
    qreal widest = 0;
    for (const QLineSeries* series : series_)
        widest = std::max(widest, entries.horizontalAdvance(series->name()));
    const QSizeF wanted(widest + kLegendEntryExtra.width(),
                        qreal(series_.size()) * (entries.height() + kLegendEntryExtra.height()) +
                            kLegendMargins);
    // A chart narrowed below that (a small screen, the table wide) shows the plot alone.
    const bool legendFits = wanted.width() <= plot.width() - 2 * kLegendInset &&
                            wanted.height() <= plot.height() - 2 * kLegendInset;
    legend->setVisible(legendFits);
    if (legendFits) {
        legend->setGeometry(QRectF(plot.topLeft() + QPointF(kLegendInset, kLegendInset), wanted));
        legend->update();
    }
    labels_->refresh();
}

void DeviationChart::fitTitle(qreal room) {
    QChart* chart = this->chart();
    QFont font = chart->titleFont();
    for (int size = kTitlePointSize; size >= kTitleLeastPointSize; --size) {
        font.setPointSize(size);
        if (QFontMetricsF(font).horizontalAdvance(title_) <= room)
            break;
    }
    // Where even the smallest face is too wide for one line, the title goes on as many lines
    // as it needs, broken between its words.
    const QFontMetricsF metrics(font);
    QStringList lines;
    for (const QString& word : title_.split(u' ', Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + u' ' + word) <= room)
            lines.back() += u' ' + word;
        else
            lines.append(word);
    }
    // Where a single word is still cut, the full title is the chart's tooltip.
    const bool cut = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return metrics.horizontalAdvance(line) > room;
    });
    setToolTip(cut ? title_ : QString());
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    const QString shown = lines.size() <= 1 ? title_.toHtmlEscaped()
                                            : QStringLiteral("<div align=\"center\">%1</div>")
                                                  .arg(lines.join(QStringLiteral("<br>")));
    if (font != chart->titleFont())
        chart->setTitleFont(font);
    if (shown != chart->title())
        chart->setTitle(shown);
}

std::vector<std::pair<QString, QPolygonF>> DeviationChart::pointLabelShapes() const {
    return labels_->shapes();
}

QString chartValueText(double value, const RegionalSettings& rs) {
    QString text = formatFixed3(value, rs);
    if (text.contains(rs.decimalSeparator)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(rs.decimalSeparator))
            text.chop(1);
    }
    return text;
}

QString DeviationChart::labelText(double value) const {
    return chartValueText(value, regional_);
}

void DeviationChart::render(const DeviationChartData& shown) {
    title_ = shown.title;
    chart()->setTitle(title_.toHtmlEscaped());
    const std::vector<QPointF>* points[4] = {&shown.uncorrected, &shown.recalculated,
                                             &shown.zeroLine, &shown.corrected};
    for (int i = 0; i < 4; ++i)
        series_[std::size_t(i)]->replace(QList<QPointF>(points[i]->begin(), points[i]->end()));
    fitTexts();
}

} // namespace abgleich
