// The six exports of libkestrel.so (plain C names; texts are GBK), and
// KestrelLastError for diagnostics (mbtool).
#include <cstdint>
#include <string>

#include "foundation/GbkCodec.h"
#include "notify/KestrelService.h"
#include "notify/NotifyOptions.h"

#define KESTREL_API extern "C" __attribute__((visibility("default")))

namespace {

std::string FromGbk(const char* text) { return text == nullptr ? std::string() : corvane::GbkToUtf8(text); }

}  // namespace

using corvane::kestrel::TheService;

KESTREL_API bool OnCreate(const char*) {
  if (TheService().settings().isSms == 0) return true;
  return TheService().Start();
}

KESTREL_API void OnClose() { TheService().Stop(); }

KESTREL_API void OnOptions() { corvane::kestrel::ShowOptions(TheService()); }

KESTREL_API bool OnSend(const char* text, int type) { return TheService().OnSend(FromGbk(text), type); }

KESTREL_API void OnAddWaitSendSms(const char* phone, const char* message, const char* key, std::int32_t start,
                                  std::int32_t end) {
  if (phone == nullptr || message == nullptr || key == nullptr) {
    TheService().AddPendingSms({}, {}, {}, start, end);  // logs the refusal
    return;
  }
  TheService().AddPendingSms(FromGbk(phone), FromGbk(message), FromGbk(key), start, end);
}

KESTREL_API void OnDeleteWaitSendSms(const char* key) {
  if (key != nullptr) TheService().RemovePendingSms(FromGbk(key));
}

// The most recent failure as GBK text; valid until the next call.
KESTREL_API const char* KestrelLastError() {
  static thread_local std::string text;
  text = corvane::Utf8ToGbk(TheService().lastError());
  return text.c_str();
}
