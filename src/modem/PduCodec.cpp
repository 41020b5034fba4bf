#include "modem/PduCodec.h"

#include <algorithm>
#include <cstring>

#include "foundation/GbkCodec.h"
#include "modem/PduDigits.h"

namespace corvane {
namespace {

constexpr size_t kMaxUcs2Units = 128;
constexpr size_t kMaxTextBytes = 160;
constexpr size_t kMaxSeptets = 160;

// Walks a hex text octet by octet; nothing past its end is ever read.
class PduReader {
 public:
  explicit PduReader(std::string_view hex) : hex_(hex) {}

  bool Octet(uint8_t& value) {
    if (pos_ + 2 > hex_.size()) return Fail();
    value = HexOctet(hex_[pos_], hex_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  // `count` hex characters, or what is left of them.
  std::string_view Chars(size_t count) {
    size_t left = hex_.size() - pos_;
    if (count > left) {
      Fail();
      count = left;
    }
    std::string_view out = hex_.substr(pos_, count);
    pos_ += count;
    return out;
  }
  // Up to `count` octets into `out`; the number read.
  size_t Octets(size_t count, std::string& out) {
    out.clear();
    while (out.size() < count) {
      uint8_t v;
      if (!Octet(v)) break;
      out += static_cast<char>(v);
    }
    return out.size();
  }
  bool ok() const { return ok_; }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  std::string_view hex_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::string SwapPairs(std::string_view text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out += text[i + 1];
    out += text[i];
  }
  return out;
}

void AppendNumber(std::string& out, std::string_view digits) {
  for (char c : ToSemiOctets(digits)) out += c;
}

// GSM 03.38 septets packed low bits first; stops when the octets run out.
std::string UnpackSeptets(std::string_view octets, size_t septets) {
  std::string out;
  out.reserve(septets);
  for (size_t i = 0; i < septets; ++i) {
    size_t bit = i * 7;
    size_t byte = bit / 8;
    unsigned shift = bit % 8;
    if (byte >= octets.size()) break;
    unsigned value = static_cast<uint8_t>(octets[byte]) >> shift;
    if (shift > 1) {
      if (byte + 1 >= octets.size()) break;
      value |= static_cast<unsigned>(static_cast<uint8_t>(octets[byte + 1])) << (8 - shift);
    }
    out += static_cast<char>(value & 0x7F);
  }
  return out;
}

std::string Ucs2ToGbk(std::string_view octets) {
  std::u16string units(octets.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(octets[2 * i]) << 8 |
                                     static_cast<uint8_t>(octets[2 * i + 1]));
  return Utf8ToGbk(Utf16ToUtf8(units));
}

}  // namespace

std::string EncodeSubmitPdu(const ModemMessage& message) {
  std::string smsc = FieldText(message.szSmsc);
  std::string peer = FieldText(message.szPeer);
  if (!IsDigitText(smsc) || !IsDigitText(peer)) return {};
  std::u16string text = Utf8ToUtf16(GbkToUtf8(FieldText(message.szText)));
  if (text.size() > kMaxUcs2Units) text.resize(kMaxUcs2Units);

  std::string out;
  out.reserve(40 + text.size() * 4);
  AppendHexOctet(out, static_cast<uint8_t>((smsc.size() + 1) / 2 + 1));
  AppendHexOctet(out, 0x91);
  AppendNumber(out, smsc);
  AppendHexOctet(out, 0x11);
  AppendHexOctet(out, 0x00);
  AppendHexOctet(out, static_cast<uint8_t>(peer.size()));
  AppendHexOctet(out, 0x91);
  AppendNumber(out, peer);
  AppendHexOctet(out, message.nPid);
  AppendHexOctet(out, message.nDcs);
  AppendHexOctet(out, 0x00);
  AppendHexOctet(out, static_cast<uint8_t>(text.size() * 2));
  for (char16_t unit : text) {
    AppendHexOctet(out, static_cast<uint8_t>(unit >> 8));
    AppendHexOctet(out, static_cast<uint8_t>(unit & 0xFF));
  }
  return out;
}

int SubmitTpduLength(std::string_view pduHex) {
  if (pduHex.size() < 2) return -1;
  int smscLength = HexOctet(pduHex[0], pduHex[1]);
  return static_cast<int>(pduHex.size() / 2) - smscLength - 1;
}

bool DecodeDeliverPdu(std::string_view pduHex, ModemMessage& message) {
  PduReader in(pduHex);
  uint8_t smscLength = 0, ignored = 0, peerDigits = 0, udl = 0;

  if (in.Octet(smscLength) && smscLength > 0) {
    in.Octet(ignored);
    SetField(message.szSmsc, FromSemiOctets(in.Chars(2 * (smscLength - 1u))));
  }
  in.Octet(ignored);  // first octet: every listed PDU is read as SMS-DELIVER
  if (in.Octet(peerDigits)) {
    in.Octet(ignored);
    SetField(message.szPeer, FromSemiOctets(in.Chars(peerDigits + (peerDigits & 1u))));
  }
  in.Octet(message.nPid);
  in.Octet(message.nDcs);
  SetField(message.szTime, SwapPairs(in.Chars(14)));
  if (!in.Octet(udl)) return false;

  std::string data;
  if (message.nDcs == 0) {
    size_t septets = std::min<size_t>(udl, kMaxSeptets);
    size_t octets = (udl * 7 + 7) / 8;
    bool whole = in.Octets(octets, data) == octets;
    std::string text = UnpackSeptets(data, septets);
    std::memset(message.szText, 0, sizeof message.szText);
    std::memcpy(message.szText, text.data(), std::min(text.size(), kMaxTextBytes));
    return whole && text.size() == septets;
  }
  bool whole = in.Octets(udl, data) == udl;
  std::memset(message.szText, 0, sizeof message.szText);
  if (message.nDcs == 8) {
    SetField(message.szText, Ucs2ToGbk(data));
  } else {
    std::memcpy(message.szText, data.data(), std::min(data.size(), kMaxTextBytes));
  }
  return whole && in.ok();
}

int ParseMessageList(std::string_view answer, std::span<ModemMessage> records) {
  static constexpr std::string_view kTag = "+CMGL:";
  // Searching starts at the first character: a list answer opens with
  // "\r\n+CMGL:", so skipping any of it would lose the first entry.
  size_t pos = 0;
  size_t count = 0;
  while (count < records.size()) {
    size_t tag = answer.find(kTag, pos);
    if (tag == std::string_view::npos) break;
    size_t p = tag + kTag.size();
    while (p < answer.size() && answer[p] == ' ') ++p;
    long index = 0;
    size_t digits = 0;
    while (p < answer.size() && answer[p] >= '0' && answer[p] <= '9' && digits < 6) {
      index = index * 10 + (answer[p] - '0');
      ++p;
      ++digits;
    }
    bool indexOk =
        digits > 0 && index <= 32767 && !(p < answer.size() && answer[p] >= '0' && answer[p] <= '9');
    size_t lineEnd = answer.find("\r\n", p);
    if (lineEnd == std::string_view::npos) break;  // no PDU line follows
    size_t start = lineEnd + 2;
    size_t end = answer.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = answer.size();

    ModemMessage& record = records[count];
    record = EmptyModemMessage();
    DecodeDeliverPdu(answer.substr(start, end - start), record);
    record.nIndex = static_cast<int16_t>(indexOk ? index : -1);
    ++count;
    pos = start;
  }
  return static_cast<int>(count);
}

}  // namespace corvane
