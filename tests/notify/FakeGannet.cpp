// A stand-in for libgannet.so that records what Kestrel calls. Built twice:
// complete, and (FAKE_GANNET_PARTIAL) with IniSms, SendSms and RunSmsAT
// missing. The test reads the record through FakeGannetCalls and fires the
// callbacks through FakeGannetFireResult / FakeGannetFireReceive.
#include <mutex>
#include <string>

#include "modem/GannetApi.h"

namespace {

std::mutex mutex;
std::string calls;
std::string smsc = "13800100500";
int iniResult = 1;
SmsResultProc resultProc = nullptr;
SmsReceiveProc receiveProc = nullptr;
unsigned long userValue = 0;

void Record(const std::string& line) {
  std::lock_guard lock(mutex);
  calls += line + "\n";
}

}  // namespace

extern "C" {
GANNET_API const char* FakeGannetCalls() {
  static std::string copy;
  std::lock_guard lock(mutex);
  copy = calls;
  return copy.c_str();
}
GANNET_API void FakeGannetReset(const char* newSmsc, int newIniResult) {
  std::lock_guard lock(mutex);
  calls.clear();
  smsc = newSmsc;
  iniResult = newIniResult;
}
GANNET_API void FakeGannetFireResult(int id, int result) { resultProc(id, result, userValue); }
GANNET_API void FakeGannetFireReceive(const char* sender, const char* time, const char* content) {
  receiveProc(1, sender, time, content, userValue);
}

#ifndef FAKE_GANNET_PARTIAL
int IniSms(SmsResultProc result, SmsReceiveProc receive, unsigned long user) {
  resultProc = result;
  receiveProc = receive;
  userValue = user;
  Record("IniSms");
  return iniResult;
}
int SendSms(std::string phone, std::string content, int id) {
  Record("SendSms " + phone + " " + content + " " + std::to_string(id));
  return 1;
}
void RunSmsAT(std::string command, char* buffer) {
  Record("RunSmsAT " + command);
  std::string answer = "+CSQ: 20,99\r\nOK";
  answer.copy(buffer, 256);
}
#endif
void CloseSms() { Record("CloseSms"); }
void GetSmsc(char* buffer) {
  std::lock_guard lock(mutex);
  smsc.copy(buffer, 23);
}
void SetSms() { Record("SetSms"); }
}
