// A stand-in notification library for the alarm module's tests: it appends
// one line per call to the file named by $FAKE_KESTREL_RECORD, and OnSend
// waits while the file named by $FAKE_KESTREL_HOLD exists (a slow channel).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Record(const char* what, const char* text, int type) {
  const char* path = std::getenv("FAKE_KESTREL_RECORD");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s|%d|%s\n", what, type, text ? text : "(null)");
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool OnCreate(const char* text) {
  Record("OnCreate", text, 0);
  return true;
}

__attribute__((visibility("default"))) void OnClose() { Record("OnClose", "", 0); }

__attribute__((visibility("default"))) void OnOptions() { Record("OnOptions", "", 0); }

__attribute__((visibility("default"))) bool OnSend(const char* text, int type) {
  Record("OnSendBegin", text, type);
  if (const char* hold = std::getenv("FAKE_KESTREL_HOLD")) {
    while (access(hold, F_OK) == 0) usleep(2000);
  }
  Record("OnSend", text, type);
  return true;
}

}  // extern "C"
