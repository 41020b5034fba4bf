/*
 * Chooses the vertical scale of a chart: ScaleOf finds the extremes over its series, and ScaleFor
 * derives base, top and divisions from them.
 */
#include "viewer/ChartData.h"

#include <algorithm>
#include <climits>

namespace corvane::histora {

ChartScale ScaleFor(int largest, int smallest) {
  ChartScale s;
  if (largest >= 1 && largest <= 100) {
    s.base = 0;
    s.top = largest + 5;
    s.division = s.top;
    s.divisions = 1;
    return s;
  }
  long long m = smallest, big = largest;
  // Values from 820 to 950 spread over 130, and 260 is below 820, so the base is 800, the top
  // 1000, with two divisions.
  s.base = (2 * (big - m) < m) ? static_cast<int>(m / 100 * 100) : 0;
  s.top = big <= 0 ? 100 : static_cast<int>((big + 99) / 100 * 100);
  if (s.top <= s.base) s.top = s.base + 100;
  s.division = std::min(100, s.top - s.base);
  s.divisions = (s.top - s.base) / s.division;
  return s;
}

ChartScale ScaleOf(const ChartData& spec) {
  int largest = INT_MIN, smallest = INT_MAX;
  for (const auto& series : spec.series)
    for (int v : series) {
      largest = std::max(largest, v);
      smallest = std::min(smallest, v);
    }
  // Without values the scale becomes 0 to 100.
  if (largest == INT_MIN) largest = smallest = 0;
  return ScaleFor(largest, smallest);
}

}  // namespace corvane::histora
