// A real SNMP agent for tests and benchmarks: snmpd on a free loopback port
// with a private configuration (no system files), answering fixed values.
// Started by the constructor, stopped by the destructor. Available() is
// false (with Reason()) when snmpd is not installed or does not come up.
#pragma once

#include <sys/types.h>

#include <string>

namespace corvane::test {

// The objects the agent answers (numeric OIDs, no MIB files).
inline constexpr const char* kAgentUpTimeOid = "1.3.6.1.2.1.1.3.0";  // 1 day 1 h 1 min 1 s
inline constexpr const char* kAgentIntegerOid = "1.3.6.1.4.1.8072.9999.1.0";  // INTEGER -42
inline constexpr const char* kAgentCounterOid = "1.3.6.1.4.1.8072.9999.2.0";  // Counter32 3000000000
inline constexpr const char* kAgentStringOid = "1.3.6.1.4.1.8072.9999.3.0";   // "12abc value"
inline constexpr const char* kAgentObjectIdOid = "1.3.6.1.4.1.8072.9999.6.0";  // .1.3.6.1.4.1.8072
inline constexpr const char* kAgentWritableOid = "1.3.6.1.4.1.8072.9999.7.0";  // STRING, rw "private"
inline constexpr const char* kAgentEightyOid = "1.3.6.1.4.1.8072.9999.8.0";   // INTEGER 80
inline constexpr const char* kAgentLongStringOid = "1.3.6.1.4.1.8072.9999.9.0";  // 300 'x'
inline constexpr const char* kAgentMissingOid = "1.3.6.1.4.1.8072.9999.77.0";   // not there

class SnmpAgent {
 public:
  SnmpAgent();
  ~SnmpAgent();
  SnmpAgent(const SnmpAgent&) = delete;
  SnmpAgent& operator=(const SnmpAgent&) = delete;

  bool Available() const { return pid_ > 0; }
  const std::string& Reason() const { return reason_; }
  int Port() const { return port_; }

 private:
  std::string folder_;
  std::string reason_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace corvane::test
