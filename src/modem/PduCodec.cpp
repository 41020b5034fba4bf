/*
 * Translates between ModemMessage records and the hex text of SMS PDUs. On the way out,
 * EncodeSubmitPdu builds the text and SubmitTpduLength measures it. On the way in,
 * ParseMessageList and TakeListEntries share ParseEntries, which finds the PDU line of each list
 * entry and passes it to DecodeDeliverPdu. That function reads through a PduReader, picks the
 * alphabet with SmsAlphabetOf and stores GBK text. Incomplete input yields a partly filled record,
 * not an abort.
 */
#include "modem/PduCodec.h"

#include <algorithm>
#include <cstring>

#include "foundation/GbkCodec.h"
#include "modem/Gsm0338.h"
#include "modem/PduDigits.h"

namespace corvane::gannet {
namespace {

constexpr size_t kMaxUcs2Units = 128;
constexpr size_t kMaxSeptets = 160;

// Walks a hex text octet by octet; nothing past its end is ever read.
class PduReader {
 public:
  explicit PduReader(std::string_view hex) : hex_(hex) {}

  // A failed read leaves `value` and the position alone but clears ok_ for good, so calls can
  // follow one another and be checked together at the end.
  bool Octet(uint8_t& value) {
    if (pos_ + 2 > hex_.size()) return Fail();
    value = HexOctet(hex_[pos_], hex_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  // `count` hex characters, or what is left of them.
  std::string_view Chars(size_t count) {
    // Cannot wrap: Octet checks before it advances and the count is cut here, so pos_ never passes
    // the end.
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
    // Stops at the first missing octet; callers compare the returned number with `count` to notice
    // a short text.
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

// Used for the time stamp: "4210" becomes "2401". Unlike FromSemiOctets it keeps a final 'F' and
// drops an unpaired last character.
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

std::string Gsm7ToGbk(std::string_view septets) { return Utf8ToGbk(Utf16ToUtf8(Gsm7ToUtf16(septets))); }

// The concatenation element of a user data header, if it has one.
void ReadConcatenation(std::string_view header, ModemMessage& message) {
  // Walks the elements as identifier, length, data; `header` comes without its own length octet.
  // The octets 00 03 2A 02 01 give reference 42, part 1 of 2.
  for (size_t i = 0; i + 2 <= header.size();) {
    uint8_t iei = static_cast<uint8_t>(header[i]);
    size_t len = static_cast<uint8_t>(header[i + 1]);
    std::string_view data = header.substr(i + 2, std::min(len, header.size() - i - 2));
    // An element cut off by the end of the header ends the walk, so at() below stays inside
    // `data`.
    if (data.size() < len) return;
    auto at = [&](size_t k) { return static_cast<uint8_t>(data[k]); };
    // A zero count, a zero sequence or a sequence above the count is ignored and the record keeps
    // its values, so nConcatCount is not set from a meaningless element.
    if (iei == 0x00 && len == 3 && at(1) > 0 && at(2) > 0 && at(2) <= at(1)) {
      message.nConcatRef = at(0);
      message.nConcatCount = at(1);
      message.nConcatSeq = at(2);
    } else if (iei == 0x08 && len == 4 && at(2) > 0 && at(3) > 0 && at(3) <= at(2)) {
      message.nConcatRef = static_cast<uint16_t>(at(0) << 8 | at(1));
      message.nConcatCount = at(2);
      message.nConcatSeq = at(3);
    }
    i += 2 + len;
  }
}

std::string Ucs2ToGbk(std::string_view octets) {
  // Octets come high first, so 4E 2D is U+4E2D. An odd last octet is dropped.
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
  // IsDigitText also refuses an empty text, so a record without a service centre gives no PDU.
  if (!IsDigitText(smsc) || !IsDigitText(peer)) return {};
  std::u16string text = Utf8ToUtf16(GbkToUtf8(FieldText(message.szText)));
  if (text.size() > kMaxUcs2Units) text.resize(kMaxUcs2Units);

  std::string out;
  out.reserve(40 + text.size() * 4);
  // Counts octets: the type octet plus the digit pairs. 13 digits give (13 + 1) / 2 + 1 = 8.
  AppendHexOctet(out, static_cast<uint8_t>((smsc.size() + 1) / 2 + 1));
  AppendHexOctet(out, 0x91);
  AppendNumber(out, smsc);
  AppendHexOctet(out, 0x11);
  AppendHexOctet(out, 0x00);
  // Unlike the SMSC length, this counts digits, without type octet or filler: 13 digits give 13
  // although they fill 7 octets.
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
  // The extra 1 is the SMSC length octet itself. A PDU of 30 octets that starts with 08 gives 30 -
  // 8 - 1 = 21.
  return static_cast<int>(pduHex.size() / 2) - smscLength - 1;
}

int SmsAlphabetOf(uint8_t dcs) {
  auto fromBits = [](unsigned bits) { return bits == 1 ? 4 : bits == 2 ? 8 : 0; };
  switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3:  // general data coding (bit 5: compressed)
    case 0x4: case 0x5: case 0x6: case 0x7:  // the same, marked for automatic deletion
      // Compressed text is reported as 8-bit data so that it is not unpacked as septets. Otherwise
      // bits 2 and 3 decide: 0x18 gives 2, hence UCS2.
      return (dcs & 0x20) ? 4 : fromBits((dcs >> 2) & 0x03);
    case 0xE:  // message waiting, UCS2
      return 8;
    case 0xF:  // data coding and message class
      return (dcs & 0x04) ? 4 : 0;
    default:  // message waiting (default alphabet) and reserved groups
      return 0;
  }
}

// Reads the fields strictly in PDU order, since each length fixes where the next field starts.
// Fields that are missing may keep what the record held, as do the concatenation values when there
// is no valid element, so pass a zeroed record as ParseEntries does.
bool DecodeDeliverPdu(std::string_view pduHex, ModemMessage& message) {
  PduReader in(pduHex);
  uint8_t smscLength = 0, ignored = 0, firstOctet = 0, peerLength = 0, peerType = 0, udl = 0;

  // The length includes the type octet: 08 means one type octet and 7 octets, or 14 characters, of
  // digits. A length of 0 means that neither follows.
  if (in.Octet(smscLength) && smscLength > 0) {
    in.Octet(ignored);
    SetField(message.szSmsc, FromSemiOctets(in.Chars(2 * (smscLength - 1u))));
  }
  in.Octet(firstOctet);  // every listed PDU is read as SMS-DELIVER
  const bool hasHeader = firstOctet & 0x40;
  if (in.Octet(peerLength)) {
    in.Octet(peerType);
    // The length counts digits, so an odd one is rounded up to whole octets: 13 digits occupy 14
    // characters.
    std::string_view field = in.Chars(peerLength + (peerLength & 1u));
    if ((peerType & 0x70) == 0x50) {  // alphanumeric: 7-bit text in the address field
      std::string octets;
      for (size_t i = 0; i + 1 < field.size(); i += 2) octets += static_cast<char>(HexOctet(field[i], field[i + 1]));
      // The length counts 4-bit halves here too, while a letter takes 7 bits: 10 halves are 40
      // bits, which hold 5 letters.
      SetField(message.szPeer, Gsm7ToGbk(UnpackSeptets(octets, peerLength * 4u / 7u)));
    } else {
      SetField(message.szPeer, FromSemiOctets(field));
    }
  }
  in.Octet(message.nPid);
  in.Octet(message.nDcs);
  SetField(message.szTime, SwapPairs(in.Chars(14)));
  // Without a length there is no text to read; szText is not cleared on this path.
  if (!in.Octet(udl)) return false;

  const int alphabet = SmsAlphabetOf(message.nDcs);
  std::string data;
  std::memset(message.szText, 0, sizeof message.szText);
  if (alphabet == 0) {
    // For 7-bit text the length counts septets, header included: 160 septets take (1120 + 7) / 8 =
    // 140 octets.
    size_t octets = (udl * 7 + 7) / 8;
    bool whole = in.Octets(octets, data) == octets;
    size_t skipBits = 0;
    if (hasHeader && !data.empty()) {
      size_t headerOctets = 1u + static_cast<uint8_t>(data[0]);
      // The header length is cut to the octets received. Both operands of min are at least 1, so
      // subtracting 1 cannot wrap.
      ReadConcatenation(std::string_view(data).substr(1, std::min(headerOctets, data.size()) - 1), message);
      // Text resumes on a septet boundary after the header. A header of 6 octets is 48 bits,
      // rounded up to 49, so 7 septets are skipped.
      skipBits = (headerOctets * 8 + 6) / 7 * 7;
    }
    size_t septets = std::min<size_t>(udl, kMaxSeptets);
    // The skipped septets come off the count: 160 - 7 = 153. A header that claims the whole text
    // or more leaves 0.
    septets = skipBits / 7 < septets ? septets - skipBits / 7 : 0;
    std::string text = UnpackSeptets(data, septets, skipBits);
    SetField(message.szText, Gsm7ToGbk(text));
    return whole && text.size() == septets;
  }
  // For 8-bit and UCS2 data the length counts octets, header included.
  bool whole = in.Octets(udl, data) == udl;
  std::string_view body = data;
  if (hasHeader && !body.empty()) {
    // Limited to the data received, because remove_prefix must not go past the end.
    size_t headerOctets = std::min<size_t>(1u + static_cast<uint8_t>(body[0]), body.size());
    ReadConcatenation(body.substr(1, headerOctets - 1), message);
    body.remove_prefix(headerOctets);
  }
  if (alphabet == 8) {
    SetField(message.szText, Ucs2ToGbk(body));
  } else {
    // 8-bit data is copied unconverted into the field zeroed above; the last byte is kept for the
    // NUL. FieldText ends such a text at its first zero octet.
    std::memcpy(message.szText, body.data(), std::min(body.size(), sizeof message.szText - 1));
  }
  return whole && in.ok();
}

namespace {

// Entries of a list answer into `records`; with `wholeLines` an entry counts
// only when its PDU line has ended. `consumed` is set past the last entry.
size_t ParseEntries(std::string_view answer, std::span<ModemMessage> records, bool wholeLines,
                    size_t& consumed) {
  static constexpr std::string_view kTag = "+CMGL:";
  size_t pos = 0;
  size_t count = 0;
  consumed = 0;
  while (count < records.size()) {
    size_t tag = answer.find(kTag, pos);
    if (tag == std::string_view::npos) break;
    size_t p = tag + kTag.size();
    while (p < answer.size() && answer[p] == ' ') ++p;
    long index = 0;
    size_t digits = 0;
    // Six digits at most, so the value cannot overflow. The test below refuses a longer number by
    // the digit left over: both 40000 and 1234567 are stored as -1.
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
    // An unended line may still be growing. With `wholeLines` it is left for a later call;
    // otherwise the rest of the answer is taken as the line.
    if (end == std::string_view::npos) {
      if (wholeLines) break;
      end = answer.size();
    }

    ModemMessage& record = records[count];
    // Slots may hold an older message, and the decoder does not set every field.
    record = EmptyModemMessage();
    // The result is not used: a PDU that fails to decode still takes a record and keeps its index.
    DecodeDeliverPdu(answer.substr(start, end - start), record);
    record.nIndex = static_cast<int16_t>(indexOk ? index : -1);
    ++count;
    // The search resumes at the start of the PDU line, not its end, so when that line is missing
    // and another "+CMGL:" stands there, that entry is found as well.
    pos = start;
    consumed = end;
  }
  return count;
}

}  // namespace

int ParseMessageList(std::string_view answer, std::span<ModemMessage> records) {
  // Searching starts at the first character: a list answer opens with
  // "\r\n+CMGL:", so skipping any of it would lose the first entry.
  size_t consumed = 0;
  return static_cast<int>(ParseEntries(answer, records, false, consumed));
}

// A caller can drop the first `consumed` characters and call again with the rest plus new input.
// Entries left over because `records` was full stay in that rest; `consumed` is 0 when nothing was
// taken.
size_t TakeListEntries(std::string_view partial, std::span<ModemMessage> records, size_t& consumed) {
  return ParseEntries(partial, records, true, consumed);
}

}  // namespace corvane::gannet
