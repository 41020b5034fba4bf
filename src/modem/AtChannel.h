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

namespace corvane::gannet {

// The answer collected for one command. Cleared before each command, so the
// data stays zero-terminated: it holds at most kSize - 1 bytes. A list
// answer is taken out entry by entry as it comes (Drop); any other answer
// that outgrows the buffer fails the command.
struct ResponseBuffer {
  static constexpr int kSize = 16384;
  int nCount = 0;
  int lastRead = 0;  // bytes the last CollectResponse added
  char data[kSize] = {};
  void Clear();
  // Removes the first `n` bytes (taken entries), keeping the rest.
  void Drop(size_t n);
  std::string_view Text() const { return {data, static_cast<size_t>(nCount)}; }
};

// The SMSC number in an "AT+CSCA?" answer: the text after "+86" up to the
// next quote and comma; without "+86" (past the first character) the whole
// answer. "ERROR" when that is longer than 16 characters or holds "ERROR".
std::string SmscFromAnswer(std::string_view answer);
// The state of a collected answer: 1 final "OK", -1 "ERROR" (or a +CMS /
// +CME error), 0 not complete yet; unsolicited lines are skipped.
int AnswerState(std::string_view collected);

class AtChannel {
 public:
  explicit AtChannel(SerialPort& port) : port_(port) {}

  // "AT\r" must be answered with OK; then "ATE0\r" and "AT+CMGF=0\r".
  bool Handshake();
  // Logs manufacturer, model and signal quality; returns the SMSC number
  // from the "AT+CSCA?" answer (the digits after "+86"), or "ERROR".
  std::string ReadModemInfo();
  // Appends what the line holds (waiting up to the port's read time for the
  // first byte) to `buffer`: 1 final OK, -1 an error answer (or the line
  // failed, or the answer is too long), 0 not complete yet.
  int CollectResponse(ResponseBuffer& buffer);
  // "AT+CMGS=<n>\r", waits for the "> " prompt (up to promptTries reads; it
  // is found among unsolicited lines too), then the PDU and Ctrl-Z. The
  // count of PDU bytes written; 0 when no prompt came (the submission is
  // then abandoned with Resync), the modem answered an error (submitError),
  // the PDU could not be encoded or the wait was stopped.
  int SubmitPdu(const ModemMessage* message);
  // The modem's error line when the last SubmitPdu was refused, else empty.
  const std::string& submitError() const { return submitError_; }
  // Leaves a half-done submission: ESC (ends PDU input), then "AT\r" until
  // the modem answers OK, and whatever else is still on the line. All that
  // was read, so that a late "+CMGS:" confirmation is seen; `synced` tells
  // whether OK came.
  std::string Resync(bool* synced = nullptr);
  void RequestMessageList();
  void DeleteMessage(int index);
  // The command and "\r"; the answer of one read of up to 256 bytes.
  std::string ExecuteAtCommand(const std::string& command);

  // Prompt waiting: tries and the pause after each try without the prompt.
  int promptTries = 10;
  int promptWaitMs = 1000;
  int resyncTries = 3;
  // Pauses between prompt reads; returns true when the wait should end
  // (the modem is closing). Default: sleeps.
  std::function<bool(int ms)> pause;

 private:
  std::string Read(size_t maxCount);
  SerialPort& port_;
  bool reportedBroken_ = false;
  std::string submitError_;
};

}  // namespace corvane::gannet
