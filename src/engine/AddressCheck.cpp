/*
 * Keeps the running count of one address's echo attempts and turns it into result fields and a
 * state. Count is called once per attempt and tells when to stop early; Write then derives loss,
 * average and state from the totals. A TCP check has a single attempt and writes its result
 * directly.
 */
#include "engine/AddressCheck.h"

#include <algorithm>
#include <ctime>

#include "engine/CheckAlarm.h"
#include "engine/ResultFields.h"

namespace corvane {

EchoTally::EchoTally(const AppSettings& settings)
    : s_(&settings),
      limit_(std::min(std::max(settings.PingPackets, settings.NetOutTimes), settings.PingPackets)) {}

bool EchoTally::Count(MapNode& node, ADDRINFO& a, int rtt) {
  ++sent_;
  Put(node.nRtt, rtt);
  Put(a.nSent, sent_);
  Put(node.nLastSent, sent_);
  if (rtt < 0) {
    // previousFailed_ starts true, so failures from the first attempt on count in full: three give
    // a run of 3. After an answer the first failure only sets the flag, so two failures give 1.
    if (previousFailed_) ++failureRun_;
    previousFailed_ = true;
    ++lost_;
  } else {
    failureRun_ = 0;
    previousFailed_ = false;
    ++answered_;
    sum_ += rtt;
    largest_ = std::max(largest_, rtt);
    smallest_ = std::min(smallest_, rtt);
  }
  // lost_ never falls, so one loss keeps clean_ at 0 for the rest of the tally.
  clean_ = lost_ == 0 ? clean_ + 1 : 0;
  return failureRun_ >= s_->NetOutTimes || clean_ >= s_->PingOkPackets;
}

void EchoTally::Write(MapNode& node, ADDRINFO& a) const {
  const int sent = Get(a.nSent);
  Put(a.nLost, lost_);
  Put(a.nMaxRtt, largest_);
  Put(a.nMinRtt, answered_ == 0 ? 0 : smallest_);
  const int avg = answered_ == 0 ? 0 : static_cast<int>(sum_ / answered_);
  Put(a.nAvgRtt, avg);
  // Integer division rounds down: 1 lost of 3 sent gives 33.
  const int lossRate = sent == 0 ? 0 : lost_ * 100 / sent;
  Put(a.nLossRate, lossRate);
  Put(a.tChecked, static_cast<int32_t>(std::time(nullptr)));
  // The order decides when several limits are passed: down comes before lossy, and lossy before
  // slow.
  int state = kStateGood;
  if (failureRun_ >= s_->NetOutTimes)
    state = kStateDown;
  else if (lossRate > s_->LostRateFlag)
    state = kStateLossy;
  else if (avg > s_->RTTFlag)
    state = kStateSlow;
  Put(a.nState, state);
  Put(node.nRtt, state == kStateDown ? -1 : avg);
}

void WriteTcpResult(MapNode& node, ADDRINFO& a, int ms) {
  Put(node.nRtt, ms);
  Put(a.nMaxRtt, ms);
  Put(a.nMinRtt, ms);
  Put(a.nAvgRtt, ms);
  Put(a.nSent, 1);
  Put(a.nLost, ms < 0 ? 1 : 0);
  Put(a.nLossRate, ms < 0 ? 100 : 0);
  Put(a.nState, ms < 0 ? kStateTcpDown : kStateGood);
  Put(a.tChecked, static_cast<int32_t>(std::time(nullptr)));
}

}  // namespace corvane
