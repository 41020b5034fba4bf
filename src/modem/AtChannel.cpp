/*
 * Writes AT commands to the serial port and reads back their answers, either in one read or
 * collected piece by piece in a ResponseBuffer until a final result is recognised. Handshake comes
 * first, because it switches the modem to the PDU mode that SubmitPdu relies on. The list and
 * delete commands are only written; their answers stay on the line for a later read. When a
 * submission gets no prompt, Resync brings the line back to a state where the next command is
 * understood.
 */
#include "modem/AtChannel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/GbkCodec.h"
#include "modem/ModemAnswer.h"
#include "modem/ModemLog.h"
#include "modem/PduCodec.h"

namespace corvane::gannet {
namespace {

// Modem bytes shown in a log line (they may hold anything).
std::string Shown(std::string_view bytes) { return GbkToUtf8(bytes); }

}  // namespace

// For the answer +CSCA: "+86123",145 the plus is at 8, the copy starts at 11 and ends before the
// quote at 14, giving "123". An empty answer comes back empty, not as "ERROR".
std::string SmscFromAnswer(std::string_view answer) {
  std::string_view result = answer;
  size_t plus = answer.find("+86");
  if (plus != std::string_view::npos && plus > 0) {
    size_t start = plus + 3;
    size_t end = answer.find("\",", start);
    result = answer.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  }
  // The length limit also turns a long answer without "+86" into "ERROR", since the whole answer
  // is then the candidate.
  if (result.size() > 16 || result.find("ERROR") != std::string_view::npos) return "ERROR";
  return std::string(result);
}

int AnswerState(std::string_view collected) { return FinalResult(collected); }

void ResponseBuffer::Clear() {
  nCount = 0;
  lastRead = 0;
  std::memset(data, 0, sizeof data);
}

void ResponseBuffer::Drop(size_t n) {
  // Clamped, so asking for more than is held just empties the buffer.
  n = std::min(n, static_cast<size_t>(nCount));
  // Source and destination may overlap, which memmove allows and memcpy does not.
  std::memmove(data, data + n, static_cast<size_t>(nCount) - n);
  nCount -= static_cast<int>(n);
  // Zeroes the freed tail, so that the text stays terminated and no old bytes follow it.
  std::memset(data + nCount, 0, static_cast<size_t>(kSize - nCount));
}

// One port read of at most 256 bytes, whatever the caller asks for. The result may be empty or
// only part of an answer.
std::string AtChannel::Read(size_t maxCount) {
  char buf[257] = {};
  int n = port_.ReadPort(buf, std::min(maxCount, sizeof buf - 1));
  return std::string(buf, static_cast<size_t>(n));
}

bool AtChannel::Handshake() {
  port_.WritePort("AT\r");
  if (Read(128).find("OK") == std::string::npos) return false;
  port_.WritePort("ATE0\r");
  // This answer and the next are read only to take them off the line; left there, they would be
  // taken for the answer to a later command.
  Read(128);
  port_.WritePort("AT+CMGF=0\r");
  Read(128);
  return true;
}

std::string AtChannel::ReadModemInfo() {
  port_.WritePort("AT+CGMI\r");
  MODEM_LOG("AT+CGMI\r 读取厂商标识: %s", Shown(Read(128)).c_str());
  port_.WritePort("AT+CGMM\r");
  MODEM_LOG("AT+CGMM\r 读取模块标识: %s", Shown(Read(128)).c_str());
  port_.WritePort("AT+CSQ\r");
  MODEM_LOG("AT+CSQ\r 信号质量: %s", Shown(Read(128)).c_str());
  port_.WritePort("AT+CSCA?\r");
  std::string answer = Read(128);
  MODEM_LOG("AT+CSCA?\r 中心号码: %s", Shown(answer).c_str());
  return SmscFromAnswer(answer);
}

int AtChannel::CollectResponse(ResponseBuffer& buffer) {
  buffer.lastRead = 0;
  // One byte is kept back for the terminator: at 16383 bytes held the room is 0 and the command
  // fails.
  const int room = ResponseBuffer::kSize - 1 - buffer.nCount;
  if (room <= 0) {
    MODEM_LOG("应答超过%d字节，命令失败", ResponseBuffer::kSize);
    return -1;
  }
  int n = port_.ReadAvailable(buffer.data + buffer.nCount, static_cast<size_t>(room), port_.readBaseMs);
  buffer.nCount += n;
  buffer.lastRead = n;
  // A broken port matters only when the read brought nothing, so bytes that did arrive are still
  // judged. The flag limits the log to one line per failure, until data arrives again.
  if (n == 0 && port_.Broken()) {
    if (!reportedBroken_) MODEM_LOG("串口读取失败: %s", port_.error().c_str());
    reportedBroken_ = true;
    return -1;
  }
  if (n == 0) return 0;
  reportedBroken_ = false;
  // Judges the whole buffer and not just the new bytes, because a result line may arrive split
  // over several reads.
  return AnswerState(buffer.Text());
}

int AtChannel::SubmitPdu(const ModemMessage* message) {
  // Cleared first, so that an error from an earlier message is not reported for this one.
  submitError_.clear();
  if (message) {
    MODEM_LOG(
        "index:%d\nSMSC:%s\n目标号码或回复号码:%s\n用户信息协议标识:%d\n用户信息编码方式:%"
        "d\n服务时间戳字符串:%s\n原始用户信息:%s\n",
        message->nIndex, FieldText(message->szSmsc).c_str(), FieldText(message->szPeer).c_str(),
        message->nPid, message->nDcs, FieldText(message->szTime).c_str(),
        GbkToUtf8(FieldText(message->szText)).c_str());
  }
  // A null message gives an empty PDU and so takes the same exit as a number that cannot be
  // encoded, before anything is written to the port.
  std::string pdu = message ? EncodeSubmitPdu(*message) : std::string();
  int length = SubmitTpduLength(pdu);
  if (pdu.empty() || length <= 0) {
    MODEM_LOG("号码无效，无法编码PDU串");
    return 0;
  }
  // Ctrl-Z ends the PDU input. It is added after the length was computed, so the length in the
  // command does not include it.
  pdu += '\x1A';

  char command[32];
  std::snprintf(command, sizeof command, "AT+CMGS=%d\r", length);
  port_.WritePort(command);
  MODEM_LOG("发送命令...%s", command);

  // The prompt may come with unsolicited lines around it and in pieces.
  std::string answer;
  bool prompted = false;
  for (int i = 0; i < promptTries && !prompted; ++i) {
    char buf[128] = {};
    int n = port_.ReadPort(buf, sizeof buf);
    // Pieces are gathered over all tries, so a prompt split between two reads is still found.
    answer.append(buf, static_cast<size_t>(n));
    MODEM_LOG("读取响应...%s", Shown(std::string_view(buf, static_cast<size_t>(n))).c_str());
    if (HasPrompt(answer)) {
      prompted = true;
    } else if (FinalResult(answer, &submitError_) == -1) {
      MODEM_LOG("短信猫拒绝发送: %s", Shown(submitError_).c_str());
      // No Resync here: the modem has ended the command itself with an error line and is not
      // waiting for PDU input.
      return 0;
    } else if (port_.Broken()) {
      return 0;
    } else if (pause ? pause(promptWaitMs)
                     : (std::this_thread::sleep_for(std::chrono::milliseconds(promptWaitMs)), false)) {
      // The pause asked to stop. No prompt has been seen, so the code below still resynchronises
      // the line before returning 0. The default sleep yields false and lets the loop go on.
      break;
    }
  }
  if (!prompted) {
    MODEM_LOG("没有收到输入提示符，放弃本次发送");
    // The modem may still show its prompt late and would then take the next command as PDU text;
    // the ESC sent by Resync prevents that.
    Resync();
    return 0;
  }
  int written = port_.WritePort(pdu);
  MODEM_LOG("输出PDU串...%s", pdu.c_str());
  return written;
}

std::string AtChannel::Resync(bool* synced) {
  std::string seen;
  bool ok = false;
  port_.WritePort("\x1B");
  for (int i = 0; i < resyncTries && !ok && !port_.Broken(); ++i) {
    port_.WritePort("AT\r");
    // Started afresh for each "AT", so only bytes read after that command can count as its OK.
    std::string answer;
    for (int r = 0; r < 4 && !ok; ++r) {
      std::string got = Read(256);
      // An empty read ends this try, and "AT" is sent again while tries remain.
      if (got.empty()) break;
      answer += got;
      // The OK that ends the answer to this "AT" is the last thing on the line.
      ok = answer.size() >= 4 && answer.substr(answer.size() - 4) == "OK\r\n";
    }
    seen += answer;
  }
  if (ok) seen += Read(256);  // an echo or a second OK still on its way
  MODEM_LOG("重新同步短信猫%s: %s", ok ? "成功" : "失败", Shown(seen).c_str());
  if (synced) *synced = ok;
  return seen;
}

void AtChannel::RequestMessageList() { port_.WritePort("AT+CMGL=4\r"); }

void AtChannel::DeleteMessage(int index) {
  char command[32];
  std::snprintf(command, sizeof command, "AT+CMGD=%d\r", index);
  MODEM_LOG("删除短消息...");
  MODEM_LOG("%s", command);
  port_.WritePort(command);
}

std::string AtChannel::ExecuteAtCommand(const std::string& command) {
  port_.WritePort(command + "\r");
  return Read(256);
}

}  // namespace corvane::gannet
