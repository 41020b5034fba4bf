#include "foundation/OidList.h"

#include <gtest/gtest.h>

#include "foundation/GbkCodec.h"

namespace corvane {
namespace {

TEST(OidList, LineRule) {
  struct Case {
    std::string line;
    const char* kept;  // nullptr: skipped
  } cases[] = {
      {"sysDescr:1.3.6.1.2.1.1.1.0", "sysDescr:1.3.6.1.2.1.1.1.0"},
      {"ab:1.2", "ab:1.2"},     // a two-character name is enough
      {"a:1.2", nullptr},       // a one-character name is not
      {" a b :1.2", "ab:1.2"},  // spaces go before the test
      {"sys Up Time : 1.3.6.1.2.1.1.3.0 \r", "sysUpTime:1.3.6.1.2.1.1.3.0"},
      {"\tifNumber:1.3.6.1.2.1.2.1.0\t", "ifNumber:1.3.6.1.2.1.2.1.0"},
      {":1.2", nullptr},
      {"noColon", nullptr},
      {"ab:", "ab:"},  // an empty OID is still a kept line
      {"ab:c:d", "ab:c:d"},
      {"", nullptr},
      {" \t ", nullptr},
      {Utf8ToGbk("系统描述:1.3.6.1.2.1.1.1.0"), "系统描述:1.3.6.1.2.1.1.1.0"},
      {Utf8ToGbk("系:1.3"), "系:1.3"},  // one character, but two bytes before the ':'
      {std::string("ab:1\0zz:9", 9), "ab:1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = ParseOidList(c.line + "\n");
    if (c.kept) {
      EXPECT_EQ(got, std::vector<std::string>{c.kept}) << c.line;
    } else {
      EXPECT_TRUE(got.empty()) << c.line;
    }
  }
}

TEST(OidList, FileOrderAndLongLines) {
  // A line is taken up to 511 bytes; its rest is not read as a line of its own.
  std::string longLine = "ab:" + std::string(508, '1') + "zz:9.9";
  std::string bytes = "sysName:1.3.6.1.2.1.1.5.0\r\n" + longLine + "\r\nx\r\nsysLocation:1.3.6.1.2.1.1.6.0";
  std::vector<std::string> got = ParseOidList(bytes);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "sysName:1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(got[1], "ab:" + std::string(508, '1'));
  EXPECT_EQ(got[2], "sysLocation:1.3.6.1.2.1.1.6.0");
}

TEST(OidList, SplitAtFirstColon) {
  OidEntry e = SplitOidLine("sysDescr:1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(e.name, "sysDescr");
  EXPECT_EQ(e.oid, "1.3.6.1.2.1.1.1.0");
  e = SplitOidLine("ab:c:d");
  EXPECT_EQ(e.name, "ab");
  EXPECT_EQ(e.oid, "c:d");
}

TEST(OidList, ShippedFile) {
  std::vector<std::string> got = LoadOidList(CORVANE_TEST_DATA "/../../data/Snmp.oid");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "sysDescr:1.3.6.1.2.1.1.1.0");
  for (const std::string& line : got) EXPECT_NE(SplitOidLine(line).oid, "") << line;
  EXPECT_TRUE(LoadOidList("/nonexistent/Snmp.oid").empty());
}

}  // namespace
}  // namespace corvane
