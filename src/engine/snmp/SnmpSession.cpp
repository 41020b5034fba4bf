/*
 * Sends SNMP version 1 requests and delivers the replies through a background thread. CreateVbl
 * and AddVb collect bindings, CreateRequest turns them into a PDU, and Send gives it to net-snmp
 * on a transport kept for the current address. ReplyLoop waits on that transport; OnLibraryReply
 * queues a copy of the reply, and ReplyLoop then runs the callback given to Open, so that Receive
 * can take it. Close or a change of address raises generation_, which tells ReplyLoop that its
 * session is gone. Locks nest in the order callbackMutex_, sessionMutex_, queueMutex_.
 */
#include "engine/snmp/SnmpSession.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include "foundation/Log.h"

namespace corvane {
namespace {

// Copies at most this many octets of a string value; the texts use 255.
constexpr size_t kOctetsKept = 1024;

// snmp_sess_error allocates the text, which is freed unused. An error number of 0 becomes
// SNMPERR_GENERR, so a failure is not logged as success.
int LibraryError(void* session) {
  if (!session) return snmp_errno;
  int sysErr = 0, snmpErr = 0;
  char* text = nullptr;
  snmp_sess_error(session, &sysErr, &snmpErr, &text);
  free(text);
  return snmpErr != 0 ? snmpErr : SNMPERR_GENERR;
}

SnmpValue ValueOf(const netsnmp_variable_list& var) {
  SnmpValue v;
  v.syntax = var.type;
  switch (var.type) {
    case ASN_INTEGER:
      if (var.val.integer && var.val_len >= sizeof(long)) v.integer = *var.val.integer;
      break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      // The mask undoes sign extension, so a counter above 2147483647 does not come out negative.
      if (var.val.integer && var.val_len >= sizeof(long))
        v.integer = static_cast<int64_t>(static_cast<unsigned long>(*var.val.integer) & 0xFFFFFFFFul);
      break;
    case ASN_COUNTER64:
      if (var.val.counter64 && var.val_len >= sizeof(counter64))
        v.integer = static_cast<int64_t>((static_cast<uint64_t>(var.val.counter64->high & 0xFFFFFFFFul) << 32) |
                                         (var.val.counter64->low & 0xFFFFFFFFul));
      break;
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
    case ASN_NSAP:
    case ASN_IPADDRESS:
      if (var.val.string)
        v.octets.assign(reinterpret_cast<const char*>(var.val.string), std::min(var.val_len, kOctetsKept));
      break;
    case ASN_OBJECT_ID:
      if (var.val.objid) {
        const size_t n = std::min(var.val_len / sizeof(oid), kSnmpOidMaxLength);
        for (size_t i = 0; i < n; ++i) v.oid.push_back(static_cast<uint32_t>(var.val.objid[i]));
      }
      break;
    default:
      break;
  }
  return v;
}

std::vector<oid> LibraryOid(const std::vector<uint32_t>& parts) { return {parts.begin(), parts.end()}; }

}  // namespace

void SnmpStartup() {
  static std::once_flag once;
  std::call_once(once, [] {
    // These options have to be set before init_snmp, which reads configuration and MIBs according
    // to them.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    // Numeric OIDs only: no MIB files are read (MIBS is set before any
    // thread of ours runs: main() calls this first).
    setenv("MIBS", "", 0);
    netsnmp_set_mib_directory("");
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    init_snmp("corvane");
  });
}

bool IsSnmpAgentAddress(std::string_view address) {
  if (address.empty() || address.size() > 253 || address.front() == '-' || address.front() == '.') return false;
  return std::all_of(address.begin(), address.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
  });
}

SnmpSession::SnmpSession(int port) : port_(port) {
  SnmpStartup();
  // Non-blocking ends let ReplyLoop drain the pipe until read fails, and keep Wake from blocking
  // when it is full. On failure no thread is started and ready_ stays false.
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    MB_ERROR(false, "Initilization Failure! %d", errno);
    return;
  }
  ready_ = true;
  replyThread_ = std::thread([this] { ReplyLoop(); });
}

SnmpSession::~SnmpSession() {
  Close();
  // Set before the wake byte is written; otherwise the thread could use up the byte, see quit_
  // still false and wait again with nothing left to wake it.
  quit_ = true;
  Wake();
  if (replyThread_.joinable()) replyThread_.join();
  for (int fd : wakePipe_)
    if (fd >= 0) ::close(fd);
}

void SnmpSession::Wake() {
  if (wakePipe_[1] < 0) return;
  const char b = 1;
  [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &b, 1);
}

// Opens no socket; the transport is made in Send, once the address is known.
bool SnmpSession::Open(ReplyCallback onReply) {
  if (!ready_) {
    MB_ERROR(false, "CreateSession Failure! %d", SNMPERR_GENERR);
    return false;
  }
  {
    std::lock_guard lock(callbackMutex_);
    onReply_ = std::move(onReply);
  }
  open_ = true;
  return true;
}

bool SnmpSession::CreateVbl(std::string_view oidText, const std::optional<std::string>& value) {
  // The old list goes first, so a bad OID leaves no list at all; it also clears ready_ for good.
  vbl_.clear();
  haveVbl_ = false;
  auto parsed = ParseOidText(oidText);
  if (!parsed) {
    MB_ERROR(false, "CreateVbl Failure SnmpStrToOid! %d", SNMPERR_BAD_NAME);
    ready_ = false;
    return false;
  }
  vbl_.push_back({std::move(*parsed), value});
  haveVbl_ = true;
  return true;
}

bool SnmpSession::AddVb(std::string_view oidText) {
  auto parsed = ParseOidText(oidText);
  if (!parsed) {
    // Unlike in CreateVbl, a bad OID here leaves the list and ready_ as they were.
    MB_ERROR(false, "SetVbl Failure SnmpStrToOid! %d", SNMPERR_BAD_NAME);
    return false;
  }
  if (!haveVbl_) {
    MB_ERROR(false, "SetVbl Failure! %d", SNMPERR_GENERR);
    return false;
  }
  vbl_.push_back({std::move(*parsed), std::nullopt});
  return true;
}

bool SnmpSession::CreateRequest(int type, int errorStatus, int errorIndex) {
  FreeRequest();
  if (!haveVbl_ || (type != kSnmpGet && type != kSnmpSet)) {
    MB_ERROR(false, "CreatePdu Failure! %d", SNMPERR_GENERR);
    ready_ = false;
    return ready_;
  }
  netsnmp_pdu* pdu = snmp_pdu_create(type);
  if (!pdu) {
    MB_ERROR(false, "CreatePdu Failure! %d", SNMPERR_MALLOC);
    ready_ = false;
    return ready_;
  }
  pdu->version = SNMP_VERSION_1;
  pdu->errstat = errorStatus;
  pdu->errindex = errorIndex;
  for (const Binding& b : vbl_) {
    // The library copies name and value into the PDU, so this vector need not outlive the round.
    std::vector<oid> name = LibraryOid(b.oid);
    netsnmp_variable_list* added =
        b.value ? snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OCTET_STR, b.value->data(),
                                        b.value->size())
                : snmp_add_null_var(pdu, name.data(), name.size());
    if (!added) {
      snmp_free_pdu(pdu);
      MB_ERROR(false, "CreatePdu Failure! %d", SNMPERR_MALLOC);
      ready_ = false;
      return ready_;
    }
  }
  if (errorStatus > 0)
    MB_ERROR(false, "SnmpCreatePdu Error: error_status=%d, error_index=%d ", errorStatus, errorIndex);
  request_ = pdu;
  return ready_;
}

void SnmpSession::FreeRequest() {
  if (request_) snmp_free_pdu(request_);
  request_ = nullptr;
}

// Called with sessionMutex_ held.
bool SnmpSession::OpenTransport(const std::string& address) {
  // Keeps the socket for repeated requests to one agent. A different address closes it, and
  // requests pending there get no reply.
  if (session_ && peer_ == address) return true;
  if (session_) snmp_sess_close(session_);
  session_ = nullptr;
  ++generation_;
  netsnmp_session settings;
  snmp_sess_init(&settings);
  const std::string peer = "udp:" + address + ":" + std::to_string(port_);
  // snmp_sess_open copies the settings, so the local string need not outlive this call.
  settings.peername = const_cast<char*>(peer.c_str());
  settings.version = SNMP_VERSION_1;
  settings.callback = &SnmpSession::OnLibraryReply;
  settings.callback_magic = this;
  // net-snmp's own time-out and retries (retransmission on); the caller
  // decides how long it waits.
  session_ = snmp_sess_open(&settings);
  if (!session_) return false;
  peer_ = address;
  return true;
}

bool SnmpSession::Send(const std::string& address, const std::string& community) {
  received_ = 0;
  netsnmp_pdu* pdu = request_;
  // From here the local pointer owns the PDU: the failure paths free it, and after a successful
  // send the library does.
  request_ = nullptr;
  vbl_.clear();
  haveVbl_ = false;
  if (!pdu) {
    MB_ERROR(false, "SnmpSendMsg Failure! %d", SNMPERR_GENERR);
    return false;
  }
  if (!IsSnmpAgentAddress(address)) {
    snmp_free_pdu(pdu);
    MB_ERROR(false, "SendMsg Failure SnmpStrToEntity! %d", SNMPERR_BAD_ADDRESS);
    return false;
  }
  if (community.size() > 255) {
    snmp_free_pdu(pdu);
    MB_ERROR(false, "SendMsg Failure SnmpStrToContext! %d", SNMPERR_BAD_COMMUNITY);
    return false;
  }
  // Allocated with malloc because snmp_free_pdu releases it with free. For "public" this is 7
  // bytes, with community_len 6.
  pdu->community = static_cast<u_char*>(malloc(community.size() + 1));
  if (!pdu->community) {
    snmp_free_pdu(pdu);
    MB_ERROR(false, "SendMsg Failure SnmpStrToContext! %d", SNMPERR_MALLOC);
    return false;
  }
  std::memcpy(pdu->community, community.data(), community.size());
  pdu->community[community.size()] = 0;
  pdu->community_len = community.size();
  bool sent = false;
  {
    std::lock_guard lock(sessionMutex_);
    if (!OpenTransport(address)) {
      snmp_free_pdu(pdu);
      MB_ERROR(false, "SendMsg Failure SnmpStrToEntity! %d", snmp_errno ? snmp_errno : SNMPERR_BAD_ADDRESS);
      return false;
    }
    if (snmp_sess_async_send(session_, pdu, &SnmpSession::OnLibraryReply, this) == 0) {
      const int error = LibraryError(session_);
      snmp_free_pdu(pdu);
      MB_ERROR(false, "SnmpSendMsg Failure! %d", error);
    } else {
      sent = true;
    }
  }
  Wake();  // the reply thread waits on the new request's time-outs
  return sent;
}

// Runs inside the library's read and time-out calls while ReplyLoop holds sessionMutex_, so it
// must not lock that mutex or run the user's callback. The library frees its PDU after this
// returns, hence the clone, which replies_ owns until Receive or Close. Returning 1 marks the
// request as handled.
int SnmpSession::OnLibraryReply(int op, ::snmp_session*, int, ::snmp_pdu* pdu, void* magic) {
  if (op != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || !pdu) return 1;  // time-outs: no reply
  auto* self = static_cast<SnmpSession*>(magic);
  netsnmp_pdu* copy = snmp_clone_pdu(pdu);
  if (!copy) return 1;
  std::lock_guard lock(self->queueMutex_);
  self->replies_.push_back(copy);
  return 1;
}

bool SnmpSession::Receive(std::vector<SnmpBinding>& out, size_t slots) {
  out.clear();
  netsnmp_pdu* pdu = nullptr;
  {
    std::lock_guard lock(queueMutex_);
    if (!replies_.empty()) {
      pdu = replies_.front();
      replies_.pop_front();
    }
  }
  if (!pdu) {
    MB_ERROR(false, "Receive Failure SnmpRecvMsg! %d", SNMPERR_GENERR);
    return false;
  }
  int count = 0;
  // Counts the bindings beyond slots too: a reply of 5 with 3 slots gives received_ 5 and 3
  // entries in out.
  for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable) ++count;
  received_ = count;
  bool ok = true;
  for (netsnmp_variable_list* v = pdu->variables; v && out.size() < slots; v = v->next_variable) {
    if (!v->name || v->name_length == 0) {
      MB_ERROR(false, "Receive Failure Error SnmpGetVb! %d", SNMPERR_BAD_NAME);
      ok = false;
      // Bindings before the bad one stay in out; leaving the loop instead of returning lets the
      // PDU be freed below.
      break;
    }
    SnmpBinding b;
    std::vector<uint32_t> name;
    for (size_t i = 0; i < std::min<size_t>(v->name_length, kSnmpOidMaxLength); ++i)
      name.push_back(static_cast<uint32_t>(v->name[i]));
    b.oid = OidText(name, kSnmpBindingOidMax);
    b.value = ValueOf(*v);
    out.push_back(std::move(b));
  }
  snmp_free_pdu(pdu);
  return ok;
}

void SnmpSession::Close() {
  FreeRequest();
  vbl_.clear();
  haveVbl_ = false;
  {
    // Released before callbackMutex_ is taken: ReplyLoop locks sessionMutex_ while holding
    // callbackMutex_, so holding both here in reverse order could deadlock.
    std::lock_guard lock(sessionMutex_);
    if (session_) snmp_sess_close(session_);
    session_ = nullptr;
    peer_.clear();
    ++generation_;
  }
  // A callback running now belongs to the closed session: wait for it,
  // unless this is that callback.
  if (std::this_thread::get_id() != replyThread_.get_id()) {
    std::lock_guard lock(callbackMutex_);
    onReply_ = nullptr;
  } else {
    onReply_ = nullptr;
  }
  {
    std::lock_guard lock(queueMutex_);
    for (netsnmp_pdu* p : replies_) snmp_free_pdu(p);
    replies_.clear();
  }
  open_ = false;
  Wake();
}

void SnmpSession::ReplyLoop() {
  while (!quit_) {
    fd_set fds;
    FD_ZERO(&fds);
    int maxFd = wakePipe_[0] + 1;
    FD_SET(wakePipe_[0], &fds);
    struct timeval tv {};
    int block = 1;
    uint64_t generation = 0;
    bool haveSession = false;
    {
      std::lock_guard lock(sessionMutex_);
      if (session_) {
        haveSession = true;
        generation = generation_;
        snmp_sess_select_info(session_, &maxFd, &fds, &tv, &block);
      }
    }
    // Without a session or a pending request there is no time-out, and the wait lasts until a
    // socket is ready or Wake writes.
    int n = ::select(maxFd, &fds, nullptr, nullptr, (haveSession && !block) ? &tv : nullptr);
    // EBADF: the session was closed (its socket with it) while this thread
    // waited on it; the next round takes the session as it is now. The loop
    // ends only with the object.
    if (n < 0) continue;
    if (n > 0 && FD_ISSET(wakePipe_[0], &fds)) {
      char buffer[64];
      while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
      }
      FD_CLR(wakePipe_[0], &fds);
      // From here n counts the session's socket alone, so a mere wake goes to the time-out branch,
      // which acts just on requests that are due.
      --n;
    }
    if (!haveSession) continue;
    size_t queued = 0;
    {
      std::lock_guard lock(sessionMutex_);
      if (!session_ || generation != generation_) continue;  // closed or replaced meanwhile
      {
        std::lock_guard q(queueMutex_);
        // Read in its own scope: OnLibraryReply locks queueMutex_ during the library calls below,
        // and still holding it there would deadlock.
        queued = replies_.size();
      }
      if (n > 0)
        snmp_sess_read(session_, &fds);
      else if (n == 0)
        snmp_sess_timeout(session_);
      std::lock_guard q(queueMutex_);
      // Number of replies just added: 2 before and 3 after give 1. The comparison keeps the
      // unsigned difference from wrapping when Receive took replies meanwhile.
      queued = replies_.size() > queued ? replies_.size() - queued : 0;
    }
    // One callback per new reply, run without sessionMutex_ so that it may call Close. The
    // generation is checked anew each time, since the previous callback may have closed the
    // session.
    for (size_t i = 0; i < queued; ++i) {
      std::lock_guard lock(callbackMutex_);
      {
        std::lock_guard s(sessionMutex_);
        if (generation != generation_) break;  // closed: its replies are dropped
      }
      if (onReply_) onReply_();
    }
  }
}

}  // namespace corvane
