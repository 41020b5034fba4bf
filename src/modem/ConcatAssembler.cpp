#include "modem/ConcatAssembler.h"

#include <cstdio>

#include "foundation/GbkCodec.h"

namespace corvane::gannet {

// The part count belongs to the key, so equal references with different counts form separate
// groups. The hold time runs from the first part seen; later parts do not extend it.
void ConcatAssembler::Add(const ModemMessage& part, Clock::time_point now) {
  auto key = std::make_tuple(FieldText(part.szPeer), part.nConcatRef, part.nConcatCount);
  auto [it, fresh] = held_.try_emplace(key);
  if (fresh) {
    it->second.first = now;
    it->second.count = part.nConcatCount;
  }
  it->second.bySeq.try_emplace(part.nConcatSeq, part);
}

std::vector<ConcatAssembler::Joined> ConcatAssembler::TakeReady(Clock::time_point now) {
  std::vector<Joined> ready;
  for (auto it = held_.begin(); it != held_.end();) {
    const Parts& parts = it->second;
    if (parts.bySeq.size() >= parts.count || now - parts.first >= hold_) {
      // Joined before the erase, which destroys the parts referred to here.
      ready.push_back(Join(parts));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  return ready;
}

ConcatAssembler::Joined ConcatAssembler::Join(const Parts& parts) {
  Joined joined;
  // The lowest part held supplies the other fields; there is one, since Add stores a part in every
  // group it creates.
  joined.message = parts.bySeq.begin()->second;
  std::string text;
  // With parts 1 and 3 of 3, this gives text 1, the marker for 2/3, then text 3. The unsigned
  // counter lets a count of 255 end, where a uint8_t would wrap.
  for (unsigned seq = 1; seq <= parts.count; ++seq) {
    auto part = parts.bySeq.find(static_cast<uint8_t>(seq));
    if (part == parts.bySeq.end()) {
      char marker[64];
      std::snprintf(marker, sizeof marker, "[第%u/%u部分未收到]", seq, static_cast<unsigned>(parts.count));
      text += Utf8ToGbk(marker);
      continue;
    }
    text += FieldText(part->second.szText);
    joined.indices.push_back(part->second.nIndex);
  }
  SetField(joined.message.szText, text);
  joined.message.nConcatSeq = 1;
  return joined;
}

}  // namespace corvane::gannet
