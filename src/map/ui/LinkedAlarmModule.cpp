/*
 * Hands an engine alarm to the linked Tocsin library as GBK C strings.
 */
#include "map/ui/LinkedAlarmModule.h"

#include "foundation/GbkCodec.h"
#include "tocsin/Tocsin.h"

namespace corvane {

void LinkedAlarmModule::Alarm(const AlarmCall& call) {
  auto gbk = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string>(Utf8ToGbk(*text)) : std::nullopt;
  };
  const std::string text = Utf8ToGbk(call.text);
  const std::string sound = Utf8ToGbk(call.soundFile);
  const std::string title = Utf8ToGbk(call.title);
  // The converted strings are kept in locals so that their c_str() pointers stay valid until the
  // call returns. A text that is not set goes over as a null pointer, not as "".
  const auto map = gbk(call.mapName);
  const auto sms = gbk(call.smsAddresses);
  const auto mail = gbk(call.mailAddresses);
  ::Alarm(text.c_str(), sound.c_str(), title.c_str(), call.reserved, map ? map->c_str() : nullptr,
          sms ? sms->c_str() : nullptr, mail ? mail->c_str() : nullptr, call.channels, call.playTimes);
}

}  // namespace corvane
