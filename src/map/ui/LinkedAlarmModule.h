// The engine's AlarmModule for Meshboard: calls the exports of the linked
// alarm module Tocsin with the texts converted to GBK. Tocsin copies the
// texts and queues the work, so Alarm returns at once on any thread.
#pragma once

#include "engine/AlarmModule.h"

namespace corvane {

class LinkedAlarmModule : public AlarmModule {
 public:
  void Alarm(const AlarmCall& call) override;
};

}  // namespace corvane
