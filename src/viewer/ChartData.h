// One line-chart picture as the viewer asks for it, and the rules of its
// vertical scale. Drawing the picture is chart/ChartPicture.h (Qt GUI); the
// listings and reports only fill ChartDatas and hand them to a ChartDrawer.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvane::histora {

struct ChartData {
  std::vector<std::vector<int>> series;  // 1 to 3, all of one length
  std::vector<std::string> names;        // legend entries
  std::string title;
  std::string unit;       // "ms", "%", "个", "次"
  std::string axisLabel;  // at the right end of the time axis
  std::string firstLabel, lastLabel;
  int width = 780, height = 520;
  std::string path;  // the BMP file
};

// Writes the picture; true when the file was written.
using ChartDrawer = std::function<bool(const ChartData&)>;

struct ChartScale {
  int base = 0;
  int top = 100;
  int division = 100;
  int divisions = 1;
};

// From the largest and smallest value of all series: 1..100 gives 0 to
// largest + 5 in one division; otherwise multiples of 100 (the base raised
// to a multiple of 100 below the smallest value when the values lie close
// together high up).
ChartScale ScaleFor(int largest, int smallest);
ChartScale ScaleOf(const ChartData& spec);

}  // namespace corvane::histora
