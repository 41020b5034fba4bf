// An SNMP v1 agent for the late-reply cases, on a free loopback port: it
// holds the first request it gets (its retransmissions too); when a request
// with another id comes, it answers the held one first ("late", as after its
// wait ran out) and 200 ms later the new one ("fresh"). Each answer has one OCTET
// STRING binding of sysName (kHeldAnswerOid).
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "foundation/Event.h"

namespace corvane::test {

inline constexpr const char* kHeldAnswerOid = "1.3.6.1.2.1.1.5.0";

class HeldAnswerAgent {
 public:
  HeldAnswerAgent();
  ~HeldAnswerAgent();
  HeldAnswerAgent(const HeldAnswerAgent&) = delete;
  HeldAnswerAgent& operator=(const HeldAnswerAgent&) = delete;

  int Port() const { return port_; }
  Event firstHeld{true};    // the first request has come
  Event bothAnswered{true};  // the late and the fresh answer are sent

 private:
  void Serve();
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace corvane::test
