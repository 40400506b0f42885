// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/regionalsettings.h"
#include "state/workingstate.h"
#include "ui/windowlayout.h"

#include <QChartView>
#include <QLineSeries>

#include <QPolygonF>

#include <array>
#include <utility>
#include <vector>

namespace abgleich {

class PointLabels;

// The deviation chart `RegChart`: fixed axes, legend inside the plot at the upper left, four
// line series; the points of Series2 and Series4 carry their values at 45°. Title, axis
// labels, legend and values are fitted to the chart's size so that none is cut or covers
// another.
class DeviationChart : public QChartView {
    Q_OBJECT

public:
    static constexpr double kXMin = -10, kXMax = 260, kYMin = -10, kYMax = 10;

    explicit DeviationChart(const RegionalSettings& regional, QWidget* parent = nullptr);

    // Shows title and series as the calculation left them.
    void render(const DeviationChartData& shown);

    // Series 1..4 as the calculation names them.
    QLineSeries* series(int number) const { return series_[std::size_t(number - 1)]; }
    // The text a labelled point carries.
    QString labelText(double value) const;
    // The values written beside the points, each with its box as placed in the chart.
    std::vector<std::pair<QString, QPolygonF>> pointLabelShapes() const;

    // The title as the calculation gave it (the chart shows it on more lines where narrow).
    const QString& title() const { return title_; }

    // Narrower or lower than the legend needs, the chart shows the plot alone.
    static constexpr QSize kMinimumSize{layout::kLeastChartWidth, layout::kLeastChartHeight};

private:
    // Fits title, axis steps, legend and point values to the chart's size.
    void fitTexts();
    // The title in the largest face that fits `room` pixels, on more lines where none does.
    void fitTitle(qreal room);

    RegionalSettings regional_;
    QString title_;
    std::array<QLineSeries*, 4> series_{};
    PointLabels* labels_ = nullptr;
    bool fitting_ = false;
};

} // namespace abgleich
