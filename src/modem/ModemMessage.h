// One SMS as Gannet queues and hands it around: outgoing (the caller's id)
// or incoming (the modem's storage index). A fixed record of GBK texts, so
// that the rings copy it slot by slot without allocating.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/GbkCodec.h"

namespace corvane::gannet {

struct ModemMessage {
  char szSmsc[16];   // service centre, digits with country code, no "+"
  char szPeer[16];   // destination (outgoing) or originator (incoming)
  uint8_t nPid;      // TP-PID
  uint8_t nDcs;      // TP-DCS: 0 7-bit, 8 UCS2, other 8-bit data
  char szTime[16];   // incoming: 14 digits YYMMDDhhmmsszz as sent
  char szText[1025];  // user text, GBK; room for a reassembled long message
  int16_t nIndex;     // incoming: storage index from the list answer
  int32_t nId;        // outgoing: the caller's id for the result callback
  // incoming part of a concatenated message (user data header IEI 0x00 or
  // 0x08): reference, part count (0: not a part) and sequence from 1
  uint16_t nConcatRef;
  uint8_t nConcatCount;
  uint8_t nConcatSeq;
};

// A zeroed record.
inline ModemMessage EmptyModemMessage() { return ModemMessage{}; }

// Copies GBK `text` into a fixed field: at most size-1 bytes, cut on a
// character boundary, NUL-terminated and zero-filled.
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  std::string_view cut = CutGbk(text, N - 1);
  size_t n = cut.size();
  cut.copy(field, n);
  for (size_t i = n; i < N; ++i) field[i] = '\0';
}

// The text of a fixed field up to its first NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

}  // namespace corvane::gannet
