/*
 * Paints a line chart from a ChartData and saves it as a bitmap. PaintChart fixes the plot area,
 * takes the value scale from ScaleOf, and maps values and point indexes to pixels with two lambdas
 * that the grid and curves share. Later drawing covers earlier drawing, so the grid comes first,
 * then axes and texts, then the curves. DrawChart encodes the result and writes it to the path in
 * the spec.
 */
#include "viewer/chart/ChartPicture.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

#include "map/render/BmpWriter.h"

namespace corvane::histora {
namespace {

const QColor kSeriesColors[] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
const QColor kMarkerColors[] = {QColor(35, 108, 152), QColor(64, 0, 64), QColor(64, 0, 0)};
// Right end of each legend line, by series; the line starts 25 pixels to the left and the name
// follows 2 pixels to the right.
const int kLegendEnds[] = {280, 390, 500};

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

QImage PaintChart(const ChartData& spec) {
  // Rounds an odd width up (501 becomes 502) and enforces a minimum size, so the plot area keeps a
  // positive width and height.
  const int w = std::max(200, spec.width + (spec.width & 1)), h = std::max(150, spec.height);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(QColor(128, 128, 192));
  p.drawRect(0, 0, w - 1, h - 1);

  const int x0 = kChartAxisX, yTop = kChartAxisTop, yAxis = h - kChartBottomGap, xEnd = w - kChartRightGap;
  const ChartScale scale = ScaleOf(spec);
  // At least 1, since yOf divides by it.
  const int span = std::max(1, scale.top - scale.base);
  // With height 240 the axis is at 200 and the top at 45; on a scale of 0 to 100, value 50 lands
  // at 200 - 77 = 123. The 64-bit product avoids overflow for large values.
  auto yOf = [&](int v) { return yAxis - static_cast<int>(static_cast<long long>(v - scale.base) * (yAxis - yTop) / span); };

  size_t points = 0;
  // The longest series sets the spacing, so a shorter one ends before the right edge.
  for (const auto& s : spec.series) points = std::max(points, s.size());
  auto xOf = [&](size_t i) {
    // A single point sits on the vertical axis, which also avoids dividing by zero.
    return points <= 1 ? x0 : x0 + static_cast<int>(static_cast<long long>(i) * (xEnd - x0) / static_cast<long long>(points - 1));
  };

  // Grid: pale verticals at the points, dotted greys at the divisions.
  p.setPen(QColor(245, 245, 245));
  for (size_t i = 1; i < points; ++i) p.drawLine(xOf(i), yTop, xOf(i), yAxis);
  QFont small("Monospace");
  small.setPixelSize(10);
  QFont text("Sans");
  text.setPixelSize(13);
  p.setFont(small);
  for (int k = 1; k <= scale.divisions; ++k) {
    int value = scale.base + k * scale.division, y = yOf(value);
    p.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
    p.drawLine(x0, y, xEnd, y);
    p.setPen(Qt::black);
    p.drawLine(x0 - 4, y, x0, y);
    p.drawText(QRect(0, y - 7, x0 - 6, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
  }
  p.setPen(Qt::black);
  p.drawText(QRect(0, yAxis - 7, x0 - 6, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(scale.base));

  // Axes with arrowheads.
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(x0, yTop, x0, yAxis);
  p.drawLine(x0, yAxis, xEnd, yAxis);
  p.drawLine(x0, yTop, x0 - 5, yTop + 5);
  p.drawLine(x0, yTop, x0 + 5, yTop + 5);
  p.drawLine(xEnd, yAxis, xEnd - 5, yAxis - 5);
  p.drawLine(xEnd, yAxis, xEnd - 5, yAxis + 5);

  p.setFont(text);
  p.setPen(Qt::black);
  p.drawText(QRect(x0, 5, xEnd - x0, 20), Qt::AlignCenter, Q(spec.title));
  p.drawText(50, 25, Q(spec.unit));
  p.drawText(xEnd + 4, yAxis + 5, Q(spec.axisLabel));
  p.drawText(50, h - 35 + 13, Q(spec.firstLabel));
  p.drawText(w - 90 - 60, h - 35 + 13, Q(spec.lastLabel));

  // Stops at three because the colour and legend arrays have three entries.
  for (size_t s = 0; s < spec.series.size() && s < 3; ++s) {
    const std::vector<int>& values = spec.series[s];
    p.setPen(QPen(kSeriesColors[s], 1));
    p.drawLine(kLegendEnds[s] - 25, h - 15, kLegendEnds[s], h - 15);
    p.setPen(Qt::black);
    if (s < spec.names.size()) p.drawText(kLegendEnds[s] + 2, h - 15 + 5, Q(spec.names[s]));
    p.setPen(QPen(kSeriesColors[s], 1));
    for (size_t i = 1; i < values.size(); ++i) p.drawLine(xOf(i - 1), yOf(values[i - 1]), xOf(i), yOf(values[i]));
    // Markers follow the lines so they stay on top; a series with one value shows only its marker.
    for (size_t i = 0; i < values.size(); ++i) p.fillRect(xOf(i) - 1, yOf(values[i]) - 1, 2, 2, kMarkerColors[s]);
  }
  // Detaches the painter before the image is handed back.
  p.end();
  return image;
}

bool DrawChart(const ChartData& spec) {
  if (spec.path.empty()) return false;
  return WriteFileAtomically(spec.path, EncodeBmp16(PaintChart(spec)));
}

}  // namespace corvane::histora
