/*
 * Turns packed 7-bit SMS text into UTF-16 in two steps: UnpackSeptets spreads the packed bits to
 * one septet per char, then Gsm7ToUtf16 maps each septet through the default or the extension
 * table. Neither step fails on short or odd input; they return what can be read.
 */
#include "modem/Gsm0338.h"

#include <cstdint>

namespace corvane::gannet {
namespace {

// Indexed directly by septet value, so the order and the full 128 entries matter. The blank at
// 0x1B is what an escape followed by another escape reads as.
constexpr char16_t kDefault[128] = {
    u'@',    u'\u00A3', u'$',     u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',  // 0x00
    u'\u00F2', u'\u00C7', u'\n',    u'\u00D8', u'\u00F8', u'\r',    u'\u00C5', u'\u00E5',  // 0x08
    u'\u0394', u'_',     u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',  // 0x10
    u'\u03A3', u'\u0398', u'\u039E', u' ',     u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',  // 0x18 (0x1B escape)
    u' ',    u'!',     u'"',     u'#',     u'\u00A4', u'%',     u'&',     u'\'',             // 0x20
    u'(',    u')',     u'*',     u'+',     u',',     u'-',     u'.',     u'/',               // 0x28
    u'0',    u'1',     u'2',     u'3',     u'4',     u'5',     u'6',     u'7',               // 0x30
    u'8',    u'9',     u':',     u';',     u'<',     u'=',     u'>',     u'?',               // 0x38
    u'\u00A1', u'A',     u'B',     u'C',     u'D',     u'E',     u'F',     u'G',             // 0x40
    u'H',    u'I',     u'J',     u'K',     u'L',     u'M',     u'N',     u'O',               // 0x48
    u'P',    u'Q',     u'R',     u'S',     u'T',     u'U',     u'V',     u'W',               // 0x50
    u'X',    u'Y',     u'Z',     u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',     // 0x58
    u'\u00BF', u'a',     u'b',     u'c',     u'd',     u'e',     u'f',     u'g',             // 0x60
    u'h',    u'i',     u'j',     u'k',     u'l',     u'm',     u'n',     u'o',               // 0x68
    u'p',    u'q',     u'r',     u's',     u't',     u'u',     u'v',     u'w',               // 0x70
    u'x',    u'y',     u'z',     u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',     // 0x78
};

// The extension table: the character after an escape, or 0 for none.
char16_t Extension(uint8_t septet) {
  switch (septet) {
    case 0x0A: return u'\f';
    case 0x14: return u'^';
    case 0x28: return u'{';
    case 0x29: return u'}';
    case 0x2F: return u'\\';
    case 0x3C: return u'[';
    case 0x3D: return u'~';
    case 0x3E: return u']';
    case 0x40: return u'|';
    case 0x65: return u'\u20AC';
    default: return 0;
  }
}

}  // namespace

std::u16string Gsm7ToUtf16(std::string_view septets) {
  std::u16string out;
  out.reserve(septets.size());
  for (size_t i = 0; i < septets.size(); ++i) {
    // The mask keeps the index within the 128 entries even when a char has its top bit set.
    uint8_t s = static_cast<uint8_t>(septets[i]) & 0x7F;
    if (s != 0x1B) {
      out += kDefault[s];
      continue;
    }
    if (i + 1 == septets.size()) {
      out += u' ';
      break;
    }
    // Advances past the septet after the escape, so it is not read again as a character of its
    // own.
    uint8_t next = static_cast<uint8_t>(septets[++i]) & 0x7F;
    char16_t ext = Extension(next);
    // 0x1B 0x65 gives the euro sign; 0x1B 0x41 has no extension and gives "A".
    out += ext ? ext : kDefault[next];
  }
  return out;
}

std::string UnpackSeptets(std::string_view octets, size_t count, size_t skipBits) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Septet i starts at bit skipBits + 7 * i, counted from the low bit of the first octet. For
    // octets E8 32 without skipped bits, septet 0 is E8 & 7F = 68; septet 1 starts at bit 7 and is
    // (E8 >> 7) | (32 << 1) = 65.
    size_t bit = skipBits + i * 7;
    size_t byte = bit / 8;
    unsigned shift = bit % 8;
    if (byte >= octets.size()) break;
    unsigned value = static_cast<uint8_t>(octets[byte]) >> shift;
    // From shift 2 on, fewer than 7 bits are left in this octet and the rest are the low bits of
    // the next one. At shifts 0 and 1 the septet fits, so the last octet needs no successor.
    if (shift > 1) {
      // A septet whose upper bits are cut off is dropped, so the result can be shorter than count.
      if (byte + 1 >= octets.size()) break;
      value |= static_cast<unsigned>(static_cast<uint8_t>(octets[byte + 1])) << (8 - shift);
    }
    out += static_cast<char>(value & 0x7F);
  }
  return out;
}

}  // namespace corvane::gannet
