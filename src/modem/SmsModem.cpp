#include "modem/SmsModem.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "foundation/GbkCodec.h"
#include "modem/ModemLog.h"
#include "modem/PduCodec.h"
#include "modem/PduDigits.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

long long ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

void TrimTrailingBlanks(std::string& text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
}

// "+8613..." and "13..." both become "8613...".
void CountryForm(std::string& number) {
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  if (number.rfind("86", 0) != 0) number.insert(0, "86");
}

bool FitsNumberField(const std::string& number) {
  return IsDigitText(number) && number.size() < sizeof(ModemMessage::szPeer);
}

std::string Part(const std::string& text, size_t pos) {
  return pos + 2 <= text.size() ? text.substr(pos, 2) : "";
}

}  // namespace

SmsModem::SmsModem(ModemSettings& settings, ModemTimings timings) : settings_(settings), timings_(timings) {
  port_.interByteMs = timings_.interByteMs;
  port_.readBaseMs = timings_.readBaseMs;
  port_.writeBaseMs = timings_.writeBaseMs;
  channel_.promptTries = timings_.promptTries;
  channel_.promptWaitMs = timings_.promptWaitMs;
  channel_.pause = [this](int ms) { return Pause(ms); };
  portName_ = settings_.COM;
  baudText_ = settings_.RATE;
  smsc_ = settings_.SMSC;
}

SmsModem::~SmsModem() {
  std::lock_guard lock(lifecycle_);
  if (running_) CloseLocked();
  if (worker_.joinable()) worker_.join();
  if (delivery_.joinable()) delivery_.join();
}

void SmsModem::SetPosterFactory(PosterFactory factory) {
  std::lock_guard lock(lifecycle_);
  posterFactory_ = std::move(factory);
}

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
  settings_.SMSC = smsc;
  {
    std::lock_guard smscLock(smscMutex_);
    smsc_ = smsc;
  }
  running_ = true;
  if (smsc.size() > 5) {
    worker_ = std::thread([this] { WorkerLoop(); });
    poster_ = posterFactory_ ? posterFactory_() : nullptr;
    unsigned id = ++lastTimerId_;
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

void SmsModem::CloseLocked() {
  if (!running_) {
    MODEM_LOG("短信猫未运行.");
    return;
  }
  running_ = false;
  MODEM_LOG("关闭短信猫...");
  stop_.Set();
  stopDelivery_.Set();
  timerId_ = 0;
  // A callback that closes the modem runs on one of these threads.
  const auto self = std::this_thread::get_id();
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

std::string SmsModem::RunSmsAT(const std::string& command) {
  std::lock_guard lock(lifecycle_);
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

void SmsModem::Result(int id, int result) {
  if (ResultCallback callback = result_) callback(id, result, user_);
}

void SmsModem::DeliveryLoop(unsigned timerId) {
  while (!stopDelivery_.Wait(timings_.timerMs)) {
    if (poster_)
      poster_->Post([this, timerId] { TimerProc(timerId); });
    else
      TimerProc(timerId);
  }
}

void SmsModem::TimerProc(unsigned timerId) {
  if (timerId == 0 || timerId != timerId_) return;
  ModemMessage message;
  if (!receiveRing_.Get(message)) return;
  std::string sender = FieldText(message.szPeer);
  if (sender.rfind("86", 0) == 0) sender.erase(0, 2);
  std::string stamp = FieldText(message.szTime);
  std::string time = "20" + Part(stamp, 0) + "-" + Part(stamp, 2) + "-" + Part(stamp, 4) + " " +
                     Part(stamp, 6) + ":" + Part(stamp, 8) + ":" + Part(stamp, 10);
  if (ReceiveCallback callback = receive_)
    callback(message.nIndex, sender, time, FieldText(message.szText), user_);
  else
    MODEM_LOG("Error:Callback is null");
}

void SmsModem::WorkerLoop() {
  int state = 0;
  int attempts = 0;
  int deletePos = 0;
  int deleteErrors = 0;
  int found = 0;
  Clock::time_point start = Clock::now();
  ModemMessage message = EmptyModemMessage();
  auto buffer = std::make_unique<ResponseBuffer>();
  std::vector<ModemMessage> records(256);
  bool myTurn = false;
  bool stopped = false;

  while (running_) {
    const bool command = state == 2 || state == 3 || state == 5 || state == 6 || state == 8 ||
                         (state == 7 && deletePos < found);
    if (!command && myTurn) {
      line_.Give();
      myTurn = false;
    }
    if (command && !myTurn) {
      line_.Take();
      myTurn = true;
    }

    switch (state) {
      case 0:
        start = Clock::now();
        attempts = 0;
        state = 1;
        break;
      case 1:
        if (Pause(timings_.idleStepMs)) break;
        if (sendRing_.Get(message))
          state = 2;
        else if (ElapsedMs(start) >= timings_.listEveryMs)
          state = 5;
        break;
      case 2:
        ++attempts;
        channel_.SubmitPdu(&message);
        buffer->Clear();
        start = Clock::now();
        MODEM_LOG("发送：%s  %s", FieldText(message.szPeer).c_str(),
                  GbkToUtf8(FieldText(message.szText)).c_str());
        state = 3;
        break;
      case 3: {
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        if (r == 1) {
          Result(message.nId, kSmsSent);
          attempts = 0;
          MODEM_LOG("发送成功");
          state = 0;
        } else if (r == -1) {
          Result(message.nId, kSmsFailed);
          MODEM_LOG("发送失败");
          state = attempts < 3 ? 4 : 0;
        } else if (ElapsedMs(start) >= timings_.sendTimeoutMs) {
          Result(message.nId, kSmsTimedOut);
          MODEM_LOG("发送超时");
          state = attempts < 3 ? 4 : 0;
        }
        break;
      }
      case 4:
        if (Pause(timings_.retryWaitMs)) break;
        state = 2;
        break;
      case 5:
        channel_.RequestMessageList();
        buffer->Clear();
        start = Clock::now();
        state = 6;
        break;
      case 6: {
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        if (r == 1) {
          int listed = ParseMessageList(buffer->Text(), records);
          found =
              static_cast<int>(receiveRing_.PutAll(std::span(records.data(), static_cast<size_t>(listed))));
          if (found < listed) MODEM_LOG("接收队列已满，%d条短消息留在短信猫中", listed - found);
          if (found > 0) {
            deletePos = 0;
            deleteErrors = 0;
            MODEM_LOG("接收：%s  %s", FieldText(records[0].szPeer).c_str(),
                      GbkToUtf8(FieldText(records[0].szText)).c_str());
            state = 7;
          } else {
            state = 0;
          }
        } else if (r == -1 || ElapsedMs(start) >= timings_.listTimeoutMs) {
          state = 0;
        }
        break;
      }
      case 7:
        if (deletePos < found && records[static_cast<size_t>(deletePos)].nIndex < 0) {
          MODEM_LOG("短消息序号无效，不能删除");
          ++deletePos;
        } else if (deletePos < found) {
          channel_.DeleteMessage(records[static_cast<size_t>(deletePos)].nIndex);
          buffer->Clear();
          start = Clock::now();
          state = 8;
        } else {
          state = 0;
        }
        break;
      case 8: {
        if (Pause(timings_.answerStepMs)) break;
        int r = channel_.CollectResponse(*buffer);
        if (r == 1) {
          ++deletePos;
          deleteErrors = 0;
          state = 7;
        } else if (r == -1) {
          state = 9;
        } else if (ElapsedMs(start) >= timings_.deleteTimeoutMs) {
          state = 0;
        }
        break;
      }
      case 9:
        if (Pause(timings_.retryWaitMs)) break;
        if (++deleteErrors >= timings_.deleteTries) {
          MODEM_LOG("删除短消息失败: %d", records[static_cast<size_t>(deletePos)].nIndex);
          ++deletePos;
          deleteErrors = 0;
        }
        state = 7;
        break;
    }
    if (stop_.Wait(timings_.stopWaitMs)) {
      stopped = true;
      break;
    }
  }
  if (myTurn) line_.Give();
  // CloseSms clears running, logs, and then signals: a loop that ended on
  // running alone waits for that signal so the exit is always reported.
  if (!stopped) stopped = stop_.Wait(1000);
  if (stopped) MODEM_LOG("短信收发线程收到退出信号.");
  MODEM_LOG("线程循环退出.");
  MODEM_LOG("短信收发线程结束!");
}

}  // namespace corvane
