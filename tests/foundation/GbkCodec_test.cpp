#include "foundation/GbkCodec.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// "网络" in GBK is CD F8 C2 E7.
const std::string kGbkNetwork = "\xCD\xF8\xC2\xE7";

TEST(GbkCodec, RoundTripsChineseAndAscii) {
  EXPECT_EQ(GbkToUtf8(kGbkNetwork + "ok"), "网络ok");
  EXPECT_EQ(Utf8ToGbk("网络ok"), kGbkNetwork + "ok");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("网络 ok")), "网络 ok");
}

TEST(GbkCodec, InvalidInputIsReplacedNotDropped) {
  // A lone lead byte at the end and a byte GBK never uses.
  EXPECT_EQ(GbkToUtf8("a\xCD"), "a\xEF\xBF\xBD");
  EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  bool lossy = false;
  EXPECT_EQ(Utf8ToGbk("a😀b", &lossy), "a?b");
  EXPECT_TRUE(lossy);
  Utf8ToGbk("网络", &lossy);
  EXPECT_FALSE(lossy);
}

TEST(GbkCodec, CutsOnCharacterBoundaries) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {kGbkNetwork, 3, "\xCD\xF8"},
      {kGbkNetwork, 4, kGbkNetwork},
      {"a" + kGbkNetwork, 2, "a"},
      {"abc", 1, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutGbk(c.text, c.max), c.expected) << c.max;
  EXPECT_EQ(CutUtf8("a网", 3), "a");
  EXPECT_EQ(CutUtf8("a网", 4), "a网");
}

TEST(GbkCodec, FixedFieldsAreCutAndTerminated) {
  char field[4];
  Utf8ToGbkField("网络", field, sizeof field);  // 4 bytes do not fit with the NUL
  EXPECT_EQ(std::string(field), "\xCD\xF8");
  EXPECT_EQ(field[3], '\0');
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(GbkFieldToUtf8(unterminated, 3), "abc");
}

}  // namespace
}  // namespace corvane
