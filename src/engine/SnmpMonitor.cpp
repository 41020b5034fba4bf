#include "engine/SnmpMonitor.h"

#include <chrono>
#include <ctime>

#include "foundation/Log.h"

namespace corvane {
namespace {

constexpr int kSpinUs = 200;

}  // namespace

void StoreSnmpBinding(HOSTINFO& node, const SnmpBinding& binding) {
  std::optional<std::string> text = SnmpValueText(binding.value, SnmpTextStyle::kMonitor);
  if (!text) return;
  if (binding.oid == kSysUpTimeOid) {
    text = SnmpUpTimeText(*text);
    if (!text) return;  // under a second: the old text stays
  }
  for (SNMPMONITOR& m : node.snmpMon) {
    if (GbkView(m.szOid) == Utf8ToGbk(binding.oid)) {
      SetText(m.szValue, *text);
      return;
    }
  }
}

SnmpMonitor::SnmpMonitor(SnmpThresholdTargets targets, int port, ReplyHook hook)
    : targets_(std::move(targets)), hook_(std::move(hook)), session_(port) {}

SnmpMonitor::~SnmpMonitor() {
  reply_.Set();
  session_.Close();
}

void SnmpMonitor::CheckNode(const NodePtr& node, const std::function<bool()>& cancelled) {
  {
    std::lock_guard lock(mutex_);
    current_ = node;
  }
  const bool wanted =
      node && AddrCount(*node) > 0 && node->bSnmpCheck != 0 && node->snmpMon[0].szOid[0] != '\0';
  if (wanted && session_.Ready() && !ParseOidText(GbkView(node->snmpMon[0].szOid))) {
    // The layer would refuse it and stay unready for the rest of the scan:
    // one node's mistyped OID would silence every node after it.
    MB_ERROR(false, "Snmp: %s(%s) OID不是数字格式: %s", GetText(node->szName).c_str(),
             GetText(node->addr[0].szAddr).c_str(), GetText(node->snmpMon[0].szOid).c_str());
  } else if (wanted && session_.Ready()) {
    bool ok = session_.IsOpen() || session_.Open([this] { OnReply(); });
    ok = ok && session_.CreateVbl(GbkToUtf8(GbkView(node->snmpMon[0].szOid)));
    if (ok) {
      for (int i = 1; i < kSnmpMonitorCount; ++i) {
        const std::string_view oid = GbkView(node->snmpMon[i].szOid);
        if (oid.size() > 1) session_.AddVb(GbkToUtf8(oid));
      }
      ok = session_.CreateRequest(kSnmpGet, 0, 0);
    }
    if (ok) {
      reply_.Reset();
      answered_ = false;
      ok = session_.Send(GetText(node->addr[0].szAddr), GetText(node->szCommunity));
    }
    if (ok) {
      bool answered = false;
      // A near agent answers within a few tens of microseconds: waiting
      // for it awake spares the thread switch that waking from the event
      // would cost (as much again as the answer itself).
      const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinUs);
      while (!answered_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {
      }
      for (int waited = 0; waited < kSnmpReplyWaitMs && !answered; waited += 100) {
        if (cancelled && cancelled()) break;
        answered = reply_.Wait(std::min(100, kSnmpReplyWaitMs - waited));
      }
      if (!answered && !(cancelled && cancelled())) MB_INFO(false, "Snmp Receive TimeOut!");
    }
  }
  session_.Close();  // waits for a reply being handled
  std::lock_guard lock(mutex_);
  current_ = nullptr;
}

void SnmpMonitor::OnReply() {
  std::vector<SnmpBinding> bindings;
  NodePtr node;
  {
    std::lock_guard lock(mutex_);
    node = current_;
  }
  if (session_.Receive(bindings, kSnmpMonitorCount) && node) {
    for (const SnmpBinding& b : bindings) StoreSnmpBinding(*node, b);
    std::vector<std::string> alarms = CheckSnmpThresholds(*node, targets_, std::time(nullptr));
    if (hook_) hook_(node, alarms);
  }
  answered_.store(true, std::memory_order_release);
  reply_.Set();
}

}  // namespace corvane
