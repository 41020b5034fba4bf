/*
 * A pseudo-terminal plays a GSM modem: the driver opens one side, and a thread answers on the
 * other. The thread gathers bytes into command lines or PDU text, works out each reply from the
 * stored messages and the chosen behaviour, and sends it with the delays or damage that behaviour
 * asks for. Tests change the behaviour and read the recorded traffic from their own thread, so
 * this shared state is guarded by mutex_. The lock is released before sleeping or writing.
 */
#include "ModemSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace corvane::gannet::test {

ModemSimulator::ModemSimulator(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
  char name[256] = {};
  termios raw{};
  // Raw from the start, so the terminal neither echoes the driver's bytes nor changes carriage
  // returns.
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  path_ = name;
  // A write must not block when the driver stops reading, or the destructor could wait for the
  // thread forever.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // A program the test starts must not hold the modem's side: closing it
  // would then not hang up the line.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Started last, because Run uses the descriptors at once.
  thread_ = std::thread([this] { Run(); });
}

ModemSimulator::~ModemSimulator() {
  stop_ = true;
  // Joined before closing, so the thread cannot use a closed descriptor.
  thread_.join();
  if (master_ >= 0) close(master_);
  // Held open until here, so the terminal stays up when the driver closes and reopens its side.
  close(slave_);
}

// Replaces the whole behaviour, including what is left of a failSubmits count. A reply that
// already took its copy finishes with the old one.
void ModemSimulator::SetBehaviour(const Behaviour& behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
}

void ModemSimulator::Store(int index, const std::string& pdu) {
  std::lock_guard lock(mutex_);
  stored_[index] = pdu;
}

void ModemSimulator::HangUp() {
  std::lock_guard lock(mutex_);
  // Closing this side is what the driver sees as a lost line. The -1 makes Run idle, WriteAll give
  // up and a second call harmless.
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Echo is on and text mode is back, as after power-on, so a driver must repeat its set-up. Stored
// messages and the recorded traffic remain.
void ModemSimulator::Restart() {
  std::lock_guard lock(mutex_);
  echo_ = true;
  pduMode_ = false;
  inPdu_ = false;
}

int ModemSimulator::Escapes() const {
  std::lock_guard lock(mutex_);
  return escapes_;
}

std::vector<std::string> ModemSimulator::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}
std::vector<std::string> ModemSimulator::Submitted() const {
  std::lock_guard lock(mutex_);
  return submitted_;
}
std::vector<int> ModemSimulator::SubmitLengths() const {
  std::lock_guard lock(mutex_);
  return submitLengths_;
}
std::vector<int> ModemSimulator::Deleted() const {
  std::lock_guard lock(mutex_);
  return deleted_;
}
size_t ModemSimulator::StoredCount() const {
  std::lock_guard lock(mutex_);
  return stored_.size();
}
int ModemSimulator::CountOf(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Each comparison adds 1 or 0, so "AT+CMGS=" counts submits of whatever length.
  for (const auto& c : commands_) n += c.rfind(prefix, 0) == 0;
  return n;
}

void ModemSimulator::WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stop_) {
    int fd;
    {
      std::lock_guard lock(mutex_);
      // The descriptor is fetched anew for each piece, so a HangUp from a test ends the writing.
      fd = master_;
    }
    if (fd < 0) return;
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 20);  // the driver reads slowly, or has stopped reading
    } else {
      return;
    }
  }
}

void ModemSimulator::Answer(const std::string& bytes) {
  Behaviour b;
  {
    std::lock_guard lock(mutex_);
    // A copy lets the pauses below run without the lock, so tests can still read the records
    // meanwhile.
    b = behaviour_;
  }
  if (b.silent) return;
  if (b.answerDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(b.answerDelayMs));
  std::string out = bytes;
  if (b.randomAnswers) {
    std::lock_guard lock(mutex_);
    // Every byte is replaced but the length stays, so the driver gets noise in place of an answer.
    for (char& c : out) {
      random_ = random_ * 1103515245u + 12345u;
      c = static_cast<char>(random_ >> 16);
    }
  }
  // An unrequested line right behind a finished answer must not be taken for part of the next one.
  if (b.ringAfterAnswers && out.size() >= 4 && out.substr(out.size() - 4) == "OK\r\n") out += "\r\nRING\r\n";
  if (b.chunkBytes > 0) {
    // Small pieces take precedence over the split in two: with chunkBytes 4, a six-byte OK answer
    // goes out as 4 and 2 bytes.
    for (size_t at = 0; at < out.size(); at += b.chunkBytes) {
      WriteAll(out.substr(at, b.chunkBytes));
      std::this_thread::sleep_for(std::chrono::milliseconds(b.chunkPauseMs));
    }
  } else if (b.splitPauseMs > 0 && out.size() > 1) {
    WriteAll(out.substr(0, out.size() / 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(b.splitPauseMs));
    WriteAll(out.substr(out.size() / 2));
  } else {
    WriteAll(out);
  }
}

void ModemSimulator::Handle(const std::string& command) {
  std::string answer;
  bool hangUp = false;
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
    // Echo is decided before the command takes effect, so ATE0 itself is still echoed.
    if (echo_) answer = command + "\r";
  }
  // A body brings its own line breaks, and the final OK is added here.
  auto ok = [&](const std::string& body = "") { answer += body + "\r\nOK\r\n"; };
  if (command == "AT") {
    ok();
  } else if (command == "ATE0") {
    ok();
    std::lock_guard lock(mutex_);
    echo_ = false;
  } else if (command == "AT+CMGF=0") {
    ok();
    std::lock_guard lock(mutex_);
    pduMode_ = true;
  } else if (command == "AT+CGMI") {
    ok("\r\nSIMCOM_Ltd\r\n");
  } else if (command == "AT+CGMM") {
    ok("\r\nSIMCOM_SIM800\r\n");
  } else if (command == "AT+CSQ") {
    ok("\r\n+CSQ: 21,0\r\n");
  } else if (command == "AT+CSCA?") {
    std::lock_guard lock(mutex_);
    answer += behaviour_.cscaAnswer;
  } else if (command.rfind("AT+CMGS=", 0) == 0) {
    std::lock_guard lock(mutex_);
    submitLengths_.push_back(std::atoi(command.c_str() + 8));
    if (!behaviour_.cmgsError.empty()) {
      // PDU input is not entered after an error, so the following bytes are read as commands
      // again.
      answer += "\r\n" + behaviour_.cmgsError + "\r\n";
    } else {
      inPdu_ = true;
      // Even without a prompt the simulator takes the next bytes as a PDU. The glued form puts a
      // new-message notice in front of the prompt.
      if (!behaviour_.noPrompt)
        answer += behaviour_.gluedPrompt ? "\r\n+CMTI: \"SM\",3\r\n\r\n> " : "\r\n> ";
    }
  } else if (command == "AT+CMGL=4") {
    std::lock_guard lock(mutex_);
    if (!pduMode_) {
      answer += "\r\n+CMS ERROR: 302\r\n";  // a list of status 4 in text mode
    } else {
      int listed = 0;
      for (const auto& [index, pdu] : stored_) {
        // With a limit of 2 and three stored messages, two are listed and the closing OK is left
        // out. Fewer messages than the limit end normally.
        if (behaviour_.listCutAfter > 0 && listed == behaviour_.listCutAfter) break;
        answer += "\r\n+CMGL: " + std::to_string(index) + ",1,," + std::to_string(pdu.size() / 2 - 8) +
                  "\r\n" + pdu;
        ++listed;
      }
      if (behaviour_.listCutAfter == 0 || listed < behaviour_.listCutAfter)
        answer += "\r\n\r\nOK\r\n";
      else
        answer += "\r\n";
    }
  } else if (command.rfind("AT+CMGD=", 0) == 0) {
    std::lock_guard lock(mutex_);
    int index = std::atoi(command.c_str() + 8);
    // An index that is not stored gives ERROR and is not recorded as deleted.
    if (stored_.erase(index)) {
      deleted_.push_back(index);
      answer += "\r\nOK\r\n";
    } else {
      answer += "\r\nERROR\r\n";
    }
  } else {
    answer += "\r\nERROR\r\n";
  }
  (void)hangUp;
  Answer(answer);
}

// One loop serves as the modem's input side, and line keeps an unfinished command or PDU across
// reads. Replies are sent from this same thread, so no further input is read while one is delayed.
void ModemSimulator::Run() {
  std::string line;
  while (!stop_) {
    int fd;
    {
      std::lock_guard lock(mutex_);
      fd = master_;
    }
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pollfd pfd{fd, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ and a hang-up while the line is quiet.
    if (poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN)) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[i];
      bool inPdu;
      {
        std::lock_guard lock(mutex_);
        // Looked up for each byte, because a submit command and its PDU may arrive in one read,
        // and Handle switches the mode between them.
        inPdu = inPdu_;
      }
      if (inPdu) {
        bool hangUp;
        {
          std::lock_guard lock(mutex_);
          hangUp = behaviour_.hangUpInPdu;
        }
        // The line drops once eight characters of the PDU are in. The rest of the buffer is
        // discarded with it.
        if (hangUp && line.size() >= 8) {
          HangUp();
          line.clear();
          break;
        }
        if (c == '\x1B') {  // ESC ends PDU input without sending
          std::lock_guard lock(mutex_);
          inPdu_ = false;
          ++escapes_;
          line.clear();
          continue;
        }
        // Ctrl-Z ends the PDU; everything before it is collected, line breaks included.
        if (c != '\x1A') {
          line += c;
          continue;
        }
        Behaviour b;
        {
          std::lock_guard lock(mutex_);
          inPdu_ = false;
          submitted_.push_back(line);
          // Copied before the count goes down: with failSubmits 1 this submit still sees 1 and
          // fails, and the next sees 0 and succeeds. A negative count is never lowered.
          b = behaviour_;
          if (behaviour_.failSubmits > 0) --behaviour_.failSubmits;
        }
        line.clear();
        // The PDU is already recorded as submitted, so the driver gets silence for a message that
        // did arrive.
        if (b.noSubmitAnswer) continue;
        if (b.submitAnswerDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(b.submitAnswerDelayMs));
        Answer(b.failSubmits != 0 ? "\r\nERROR\r\n" : "\r\n+CMGS: 17\r\n\r\nOK\r\n");
        continue;
      }
      if (c == '\x1B') continue;  // ESC outside PDU input does nothing
      if (c == '\r') {
        // Empty lines are skipped, and line feeds are dropped below, so CR and CR LF both end a
        // command once.
        if (!line.empty()) Handle(line);
        line.clear();
      } else if (c != '\n') {
        line += c;
      }
    }
  }
}

}  // namespace corvane::gannet::test
