/*
 * Runs the modem on two threads between IniSms and CloseSms. SendSms checks a message and queues
 * it in sendRing_; the worker's state machine takes it from there, submits it through channel_ and
 * reports each outcome through Result. When no message is waiting, the worker lists the modem's
 * store, and Receive moves the entries into receiveRing_, from which the delivery thread hands one
 * per tick to the client. line_ keeps the worker's commands and RunSmsAT from mixing on the serial
 * line. lifecycle_ serialises opening, closing, settings changes and manual commands.
 */
#include "modem/SmsModem.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "foundation/GbkCodec.h"
#include "modem/ModemLog.h"
#include "modem/PduCodec.h"
#include "modem/PduDigits.h"
#include "modem/PhoneNumber.h"
#include "modem/ModemAnswer.h"

namespace corvane::gannet {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the system time neither triggers nor delays a time
// limit.
long long ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Works on GBK bytes: the second byte of a GBK character is 0x40 or above, so cutting blanks from
// the end cannot split a character.
void TrimTrailingBlanks(std::string& text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
}

// National numbers gain the country code: "12345" becomes "8612345".
void CountryForm(std::string& number) { number = InternationalNumber(number); }

// At most 15 digits, since the 16-byte field also holds the NUL. szSmsc has the same size, so the
// check serves both numbers.
bool FitsNumberField(const std::string& number) {
  return IsDigitText(number) && number.size() < sizeof(ModemMessage::szPeer);
}

// Two characters at `pos`, or empty when the text is too short. The bounds test keeps substr from
// throwing on a short time stamp.
std::string Part(const std::string& text, size_t pos) {
  return pos + 2 <= text.size() ? text.substr(pos, 2) : "";
}

}  // namespace

SmsModem::SmsModem(ModemSettings& settings, ModemTimings timings)
    : settings_(settings), timings_(timings), assembler_(std::chrono::milliseconds(timings.concatHoldMs)) {
  port_.interByteMs = timings_.interByteMs;
  port_.readBaseMs = timings_.readBaseMs;
  port_.writeBaseMs = timings_.writeBaseMs;
  channel_.promptTries = timings_.promptTries;
  channel_.promptWaitMs = timings_.promptWaitMs;
  // The channel's own waits go through Pause as well, like those of the worker's states.
  channel_.pause = [this](int ms) { return Pause(ms); };
  portName_ = settings_.COM;
  baudText_ = settings_.RATE;
  smsc_ = settings_.SMSC;
}

// The joins stand outside the running_ test because destroying a std::thread that is still
// joinable terminates the process.
SmsModem::~SmsModem() {
  std::lock_guard lock(lifecycle_);
  if (running_) CloseLocked();
  if (worker_.joinable()) worker_.join();
  if (delivery_.joinable()) delivery_.join();
}

// Takes effect with the next IniSms, which calls the factory once per successful start.
void SmsModem::SetPosterFactory(PosterFactory factory) {
  std::lock_guard lock(lifecycle_);
  posterFactory_ = std::move(factory);
}

void SmsModem::SetStateHook(StateHook hook) {
  std::lock_guard lock(lifecycle_);
  stateHook_ = std::move(hook);
}

std::string SmsModem::LineStateText() const {
  std::lock_guard lock(stateMutex_);
  return stateText_;
}

void SmsModem::SetLineState(bool up, const std::string& text) {
  lineDown_ = !up;
  {
    std::lock_guard lock(stateMutex_);
    stateText_ = text;
  }
  // Called after stateMutex_ is released, so a hook may itself ask for LineStateText.
  if (stateHook_) stateHook_(up, text);
}

// The service centre counts from the next SendSms. A running worker keeps the port and rate it was
// started with, because WorkerLoop holds its own copies. Lock order is lifecycle_ before
// smscMutex_, as in IniSms.
void SmsModem::TakeSettings() {
  std::lock_guard lock(lifecycle_);
  portName_ = settings_.COM;
  baudText_ = settings_.RATE;
  std::lock_guard smscLock(smscMutex_);
  smsc_ = settings_.SMSC;
}

std::string SmsModem::GetSmsc() const {
  std::lock_guard lock(smscMutex_);
  return smsc_;
}

// Returns 1 only when both threads have been started. A modem that is already running is closed
// first, so calling this again restarts it.
int SmsModem::IniSms(ResultCallback result, ReceiveCallback receive, unsigned long user) {
  std::lock_guard lock(lifecycle_);
  if (running_) CloseLocked();
  // Threads left by a callback that closed the modem end by themselves.
  if (worker_.joinable()) worker_.join();
  if (delivery_.joinable()) delivery_.join();

  MODEM_LOG("初始化短信猫...");
  result_ = result;
  receive_ = receive;
  user_ = user;
  portName_ = settings_.COM;
  baudText_ = settings_.RATE;
  {
    std::lock_guard smscLock(smscMutex_);
    smsc_ = settings_.SMSC;
  }
  // Reset only after the joins above: a joined thread has already left its loop, so none of them
  // can miss the signal.
  stop_.Reset();
  stopDelivery_.Reset();

  if (!port_.OpenPort(portName_, std::atoi(baudText_.c_str()))) {
    MODEM_LOG("%s", port_.error().c_str());
    MODEM_REPORT("无法打开端口%s，请检查短信猫是否正确安装!", portName_.c_str());
    return 0;
  }
  if (!channel_.Handshake()) {
    MODEM_REPORT("该端口上没有发现MODEM!");
    port_.ClosePort();
    return 0;
  }
  std::string smsc = channel_.ReadModemInfo();
  // The number read from the modem replaces the configured one, in the settings too.
  settings_.SMSC = smsc;
  {
    std::lock_guard smscLock(smscMutex_);
    smsc_ = smsc;
  }
  // Set before the worker starts, since WorkerLoop runs only while running_ is true.
  running_ = true;
  lineDown_ = false;
  {
    std::lock_guard stateLock(stateMutex_);
    stateText_.clear();
  }
  // With 5 characters or fewer the result is 0 and no thread starts, yet running_ stays true and
  // the port stays open; CloseSms then closes it.
  if (smsc.size() > 5) {
    worker_ = std::thread([this, port = portName_, baud = baudText_] { WorkerLoop(port, baud); });
    // The poster and timerId_ must be in place before the delivery thread starts, because its loop
    // uses them without a lock.
    poster_ = posterFactory_ ? posterFactory_() : nullptr;
    unsigned id = ++lastTimerId_;
    // 0 means "no session" to TimerProc, so the counter skips it when it wraps.
    if (id == 0) id = ++lastTimerId_;
    timerId_ = id;
    delivery_ = std::thread([this, id] { DeliveryLoop(id); });
    MODEM_LOG("初始化短信猫成功!");
    return 1;
  }
  MODEM_REPORT("获取短信中心号码失败，请检查是否正确安装了SIM卡!");
  return 0;
}

void SmsModem::CloseSms() {
  std::lock_guard lock(lifecycle_);
  CloseLocked();
}

// The caller holds lifecycle_. The threads are signalled and ended first, then the poster they use
// and the port are released.
void SmsModem::CloseLocked() {
  if (!running_) {
    MODEM_LOG("短信猫未运行.");
    return;
  }
  running_ = false;
  MODEM_LOG("关闭短信猫...");
  stop_.Set();
  stopDelivery_.Set();
  // Ticks already posted to the host's event loop find a different id and return without
  // delivering.
  timerId_ = 0;
  // A callback that closes the modem runs on one of these threads.
  const auto self = std::this_thread::get_id();
  // A thread cannot join itself (std::thread::join throws), so one that closes the modem from its
  // own callback is detached and runs out on the stop signal.
  if (worker_.joinable()) {
    if (worker_.get_id() == self)
      worker_.detach();
    else
      worker_.join();
  }
  if (delivery_.joinable()) {
    if (delivery_.get_id() == self)
      delivery_.detach();
    else
      delivery_.join();
  }
  poster_.reset();
  port_.ClosePort();
  MODEM_LOG("短信猫关闭退出。");
}

// 1 means queued, not sent; the outcome comes later through the result callback under `id`. Each
// refusal is logged and returns 0 without a callback.
int SmsModem::SendSms(std::string phone, std::string content, int id) {
  TrimTrailingBlanks(phone);
  TrimTrailingBlanks(content);
  const std::string shown = GbkToUtf8(content);
  if (testStatus_) {
    MODEM_LOG("测试状态不能发送短信!%s", shown.c_str());
    return 0;
  }
  if (phone.empty()) {
    MODEM_LOG("未输入接收号码!%s", shown.c_str());
    return 0;
  }
  // U+FFFD in the converted text, without the same three bytes in the input, shows that the
  // conversion met bytes that are not GBK.
  if (shown.find("\xEF\xBF\xBD") != std::string::npos && content.find("\xEF\xBF\xBD") == std::string::npos) {
    MODEM_LOG("消息内容不是有效的GBK文本，无法发送!%s", shown.c_str());
    return 0;
  }
  std::u16string units = Utf8ToUtf16(shown);
  if (units.size() > 1024) units.resize(1024);
  if (units.empty()) {
    MODEM_LOG("未输入发送消息内容!%s", shown.c_str());
    return 0;
  }
  // One UCS2 message holds 140 octets, that is 70 code units. The count is in UTF-16 units, so a
  // character outside the basic plane counts as two.
  if (units.size() > 70) {
    MODEM_LOG("消息内容太长，无法发送! %s", shown.c_str());
    return 0;
  }
  CountryForm(phone);
  if (!FitsNumberField(phone)) {
    MODEM_LOG("接收号码无效，无法发送!%s", GbkToUtf8(phone).c_str());
    return 0;
  }
  ModemMessage message = EmptyModemMessage();
  {
    std::lock_guard lock(smscMutex_);
    CountryForm(smsc_);
    if (!FitsNumberField(smsc_)) {
      MODEM_LOG("短信中心号码无效，无法发送!%s", GbkToUtf8(smsc_).c_str());
      return 0;
    }
    SetField(message.szSmsc, smsc_);
  }
  SetField(message.szPeer, phone);
  message.nPid = 0;
  message.nDcs = 8;
  SetField(message.szText, content);
  message.nId = id;
  if (!sendRing_.Put(message)) {
    MODEM_LOG("发送队列已满，无法发送!%s", shown.c_str());
    return 0;
  }
  return 1;
}

// Holds lifecycle_ throughout, so closing waits for the command. While testStatus_ is set SendSms
// refuses new messages; those already queued stay there. The answer is empty when the line does
// not come free in time, and an error text at once when the modem is lost.
std::string SmsModem::RunSmsAT(const std::string& command) {
  std::lock_guard lock(lifecycle_);
  if (lineDown_) return Utf8ToGbk("ERROR: " + LineStateText());
  testStatus_ = true;
  std::string answer;
  if (line_.TakeWithin(timings_.lineTurnWaitMs)) {
    answer = channel_.ExecuteAtCommand(command);
    line_.Give();
  } else {
    MODEM_LOG("串口忙，无法执行AT命令:%s", GbkToUtf8(command).c_str());
  }
  testStatus_ = false;
  return answer;
}

// Runs on the worker thread, so a slow callback holds up the state machine. Without a callback the
// result is dropped.
void SmsModem::Result(int id, int result) {
  if (ResultCallback callback = result_) callback(id, result, user_);
}

// Waits one timer step, then delivers on the host's event loop if there is a poster, otherwise on
// this thread. The stop event ends the wait early.
void SmsModem::DeliveryLoop(unsigned timerId) {
  while (!stopDelivery_.Wait(timings_.timerMs)) {
    if (poster_)
      poster_->Post([this, timerId] { TimerProc(timerId); });
    else
      TimerProc(timerId);
  }
}

// Delivers at most one message per tick, so with the default 1000 ms step a backlog of 10 takes
// about 10 seconds.
void SmsModem::TimerProc(unsigned timerId) {
  if (timerId == 0 || timerId != timerId_) return;
  ModemMessage message;
  if (!receiveRing_.Get(message)) return;
  std::string sender = FieldText(message.szPeer);
  // Shows the sender in national form: "8612345" becomes "12345".
  if (sender.rfind("86", 0) == 0) sender.erase(0, 2);
  std::string stamp = FieldText(message.szTime);
  // "24010203040532" gives "2024-01-02 03:04:05"; the last two digits, the time zone, are not
  // used.
  std::string time = "20" + Part(stamp, 0) + "-" + Part(stamp, 2) + "-" + Part(stamp, 4) + " " +
                     Part(stamp, 6) + ":" + Part(stamp, 8) + ":" + Part(stamp, 10);
  if (ReceiveCallback callback = receive_)
    callback(message.nIndex, sender, time, FieldText(message.szText), user_);
  else
    MODEM_LOG("Error:Callback is null");
}

// Returns the storage indices that may now be deleted: only those whose message reached
// receiveRing_. A message refused by a full ring is left out, so it stays in the modem and is
// listed again.
std::vector<int16_t> SmsModem::Receive(std::span<const ModemMessage> listed) {
  std::vector<int16_t> indices;
  const auto now = clock_();
  const ModemMessage* first = nullptr;
  size_t left = 0;
  auto put = [&](const ModemMessage& message, std::span<const int16_t> parts) {
    if (!receiveRing_.Put(message)) {
      ++left;
      return;
    }
    if (!first) first = &message;
    indices.insert(indices.end(), parts.begin(), parts.end());
  };
  for (const ModemMessage& record : listed) {
    // Parts of a long message wait in assembler_ and give no index yet; the indices of all joined
    // parts are returned together with the whole message.
    if (record.nConcatCount > 1)
      assembler_.Add(record, now);
    else
      put(record, std::span(&record.nIndex, 1));
  }
  // A named variable, not a temporary in the loop, because `first` may point into it until the log
  // line below.
  const auto joined = assembler_.TakeReady(now);
  for (const auto& j : joined) put(j.message, j.indices);
  if (left > 0) MODEM_LOG("接收队列已满，%zu条短消息留在短信猫中", left);
  if (first)
    MODEM_LOG("接收：%s  %s", GbkToUtf8(FieldText(first->szPeer)).c_str(),
              GbkToUtf8(FieldText(first->szText)).c_str());
  return indices;
}

// One step per pass: take or give the line as the state requires, run the state, check the port,
// wait on the stop event. Port and rate are copies, so recovery reopens what IniSms opened. When
// Pause returns true, the state is left unchanged and the stop wait at the foot of the loop
// decides.
void SmsModem::WorkerLoop(const std::string port, const std::string baud) {
  enum : int {
    kStart = 0, kIdle = 1, kSubmit = 2, kSubmitAnswer = 3, kRetryWait = 4, kList = 5, kListAnswer = 6,
    kDelete = 7, kDeleteAnswer = 8, kDeleteRetry = 9, kLateConfirm = 10, kRecover = 11,
  };
  int state = kStart;
  int attempts = 0;
  size_t deletePos = 0;
  int deleteErrors = 0;
  int commandErrors = 0;
  int recoveries = 0;
  int resume = kStart;
  size_t listed = 0;
  bool listCut = false;
  Clock::time_point start = Clock::now();
  Clock::time_point lastRecovery = Clock::now();
  Clock::time_point downSince = Clock::now();
  ModemMessage message = EmptyModemMessage();
  auto buffer = std::make_unique<ResponseBuffer>();
  std::vector<ModemMessage> records(256);
  std::vector<int16_t> deletions;
  bool myTurn = false;
  bool stopped = false;

  // The modem is lost or stops answering: get it back from `next`.
  auto lose = [&](const std::string& why, int next) {
    // While the line is already down, the first reason and downSince are kept; otherwise every
    // recovery attempt would restart the hold time of a waiting message.
    if (!lineDown_) {
      MODEM_LOG("Error: %s", why.c_str());
      SetLineState(false, why);
      downSince = Clock::now();
    }
    resume = next;
    state = kRecover;
  };
  // Counts errors across commands; a successful answer sets the count back to 0. With the default
  // of 3, the third error in a row leads to a new handshake before `next` is entered.
  auto commandFailed = [&](int next) {
    if (++commandErrors >= timings_.errorsBeforeRestart) {
      commandErrors = 0;
      char why[96];
      std::snprintf(why, sizeof why, "短信猫连续%d次返回错误", timings_.errorsBeforeRestart);
      lose(why, next);
    } else {
      state = next;
    }
  };
  auto finishList = [&]() {
    deletions = Receive(std::span(records.data(), listed));
    deletePos = 0;
    deleteErrors = 0;
    state = deletions.empty() ? kStart : kDelete;
  };
  auto sentLate = [&]() {
    MODEM_LOG("发送成功(网络确认迟到)");
    Result(message.nId, kSmsSent);
    state = kStart;
  };

  while (running_) {
    // States that need the line. The turn is kept from a command to its final answer and given up
    // in the waiting states, so a manual command can get in between attempts. kRecover is not
    // listed because it takes the turn itself; entering it with the turn held would block forever,
    // as LineTurn is not recursive.
    const bool command = state == kSubmit || state == kSubmitAnswer || state == kList || state == kListAnswer ||
                         state == kDeleteAnswer || state == kLateConfirm ||
                         (state == kDelete && deletePos < deletions.size());
    if (!command && myTurn) {
      line_.Give();
      myTurn = false;
    }
    if (command && !myTurn) {
      line_.Take();
      myTurn = true;
    }

    switch (state) {
      case kStart:
        start = Clock::now();
        attempts = 0;
        state = kIdle;
        break;
      case kIdle:
        if (Pause(timings_.idleStepMs)) break;
        // Sending goes before listing. kStart resets `start` after each message, so the store is
        // listed only once no message has come for listEveryMs.
        if (sendRing_.Get(message))
          state = kSubmit;
        else if (lineDown_ && ElapsedMs(lastRecovery) >= timings_.reconnectEveryMs)
          lose("", kStart);
        else if (!lineDown_ && ElapsedMs(start) >= timings_.listEveryMs)
          state = kList;
        break;
      case kSubmit: {
        if (lineDown_ && ElapsedMs(downSince) < timings_.holdWhileDownMs) {
          // No attempt can reach a modem now: the message waits for the
          // line instead of spending its attempts at once (an unplugged
          // cable lost every alarm SMS of the outage). Its attempts start
          // when the modem is back, or fail after the hold.
          if (ElapsedMs(lastRecovery) >= timings_.reconnectEveryMs)
            lose("", kSubmit);
          else
            state = kRetryWait;
          break;
        }
        // Each attempt reports its own result, so one id may be reported as failed twice and then
        // as sent. The third failure ends the message.
        ++attempts;
        if (lineDown_) {
          MODEM_LOG("发送失败: %s", LineStateText().c_str());
          Result(message.nId, kSmsFailed);
          state = attempts < 3 ? kRetryWait : kStart;
          break;
        }
        int written = channel_.SubmitPdu(&message);
        buffer->Clear();
        // Set after SubmitPdu returns, so waiting for the prompt does not use up the time allowed
        // for the answer.
        start = Clock::now();
        MODEM_LOG("发送：%s  %s", FieldText(message.szPeer).c_str(),
                  GbkToUtf8(FieldText(message.szText)).c_str());
        if (written > 0) {
          state = kSubmitAnswer;
          break;
        }
        std::string why = !channel_.submitError().empty() ? GbkToUtf8(channel_.submitError())
                          : port_.Broken()                ? port_.error()
                                                          : std::string("没有收到输入提示符");
        MODEM_LOG("发送失败: %s", why.c_str());
        Result(message.nId, kSmsFailed);
        commandFailed(attempts < 3 ? kRetryWait : kStart);
        break;
      }
      case kSubmitAnswer: {
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        // Each outcome is logged before the client hears of it: a client
        // that reads the log from its callback finds the line there.
        if (r == 1) {
          MODEM_LOG("发送成功");
          Result(message.nId, kSmsSent);
          attempts = 0;
          commandErrors = 0;
          state = kStart;
        } else if (r == -1) {
          std::string why;
          FinalResult(buffer->Text(), &why);
          MODEM_LOG("发送失败 %s", GbkToUtf8(why).c_str());
          Result(message.nId, kSmsFailed);
          commandFailed(attempts < 3 ? kRetryWait : kStart);
        } else if (ElapsedMs(start) >= timings_.sendTimeoutMs) {
          MODEM_LOG("发送超时");
          Result(message.nId, kSmsTimedOut);
          start = Clock::now();
          // The turn and the collected bytes are kept, so a late answer joins what has already
          // come. The client may thus hear "timed out" and then "sent" for the same id.
          state = kLateConfirm;
        }
        break;
      }
      case kLateConfirm: {
        // A confirmation after the time limit still tells that the message
        // went out; only then may the next attempt start.
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        if (r == 1) {
          sentLate();
        } else if (r == -1 || ElapsedMs(start) >= timings_.lateConfirmMs) {
          // Last check before another attempt: a "+CMGS:" found while resynchronising proves the
          // submission was accepted, and sending again would duplicate the message.
          if (channel_.Resync().find("+CMGS:") != std::string::npos)
            sentLate();
          else
            state = attempts < 3 ? kRetryWait : kStart;
        }
        break;
      }
      case kRetryWait:
        if (Pause(timings_.retryWaitMs)) break;
        state = kSubmit;
        break;
      case kList:
        channel_.RequestMessageList();
        buffer->Clear();
        start = Clock::now();
        listed = 0;
        listCut = false;
        state = kListAnswer;
        break;
      case kListAnswer: {
        // Entries are taken out as they come, so a long store never has to
        // fit the buffer; the limit counts from the last byte that came.
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        if (buffer->lastRead > 0) start = Clock::now();
        if (!listCut) {
          size_t consumed = 0;
          // New entries go behind those already taken, and the bytes they covered are dropped, so
          // only an unfinished entry remains in the buffer.
          listed += TakeListEntries(buffer->Text(), std::span(records).subspan(listed), consumed);
          buffer->Drop(consumed);
          if (listed == records.size() && buffer->Text().find("+CMGL:") != std::string_view::npos) {
            listCut = true;
            MODEM_LOG("短消息列表超过%zu条，其余的下一轮接收", records.size());
          }
        }
        // The rest of a cut list is thrown away except for its last 64 bytes, enough to recognise
        // the final result: of 500 bytes, 436 are dropped.
        if (listCut && buffer->nCount > 64) buffer->Drop(static_cast<size_t>(buffer->nCount - 64));
        if (r == 1) {
          commandErrors = 0;
          finishList();
        } else if (r == -1) {
          std::string why;
          // -1 covers three cases: a failed port, an answer cut short (no error line in the
          // buffer), and an error from the modem. Only the cut answer calls for a resync.
          if (port_.Broken()) {
            MODEM_LOG("读取短消息失败: %s", port_.error().c_str());
          } else if (FinalResult(buffer->Text(), &why) != -1) {
            MODEM_LOG("短消息列表应答被截断: 已收到%zu条完整的短消息", listed);
            channel_.Resync();
          } else {
            MODEM_LOG("读取短消息失败: %s", GbkToUtf8(why).c_str());
          }
          finishList();
          // commandFailed sets the state, which would skip the deletions just prepared; the error
          // is therefore counted only when there are none.
          if (state == kStart) commandFailed(kStart);
        } else if (ElapsedMs(start) >= timings_.listTimeoutMs) {
          MODEM_LOG("短消息列表应答不完整(%d字节未解析): 先处理已收到的%zu条", buffer->nCount, listed);
          channel_.Resync();
          finishList();
        }
        break;
      }
      case kDelete:
        // The parser stores -1 for an unreadable index; such an entry is passed over without a
        // command.
        if (deletePos < deletions.size() && deletions[deletePos] < 0) {
          MODEM_LOG("短消息序号无效，不能删除");
          ++deletePos;
        } else if (deletePos < deletions.size()) {
          channel_.DeleteMessage(deletions[deletePos]);
          buffer->Clear();
          start = Clock::now();
          state = kDeleteAnswer;
        } else {
          state = kStart;
        }
        break;
      case kDeleteAnswer: {
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        if (r == 1) {
          ++deletePos;
          deleteErrors = 0;
          commandErrors = 0;
          state = kDelete;
        } else if (r == -1) {
          commandFailed(kDeleteRetry);
        } else if (ElapsedMs(start) >= timings_.deleteTimeoutMs) {
          state = kStart;
        }
        break;
      }
      case kDeleteRetry:
        if (Pause(timings_.retryWaitMs)) break;
        // With the defaults and no earlier errors, the third ERROR for one index first causes a
        // recovery, which resumes here; deleteErrors then reaches 3 and the index is given up.
        if (++deleteErrors >= timings_.deleteTries) {
          MODEM_LOG("删除短消息失败: %d", deletions[deletePos]);
          ++deletePos;
          deleteErrors = 0;
        }
        state = kDelete;
        break;
      case kRecover: {
        // One attempt: the device opened again by its name if the line went
        // away (a USB modem comes back under the same name), then the
        // handshake.
        line_.Take();
        ++recoveries;
        MODEM_LOG("Error: 重新初始化短信猫(第%d次)...", recoveries);
        // A port that is still open and unbroken is kept, and only the handshake is repeated.
        bool open = !port_.Broken() && port_.IsOpen();
        if (!open) {
          port_.ClosePort();
          open = port_.OpenPort(port, std::atoi(baud.c_str()));
          if (!open) MODEM_LOG("Error: 无法打开端口%s: %s", port.c_str(), port_.error().c_str());
        }
        bool up = open && channel_.Handshake();
        if (open && !up) MODEM_LOG("Error: 该端口上没有发现MODEM!");
        line_.Give();
        lastRecovery = Clock::now();
        if (up) {
          MODEM_LOG("短信猫恢复正常(第%d次重新初始化)", recoveries);
          recoveries = 0;
          commandErrors = 0;
          SetLineState(true, "短信猫恢复正常");
        }
        // Resumes whether or not the attempt succeeded. After a failure lineDown_ stays true, and
        // kIdle or kSubmit starts the next attempt once reconnectEveryMs has passed.
        state = resume;
        break;
      }
    }
    if (!lineDown_ && state != kRecover && (port_.Broken() || !port_.IsOpen())) {
      std::string why = "短信猫连接中断: " + port_.error();
      // Resuming in kRetryWait keeps the message and its attempt count; any other state begins
      // again at kStart.
      lose(why, state == kRetryWait ? kRetryWait : kStart);
    }
    if (stop_.Wait(timings_.stopWaitMs)) {
      stopped = true;
      break;
    }
  }
  // A turn left held here would block the worker of the next session in Take.
  if (myTurn) line_.Give();
  // CloseSms clears running, logs, and then signals: a loop that ended on
  // running alone waits for that signal so the exit is always reported.
  if (!stopped) stopped = stop_.Wait(1000);
  if (stopped) MODEM_LOG("短信收发线程收到退出信号.");
  MODEM_LOG("线程循环退出.");
  MODEM_LOG("短信收发线程结束!");
}

}  // namespace corvane::gannet
