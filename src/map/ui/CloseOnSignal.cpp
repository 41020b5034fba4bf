/*
 * Turns termination signals into an ordinary window close by way of a pipe. The handler writes one
 * byte, and a notifier in the Qt event loop reads it and closes the window, since Qt calls are not
 * allowed inside a signal handler.
 */
#include "map/ui/CloseOnSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

#include "foundation/Log.h"

namespace corvane {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnTerminateSignal(int signal) {
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);  // async-signal-safe
}

}  // namespace

bool CloseOnTerminateSignals(QWidget* window) {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    MB_ERROR(false, "结束信号的管道创建失败");
    return false;
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window = QPointer<QWidget>(window)] {
    unsigned char byte = 0;
    // Empties the pipe, so signals that pile up give one close; the non-blocking read ends the
    // loop once nothing is left.
    while (read(g_pipe[0], &byte, 1) == 1) {
    }
    MB_TRACE(false, "收到结束信号, 关闭主窗口");
    if (window) window->close();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool ok = true;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigaction(signal, &action, nullptr) != 0) {
      MB_ERROR(false, "结束信号 %d 的处理设置失败", signal);
      ok = false;
    }
  }
  return ok;
}

}  // namespace corvane
