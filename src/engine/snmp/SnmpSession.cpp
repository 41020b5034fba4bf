#include "engine/snmp/SnmpSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include "engine/snmp/SnmpLibraryValue.h"
#include "foundation/Log.h"

namespace corvane {
namespace {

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

std::vector<oid> LibraryOid(const std::vector<uint32_t>& parts) { return {parts.begin(), parts.end()}; }

// The agent's UDP endpoint: a dotted address as it is, a host name through
// the resolver (IPv4).
std::optional<sockaddr_in> AgentEndpoint(const std::string& address, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1) return to;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  to.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return to;
}

// The destination of one request, in the form net-snmp's UDP transport
// takes from a PDU (freed with the PDU).
bool AddressPdu(netsnmp_pdu* pdu, const sockaddr_in& to) {
  auto* pair = static_cast<netsnmp_indexed_addr_pair*>(calloc(1, sizeof(netsnmp_indexed_addr_pair)));
  if (!pair) return false;
  std::memcpy(&pair->remote_addr, &to, sizeof to);
  pdu->transport_data = pair;
  pdu->transport_data_length = sizeof(netsnmp_indexed_addr_pair);
  return true;
}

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
  if (address.empty() || address.size() > 253 || address.front() == '-' || address.front() == '.')
    return false;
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
  quit_ = true;
  Wake();
  if (replyThread_.joinable()) replyThread_.join();
  if (session_) snmp_sess_close(session_);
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
    std::vector<oid> name = LibraryOid(b.oid);
    netsnmp_variable_list* added = b.value
                                       ? snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OCTET_STR,
                                                               b.value->data(), b.value->size())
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

// Called with sessionMutex_ held: the transport, once per object.
bool SnmpSession::OpenTransport(const std::string& endpoint) {
  if (session_) return true;
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.peername = const_cast<char*>(endpoint.c_str());
  settings.version = SNMP_VERSION_1;
  settings.callback = &SnmpSession::OnLibraryReply;
  settings.callback_magic = this;
  // net-snmp's own time-out and retries (retransmission on); the caller
  // decides how long it waits.
  session_ = snmp_sess_open(&settings);
  return session_ != nullptr;
}

bool SnmpSession::Send(const std::string& address, const std::string& community) {
  received_ = 0;
  netsnmp_pdu* pdu = request_;
  request_ = nullptr;
  vbl_.clear();
  haveVbl_ = false;
  if (!pdu) {
    MB_ERROR(false, "SnmpSendMsg Failure! %d", SNMPERR_GENERR);
    return false;
  }
  const std::optional<sockaddr_in> to =
      IsSnmpAgentAddress(address) ? AgentEndpoint(address, port_) : std::nullopt;
  if (!to || !AddressPdu(pdu, *to)) {
    snmp_free_pdu(pdu);
    MB_ERROR(false, "SendMsg Failure SnmpStrToEntity! %d", SNMPERR_BAD_ADDRESS);
    return false;
  }
  if (community.size() > 255) {
    snmp_free_pdu(pdu);
    MB_ERROR(false, "SendMsg Failure SnmpStrToContext! %d", SNMPERR_BAD_COMMUNITY);
    return false;
  }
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
  bool opened = false;
  {
    std::lock_guard lock(sessionMutex_);
    opened = session_ == nullptr;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &to->sin_addr, dotted, sizeof dotted);
    if (!OpenTransport("udp:" + std::string(dotted) + ":" + std::to_string(port_))) {
      snmp_free_pdu(pdu);
      MB_ERROR(false, "SendMsg Failure SnmpStrToEntity! %d", snmp_errno ? snmp_errno : SNMPERR_BAD_ADDRESS);
      return false;
    }
    // Replies are read under sessionMutex_: none can come before the id is
    // noted below.
    const long reqid = snmp_sess_async_send(session_, pdu, &SnmpSession::OnLibraryReply, this);
    if (reqid == 0) {
      const int error = LibraryError(session_);
      snmp_free_pdu(pdu);
      MB_ERROR(false, "SnmpSendMsg Failure! %d", error);
    } else {
      std::lock_guard q(queueMutex_);
      awaited_ = current_ = reqid;
      sent = true;
    }
  }
  if (opened) Wake();  // the reply thread takes up the new transport
  return sent;
}

int SnmpSession::OnLibraryReply(int op, ::snmp_session*, int reqid, ::snmp_pdu* pdu, void* magic) {
  if (op != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || !pdu) return 1;  // time-outs: no reply
  auto* self = static_cast<SnmpSession*>(magic);
  std::lock_guard lock(self->queueMutex_);
  // Another conversation's (late) reply, a duplicate, or a stray packet.
  if (reqid == 0 || reqid != self->awaited_) return 1;
  netsnmp_pdu* copy = snmp_clone_pdu(pdu);
  if (!copy) return 1;
  self->awaited_ = 0;
  self->replies_.push_back(copy);
  self->unannounced_ = true;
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
  for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable) ++count;
  received_ = count;
  bool ok = true;
  for (netsnmp_variable_list* v = pdu->variables; v && out.size() < slots; v = v->next_variable) {
    if (!v->name || v->name_length == 0) {
      MB_ERROR(false, "Receive Failure Error SnmpGetVb! %d", SNMPERR_BAD_NAME);
      ok = false;
      break;
    }
    SnmpBinding b = SnmpBindingOf(*v);
    out.push_back(std::move(b));
  }
  snmp_free_pdu(pdu);
  return ok;
}

void SnmpSession::DropReplies() {
  std::lock_guard lock(queueMutex_);
  awaited_ = current_ = 0;
  unannounced_ = false;
  for (netsnmp_pdu* p : replies_) snmp_free_pdu(p);
  replies_.clear();
}

void SnmpSession::Close() {
  FreeRequest();
  vbl_.clear();
  haveVbl_ = false;
  // The transport stays for the next conversation; what it still brings
  // for this one is dropped by its request id.
  DropReplies();
  // A callback running now belongs to the closed conversation: wait for it,
  // unless this is that callback.
  if (std::this_thread::get_id() != replyThread_.get_id()) {
    std::lock_guard lock(callbackMutex_);
    onReply_ = nullptr;
  } else {
    onReply_ = nullptr;
  }
  DropReplies();  // taken while that callback ran
  open_ = false;
}

void SnmpSession::ReplyLoop() {
  while (!quit_) {
    fd_set fds;
    FD_ZERO(&fds);
    int maxFd = wakePipe_[0] + 1;
    FD_SET(wakePipe_[0], &fds);
    struct timeval tv {};
    int block = 1;
    bool haveSession = false;
    long idleUs = 0;
    {
      std::lock_guard lock(sessionMutex_);
      if (session_) {
        haveSession = true;
        snmp_sess_select_info(session_, &maxFd, &fds, &tv, &block);
        idleUs = snmp_sess_session(session_)->timeout;
      }
    }
    // With nothing outstanding the wait still ends after one request
    // time-out: a request sent meanwhile (Send does not wake this thread,
    // which would cost a thread switch per request) expires no earlier than
    // that, so its retransmission is never late.
    if (haveSession && block) {
      idleUs = idleUs > 0 ? std::min(idleUs, 1000000L) : 1000000L;
      tv.tv_sec = idleUs / 1000000;
      tv.tv_usec = idleUs % 1000000;
    }
    int n = ::select(maxFd, &fds, nullptr, nullptr, haveSession ? &tv : nullptr);
    if (n < 0) continue;  // EINTR
    if (n > 0 && FD_ISSET(wakePipe_[0], &fds)) {
      char buffer[64];
      while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
      }
      FD_CLR(wakePipe_[0], &fds);
      --n;
    }
    if (!haveSession) continue;
    {
      std::lock_guard lock(sessionMutex_);
      if (n > 0)
        snmp_sess_read(session_, &fds);
      else if (n == 0)
        snmp_sess_timeout(session_);
    }
    // The current conversation's reply, told once; Close between the read
    // and here has dropped it.
    std::lock_guard lock(callbackMutex_);
    bool arrived = false;
    {
      std::lock_guard q(queueMutex_);
      arrived = std::exchange(unannounced_, false);
    }
    // A copy: the callback may end the conversation, which drops onReply_.
    if (ReplyCallback call = onReply_; arrived && call) call();
  }
}

}  // namespace corvane
