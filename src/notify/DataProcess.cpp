/*
 * Sends notification texts as SMS through a modem library or as mail through a program, and keeps
 * timed SMS until their window opens. A send runs from OnSend through Dispatch, which calls
 * DeliverSms or DeliverMail per address; the scheduler thread calls DeliverSms directly. Start
 * brings up library, modem, store and thread in that order, and Stop ends the thread before the
 * modem and the library. The modem reports back through two static callbacks. Texts are UTF-8 here
 * and converted to GBK for the modem.
 */
#include "notify/DataProcess.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "foundation/GbkCodec.h"
#include "foundation/StartProgram.h"
#include "foundation/TextUtil.h"
#include "notify/KestrelLog.h"
#include "notify/NotifyText.h"

namespace corvane::kestrel {

CDataProcess::CDataProcess(NotifySettings settings, DataProcessHooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)) {
  // Both hooks are later called without a check, and an empty std::function throws when called, so
  // a missing one gets its default here.
  if (!hooks_.startMailer) {
    hooks_.startMailer = [](const std::string& argument) { return StartProgram("postrider", {argument}); };
  }
  if (!hooks_.clock) hooks_.clock = [] { return std::time(nullptr); };
  LogLineWith(1, __LINE__, "", "CDataProcess...");
}

CDataProcess::~CDataProcess() {
  Stop();
  // The store closes after Stop because the scheduler may write to it until it is joined.
  store_.CloseStore();
}

void CDataProcess::SetLastError(const std::string& text) {
  std::lock_guard lock(stateMutex_);
  lastError_ = text;
}

std::string CDataProcess::lastError() {
  std::lock_guard lock(stateMutex_);
  return lastError_;
}

std::string CDataProcess::lastReceived() {
  std::lock_guard lock(stateMutex_);
  return lastReceived_;
}

void CDataProcess::SetTestWindow(std::function<void(int, long)> post) {
  std::lock_guard lock(stateMutex_);
  testWindow_ = std::move(post);
}

// Copies the hook under the lock and calls the copy outside it, so a hook that calls lastReceived
// does not block on stateMutex_, which is not recursive.
void CDataProcess::PostToTestWindow(int wParam, long lParam) {
  std::function<void(int, long)> post;
  {
    std::lock_guard lock(stateMutex_);
    post = testWindow_;
  }
  if (post) post(wParam, lParam);
}

bool CDataProcess::LoadModemLibrary() {
  if (gannet_.IsLoaded()) return true;
  LogLineWith(1, __LINE__, settings_.smsDll, "加载短信接口库:");
  std::string why;
  if (!gannet_.Load(settings_.smsDll, settings_.hostFolder, &why)) {
    LogLineWith(3, __LINE__, settings_.smsDll + " (" + why + ")", "加载短信接口库失败:");
    SetLastError("加载短信接口库失败: " + settings_.smsDll);
    return false;
  }
  return true;
}

// Returns whether the modem opened. A modem that fails to open does not end the start: the store
// and scheduler still come up, and DeliverSms then records texts as unsent.
bool CDataProcess::Start() {
  if (!LoadModemLibrary()) return false;
  modemOpen_ = false;
  // Non-zero means the modem opened. The object's address comes back as `user` in both callbacks.
  if (gannet_.iniSms != nullptr &&
      gannet_.iniSms(&SendResultCallback, &ReceiveCallback, reinterpret_cast<unsigned long>(this)) != 0) {
    modemOpen_ = true;
  } else {
    KLOG_ERROR("初始化短信猫失败!");
    SetLastError("初始化短信猫失败!");
  }
  if (modemOpen_) {
    char buffer[24] = {};
    if (gannet_.getSmsc != nullptr) gannet_.getSmsc(buffer);
    buffer[sizeof buffer - 1] = '\0';
    const std::string smsc = GbkToUtf8(buffer);
    KLOG_INFO("短信中心号码: %s", smsc.c_str());
    if (smsc.size() > 3) {
      // For the centre number "1380013" the prefix is "138", and the first of the three entries
      // containing "138" becomes carrierCode; without a match the old value stays.
      const std::string prefix = smsc.substr(0, 3);
      for (const std::string* entry : {&settings_.billCodeCT, &settings_.billCodeCM, &settings_.billCodeCU}) {
        if (entry->find(prefix) != std::string::npos) {
          settings_.carrierCode = *entry;
          break;
        }
      }
    }
  }
  if (settings_.isRecordSmsToDB) store_.OpenStore(SmsStoreConnectionString(settings_));
  // One scheduler at a time: a second Start while it runs starts none.
  if (settings_.waitSendSms && !schedulerThread_.joinable()) {
    // Set before the thread exists, or SchedulerLoop could read false and end at once.
    running_ = true;
    schedulerThread_ = std::thread([this] { SchedulerLoop(); });
  }
  return modemOpen_;
}

void CDataProcess::Stop() {
  KLOG_INFO("Notify 关闭...");
  // The flags change before the event is set, so the woken scheduler sees them and leaves. Event
  // and stopping_ are reset only after the join, ready for another Start, and the modem closes
  // last because a send could be under way until then.
  running_ = false;
  stopping_ = true;
  wake_.Set();
  if (schedulerThread_.joinable()) schedulerThread_.join();
  wake_.Reset();
  stopping_ = false;
  if (modemOpen_) {
    if (gannet_.closeSms != nullptr) gannet_.closeSms();
    modemOpen_ = false;
    KLOG_INFO("关闭短信接口.");
  } else {
    KLOG_INFO("短信猫未开启.");
  }
  if (gannet_.IsLoaded()) {
    gannet_.Unload();
    LogLineWith(1, __LINE__, settings_.smsDll, "释放短信接口库:");
  }
}

bool CDataProcess::OnSend(const std::string& text, int type) {
  KLOG_INFO("Kestrel Send: %s TYPE: %d", text.c_str(), type);
  std::string list = ExtractTag(text, "<addr>", "</addr>");
  if (list.size() < 3) list = settings_.alertAddress;
  return Dispatch(list, text, type);
}

bool CDataProcess::Dispatch(const std::string& list, const std::string& text, int type) {
  KLOG_INFO("发送信息( %s ): %s , 类型: %s", list.c_str(), text.c_str(), type == 1 ? "短信" : "邮件");
  if (list.empty() || text.empty()) {
    char message[2048];
    std::snprintf(message, sizeof message, "地址(%s)或信息为空(%s).", list.c_str(), text.c_str());
    KLOG_WARNING("%s", message);
    SetLastError(std::string(CutUtf8(message, sizeof message - 1)));
    return false;
  }
  bool result = false;
  for (const std::string& element : SplitAddressList(list)) {
    // Type is a bit set: 1 is SMS, 2 is mail, 3 is both. With type 3 each element is offered to
    // both methods, and DeliverSms turns mail addresses away.
    if ((type & 1) && settings_.isSms) result = DeliverSms(element, text);
    if ((type & 2) && settings_.isMail) result = DeliverMail(element, text);
  }
  return result;
}

bool CDataProcess::DeliverSms(const std::string& rawAddress, const std::string& text) {
  if (IsMailAddress(rawAddress)) return false;
  const std::string address(TrimBlanks(rawAddress));
  if (address.size() <= 4) {
    KLOG_WARNING("接收短信地址为空.");
    SetLastError("接收短信地址为空!");
    return false;
  }
  const std::string content = ExtractTag(text, "<msg>", "</msg>");
  if (modemOpen_) {
    long long id = -1;
    // The row is written before the send, with status 3 (sending), so that its id can travel with
    // the message and SendResultCallback can update that row. Without the SMS log the id stays -1.
    if (settings_.isRecordSmsToDB) id = store_.RecordSms(address, content, 3);
    KLOG_INFO("发送短信...%s : %s (%lld)", address.c_str(), content.c_str(), id);
    if (gannet_.sendSms != nullptr)
      gannet_.sendSms(Utf8ToGbk(address), Utf8ToGbk(content), static_cast<int>(id));
    return true;
  }
  const std::string message = "短信猫未打开，(" + address + ") 短信未发送: " + content;
  KLOG_ERROR("%s", message.c_str());
  SetLastError(message);
  if (settings_.isRecordSmsToDB) store_.RecordSms(address, content, 0);
  return false;
}

bool CDataProcess::DeliverMail(const std::string& address, const std::string& text) {
  // A line break or NUL in the address would become a header of its own.
  if (!IsMailAddress(address) || address.size() < 3 || HasLineBreakOrNul(address)) {
    KLOG_INFO("地址不正确: %s", address.c_str());
    if (HasLineBreakOrNul(address)) SetLastError("地址不正确: " + address);
    return false;
  }
  const std::string title = ExtractTag(text, "<title>", "</title>");
  const std::string content = ExtractTag(text, "<msg>", "</msg>");
  // The mail program refuses such a subject; say so here, where it is seen.
  if (HasLineBreakOrNul(title)) {
    KLOG_WARNING("邮件标题含有换行, 未发送: %s", address.c_str());
    SetLastError("邮件标题含有换行, 未发送: " + address);
    return false;
  }
  const std::string argument = "MailTo;0;" + address + ";" + title + ";" + content;
  KLOG_INFO("发送邮件...%s : %s", address.c_str(), content.c_str());
  if (hooks_.startMailer(argument) < 0) SetLastError("启动邮件程序失败: postrider");
  return true;
}

// Bad arguments, such as a phone under 10 bytes, are logged and dropped without touching
// lastError. Duplicate keys are accepted. The entry is built before locking, so pendingMutex_
// covers just the push.
void CDataProcess::AddPendingSms(const std::string& phone, const std::string& message, const std::string& key,
                                 std::int32_t start, std::int32_t end) {
  if (!settings_.waitSendSms) {
    KLOG_WARNING("不支持定时短信功能。");
    return;
  }
  if (phone.size() < 10 || message.empty() || key.empty()) {
    KLOG_INFO("添加定时短信，参数错误。");
    return;
  }
  auto sms = std::make_unique<PendingSms>();
  Utf8ToGbkField(phone, sms->phone, sizeof sms->phone);
  Utf8ToGbkField(message, sms->message, sizeof sms->message);
  Utf8ToGbkField(key, sms->key, sizeof sms->key);
  Utf8ToGbkField(LocalTimeText(hooks_.clock(), kRecordTimeFormat), sms->created, sizeof sms->created);
  sms->windowStart = start;
  sms->windowEnd = end;
  {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(sms));
  }
  KLOG_INFO("添加定时短信, %s (%s) %s。", phone.c_str(), key.c_str(), message.c_str());
}

// Removes the first entry whose key matches regardless of letter case, so "job1" removes "JOB1";
// duplicates need one call each. The call waits while a scheduler pass holds the lock.
void CDataProcess::RemovePendingSms(const std::string& key) {
  std::lock_guard lock(pendingMutex_);
  const std::string gbkKey = Utf8ToGbk(key);
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const auto& sms) { return strcasecmp(sms->key, gbkKey.c_str()) == 0; });
  if (it == pending_.end()) return;
  KLOG_INFO("删除定时短信, %s (%s) %s。", GbkFieldToUtf8((*it)->phone, sizeof(*it)->phone).c_str(),
            GbkFieldToUtf8((*it)->key, sizeof(*it)->key).c_str(),
            GbkFieldToUtf8((*it)->message, sizeof(*it)->message).c_str());
  pending_.erase(it);
}

size_t CDataProcess::PendingCount() {
  std::lock_guard lock(pendingMutex_);
  return pending_.size();
}

void CDataProcess::RunSchedulerPass(std::time_t now) {
  const int seconds = SecondsOfDay(now);
  std::lock_guard lock(pendingMutex_);
  // Erasing A from A, B, C moves B to index 0, so the index advances only past entries that stay.
  // stopping_ is read before each entry, so Stop waits for one send at most.
  for (size_t i = 0; i < pending_.size() && !stopping_;) {
    PendingSms& sms = *pending_[i];
    if (sms.sent == 0 && IsInWindow(sms, seconds)) {
      // DeliverSms does not take pendingMutex_, so calling it under the lock cannot deadlock. The
      // entry goes whatever the result: it gets one attempt.
      DeliverSms(GbkFieldToUtf8(sms.phone, sizeof sms.phone),
                 GbkFieldToUtf8(sms.message, sizeof sms.message));
      sms.sent = 1;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void CDataProcess::SchedulerLoop() {
  while (running_) {
    RunSchedulerPass(hooks_.clock());
    wake_.Wait(60000);
  }
  KLOG_INFO("ThreadSendWaitSms exit!");
}

std::string CDataProcess::RunAtCommand(const std::string& command) {
  if (gannet_.runSmsAt == nullptr) return {};
  char buffer[512] = {};
  gannet_.runSmsAt(Utf8ToGbk(command), buffer);
  buffer[sizeof buffer - 1] = '\0';
  return GbkToUtf8(buffer);
}

void CDataProcess::OpenModemSettings() {
  if (gannet_.setSms != nullptr) gannet_.setSms();
}

void CDataProcess::SendResultCallback(int id, int result, unsigned long user) {
  auto* self = reinterpret_cast<CDataProcess*>(user);
  if (self == nullptr) return;
  if (self->settings_.isRecordSmsToDB) self->store_.UpdateSmsStatus(id, result);
  self->PostToTestWindow(0, result);
}

void CDataProcess::ReceiveCallback(int, std::string sender, std::string time, std::string content,
                                   unsigned long user) {
  auto* self = reinterpret_cast<CDataProcess*>(user);
  if (self == nullptr) return;
  {
    // The inner scope frees stateMutex_ before PostToTestWindow locks it again; holding it across
    // that call would deadlock. Storing first lets the hook read this message.
    std::lock_guard lock(self->stateMutex_);
    self->lastReceived_ = "(" + GbkToUtf8(sender) + ") " + GbkToUtf8(content) + ", " + GbkToUtf8(time);
  }
  self->PostToTestWindow(1, 0);
}

}  // namespace corvane::kestrel
