// The exported functions of libgannet.so, for hosts that link or dlopen it.
// Each is exported twice: under its plain C name (IniSms, ...) and as the
// C++ function Lib<Name> with string objects passed by value. Texts are GBK.
//
// Threads: IniSms, CloseSms, RunSmsAT and SetSms on the host's thread;
// SendSms, GetSmsc and SetTestStatus from any thread. The result callback
// runs on the library's worker thread. The receive callback runs, at most
// once a second, on the host's thread when IniSms was called on the thread
// of a running Qt application, else on the library's delivery thread.
#pragma once

#include <string>

#define GANNET_API __attribute__((visibility("default")))

extern "C" {
// result: 0 failed, 1 sent, 2 timed out; after every attempt.
typedef void (*SmsResultProc)(int id, int result, unsigned long user);
typedef void (*SmsReceiveProc)(int index, std::string sender, std::string time, std::string content,
                               unsigned long user);

// 1 ready, 0 failed (port, modem or SMSC; the user is told).
GANNET_API int IniSms(SmsResultProc result, SmsReceiveProc receive, unsigned long user);
// 1 queued, 0 refused (logged).
GANNET_API int SendSms(std::string phone, std::string content, int id);
GANNET_API void CloseSms();
// Copies the SMSC number (at most 23 bytes and a NUL); nothing when null.
GANNET_API void GetSmsc(char* buffer);
// Runs a manual AT command; copies the answer (at most 256 bytes and a NUL)
// when `buffer` is not null.
GANNET_API void RunSmsAT(std::string command, char* buffer);
// The settings dialog; a confirmed dialog gives the modem the new settings.
GANNET_API void SetSms();
GANNET_API void SetTestStatus(bool on);
}

GANNET_API int LibIniSms(SmsResultProc result, SmsReceiveProc receive, unsigned long user);
GANNET_API int LibSendSms(std::string phone, std::string content, int id);
GANNET_API void LibCloseSms();
GANNET_API void LibGetSmsc(char* buffer);
GANNET_API void LibRunSmsAT(std::string command, char* buffer);
GANNET_API void LibSetSms();
GANNET_API void LibSetTestStatus(bool on);
