/*
 * Tests the pure functions that turn SNMP values and OIDs into text and back, with no agent or
 * socket involved. Small builders make a value of a given syntax, and tables pair inputs with the
 * expected result. The cases concentrate on the edges: top values of unsigned types, cuts inside a
 * double-byte character, and malformed or overlong input.
 */
#include "engine/snmp/SnmpValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvane {
namespace {

// Fills only the integer member. Unsigned 64-bit values are passed as their bit pattern, so -1
// stands for 18446744073709551615.
SnmpValue Int(uint8_t syntax, int64_t n) {
  SnmpValue v;
  v.syntax = syntax;
  v.integer = n;
  return v;
}
SnmpValue Bytes(uint8_t syntax, std::string octets) {
  SnmpValue v;
  v.syntax = syntax;
  v.octets = std::move(octets);
  return v;
}
SnmpValue Oid(std::vector<uint32_t> oid) {
  SnmpValue v;
  v.syntax = kSnmpObjectId;
  v.oid = std::move(oid);
  return v;
}

// One value with its expected text in each of the two styles. An empty optional means no text at
// all, which differs from an empty string: the unknown syntax gives "" in one style and nothing in
// the other.
struct TextCase {
  const char* what;
  SnmpValue value;
  std::optional<std::string> monitor;
  std::optional<std::string> browser;
};

TEST(SnmpValueText, EachSyntaxInBothTables) {
  // Written out in full it is longer than 29 characters. The cut falls right after the first
  // 1234567, so the expected text ends on a whole number.
  const std::vector<uint32_t> longOid = {1, 3, 6, 1, 4, 1, 8072, 9999, 1234567, 1234567, 1234567};
  const TextCase cases[] = {
      {"negative INTEGER", Int(kSnmpInteger, -42), "-42", "-42"},
      {"Counter32 of three thousand million", Int(kSnmpCounter32, 3000000000LL), "3000000000", "3000000000"},
      {"Gauge32 at its top", Int(kSnmpGauge32, 4294967295LL), "4294967295", "4294967295"},
      {"TimeTicks", Int(kSnmpTimeTicks, 9006100), "9006100", "9006100"},
      {"UInteger32", Int(kSnmpUInteger32, 7), "7", "7"},
      {"Counter64 at its top", Int(kSnmpCounter64, -1), "18446744073709551615", "18446744073709551615"},
      {"OCTET STRING", Bytes(kSnmpOctetString, "12abc"), "12abc", "12abc"},
      {"OCTET STRING in GBK", Bytes(kSnmpOctetString, "\xd6\xd0\xce\xc4"), "中文", "中文"},
      {"Opaque", Bytes(kSnmpOpaque, "op"), "op", "op"},
      {"NsapAddress", Bytes(kSnmpNsapAddress, "ns"), "ns", "ns"},
      {"NULL", SnmpValue{}, "Null Value!", "NULL VALUE!"},
      {"OBJECT IDENTIFIER", Oid({1, 3, 6, 1, 4, 1, 8072}), "1.3.6.1.4.1.8072", "1.3.6.1.4.1.8072"},
      {"OBJECT IDENTIFIER cut to 29 characters", Oid(longOid), "1.3.6.1.4.1.8072.9999.1234567",
       "1.3.6.1.4.1.8072.9999.1234567"},
      {"IpAddress", Bytes(kSnmpIpAddress, std::string("\xc0\x00\x02\x07", 4)), "192.0.2.7", "192.0.2.7"},
      {"IpAddress too short", Bytes(kSnmpIpAddress, "\x01"), "", ""},
      {"noSuchObject", SnmpValue{kSnmpNoSuchObject, 0, {}, {}}, "Agent No Suport ", "Agent No Suport "},
      {"noSuchInstance", SnmpValue{kSnmpNoSuchInstance, 0, {}, {}}, "Object No Exist", "Object No exist"},
      {"endOfMibView", SnmpValue{kSnmpEndOfMibView, 0, {}, {}}, "No Value Returned", "No Value Returned"},
      {"unknown syntax", SnmpValue{0x30, 0, {}, {}}, "", std::nullopt},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(SnmpValueText(c.value, SnmpTextStyle::kMonitor), c.monitor) << c.what;
    EXPECT_EQ(SnmpValueText(c.value, SnmpTextStyle::kBrowser), c.browser) << c.what;
  }
}

TEST(SnmpValueText, LongStringsAreCutTo255OctetsOnACharacterBoundary) {
  EXPECT_EQ(SnmpValueText(Bytes(kSnmpOctetString, std::string(65536, 'x')), SnmpTextStyle::kMonitor)->size(), 255u);
  // 127 double-byte characters and a first byte that would be cut in half.
  std::string gbk;
  // 128 characters of two octets make 256. A plain cut at 255 would leave the first byte of the
  // last character, so that character is dropped whole and 127 remain, three bytes each in UTF-8.
  for (int i = 0; i < 128; ++i) gbk += "\xd6\xd0";
  const std::string text = *SnmpValueText(Bytes(kSnmpOctetString, gbk), SnmpTextStyle::kMonitor);
  EXPECT_EQ(text.size(), 127u * 3);  // 127 times "中" in UTF-8, no broken character
}

// The input is in hundredths of a second and the fraction is dropped. 4294967295 gives 42949672
// seconds: 497 days leave 8872, which is 2 hours, 27 minutes and 52 seconds. Less than 100 gives
// no text.
TEST(SnmpUpTimeText, DaysHoursMinutesSecondsAndNothingUnderASecond) {
  const struct {
    const char* hundredths;
    std::optional<std::string> text;
  } cases[] = {
      {"9006100", "活动时间: 1天1小时1分1秒"},
      {"100", "活动时间: 0天0小时0分1秒"},
      {"99", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"4294967295", "活动时间: 497天2小时27分52秒"},
  };
  for (const auto& c : cases) EXPECT_EQ(SnmpUpTimeText(c.hundredths), c.text) << c.hundredths;
}

TEST(ParseOidText, OnlyDottedNumbers) {
  // Builds 128 numbers, the longest OID accepted; the table adds one more to see it refused.
  std::string longest = "1";
  for (int i = 1; i < 128; ++i) longest += ".1";
  // One leading dot is allowed, but a single number, an empty part, a sign or a space is not. A
  // part may go up to 4294967295, and one more is refused.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"1.3.6.1.2.1.1.3.0", true},  {".1.3.6.1", true},     {longest, true},       {longest + ".1", false},
      {"1.3.4294967295", true},     {"1.3.4294967296", false}, {"1", false},       {"", false},
      {"1..3", false},              {"1.3.", false},        {"sysUpTime.0", false}, {"1.3.6a", false},
      {" 1.3.6", false},            {"1.3.-6", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOidText(c.text).has_value(), c.ok) << c.text;
  // The leading dot is not kept when the OID is written back.
  EXPECT_EQ(OidText(*ParseOidText(".1.3.6.1")), "1.3.6.1");
}

// Leading blanks and a minus sign are accepted. Text without a number at its start gives 0, and a
// number too large for long long stops at the maximum instead of wrapping.
TEST(LeadingNumber, DigitsAtTheStartOnly) {
  const struct {
    const char* text;
    long long n;
  } cases[] = {{"12abc", 12}, {"abc12", 0}, {"", 0}, {"81", 81}, {"-5x", -5}, {"  7", 7},
               {"99999999999999999999999", std::numeric_limits<long long>::max()}};
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.n) << c.text;
}

}  // namespace
}  // namespace corvane
