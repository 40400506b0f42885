// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The history's drift chart: a point's a and b, or its deviation as found against its
// tolerance with the trend the interval advice rests on, over the uploads, the chosen upload
// marked.
#include "ui/historydialog.h"

#include "calc/drift.h"
#include "records/devicestatus.h"
#include "state/loadedrecord.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <cmath>
#include <limits>

namespace abgleich {

namespace {

const QColor kColourA(0, 90, 160);
const QColor kColourB(200, 90, 0);
const QColor kTolerance(190, 0, 0);
const QColor kTrend(90, 90, 90);
constexpr double kDayMs = 86'400'000.0;
// A chart with this many points or fewer marks each upload.
constexpr int kMarkedPoints = 60;

// A range around the values that shows a line even when they are all equal.
void fitRange(QValueAxis* axis, double low, double high) {
    if (high - low < 1e-9) {
        const double pad = std::max(0.001, std::fabs(high) * 0.01);
        low -= pad;
        high += pad;
    }
    const double margin = (high - low) * 0.08;
    axis->setRange(low - margin, high + margin);
    axis->applyNiceNumbers();
}

QLineSeries* line(QChart* chart, const QString& name, const QColor& colour, Qt::PenStyle style) {
    auto* series = new QLineSeries(chart);
    series->setName(name);
    series->setPen(QPen(colour, 2, style));
    return series;
}

// A range covering every series' values.
std::pair<double, double> valueRange(std::initializer_list<const QList<QPointF>*> lists) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const QList<QPointF>* points : lists)
        for (const QPointF& p : *points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    return {low, high};
}

} // namespace

// A point's a and b, or its deviations as found, over the uploads, with the chosen upload
// marked.
void THistoryDialog::makeDriftChart() {
    DriftPoint = new QComboBox;
    DriftPoint->setObjectName(QStringLiteral("DriftPoint"));
    DriftPoint->addItems(history_.pointNames);
    DriftPoint->setMaxVisibleItems(20);
    DriftKind = new QComboBox;
    DriftKind->setObjectName(QStringLiteral("DriftKind"));
    DriftKind->addItem(QStringLiteral("a und b"), int(DriftShows::Coefficients));
    DriftKind->addItem(QStringLiteral("Abweichung wie vorgefunden"), int(DriftShows::Found));
    DriftKind->setAccessibleName(QStringLiteral("Verlauf zeigt"));

    auto* chart = new QChart;
    // Axis labels with the regional decimal separator.
    chart->setLocalizeNumbers(true);
    chart->setLocale(table_.regional().decimalSeparator == u','
                         ? QLocale(QLocale::German, QLocale::Germany)
                         : QLocale::c());
    chart->legend()->setAlignment(Qt::AlignBottom);
    driftA_ = line(chart, QStringLiteral("a"), kColourA, Qt::SolidLine);
    driftB_ = line(chart, QStringLiteral("b"), kColourB, Qt::SolidLine);
    found_ = line(chart, QStringLiteral("vorgefunden"), kColourA, Qt::SolidLine);
    tolHigh_ = line(chart, QStringLiteral("Toleranz"), kTolerance, Qt::SolidLine);
    tolLow_ = line(chart, QString(), kTolerance, Qt::SolidLine);
    limitHigh_ = line(chart, QStringLiteral("Toleranz − U"), kTolerance, Qt::DashLine);
    limitLow_ = line(chart, QString(), kTolerance, Qt::DashLine);
    trend_ = line(chart, QStringLiteral("Trend"), kTrend, Qt::DashDotLine);
    chosenA_ = new QScatterSeries(chart);
    chosenB_ = new QScatterSeries(chart);
    for (QScatterSeries* s : {chosenA_, chosenB_}) {
        s->setMarkerSize(11);
        s->setBorderColor(Qt::black);
    }
    chosenA_->setColor(kColourA);
    chosenB_->setColor(kColourB);
    time_ = new QDateTimeAxis(chart);
    time_->setFormat(table_.regional().shortDateFormat);
    time_->setTickCount(5);
    time_->setTitleText(QStringLiteral("Übertragung"));
    axisA_ = new QValueAxis(chart);
    axisA_->setLabelFormat(QStringLiteral("%.3f"));
    axisA_->setLabelsColor(kColourA);
    axisB_ = new QValueAxis(chart);
    axisB_->setLabelFormat(QStringLiteral("%.3f"));
    axisB_->setTitleText(QStringLiteral("b"));
    axisB_->setLabelsColor(kColourB);
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(axisA_, Qt::AlignLeft);
    chart->addAxis(axisB_, Qt::AlignRight);
    for (QXYSeries* s :
         std::initializer_list<QXYSeries*>{tolHigh_, tolLow_, limitHigh_, limitLow_, trend_, found_,
                                           driftA_, chosenA_, driftB_, chosenB_}) {
        chart->addSeries(s);
        s->attachAxis(time_);
        s->attachAxis(s == driftB_ || s == chosenB_ ? axisB_ : axisA_);
    }
    chosenA_->setName(QStringLiteral("gewählt"));
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{chosenB_, tolLow_, limitLow_})
        chart->legend()->markers(s).value(0)->setVisible(false);
    DriftNote = new QLabel;
    DriftNote->setObjectName(QStringLiteral("DriftNote"));
    DriftNote->setWordWrap(true);
    DriftNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DriftNote->setVisible(false);
    DriftChart = new QChartView(chart);
    DriftChart->setObjectName(QStringLiteral("DriftChart"));
    DriftChart->setRenderHint(QPainter::Antialiasing);
    DriftChart->setMinimumWidth(420);
}

QString THistoryDialog::driftPoint() const {
    return DriftPoint->currentText();
}

void THistoryDialog::chooseDriftPoint(const QString& name) {
    const int at = DriftPoint->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0)
        return;
    if (at == DriftPoint->currentIndex())
        showDrift();
    else
        DriftPoint->setCurrentIndex(at); // shows the drift
}

void THistoryDialog::showDriftOf(DriftShows shows) {
    DriftKind->setCurrentIndex(DriftKind->findData(int(shows))); // shows the drift
}

void THistoryDialog::showDrift() {
    const QString name = driftPoint();
    const std::vector<DriftValue> values =
        name.isEmpty() ? std::vector<DriftValue>() : reader_.drift(name);
    for (QLineSeries* s :
         {driftA_, driftB_, found_, tolHigh_, tolLow_, limitHigh_, limitLow_, trend_})
        s->clear();
    chosenA_->clear();
    chosenB_->clear();
    const bool found = DriftKind->currentData().toInt() == int(DriftShows::Found);
    QChart* chart = DriftChart->chart();
    const auto legend = [chart](QLineSeries* s, bool shown) {
        chart->legend()->markers(s).value(0)->setVisible(shown);
    };
    for (QLineSeries* s : {driftA_, driftB_})
        legend(s, !found);
    for (QLineSeries* s : {found_, tolHigh_, limitHigh_, trend_})
        legend(s, found);
    DriftNote->setVisible(found);
    if (found)
        showFoundDrift(values);
    else
        showCoefficientDrift(values);
}

// The time axis over the uploads (and the trend's end); nothing shown without a value.
void THistoryDialog::fitTime(double first, double last) {
    // An hour either side when all uploads share one moment; uploads of a few days apart
    // are told apart by their time.
    const double hour = 3600.0 * 1000;
    const double pad = last - first < 1 ? hour : (last - first) * 0.03;
    time_->setFormat(last - first < 4 * 24 * hour ? QStringLiteral("dd.MM. HH:mm")
                                                  : table_.regional().shortDateFormat);
    time_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(first - pad)),
                    QDateTime::fromMSecsSinceEpoch(qint64(last + pad)));
}

void THistoryDialog::showCoefficientDrift(const std::vector<DriftValue>& values) {
    const QString name = driftPoint();
    QList<QPointF> a;
    QList<QPointF> b;
    const qint64 chosenId = chosen_ ? history_.uploads[*chosen_].id : 0;
    for (const DriftValue& value : values) {
        const double x = double(value.ms);
        a.append({x, double(value.a1000) / 1000.0});
        // An offset point plots no gain.
        if (value.b1000)
            b.append({x, double(*value.b1000) / 1000.0});
        if (chosenId == value.uploadId) {
            chosenA_->append(a.back());
            if (value.b1000)
                chosenB_->append(b.back());
        }
    }
    QChart* chart = DriftChart->chart();
    chart->setTitle(name.isEmpty() ? QStringLiteral("Verlauf von a und b")
                                   : QStringLiteral("Verlauf von a und b: ") + name);
    axisA_->setTitleText(QStringLiteral("a"));
    axisA_->setLabelsColor(kColourA);
    for (QLineSeries* s : {driftA_, driftB_})
        s->setPointsVisible(a.size() <= kMarkedPoints);
    driftA_->replace(a);
    driftB_->replace(b);
    // No upload of the point: no axes with made-up dates.
    time_->setVisible(!a.isEmpty());
    axisA_->setVisible(!a.isEmpty());
    // An offset point has no gain: no b axis, no b in the legend.
    axisB_->setVisible(!b.isEmpty());
    chart->legend()->markers(driftB_).value(0)->setVisible(!b.isEmpty());
    if (a.isEmpty())
        return;
    fitTime(a.front().x(), a.back().x());
    const auto [aLow, aHigh] = valueRange({&a});
    fitRange(axisA_, aLow, aHigh);
    if (!b.isEmpty()) {
        const auto [bLow, bHigh] = valueRange({&b});
        fitRange(axisB_, bLow, bHigh);
    }
}

// The deviations as found, the tolerance of each upload as a band, the limit the advice works
// to (the tolerance less the deviation's uncertainty) and the straight line through the
// deviations to the day it reaches that limit of the newest upload, as the advice reckons it.
void THistoryDialog::showFoundDrift(const std::vector<DriftValue>& values) {
    const QString name = driftPoint();
    const RegionalSettings& rs = table_.regional();
    QList<QPointF> found;
    QList<QPointF> high;
    QList<QPointF> low;
    QList<QPointF> limitHigh;
    QList<QPointF> limitLow;
    PointSeries series{name, {}, std::nullopt};
    const qint64 chosenId = chosen_ ? history_.uploads[*chosen_].id : 0;
    for (const DriftValue& value : values) {
        if (!value.found)
            continue;
        const double x = double(value.ms);
        found.append({x, *value.found});
        series.samples.push_back({value.ms, *value.found});
        if (chosenId == value.uploadId)
            chosenA_->append(found.back());
        series.limit.reset();
        if (value.tolerance) {
            const double limit = *value.tolerance - value.uFound.value_or(0);
            // A tolerance holds from its upload to the next: the band steps.
            const auto step = [x](QList<QPointF>& line, double y) {
                if (!line.isEmpty() && line.back().y() != y)
                    line.append({x, line.back().y()});
                line.append({x, y});
            };
            step(high, *value.tolerance);
            step(low, -*value.tolerance);
            step(limitHigh, limit);
            step(limitLow, -limit);
            series.limit = limit;
        }
    }
    QString title = QStringLiteral("Abweichung wie vorgefunden");
    if (!name.isEmpty())
        title += QStringLiteral(": ") + name;
    DriftChart->chart()->setTitle(title);
    axisA_->setTitleText(QStringLiteral("Abweichung"));
    axisA_->setLabelsColor(kColourA);
    axisB_->setVisible(false);
    time_->setVisible(!found.isEmpty());
    axisA_->setVisible(!found.isEmpty());
    found_->setPointsVisible(found.size() <= kMarkedPoints);
    found_->replace(found);
    for (auto [s, points] : {std::pair(tolHigh_, &high), std::pair(tolLow_, &low),
                             std::pair(limitHigh_, &limitHigh), std::pair(limitLow_, &limitLow)})
        s->replace(*points);
    if (found.isEmpty()) {
        DriftNote->setText(
            QStringLiteral("Keine Abweichung wie vorgefunden aufgezeichnet "
                           "(Einträge aus der Protokolldatei oder ohne Wertepaare)."));
        return;
    }
    const qint64 from = series.samples.back().ms;
    const IntervalAdvice advice = intervalAdvice({series}, from);
    double end = found.back().x();
    if (const std::optional<DriftTrend> trend =
            series.limit ? driftTrend(series.samples, *series.limit, from) : std::nullopt) {
        // To the day it reaches the limit, or as far again as the uploads span.
        const double span = std::max(found.back().x() - found.front().x(), 30 * kDayMs);
        if (trend->reaches)
            end = std::min(double(QDateTime(*trend->reaches, QTime(0, 0)).toMSecsSinceEpoch()),
                           end + span);
        else
            end += span;
        end = std::max(end, found.back().x());
        trend_->replace({{found.front().x(), trend->at(qint64(found.front().x()))},
                         {end, trend->at(qint64(end))}});
    }
    DriftNote->setText(advice.months ? QStringLiteral("Trend: erreicht Toleranz − U "
                                                      "voraussichtlich am %1 (%2 nach der letzten "
                                                      "Übertragung).")
                                           .arg(rs.formatDate(advice.reaches.startOfDay()),
                                                monthsText(*advice.months))
                                     : QStringLiteral("Kein Trend: %1.").arg(advice.why));
    // The band as far as the trend runs.
    if (end > found.back().x() && !high.isEmpty() && high.back().x() == found.back().x()) {
        tolHigh_->append(end, high.back().y());
        tolLow_->append(end, low.back().y());
        limitHigh_->append(end, limitHigh.back().y());
        limitLow_->append(end, limitLow.back().y());
    }
    DriftChart->chart()->legend()->markers(trend_).value(0)->setVisible(trend_->count() > 0);
    fitTime(found.front().x(), end);
    const QList<QPointF> trendPoints = trend_->points();
    const auto [yLow, yHigh] = valueRange({&found, &high, &low, &trendPoints});
    fitRange(axisA_, yLow, yHigh);
}

} // namespace abgleich
