// Helpers shared by Kestrel's tests: a temporary host folder with a
// Config.ini, the MsgX log routed into it, and the fake Gannet library.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../records/TestDb.h"
#include "foundation/GbkCodec.h"
#include "notify/KestrelLog.h"
#include "notify/NotifySettings.h"

namespace corvane::kestrel::test {

using corvane::test::TempFolder;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every MsgX line of the test, in a file of the temporary folder.
class MsgXCapture {
 public:
  MsgXCapture() {
    MsgXConfig c;
    c.enabled = 1;
    c.write = 1;
    c.level = 0;
    c.filePath = folder_.path() + "Notify.log";
    SetMsgXConfig(c);
  }
  ~MsgXCapture() { SetMsgXConfig(MsgXConfig{}); }
  std::string Text() const { return GbkToUtf8(ReadFile(folder_.path() + "Notify.log")); }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  TempFolder folder_;
};

// The fake modem library, kept loaded by the test so that its record
// survives Kestrel's dlclose.
class FakeGannet {
 public:
  explicit FakeGannet(const char* path = FAKE_GANNET_PATH) : path_(path) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << dlerror();
    Reset("13800100500", 1);
  }
  ~FakeGannet() {
    if (handle_) dlclose(handle_);
  }
  const std::string& path() const { return path_; }
  void Reset(const char* smsc, int iniResult) {
    reinterpret_cast<void (*)(const char*, int)>(dlsym(handle_, "FakeGannetReset"))(smsc, iniResult);
  }
  std::string Calls() { return reinterpret_cast<const char* (*)()>(dlsym(handle_, "FakeGannetCalls"))(); }
  void FireResult(int id, int result) {
    reinterpret_cast<void (*)(int, int)>(dlsym(handle_, "FakeGannetFireResult"))(id, result);
  }
  void FireReceive(const char* sender, const char* time, const char* content) {
    reinterpret_cast<void (*)(const char*, const char*, const char*)>(
        dlsym(handle_, "FakeGannetFireReceive"))(sender, time, content);
  }

 private:
  std::string path_;
  void* handle_ = nullptr;
};

// Settings of a temporary host folder with the fake modem library.
inline NotifySettings TestSettings(const std::string& folder, const std::string& smsDll = FAKE_GANNET_PATH) {
  NotifySettings s = LoadNotifySettings(folder);
  s.smsDll = smsDll;
  return s;
}

}  // namespace corvane::kestrel::test
