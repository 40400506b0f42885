// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// The history's drift chart: a point's a and b over the uploads, the chosen upload marked.
#include "ui/historydialog.h"

#include "state/loadedrecord.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <cmath>

namespace abgleich {

namespace {

const QColor kColourA(0, 90, 160);
const QColor kColourB(200, 90, 0);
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

} // namespace

// A point's a and b over the uploads, with the chosen upload marked.
void THistoryDialog::makeDriftChart() {
    DriftPoint = new QComboBox;
    DriftPoint->setObjectName(QStringLiteral("DriftPoint"));
    DriftPoint->addItems(history_.pointNames);
    DriftPoint->setMaxVisibleItems(20);

    auto* chart = new QChart;
    // Axis labels with the regional decimal separator.
    chart->setLocalizeNumbers(true);
    chart->setLocale(table_.regional().decimalSeparator == u','
                         ? QLocale(QLocale::German, QLocale::Germany)
                         : QLocale::c());
    chart->legend()->setAlignment(Qt::AlignBottom);
    driftA_ = new QLineSeries(chart);
    driftA_->setName(QStringLiteral("a"));
    driftA_->setPen(QPen(kColourA, 2));
    driftB_ = new QLineSeries(chart);
    driftB_->setName(QStringLiteral("b"));
    driftB_->setPen(QPen(kColourB, 2));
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
    axisA_->setTitleText(QStringLiteral("a"));
    axisA_->setLabelsColor(kColourA);
    axisB_ = new QValueAxis(chart);
    axisB_->setLabelFormat(QStringLiteral("%.3f"));
    axisB_->setTitleText(QStringLiteral("b"));
    axisB_->setLabelsColor(kColourB);
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(axisA_, Qt::AlignLeft);
    chart->addAxis(axisB_, Qt::AlignRight);
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{driftA_, chosenA_, driftB_, chosenB_}) {
        chart->addSeries(s);
        s->attachAxis(time_);
        s->attachAxis(s == driftA_ || s == chosenA_ ? axisA_ : axisB_);
    }
    chosenA_->setName(QStringLiteral("gewählte Übertragung"));
    chart->legend()->markers(chosenB_).value(0)->setVisible(false);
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

void THistoryDialog::showDrift() {
    const QString name = driftPoint();
    QList<QPointF> a;
    QList<QPointF> b;
    QList<QPointF> chosenA;
    QList<QPointF> chosenB;
    // Row numbers start at 1.
    const qint64 chosenId = chosen_ ? history_.uploads[*chosen_].id : 0;
    for (const DriftValue& value :
         name.isEmpty() ? std::vector<DriftValue>() : reader_.drift(name)) {
        const double x = double(value.ms);
        a.append({x, double(value.a1000) / 1000.0});
        // An offset point plots no gain.
        if (value.b1000)
            b.append({x, double(*value.b1000) / 1000.0});
        if (chosenId == value.uploadId) {
            chosenA.append(a.back());
            if (value.b1000)
                chosenB.append(b.back());
        }
    }
    QChart* chart = DriftChart->chart();
    chart->setTitle(name.isEmpty() ? QStringLiteral("Verlauf von a und b")
                                   : QStringLiteral("Verlauf von a und b: ") + name);
    for (QLineSeries* s : {driftA_, driftB_})
        s->setPointsVisible(a.size() <= kMarkedPoints);
    driftA_->replace(a);
    driftB_->replace(b);
    chosenA_->replace(chosenA);
    chosenB_->replace(chosenB);
    // No upload of the point: no axes with made-up dates.
    time_->setVisible(!a.isEmpty());
    axisA_->setVisible(!a.isEmpty());
    if (a.isEmpty()) {
        axisB_->setVisible(false);
        return;
    }
    const auto range = [](const QList<QPointF>& points, auto coordinate) {
        double low = coordinate(points.front());
        double high = low;
        for (const QPointF& p : points) {
            low = std::min(low, coordinate(p));
            high = std::max(high, coordinate(p));
        }
        return std::pair(low, high);
    };
    const auto [first, last] = range(a, [](QPointF p) { return p.x(); });
    // An hour either side when all uploads share one moment; uploads of a few days apart
    // are told apart by their time.
    const double hour = 3600.0 * 1000;
    const double pad = last - first < 1 ? hour : (last - first) * 0.03;
    time_->setFormat(last - first < 4 * 24 * hour ? QStringLiteral("dd.MM. HH:mm")
                                                  : table_.regional().shortDateFormat);
    time_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(first - pad)),
                    QDateTime::fromMSecsSinceEpoch(qint64(last + pad)));
    const auto [aLow, aHigh] = range(a, [](QPointF p) { return p.y(); });
    fitRange(axisA_, aLow, aHigh);
    // An offset point has no gain: no b axis, no b in the legend.
    axisB_->setVisible(!b.isEmpty());
    chart->legend()->markers(driftB_).value(0)->setVisible(!b.isEmpty());
    if (!b.isEmpty()) {
        const auto [bLow, bHigh] = range(b, [](QPointF p) { return p.y(); });
        fitRange(axisB_, bLow, bHigh);
    }
}

} // namespace abgleich
