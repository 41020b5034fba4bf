/*
 * Runs the GET and SET exchanges of the SNMP page and builds the log text it shows. Open loads the
 * list, Get or the pair BeginSet and FinishSet sends a request, and the session's callback posts
 * OnAnswer to the UI thread, where the reply is turned into log lines. The entries of list_ and
 * values_ correspond by index, so whatever changes the length of the list also resizes the values.
 * A button is disabled after its request and set again by OnAnswer.
 */
#include "dialogs/snmp/SnmpBrowser.h"

#include "dialogs/snmp/OidFileRules.h"
#include "foundation/Log.h"
#include "foundation/TextUtil.h"

namespace corvane {

SnmpBrowser::SnmpBrowser(std::string address, Poster toUiThread, int port)
    : address_(std::move(address)), post_(std::move(toUiThread)), session_(port) {}

SnmpBrowser::~SnmpBrowser() {
  *alive_ = false;
  // Closed explicitly while the other members still exist, since the session's callback uses
  // post_. The flag is cleared before this, so a task already queued returns without touching the
  // browser.
  session_.Close();
}

void SnmpBrowser::Open(const std::string& community, const std::string& oidFile) {
  community_ = community.empty() ? "public" : community;
  std::string file(TrimLeftBlanks(oidFile));
  LoadList(file.empty() ? DefaultOidFile() : file);
  // GET is offered only if the session layer is ready, whereas SET stays enabled and BeginSet
  // explains the refusal. Without an address both are off.
  getEnabled_ = session_.Ready();
  setEnabled_ = true;
  if (address_.empty()) getEnabled_ = setEnabled_ = false;
}

void SnmpBrowser::LoadList(const std::string& oidFile) {
  // The path is cut to 255 bytes before loading, so OidFile() returns exactly the path that was
  // used.
  oidFile_ = oidFile.substr(0, 255);
  list_ = LoadOidList(oidFile_);
  values_.assign(list_.size(), std::string());
}

std::string SnmpBrowser::NameOf(const std::string& oid) const {
  for (const std::string& line : list_) {
    const OidEntry e = SplitOidLine(line);
    if (e.oid == oid) return e.name;
  }
  return {};
}

// Opens the session once and reuses it for later requests. The callback only posts; the inner task
// checks the flag through a weak pointer before calling OnAnswer, so a queued task does not keep
// the flag alive.
bool SnmpBrowser::EnsureSession() {
  if (session_.IsOpen()) return true;
  std::weak_ptr<bool> alive = alive_;
  const bool opened = session_.Open([this, alive] {
    post_([this, alive] {
      if (auto a = alive.lock(); a && *a) OnAnswer();
    });
  });
  if (opened) Append("创建SNMP会话...");
  return opened;
}

std::optional<BrowserNotice> SnmpBrowser::Get() {
  if (!session_.Ready()) return BrowserNotice{"SNMP当前不可用...", false};
  if (list_.empty()) return BrowserNotice{"无OID", false};
  // The search starts at index 1 so that the name has at least one character: "a:1.3" passes,
  // ":1.3" does not. Only the first entry is tested.
  if (list_[0].find(':', 1) == std::string::npos) return BrowserNotice{"OID格式错误!", true};
  // Assigns rather than appends, so each GET starts a new log. Later failures are reported there,
  // and an empty return value therefore does not mean that the request was sent.
  log_ = "获取SNMP信息:";
  if (!EnsureSession()) return std::nullopt;
  const std::string first = SplitOidLine(list_[0]).oid;
  if (!session_.CreateVbl(first)) {
    Append("创建VBL失败: " + first);
    MB_ERROR(false, "创建VBL失败");
    return std::nullopt;
  }
  Append("设置VBL: " + first);
  for (size_t i = 1; i < list_.size(); ++i) {
    const std::string oid = SplitOidLine(list_[i]).oid;
    if (!session_.AddVb(oid)) {
      Append("设置VBL失败:" + oid);
      MB_ERROR(false, "设置VBL失败");
      // Leaves the loop, not the function: the request still goes out with the entries added
      // before the failing one.
      break;
    }
    Append("设置VBL: " + oid);
  }
  if (!session_.CreateRequest(kSnmpGet)) {
    Append("创建PDU失败! ");
    MB_ERROR(false, "创建PDU失败");
    return std::nullopt;
  }
  if (session_.Send(address_, community_)) {
    Append("发送SNMP获取信息请求--> " + address_);
    Append("等待响应...");
    getEnabled_ = false;
    MB_TRACE(false, "发送SNMP获取信息请求--> %s ", address_.c_str());
  } else {
    Append("发送SNMP获取信息请求失败! ");
    MB_ERROR(false, "发送SNMP获取信息请求失败");
  }
  return std::nullopt;
}

std::optional<BrowserNotice> SnmpBrowser::BeginSet() {
  if (!session_.Ready()) return BrowserNotice{"SNMP当前不可用...", false};
  log_ = "设置SNMP信息:";
  EnsureSession();
  return std::nullopt;
}

void SnmpBrowser::FinishSet(const std::optional<std::pair<std::string, std::string>>& oidAndValue) {
  if (!oidAndValue) {
    Append("操作取消!");
    return;
  }
  const auto& [oid, value] = *oidAndValue;
  if (!session_.CreateVbl(oid, value) || !session_.CreateRequest(kSnmpSet)) return;
  bool listed = false;
  for (const std::string& line : list_) listed = listed || SplitOidLine(line).oid == oid;
  if (!listed) {
    // The OID serves as its own name, so NameOf finds it and the answer gets a log line. The entry
    // is added in memory only; the OID file is not touched.
    list_.push_back(oid + ":" + oid);
    values_.assign(list_.size(), std::string());
  }
  Append("设置OID: " + oid);
  Append("设置值:  " + value);
  session_.Send(address_, community_);
  Append("发送SNMP设置信息请求--> " + address_);
  Append("等待响应...");
  setEnabled_ = false;
  MB_TRACE(false, "发送SNMP设置信息请求--> %s ", address_.c_str());
}

void SnmpBrowser::OnAnswer() {
  std::vector<SnmpBinding> bindings;
  if (!session_.Receive(bindings, list_.size())) {
    MB_ERROR(false, "接收SNMP响应失败!");
    Append("接收SNMP响应失败!");
  } else {
    Append("-------------------------------- ");
    Append("接收SNMP响应: ");
    log_ += "\r\n";
    MB_TRACE(false, "接收到SNMP响应!");
    for (size_t i = 0; i < bindings.size(); ++i) {
      const SnmpBinding& b = bindings[i];
      if (std::optional<std::string> text = SnmpValueText(b.value, SnmpTextStyle::kBrowser))
        values_[i] = *text;  // an unknown syntax keeps the slot's previous text
      if (b.oid == kSysUpTimeOid) {
        if (auto up = SnmpUpTimeText(values_[i])) log_ += *up + "\r\n";
      } else if (const std::string name = NameOf(b.oid); !name.empty()) {
        log_ += name + ": " + values_[i] + "\r\n";
      }
    }
  }
  // Evaluated after a failed receive as well, so a button disabled by a request does not stay
  // disabled because of a bad answer.
  const bool usable = session_.Ready() && session_.IsOpen();
  getEnabled_ = setEnabled_ = usable && !address_.empty();
}

}  // namespace corvane
