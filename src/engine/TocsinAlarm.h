// TocsinAlarm: the AlarmModule of a headless program, bound at run time to
// the alarm module library (libtocsin.so of the program folder, or beside
// the executable). AlarmCreate on Open, AlarmClose on destruction.
//
// Threads: Open and the destructor on the owner thread; Alarm from any
// thread between them (Tocsin queues the call).
#pragma once

#include <string>

#include "engine/AlarmModule.h"

namespace corvane {

class TocsinAlarm : public AlarmModule {
 public:
  TocsinAlarm() = default;
  ~TocsinAlarm() override;
  TocsinAlarm(const TocsinAlarm&) = delete;
  TocsinAlarm& operator=(const TocsinAlarm&) = delete;

  // Loads the library and calls AlarmCreate with the Kestrel file and the
  // program folder. False (logged) when the library or an export is missing;
  // alarms are then only logged.
  bool Open(const std::string& programFolder, const std::string& kestrelFile);
  void Alarm(const AlarmCall& call) override;

 private:
  using AlarmCreateFn = void (*)(int, const char*, const char*);
  using AlarmCloseFn = void (*)();
  using AlarmFn = void (*)(const char*, const char*, const char*, int, const char*, const char*, const char*,
                           int, int);
  void* library_ = nullptr;
  AlarmCloseFn close_ = nullptr;
  AlarmFn alarm_ = nullptr;
};

}  // namespace corvane
