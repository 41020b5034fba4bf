// SnmpSession: SNMP version 1 conversations over net-snmp's single-session
// API, one at a time: open, build a binding list, build a request, send it
// to an agent with a community, receive the reply into bindings, close.
// Failures are logged at level Error without the status-bar echo, with the
// library's error number; the ones marked in the .cpp clear the ready flag
// for the life of the object.
//
// Threads and ownership:
// - One user thread owns the object (the SNMP scan's worker, the SNMP page's
//   UI thread) and makes every call except Receive, which the reply callback
//   may call on the reply thread.
// - Each object owns one UDP transport (a net-snmp session opened at the
//   first Send, closed by the destructor) and a reply thread (started by the
//   constructor, joined by the destructor) that waits on it, reads replies
//   and hands each to the callback given to Open, on the reply thread. A
//   callback that needs another thread (the page's UI thread) posts there
//   and calls Receive from that thread later: the reply is queued until read.
// - Each request names its agent itself, so one transport serves every
//   agent of a scan: no socket is opened per conversation. Only the reply to
//   the current conversation's request is taken; one that arrives after
//   Close (a late answer to a request whose wait ran out) or a duplicate is
//   dropped by its request id.
// - sessionMutex_ guards the net-snmp session; queueMutex_ guards the
//   replies and the awaited request id; callbackMutex_ is held while a
//   callback runs, so that Close returns only when no callback of the closed
//   conversation runs or will run.
// - The library is initialised once per process (SnmpStartup); call it in
//   main() before any thread starts; the constructor calls it as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/snmp/SnmpValue.h"

struct snmp_pdu;
struct snmp_session;

namespace corvane {

inline constexpr int kSnmpGet = 0xA0;
inline constexpr int kSnmpSet = 0xA3;
inline constexpr int kSnmpDefaultPort = 161;

// Initialises net-snmp once for the process: no configuration files, no
// MIB files (OIDs are numeric), no persistent state. Safe to call again.
void SnmpStartup();

// True for an agent address the layer sends to: a dotted IPv4 address or a
// host name of letters, digits, '.' and '-' that does not start with '-'.
bool IsSnmpAgentAddress(std::string_view address);

class SnmpSession {
 public:
  using ReplyCallback = std::function<void()>;

  // `port` is the agents' UDP port (161; tests use their own agent's).
  explicit SnmpSession(int port = kSnmpDefaultPort);
  ~SnmpSession();
  SnmpSession(const SnmpSession&) = delete;
  SnmpSession& operator=(const SnmpSession&) = delete;

  bool Ready() const { return ready_; }
  bool IsOpen() const { return open_; }
  int ReceivedCount() const { return received_; }

  // Opens a conversation whose replies go to `onReply` on the reply thread.
  bool Open(ReplyCallback onReply);
  // A new binding list with its first OID; a value makes it an OCTET STRING
  // (for SET).
  bool CreateVbl(std::string_view oid, const std::optional<std::string>& value = std::nullopt);
  // Appends an OID without a value.
  bool AddVb(std::string_view oid);
  // A request of `type` (kSnmpGet, kSnmpSet) over the list; returns the
  // ready flag.
  bool CreateRequest(int type, int errorStatus = 0, int errorIndex = 0);
  // Sends the request to `address` with `community`; frees the request and
  // the list whatever happens, so the next request needs a new list.
  bool Send(const std::string& address, const std::string& community);
  // Takes the next reply: its bindings, at most `slots` of them, into `out`.
  // True only when nothing failed. The reply's error status is not examined.
  bool Receive(std::vector<SnmpBinding>& out, size_t slots);
  // Ends the conversation: pending and queued replies are dropped.
  void Close();

 private:
  static int OnLibraryReply(int op, ::snmp_session*, int reqid, ::snmp_pdu* pdu, void* magic);
  void ReplyLoop();
  void Wake();
  bool OpenTransport(const std::string& endpoint);
  void FreeRequest();
  void DropReplies();

  const int port_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> open_{false};
  std::atomic<int> received_{0};

  struct Binding {
    std::vector<uint32_t> oid;
    std::optional<std::string> value;
  };
  std::vector<Binding> vbl_;
  bool haveVbl_ = false;
  snmp_pdu* request_ = nullptr;

  std::mutex sessionMutex_;
  void* session_ = nullptr;  // net-snmp single session: the transport

  std::mutex callbackMutex_;
  ReplyCallback onReply_;  // guarded by callbackMutex_

  // Guarded by queueMutex_: the request id whose reply is awaited (0: none,
  // or already answered) and the replies taken but not yet read.
  std::mutex queueMutex_;
  long awaited_ = 0;
  long current_ = 0;          // the current conversation's request id (0: closed)
  bool unannounced_ = false;  // a reply taken, its callback not yet called
  std::deque<snmp_pdu*> replies_;

  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> quit_{false};
  std::thread replyThread_;
};

}  // namespace corvane
