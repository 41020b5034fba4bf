// The modem object: one GSM modem on one serial line, a worker thread that
// submits queued messages (three attempts each) and polls the modem's store
// about every five seconds, and a one-second delivery of received messages.
// Texts that cross this interface (phone, content, sender, time) are GBK.
//
// Threads:
// - The client calls IniSms, CloseSms, SetSms-related TakeSettings and
//   RunSmsAT from its thread; they are serialised by the lifecycle lock.
//   SendSms, GetSmsc and SetTestStatus may be called from any thread.
// - The worker thread (started by IniSms, joined by CloseSms) owns the
//   dialogue on the line and calls the result callback after every attempt.
// - The delivery thread (started by IniSms, joined by CloseSms) runs
//   TimerProc once per tick and so calls the receive callback; a poster
//   made at IniSms on the client's thread (a host event loop) can take the
//   TimerProc calls onto that thread instead.
// - The send ring is shared by SendSms (put) and the worker (get), the
//   receive ring by the worker (put) and TimerProc (get); each ring has its
//   own lock, held only while slots are copied.
// - The line lock gives the line to the worker for one whole command
//   (write to final answer) or to RunSmsAT for its manual command.
// - A callback may call CloseSms; the thread it runs on is then left to end
//   by itself instead of being joined.
// - When the modem stops answering or the line goes away, the worker gets
//   it back (new handshake, the device opened again by its name); the state
//   hook hears each change on the worker thread, RunSmsAT answers with the
//   state while the modem is lost, and messages taken meanwhile are
//   reported failed. The state text is guarded by its own lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "modem/AtChannel.h"
#include "modem/ConcatAssembler.h"
#include "modem/LineTurn.h"
#include "foundation/Event.h"
#include "modem/MessageRing.h"
#include "modem/ModemSettings.h"
#include "modem/ModemTimings.h"
#include "modem/SerialPort.h"

namespace corvane::gannet {

// Send result codes of the result callback.
enum SmsResult : int { kSmsFailed = 0, kSmsSent = 1, kSmsTimedOut = 2 };

// Takes TimerProc calls to the thread that made it (see SmsModem::SetPosterFactory).
class DeliveryPoster {
 public:
  virtual ~DeliveryPoster() = default;
  virtual void Post(std::function<void()> call) = 0;
};

class SmsModem {
 public:
  using ResultCallback = void (*)(int id, int result, unsigned long user);
  using ReceiveCallback = void (*)(int index, std::string sender, std::string time, std::string content,
                                   unsigned long user);
  using PosterFactory = std::function<std::unique_ptr<DeliveryPoster>()>;
  // up: the modem answers again; text (UTF-8) says what happened.
  using StateHook = std::function<void(bool up, const std::string& text)>;
  using Clock = ConcatAssembler::Clock;

  explicit SmsModem(ModemSettings& settings, ModemTimings timings = {});
  ~SmsModem();
  SmsModem(const SmsModem&) = delete;
  SmsModem& operator=(const SmsModem&) = delete;

  // Opens port and modem, reads the SMSC number, starts worker and delivery.
  // 1 ready, 0 failed (reported to the user).
  int IniSms(ResultCallback result, ReceiveCallback receive, unsigned long user);
  // Validates and queues one message: 1 queued, 0 refused (logged).
  int SendSms(std::string phone, std::string content, int id);
  void CloseSms();
  std::string GetSmsc() const;
  // A manual AT command while the test status is set; its answer.
  std::string RunSmsAT(const std::string& command);
  void SetTestStatus(bool on) { testStatus_ = on; }
  // After a confirmed settings dialog: port name, rate and SMSC again.
  void TakeSettings();
  // One delivery tick of timer `timerId`.
  void TimerProc(unsigned timerId);

  bool IsRunning() const { return running_; }
  // Called at each successful IniSms on the client's thread; a null result
  // means delivery on the library's own delivery thread.
  void SetPosterFactory(PosterFactory factory);
  // Set before IniSms; called on the worker thread.
  void SetStateHook(StateHook hook);
  // False while the modem is lost; the text says why (UTF-8).
  bool LineUp() const { return !lineDown_; }
  std::string LineStateText() const;
  // The clock of the long-message hold time (tests move it); before IniSms.
  void SetClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

 private:
  void CloseLocked();
  // `port` and `baud` as at IniSms: the device a lost line is opened again by.
  void WorkerLoop(const std::string port, const std::string baud);
  void DeliveryLoop(unsigned timerId);
  bool Pause(int ms) { return stop_.Wait(ms); }
  void Result(int id, int result);
  void SetLineState(bool up, const std::string& text);
  // Puts what a list round found into the receive ring (long messages
  // through the assembler); the storage indices to delete.
  std::vector<int16_t> Receive(std::span<const ModemMessage> listed);

  ModemSettings& settings_;
  const ModemTimings timings_;
  SerialPort port_;
  AtChannel channel_{port_};
  MessageRing sendRing_;
  MessageRing receiveRing_;

  std::recursive_mutex lifecycle_;
  LineTurn line_;
  mutable std::mutex smscMutex_;  // smsc_
  std::atomic<bool> running_{false};
  std::atomic<bool> testStatus_{false};
  std::atomic<unsigned> timerId_{0};
  unsigned lastTimerId_ = 0;

  std::string portName_, baudText_, smsc_;
  std::atomic<ResultCallback> result_{nullptr};
  std::atomic<ReceiveCallback> receive_{nullptr};
  std::atomic<unsigned long> user_{0};

  Event stop_{true};
  Event stopDelivery_{true};
  std::thread worker_;
  std::thread delivery_;
  PosterFactory posterFactory_;
  std::unique_ptr<DeliveryPoster> poster_;

  std::atomic<bool> lineDown_{false};
  mutable std::mutex stateMutex_;  // stateText_
  std::string stateText_;
  StateHook stateHook_;
  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  ConcatAssembler assembler_;
};

}  // namespace corvane::gannet
