/*
 * Checks the small text rules that notifications depend on: cutting a tagged part out of a
 * message, telling mail addresses from phone numbers, splitting an address list, and spotting
 * characters that would break a mail header. The functions are called with literals and share no
 * state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "notify/NotifyText.h"

namespace corvane::kestrel {
namespace {

struct TagCase {
  const char* text;
  const char* want;
};

// The first opening tag is paired with the first closing tag after it. A closing tag that comes
// earlier is passed over, and nested text ends at the inner close, giving "outer <msg>inner".
TEST(ExtractTag, TagsInAnyCaseNestedOrUnterminated) {
  const TagCase cases[] = {
      {"<msg>Down</msg>", "Down"},
      {"<MSG>Keep Case</Msg>", "Keep Case"},
      {"<mSg> two  blanks </MSg>", " two  blanks "},
      {"no tags at all", ""},
      {"<msg>never closed", ""},
      {"</msg>closed before<msg>", ""},
      {"</msg>early close <msg>late</msg>", "late"},
      {"<msg>outer <msg>inner</msg> rest</msg>", "outer <msg>inner"},
      {"<msg></msg>", ""},
      {"<msg>第一</msg><msg>第二</msg>", "第一"},
      {"<msg>", ""},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(ExtractTag(c.text, "<msg>", "</msg>"), c.want) << c.text;
  }
}

TEST(AddressKinds, AtSignAfterTheFirstCharacterMakesMail) {
  EXPECT_TRUE(IsMailAddress("a@b"));
  // The at sign at index 0 does not count, but the one at index 2 does.
  EXPECT_TRUE(IsMailAddress("@x@y"));
  EXPECT_FALSE(IsMailAddress("@b"));
  EXPECT_FALSE(IsMailAddress("13800000000"));
  EXPECT_FALSE(IsMailAddress(""));
}

TEST(AddressKinds, SplitKeepsEmptyElements) {
  EXPECT_EQ(SplitAddressList("1,,a@b"), (std::vector<std::string>{"1", "", "a@b"}));
  EXPECT_EQ(SplitAddressList("x,"), (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(SplitAddressList("one"), (std::vector<std::string>{"one"}));
}

TEST(AddressKinds, LineBreaksAndNulAreFound) {
  EXPECT_TRUE(HasLineBreakOrNul("a@b\r\nBcc: c@d"));
  EXPECT_TRUE(HasLineBreakOrNul("a@b\n"));
  // The explicit length 5 keeps the NUL and the x in the view; a plain literal would end at the
  // NUL.
  EXPECT_TRUE(HasLineBreakOrNul(std::string_view("a@b\0x", 5)));
  EXPECT_FALSE(HasLineBreakOrNul("a@b;c"));
}

}  // namespace
}  // namespace corvane::kestrel
