/*
 * Copies the arguments of an alarm call into a request and builds the log line and notification
 * messages from it. The texts are converted from GBK once, in MakeAlarmRequest, so everything
 * after that works on UTF-8. KestrelMessages decides how many messages the channel bits and
 * address lists call for.
 */
#include "tocsin/AlarmRequest.h"

#include <ctime>

#include "foundation/GbkCodec.h"
#include "foundation/TextUtil.h"

namespace corvane::tocsin {

namespace {

std::string FromGbk(const char* text) { return text == nullptr ? std::string() : GbkToUtf8(text); }

std::string NowText() { return LocalTimeText(kRecordTimeFormat); }

std::string OneLine(std::string text) {
  for (char& c : text) {
    // The cast is needed where char is signed: bytes of UTF-8 Chinese text would be negative
    // there, and would be blanked as if they were control characters.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

}  // namespace

AlarmRequest MakeAlarmRequest(const char* text, const char* soundFile, const char* title, const char* mapName,
                              const char* smsAddresses, const char* mailAddresses, int channels,
                              int playTimes) {
  AlarmRequest r;
  r.time = NowText();
  r.text = FromGbk(text);
  r.soundFile = FromGbk(soundFile);
  r.title = FromGbk(title);
  r.mapName = FromGbk(mapName);
  r.smsAddresses = FromGbk(smsAddresses);
  r.mailAddresses = FromGbk(mailAddresses);
  r.channels = channels;
  r.playTimes = playTimes;
  return r;
}

std::string AlarmLogLine(const AlarmRequest& r) {
  return r.time + " [" + OneLine(r.title) + "] " + OneLine(r.mapName) + " | " + OneLine(r.text) + "\n";
}

std::string NotifyText(const std::string& addresses, const std::string& message, const std::string& title) {
  return "<addr>" + addresses + "</addr><msg>" + message + "</msg><title>" + title + "</title>";
}

std::vector<std::pair<std::string, int>> KestrelMessages(const AlarmRequest& r) {
  std::vector<std::pair<std::string, int>> out;
  // Masks out the log and window bits, so channels 13 (1 + 4 + 8) leaves type 1, SMS only.
  const int type = r.channels & (kChannelSms | kChannelMail);
  if (type == 0) return out;
  const bool both = type == (kChannelSms | kChannelMail);
  if (both && !r.smsAddresses.empty() && !r.mailAddresses.empty() && r.smsAddresses != r.mailAddresses) {
    out.emplace_back(NotifyText(r.smsAddresses, r.text, r.title), kChannelSms);
    out.emplace_back(NotifyText(r.mailAddresses, r.text, r.title), kChannelMail);
    return out;
  }
  // Takes the list of the wanted channel, or the other list if that one is empty. With both bits
  // set the SMS list is preferred, and the single message carries type 3.
  const std::string& addresses = (type == kChannelMail ? r.mailAddresses : r.smsAddresses).empty()
                                     ? (type == kChannelMail ? r.smsAddresses : r.mailAddresses)
                                     : (type == kChannelMail ? r.mailAddresses : r.smsAddresses);
  out.emplace_back(NotifyText(addresses, r.text, r.title), type);
  return out;
}

}  // namespace corvane::tocsin
