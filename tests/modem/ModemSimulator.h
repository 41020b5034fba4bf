// A GSM modem on a pseudo-terminal pair for the tests: the driver opens the
// slave side by its path; the simulator answers on the master side.
//
// Threads: the simulator's own thread reads and answers; the test thread
// changes the behaviour and reads what the simulator saw, all under one
// mutex.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::gannet::test {

struct SimulatorBehaviour {
  bool silent = false;          // answers nothing at all
  int answerDelayMs = 0;        // pause before each answer
  int splitPauseMs = 0;         // > 0: each answer in two writes this far apart
  bool gluedPrompt = false;     // the prompt arrives with other bytes in one write
  int failSubmits = 0;          // the next N submissions end in ERROR (-1: all)
  bool randomAnswers = false;   // every answer is random bytes
  bool hangUpInPdu = false;     // the line goes away while a PDU arrives
  bool noSubmitAnswer = false;  // a submission gets no final answer
  std::string cscaAnswer = "\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n";
  bool noPrompt = false;          // a submission enters PDU input without a prompt
  std::string cmgsError;          // non-empty: AT+CMGS is answered with this line
  int submitAnswerDelayMs = 0;    // the network's confirmation comes this late
  bool ringAfterAnswers = false;  // "RING" after every final answer
  size_t chunkBytes = 0;          // > 0: answers go out in chunks this big...
  int chunkPauseMs = 0;           // ...this far apart (a slow line)
  int listCutAfter = 0;           // > 0: a list answer stops after so many entries, without OK
};

class ModemSimulator {
 public:
  using Behaviour = SimulatorBehaviour;

  explicit ModemSimulator(Behaviour behaviour = {});
  ~ModemSimulator();
  ModemSimulator(const ModemSimulator&) = delete;
  ModemSimulator& operator=(const ModemSimulator&) = delete;

  const std::string& DevicePath() const { return path_; }

  void SetBehaviour(const Behaviour& behaviour);
  // Stores a received message (its PDU hex) under `index`.
  void Store(int index, const std::string& pdu);
  // Closes the master side: the driver's line hangs up.
  void HangUp();
  // The modem restarts: echo on and text mode again, so PDU commands fail
  // until the driver's handshake.
  void Restart();
  int Escapes() const;  // ESC bytes that ended PDU input

  std::vector<std::string> Commands() const;   // every command line, without "\r"
  std::vector<std::string> Submitted() const;  // PDUs received after a prompt
  std::vector<int> SubmitLengths() const;      // the AT+CMGS=<n> values
  std::vector<int> Deleted() const;            // indices deleted
  size_t StoredCount() const;
  int CountOf(const std::string& commandPrefix) const;

 private:
  void Run();
  void Handle(const std::string& command);
  void Answer(const std::string& bytes);
  void WriteAll(const std::string& bytes);

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  Behaviour behaviour_;
  std::map<int, std::string> stored_;
  std::vector<std::string> commands_;
  std::vector<std::string> submitted_;
  std::vector<int> submitLengths_;
  std::vector<int> deleted_;
  bool echo_ = true;
  bool inPdu_ = false;
  bool pduMode_ = false;
  int escapes_ = 0;
  unsigned random_ = 12345;
};

}  // namespace corvane::gannet::test
