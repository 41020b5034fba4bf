// The five exports: thin calls into the process's one AlarmModule.
#include "foundation/GbkCodec.h"
#include "tocsin/Tocsin.h"
#include "tocsin/TocsinModule.h"
#include "tocsin/ui/QtAlarmPresenter.h"

using corvane::tocsin::Module;

extern "C" {

// The flag has no effect. A null string becomes an empty one, which Create takes as the current
// directory when it is the folder. Other text is turned from GBK into UTF-8, the encoding the
// module works in until it writes its log or calls Kestrel.
void AlarmCreate(int /*flag*/, const char* kestrelFile, const char* folder) {
  auto text = [](const char* gbk) { return gbk == nullptr ? std::string() : corvane::GbkToUtf8(gbk); };
  Module().Create(text(kestrelFile), text(folder), corvane::tocsin::MakeQtPresenter);
}

void AlarmClose(void) { Module().Close(); }

// The request is built before Post is entered, so this work is done outside the module's lock.
void Alarm(const char* text, const char* soundFile, const char* title, int /*reserved*/, const char* mapName,
           const char* smsAddresses, const char* mailAddresses, int channels, int playTimes) {
  Module().Post(corvane::tocsin::MakeAlarmRequest(text, soundFile, title, mapName, smsAddresses,
                                                  mailAddresses, channels, playTimes));
}

void AlarmOptions(void) { Module().Options(); }

int AlarmIsNotify(void) { return Module().IsNotify(); }

void AlarmShowWindow(void) { Module().ShowWindow(); }

int AlarmUnseenCount(void) { return Module().UnseenCount(); }

}  // extern "C"
