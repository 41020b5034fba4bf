// SNMP values as the session layer hands them over, and the texts made of
// them: the monitors' value texts, the browser's value texts, the up-time
// text, and the dotted OID text both ways.
//
// Threads: plain data and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The syntax codes of SNMP values (BER tags).
inline constexpr uint8_t kSnmpInteger = 0x02;
inline constexpr uint8_t kSnmpOctetString = 0x04;
inline constexpr uint8_t kSnmpNull = 0x05;
inline constexpr uint8_t kSnmpObjectId = 0x06;
inline constexpr uint8_t kSnmpIpAddress = 0x40;
inline constexpr uint8_t kSnmpCounter32 = 0x41;
inline constexpr uint8_t kSnmpGauge32 = 0x42;
inline constexpr uint8_t kSnmpTimeTicks = 0x43;
inline constexpr uint8_t kSnmpOpaque = 0x44;
inline constexpr uint8_t kSnmpNsapAddress = 0x45;
inline constexpr uint8_t kSnmpCounter64 = 0x46;
inline constexpr uint8_t kSnmpUInteger32 = 0x47;
inline constexpr uint8_t kSnmpNoSuchObject = 0x80;
inline constexpr uint8_t kSnmpNoSuchInstance = 0x81;
inline constexpr uint8_t kSnmpEndOfMibView = 0x82;

// The agent's up time in hundredths of a second.
inline constexpr std::string_view kSysUpTimeOid = "1.3.6.1.2.1.1.3.0";

// The longest value text kept, in bytes of the agent's octets.
inline constexpr size_t kSnmpValueTextMax = 255;
// The longest OID text of a received binding.
inline constexpr size_t kSnmpBindingOidMax = 99;
// The most sub-identifiers an OID may have.
inline constexpr size_t kSnmpOidMaxLength = 128;

struct SnmpValue {
  uint8_t syntax = kSnmpNull;
  int64_t integer = 0;            // INTEGER (signed), the unsigned 32-bit kinds, Counter64
  std::string octets;             // OCTET STRING, Opaque, NsapAddress, IpAddress (raw bytes)
  std::vector<uint32_t> oid;      // OBJECT IDENTIFIER
};

// One binding of a reply: its OID as dotted text and its value.
struct SnmpBinding {
  std::string oid;
  SnmpValue value;
};

// Who reads the value: the two tables differ in a few words and in what an
// unknown syntax gives.
enum class SnmpTextStyle {
  kMonitor,  // the node's monitors and mbtool: an unknown syntax gives ""
  kBrowser,  // the SNMP page: an unknown syntax gives none (the old text stays)
};

// The value as UTF-8 text (octets are read as GBK, at most 255 of them).
std::optional<std::string> SnmpValueText(const SnmpValue& value, SnmpTextStyle style);

// "活动时间: %d天%d小时%d分%d秒" for a TimeTicks value text (hundredths of a
// second, read as its leading number); none below one second.
std::optional<std::string> SnmpUpTimeText(std::string_view hundredths);

// Dotted decimal text of an OID, "1.3.6.1"; `maxChars` cuts it.
std::string OidText(const std::vector<uint32_t>& oid, size_t maxChars = std::string::npos);
// Parses dotted decimal text (an optional leading '.'); none unless every
// part is a number below 2^32 and there are 2 to 128 of them.
std::optional<std::vector<uint32_t>> ParseOidText(std::string_view text);

// The number at the start of a text (after blanks, with an optional sign),
// 0 when there is none; saturates instead of overflowing.
long long LeadingNumber(std::string_view text);

}  // namespace corvane
