/*
 * Checks how icon names are taken from GBK text: a line is trimmed, dropped when shorter than two
 * bytes, cut at 511 bytes and returned as UTF-8.
 */
#include "foundation/IconList.h"

#include <gtest/gtest.h>

#include "foundation/GbkCodec.h"

namespace corvane {
namespace {

TEST(IconList, LineRule) {
  struct Case {
    std::string line;
    const char* kept;  // nullptr: skipped
  } cases[] = {
      {"Router", "Router"},
      {"  Switch \r", "Switch"},
      {"PC", "PC"},    // two bytes are taken
      {"x", nullptr},  // one byte is not
      {" x \t", nullptr},
      {"", nullptr},
      {"Core Router", "Core Router"},  // inner blanks stay
      {Utf8ToGbk("默认"), "默认"},
      {Utf8ToGbk("网"), "网"},  // one character of two bytes
      {std::string("ab\0cd", 5), "ab"},
  };
  // The length rule counts GBK bytes, which is why the single character 网 passes and "x" does not.
  for (const Case& c : cases) {
    std::vector<std::string> got = ParseIconList(c.line + "\n");
    if (c.kept) {
      EXPECT_EQ(got, std::vector<std::string>{c.kept}) << c.line;
    } else {
      EXPECT_TRUE(got.empty()) << c.line;
    }
  }
}

TEST(IconList, LongLineIsCutNotSplit) {
  std::string bytes = std::string(600, 'a') + "\nHub";
  std::vector<std::string> got = ParseIconList(bytes);
  // The 89 bytes beyond the cut are dropped and do not form a line of their own; the last line
  // counts without a line break.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::string(511, 'a'));
  EXPECT_EQ(got[1], "Hub");
  // The cut never splits a double-byte character.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "网";
  got = ParseIconList(Utf8ToGbk(wide));
  ASSERT_EQ(got.size(), 1u);
  // The line has 600 bytes. Byte 511 would be the first half of a character, so 255 whole
  // characters remain.
  EXPECT_EQ(Utf8ToGbk(got[0]).size(), 510u);
}

TEST(IconList, ShippedFile) {
  std::vector<std::string> got = LoadIconList(CORVANE_TEST_DATA "/../../data/icon.dat");
  ASSERT_EQ(got.size(), 36u);
  EXPECT_EQ(got.front(), "Router");
  EXPECT_TRUE(LoadIconList("/nonexistent/icon.dat").empty());
}

}  // namespace
}  // namespace corvane
