/*
 * Turns SNMP values into display text and converts OIDs between number lists and dotted text.
 * SnmpValueText chooses a format by syntax code and hands object identifiers to OidText;
 * SnmpUpTimeText reads its input through LeadingNumber. Nothing here keeps state, and a result of
 * none is distinct from an empty string.
 */
#include "engine/snmp/SnmpValue.h"

#include <cinttypes>
#include <climits>
#include <cstdio>

#include "foundation/GbkCodec.h"

namespace corvane {

std::optional<std::string> SnmpValueText(const SnmpValue& v, SnmpTextStyle style) {
  const bool browser = style == SnmpTextStyle::kBrowser;
  char text[32];
  switch (v.syntax) {
    case kSnmpInteger:
      // Narrowed as signed, 0xFFFFFFFF prints as -1; the unsigned 32-bit kinds below print the
      // same bits as 4294967295.
      std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(v.integer));
      return text;
    case kSnmpOctetString:
    case kSnmpOpaque:
    case kSnmpNsapAddress:
      // The cut comes before the conversion because the limit counts GBK octets; the UTF-8 result
      // may be longer.
      return GbkToUtf8(CutGbk(v.octets, kSnmpValueTextMax));
    case kSnmpNull:
      return browser ? "NULL VALUE!" : "Null Value!";
    case kSnmpObjectId:
      return OidText(v.oid, 29);  // the 30-byte text buffer of both readers
    case kSnmpIpAddress: {
      if (v.octets.size() < 4) return std::string();
      const auto* b = reinterpret_cast<const unsigned char*>(v.octets.data());
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
      return text;
    }
    case kSnmpCounter32:
    case kSnmpGauge32:
    case kSnmpTimeTicks:
    case kSnmpUInteger32:
      std::snprintf(text, sizeof text, "%" PRIu32, static_cast<uint32_t>(v.integer));
      return text;
    case kSnmpCounter64:
      std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(v.integer));
      return text;
    case kSnmpNoSuchObject:
      return "Agent No Suport ";
    case kSnmpNoSuchInstance:
      return browser ? "Object No exist" : "Object No Exist";
    case kSnmpEndOfMibView:
      return "No Value Returned";
    default:
      if (browser) return std::nullopt;
      return std::string();
  }
}

std::optional<std::string> SnmpUpTimeText(std::string_view hundredths) {
  // Whole seconds only: "99" gives 0 and so none, while "9006100" gives 90061 seconds, shown as 1
  // day, 1 hour, 1 minute and 1 second.
  const long long seconds = LeadingNumber(hundredths) / 100;
  if (seconds <= 0) return std::nullopt;
  char text[96];
  std::snprintf(text, sizeof text, "活动时间: %lld天%lld小时%lld分%lld秒", seconds / 86400, seconds % 86400 / 3600,
                seconds % 3600 / 60, seconds % 60);
  return text;
}

std::string OidText(const std::vector<uint32_t>& oid, size_t maxChars) {
  std::string text;
  for (size_t i = 0; i < oid.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(oid[i]);
    // The last part added may overshoot the limit, so the cut below can end inside a number.
    if (text.size() >= maxChars) break;
  }
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

std::optional<std::vector<uint32_t>> ParseOidText(std::string_view text) {
  if (!text.empty() && text.front() == '.') text.remove_prefix(1);
  std::vector<uint32_t> oid;
  size_t i = 0;
  while (true) {
    // Each part must start with a digit, so "", "1..3" and "1.3." give none.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    uint64_t part = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      part = part * 10 + static_cast<uint64_t>(text[i] - '0');
      // Checked after each digit, so the 64-bit accumulator cannot wrap however long the digits
      // run.
      if (part > UINT32_MAX) return std::nullopt;
      ++i;
    }
    if (oid.size() == kSnmpOidMaxLength) return std::nullopt;
    oid.push_back(static_cast<uint32_t>(part));
    if (i == text.size()) break;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
  if (oid.size() < 2) return std::nullopt;
  return oid;
}

long long LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int d = text[i] - '0';
    // Tested before multiplying, since signed overflow is undefined; the cap of LLONG_MAX also
    // keeps the negation below in range.
    if (n > (LLONG_MAX - d) / 10) {
      n = LLONG_MAX;
      break;
    }
    n = n * 10 + d;
  }
  return negative ? -n : n;
}

}  // namespace corvane
