// DrawChart: a ChartData drawn with QPainter into a picture and written as
// a 16-bit (5-5-5) BMP. Needs a QGuiApplication for the fonts.
#pragma once

#include <QImage>

#include "viewer/ChartData.h"

namespace corvane::histora {

// Layout: the vertical axis at x = 60 from y = 45, the time axis at
// y = height - 40 from x = 60 to width - 55.
inline constexpr int kChartAxisX = 60;
inline constexpr int kChartAxisTop = 45;
inline constexpr int kChartRightGap = 55;
inline constexpr int kChartBottomGap = 40;

QImage PaintChart(const ChartData& spec);
// True when the file was written (the width is made even first).
bool DrawChart(const ChartData& spec);

}  // namespace corvane::histora
