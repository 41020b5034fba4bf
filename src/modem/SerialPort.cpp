/*
 * Runs a serial line through a non-blocking descriptor, with poll supplying the time limits.
 * OpenPort has to succeed before the transfers do anything; until then they return 0. Each
 * transfer returns the bytes moved, so a short count can mean a timeout or a lost line. MarkBroken
 * makes the difference by setting broken_ and error_, and from then on transfers return 0 until
 * OpenPort resets both.
 */
#include "modem/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvane::gannet {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  // Never negative, because poll takes a negative timeout as waiting without limit.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      // To termios B0 means hang up, so OpenPort must test for it and not set it.
      return B0;  // not a rate: keep the port's own
  }
}

}  // namespace

std::string SerialDevicePath(std::string_view portName) {
  // COM1 maps to /dev/ttyS0, COM9 to /dev/ttyS8. Anything else, "COM10" included, is used as the
  // path unchanged.
  if (portName.size() == 4 && (portName.substr(0, 3) == "COM" || portName.substr(0, 3) == "com") &&
      portName[3] >= '1' && portName[3] <= '9')
    return "/dev/ttyS" + std::string(1, static_cast<char>(portName[3] - 1));
  return std::string(portName);
}

bool SerialPort::OpenPort(std::string_view portName, int baud) {
  // Releases a port still held, so that reopening the same device does not meet this object's own
  // exclusive claim.
  ClosePort();
  broken_ = false;
  error_.clear();
  std::string path = SerialDevicePath(portName);
  // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK lets open return
  // without a carrier and keeps later reads and writes from blocking past their deadlines.
  // O_CLOEXEC keeps the descriptor out of programs started later.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  if (!::isatty(fd)) {
    error_ = path + ": not a terminal device";
    ::close(fd);
    return false;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    error_ = path + ": exclusive use refused: " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    // The port's own flow control is saved here and put back below, since cfmakeraw and the masks
    // would clear it.
    const tcflag_t flowC = tio.c_cflag & CRTSCTS;
    const tcflag_t flowI = tio.c_iflag & (IXON | IXOFF | IXANY);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
    // CREAD enables the receiver.
    tio.c_cflag |= CS8 | CREAD | CLOCAL | flowC;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_iflag |= flowI;
    // With both at 0, read returns at once with whatever is there; waiting is left to poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (speed_t speed = SpeedOf(baud); speed != B0) ::cfsetspeed(&tio, speed);
    ::tcsetattr(fd, TCSANOW, &tio);  // a line that refuses the settings is used as it is
  }
  fd_ = fd;
  return true;
}

void SerialPort::ClosePort() {
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
}

void SerialPort::MarkBroken(const char* what, int err) {
  broken_ = true;
  error_ = std::string(what) + (err ? std::string(": ") + std::strerror(err) : std::string());
}

int SerialPort::WritePort(const void* bytes, size_t count) {
  if (fd_ < 0 || broken_) return 0;
  // The budget grows by 1 ms per byte: 200 bytes get writeBaseMs + 200 ms for the whole call.
  auto deadline = Clock::now() + std::chrono::milliseconds(writeBaseMs + static_cast<long>(count));
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      MarkBroken("write failed", errno);
      break;
    }
    int wait = MsLeft(deadline);
    if (wait == 0) break;
    pollfd pfd{fd_, POLLOUT, 0};
    // 0 is a timeout and -1 may be an interrupting signal; the loop goes on until the deadline has
    // really passed.
    if (::poll(&pfd, 1, wait) <= 0) {
      if (MsLeft(deadline) == 0) break;
      continue;
    }
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      MarkBroken("line hung up", 0);
      break;
    }
  }
  return static_cast<int>(done);
}

int SerialPort::ReadPort(void* buffer, size_t maxCount) {
  if (fd_ < 0 || broken_ || maxCount == 0) return 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(readBaseMs + static_cast<long>(maxCount));
  char* p = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < maxCount) {
    int wait = MsLeft(deadline);
    // The first byte may take the whole budget. After that a gap of interByteMs ends the read, so
    // a short answer returns without waiting out the deadline.
    if (got > 0 && wait > interByteMs) wait = interByteMs;
    if (wait == 0) break;
    pollfd pfd{fd_, POLLIN, 0};
    int r = ::poll(&pfd, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // time limit
    // Input is tested before hang-up, so bytes that arrived before the line dropped are still
    // delivered.
    if (pfd.revents & POLLIN) {
      ssize_t n = ::read(fd_, p + got, maxCount - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      MarkBroken(n == 0 ? "line closed" : "read failed", n == 0 ? 0 : errno);
      break;
    }
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      MarkBroken("line hung up", 0);
      break;
    }
  }
  return static_cast<int>(got);
}

int SerialPort::ReadAvailable(void* buffer, size_t maxCount, int waitMs) {
  if (fd_ < 0 || broken_ || maxCount == 0) return 0;
  pollfd pfd{fd_, POLLIN, 0};
  int r;
  do {
    // A signal restarts the wait with the full waitMs.
    r = ::poll(&pfd, 1, waitMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return 0;
  if (!(pfd.revents & POLLIN) && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
    MarkBroken("line hung up", 0);
    return 0;
  }
  char* p = static_cast<char*>(buffer);
  size_t got = 0;
  // Drains what has already arrived, without waiting for more.
  while (got < maxCount) {
    ssize_t n = ::read(fd_, p + got, maxCount - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // With bytes in hand, a 0 or an error merely ends the drain and the bytes are returned. As the
    // first result after poll announced input, it means the line is lost.
    if (got == 0) MarkBroken(n == 0 ? "line closed" : "read failed", n == 0 ? 0 : errno);
    break;
  }
  return static_cast<int>(got);
}

}  // namespace corvane::gannet
