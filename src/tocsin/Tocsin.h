// Tocsin, the alarm module: the five plain exports that Meshboard calls.
// Text arguments are GBK, NUL-terminated; the module copies them before the
// call returns. Every call returns promptly: the work is queued.
//
// Threads: AlarmCreate and AlarmClose are called once each by the UI thread
// (the thread that runs the Qt application, if any). Alarm may be called
// from any thread between the two. AlarmOptions and AlarmIsNotify are
// called by the UI thread.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define TOCSIN_EXPORT __attribute__((visibility("default")))

// `kestrelFile`: the notification library ("Kestrel.dll" means
// libkestrel.so in the program folder; an absolute path is taken as it is).
// `folder`: the program folder; empty or null means the current directory.
TOCSIN_EXPORT void AlarmCreate(int flag, const char* kestrelFile, const char* folder);
TOCSIN_EXPORT void AlarmClose(void);
// Channel bits: 1 SMS, 2 mail, 4 "Alarm.log", 8 alarm window. The sound file
// is played max(1, playTimes) times when it is not empty.
TOCSIN_EXPORT void Alarm(const char* text, const char* soundFile, const char* title, int reserved,
                         const char* mapName, const char* smsAddresses, const char* mailAddresses,
                         int channels, int playTimes);
TOCSIN_EXPORT void AlarmOptions(void);
// [Meshboard] IsNotifyInterface of Config.ini (default 1).
TOCSIN_EXPORT int AlarmIsNotify(void);
// Shows the alarm window again (also with no alarm yet). UI thread. An
// addition of ours beside the five calls; Meshboard's 查看 menu uses it.
TOCSIN_EXPORT void AlarmShowWindow(void);
// Alarms the window received since the user last had it active (or
// reopened it). UI thread.
TOCSIN_EXPORT int AlarmUnseenCount(void);

#ifdef __cplusplus
}
#endif
