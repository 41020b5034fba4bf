// The chart pictures: the 16-bit BMP file and a few pixels of the layout.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "GuiTestEnvironment.h"
#include "../records/TestDb.h"
#include "viewer/chart/ChartPicture.h"

namespace corvane::histora {
namespace {

uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The 5-5-5 pixel at (x, y) of a bottom-up 16-bit BMP as RGB of 5 bits each.
std::array<int, 3> Pixel(const std::string& bmp, int width, int height, int x, int y) {
  size_t at = 54 + (static_cast<size_t>(height - 1 - y) * width + x) * 2;
  int v = static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8;
  return {(v >> 10) & 31, (v >> 5) & 31, v & 31};
}

TEST(ChartPicture, SixteenBitFileWithTheLayout) {
  test::EnsureGuiApplication();
  corvane::test::TempFolder folder;
  ChartData spec;
  spec.series = {{40, 10, 20}};
  spec.names = {"丢包率"};
  spec.title = "丢包率 ( 192.0.2.1 )";
  spec.unit = "%";
  spec.firstLabel = "2026-12-14 00:00:00";
  spec.lastLabel = "2026-12-14 00:02:00";
  spec.path = folder.path() + "chart.bmp";
  ASSERT_TRUE(DrawChart(spec));
  std::ifstream in(spec.path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bmp = s.str();
  const int w = 780, h = 520;
  ASSERT_EQ(bmp.size(), 54u + w * h * 2);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 2), 54u + w * h * 2);
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), static_cast<uint32_t>(w));
  EXPECT_EQ(U32(bmp, 22), static_cast<uint32_t>(h));
  EXPECT_EQ(bmp[28], 16);
  EXPECT_EQ(U32(bmp, 30), 0u);

  EXPECT_EQ(Pixel(bmp, w, h, 0, 200), (std::array<int, 3>{128 >> 3, 128 >> 3, 192 >> 3}));  // frame
  EXPECT_EQ(Pixel(bmp, w, h, 60, 300), (std::array<int, 3>{0, 0, 0}));                       // vertical axis
  EXPECT_EQ(Pixel(bmp, w, h, 400, h - 40), (std::array<int, 3>{0, 0, 0}));                   // time axis
  EXPECT_EQ(Pixel(bmp, w, h, 700, 100), (std::array<int, 3>{31, 31, 31}));                   // background
  // The first value, 40 of a 0..45 scale, with its marker at the left end.
  int y = (h - 40) - 40 * ((h - 40) - 45) / 45;
  EXPECT_EQ(Pixel(bmp, w, h, 60, y - 1), (std::array<int, 3>{35 >> 3, 108 >> 3, 152 >> 3}));
  // A red series line halfway to the second point.
  int y2 = (h - 40) - 10 * ((h - 40) - 45) / 45;
  int xm = 60 + (w - 55 - 60) / 4;
  bool red = false;
  for (int dy = -2; dy <= 2; ++dy) red = red || Pixel(bmp, w, h, xm, (y + y2) / 2 + dy) == std::array<int, 3>{31, 0, 0};
  EXPECT_TRUE(red);

  spec.path = folder.path() + "missing/chart.bmp";
  EXPECT_FALSE(DrawChart(spec));
}

}  // namespace
}  // namespace corvane::histora
