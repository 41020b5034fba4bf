// The AT command dialogue with the modem over a SerialPort: start-up,
// modem information and SMSC number, answer collection and the message
// commands (submit, list, delete, manual command), with their log lines.
//
// Threads: an AtChannel is used by one thread at a time; the modem object
// hands the line to the worker or to a manual command in turn (SmsModem.h).
#pragma once

#include <functional>
#include <string>

#include "modem/ModemMessage.h"
#include "modem/SerialPort.h"

namespace corvane {

// The answer collected for one command. Cleared before each command, so the
// data stays zero-terminated: it holds at most kSize - 1 bytes, and a longer
// answer fails the command.
struct ResponseBuffer {
  static constexpr int kSize = 16384;
  int nCount = 0;
  char data[kSize] = {};
  void Clear();
  std::string_view Text() const { return {data, static_cast<size_t>(nCount)}; }
};

// The SMSC number in an "AT+CSCA?" answer: the text after "+86" up to the
// next quote and comma; without "+86" (past the first character) the whole
// answer. "ERROR" when that is longer than 16 characters or holds "ERROR".
std::string SmscFromAnswer(std::string_view answer);
// The state of a collected answer: 1 it ends in "OK\r\n", -1 it holds
// "ERROR", 0 not complete yet.
int AnswerState(std::string_view collected);

class AtChannel {
 public:
  explicit AtChannel(SerialPort& port) : port_(port) {}

  // "AT\r" must be answered with OK; then "ATE0\r" and "AT+CMGF=0\r".
  bool Handshake();
  // Logs manufacturer, model and signal quality; returns the SMSC number
  // from the "AT+CSCA?" answer (the digits after "+86"), or "ERROR".
  std::string ReadModemInfo();
  // Appends one read to `buffer`: 1 when it ends in "OK\r\n", -1 when it
  // holds "ERROR" (or the line failed, or the answer is too long), 0 when
  // not complete yet.
  int CollectResponse(ResponseBuffer& buffer);
  // "AT+CMGS=<n>\r", waits for the "\r\n> " prompt (up to promptTries
  // reads), then the PDU and Ctrl-Z. The count of PDU bytes written; 0 when
  // no prompt came, the PDU could not be encoded or the wait was stopped.
  int SubmitPdu(const ModemMessage* message);
  void RequestMessageList();
  void DeleteMessage(int index);
  // The command and "\r"; the answer of one read of up to 256 bytes.
  std::string ExecuteAtCommand(const std::string& command);

  // Prompt waiting: tries and the pause after each try without the prompt.
  int promptTries = 10;
  int promptWaitMs = 1000;
  // Pauses between prompt reads; returns true when the wait should end
  // (the modem is closing). Default: sleeps.
  std::function<bool(int ms)> pause;

 private:
  std::string Read(size_t maxCount);
  SerialPort& port_;
  bool reportedBroken_ = false;
};

}  // namespace corvane
