// The modem's serial line: a terminal device opened exclusively, raw 8N1 at
// the configured rate, with read and write time limits emulated by poll.
//
// Threads: one SerialPort is used by one thread at a time; the modem object
// serialises its users (see SmsModem.h). Open/Close are not concurrent with
// reads or writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::gannet {

// "COM1".."COM9" name /dev/ttyS0../dev/ttyS8; every other name is a path.
std::string SerialDevicePath(std::string_view portName);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { ClosePort(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the terminal device of `portName` for reading and writing,
  // exclusively; sets raw mode, 8 data bits, no parity, one stop bit and
  // `baud`, leaving the flow control as the port had it. A rate the line
  // does not know keeps the port's rate. False when the device cannot be
  // opened or is not a terminal; `error` then says why.
  bool OpenPort(std::string_view portName, int baud);
  void ClosePort();
  bool IsOpen() const { return fd_ >= 0; }

  // Writes `count` bytes within 100 ms + 1 ms per byte; the count written.
  int WritePort(const void* bytes, size_t count);
  int WritePort(std::string_view text) { return WritePort(text.data(), text.size()); }
  // Reads up to `maxCount` bytes: at most 100 ms between two bytes and
  // 500 ms + 1 ms per requested byte in all. The count read, 0 when nothing
  // came. A line that has failed (hang-up, read error) reads 0 at once.
  int ReadPort(void* buffer, size_t maxCount);
  // Waits up to `waitMs` for the first byte, then takes everything the line
  // holds at that moment, up to `maxCount`: long answers are read as fast
  // as they come. The count read.
  int ReadAvailable(void* buffer, size_t maxCount, int waitMs);

  // The line has failed (device gone, hang-up): nothing more will come.
  bool Broken() const { return broken_; }
  const std::string& error() const { return error_; }

  // Read limits: the defaults are the modem's; tests shorten them.
  int interByteMs = 100;
  int readBaseMs = 500;
  int writeBaseMs = 100;

 private:
  void MarkBroken(const char* what, int err);
  int fd_ = -1;
  bool broken_ = false;
  std::string error_;
};

}  // namespace corvane::gannet
