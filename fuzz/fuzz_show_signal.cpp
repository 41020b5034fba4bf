// The single-instance socket message, as a second instance (or anyone able
// to connect) sends it: never a crash; what parses has the one form the
// listener acts on, and the message composed for a parsed path parses back
// to that path.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "map/ui/SingleInstance.h"

using corvane::ShowSignal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  ShowSignal signal;
  if (!corvane::ParseShowSignal(line, &signal)) return 0;
  if (signal.lParam != 0 && signal.lParam != 1) __builtin_trap();
  if ((signal.lParam == 1) == signal.path.isEmpty()) __builtin_trap();
  if (line.size() > corvane::SingleInstance::kMaxMessage || !line.endsWith('\n')) __builtin_trap();
  ShowSignal again;
  if (!corvane::ParseShowSignal(corvane::ComposeShowSignal(signal.path), &again)) __builtin_trap();
  if (again.path != signal.path || again.wParam != 6) __builtin_trap();
  return 0;
}
