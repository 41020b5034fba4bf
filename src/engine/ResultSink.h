// The messages of the monitor engine's worker threads to the thread that
// owns the engine (the map view's UI thread, or mbtool's main thread), and
// the queue that carries them where no toolkit does.
//
// Threads: post is called by worker threads (and by the owner thread for
// refusals); the owner thread takes the messages and hands each to
// MonitorEngine::HandleResult. MessageQueue: Post from any thread, Wait and
// TakeAll from the owner thread; its mutex guards the queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map/MapNode.h"

namespace corvane {

// WM_MONITOR_RESULT codes.
inline constexpr int kCodeHop = 1;           // HopRecord, or none when the trace ended unanswered
inline constexpr int kCodeRouteScanEnd = 2;  // the scan walked off the node list
inline constexpr int kCodeInProgress = 3;    // node: an address slot is being checked
inline constexpr int kCodeTraceEnded = 4;    // the trace thread ended
inline constexpr int kCodeSnmp = 5;          // node: repaint; none: the SNMP scan ended
inline constexpr int kCodeCheckLine = 6;    // node: draw the transient check line (worker threads never draw)
inline constexpr int kCodeSnmpCheckLine = 7;  // node: draw the SNMP scan's check line
inline constexpr int kCodeAttempt = 10000;  // + slot: attempt display; 10000 and no node: check ended
inline constexpr int kCodeSlotDone = 20000;  // + slot: alarm decision and record

// One hop of a route trace.
struct HopRecord {
  std::string address;  // dotted text; empty when nobody answered
  int ttl = 0;
  int rtt = -1;
  int status = -1;  // Echo status: 0 target, 11013 router, other: no answer
};

struct MonitorMessage {
  int code = 0;
  NodePtr node;
  std::unique_ptr<HopRecord> hop;
  // Attempt and slot messages: the round-trip time they report, taken when
  // posted (the node's nRtt moves on with the next attempt).
  int rtt = -1;
};

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void post(int code, NodePtr node, std::unique_ptr<HopRecord> hop = nullptr, int rtt = -1) = 0;
  // Several messages, in their order (they are moved out); the default
  // posts them one by one.
  virtual void postAll(std::vector<MonitorMessage>& messages);
};

// While messages keep coming (found within the last millisecond), the taker
// looks again after at most 1 ms instead of being woken for each message: a
// check posts after every echo, and waking a thread costs more than a
// loopback echo. Messages without a pointer (the end of a run or a trace)
// wake it at once. An idle queue sleeps until woken (no polling).
class MessageQueue : public ResultSink {
 public:
  void post(int code, NodePtr node, std::unique_ptr<HopRecord> hop = nullptr, int rtt = -1) override;
  // All of them under one lock.
  void postAll(std::vector<MonitorMessage>& messages) override;
  // Waits up to `ms` (< 0: no limit) for a message; true when one is there.
  bool Wait(int ms);
  // Wakes a Wait without a message.
  void Wake();
  // The messages in their order. The taker hands the posters a fresh
  // buffer of the last batch's size, so that posting allocates nothing.
  std::vector<MonitorMessage> TakeAll();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<MonitorMessage> queue_;
  size_t spare_ = 64;  // the taker's: the capacity of the next buffer
  bool woken_ = false;
  bool sleeping_ = false;                                // the taker waits to be woken
  std::chrono::steady_clock::time_point lastMessage_{};  // the taker last found messages
};

}  // namespace corvane
