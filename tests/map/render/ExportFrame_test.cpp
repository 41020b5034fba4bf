/*
 * Checks the arithmetic behind an exported picture: the frame that ExportFrameFor puts around the
 * node icons, and the positions that GridLines returns for a given length.
 */
#include "map/render/ExportFrame.h"

#include <gtest/gtest.h>

#include "map/render/MapGrid.h"

namespace corvane {
namespace {

// The growth is 4 - n % 4, so a side that already is a multiple of four still gains 4: a single
// icon gives 3*32 - 0 + 32 = 128, then 132. The offsets move the first icon to 32,32, as in 32 -
// 100 = -68.
TEST(ExportFrame, FramesTheNodesWithTheGrowthRule) {
  struct Case {
    const char* what;
    std::vector<RECT32> icons;
    ExportFrame want;
  } cases[] = {
      // 3*32 - 100 + 500 = 496 grows by 4; 2*32 - 50 + 300 = 314 grows by 2.
      {"nodes spanning 100..500 x 50..300", {{100, 50, 132, 82}, {468, 268, 500, 300}}, {500, 316, -68, -18}},
      {"one node at the origin", {{0, 0, 32, 32}}, {132, 100, 32, 32}},
      {"no nodes", {}, {100, 68, 32, 32}},
      {"negative positions", {{-40, -10, -8, 22}}, {132, 100, 72, 42}},
  };
  for (const Case& c : cases) {
    auto frame = ExportFrameFor(c.icons, 32, 32);
    ASSERT_TRUE(frame) << c.what;
    EXPECT_EQ(*frame, c.want) << c.what;
    EXPECT_EQ(frame->width % 4, 0);
    EXPECT_EQ(frame->height % 4, 0);
  }
}

TEST(ExportFrame, NodesFarOutsideTheAreaAreRefused) {
  EXPECT_FALSE(ExportFrameFor({{0, 0, 32, 32}, {2000000000, 0, 2000000032, 32}}, 32, 32));
  // The span of this icon does not fit into 32 bits, so it must not wrap to a small size.
  EXPECT_FALSE(ExportFrameFor({{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}, 32, 32));
  EXPECT_FALSE(ExportFrameFor({{0, 0, 32, 32}, {20000, 20000, 20032, 20032}}, 32, 32));  // 400 M pixels
}

// The flag is set on every second line: 40 and 2600 have it, 20 and 2580 do not.
TEST(MapGrid, LinesEveryTwentyUpToTheFirstMultipleNotBelowTheArea) {
  auto lines = GridLines(2600);
  ASSERT_EQ(lines.size(), 130u);
  EXPECT_EQ(lines.front(), (GridLine{20, false}));
  EXPECT_EQ(lines[1], (GridLine{40, true}));
  EXPECT_EQ(lines.back(), (GridLine{2600, true}));
  EXPECT_EQ(GridLines(2590).back(), (GridLine{2600, true}));
  EXPECT_EQ(GridLines(2581).back(), (GridLine{2600, true}));
  EXPECT_EQ(GridLines(2580).back(), (GridLine{2580, false}));
  EXPECT_TRUE(GridLines(0).empty());
}

}  // namespace
}  // namespace corvane
