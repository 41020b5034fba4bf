/*
 * Turns text into hexadecimal cipher blocks and back. EncryptText builds a key schedule, cuts the
 * text into blocks of 8 bytes and writes each enciphered block as 16 digits. DecryptText asks
 * IsCipherFormatCorrect first, then runs the same steps backwards and strips the padding. Both
 * directions share digit tables built at compile time, which nothing changes later.
 */
#include "foundation/StringCipher.h"

#include <cstdint>

#include "foundation/DesBlock.h"

namespace corvane {
namespace {

// The key "ab" gives the bytes "ab000000"; bytes after the eighth have no effect.
DesKeySchedule ScheduleFor(std::string_view key) {
  unsigned char bytes[8];
  for (size_t i = 0; i < 8; ++i) bytes[i] = i < key.size() ? static_cast<unsigned char>(key[i]) : '0';
  return DesKeySchedule(LoadDesBlock(bytes), kStringCipherDes);
}

// Two lowercase digits per byte value, and the value of every character
// read as a digit (anything that is not a hexadecimal digit counts as 0).
struct HexTables {
  char digits[256][2];
  uint8_t value[256];
};

constexpr HexTables MakeHexTables() {
  // Zero-filled first, so characters that no branch below sets read as 0.
  HexTables t{};
  constexpr char kDigits[] = "0123456789abcdef";
  for (int b = 0; b < 256; ++b) {
    t.digits[b][0] = kDigits[b >> 4];
    t.digits[b][1] = kDigits[b & 15];
    if (b >= '0' && b <= '9') t.value[b] = static_cast<uint8_t>(b - '0');
    if (b >= 'a' && b <= 'f') t.value[b] = static_cast<uint8_t>(b - 'a' + 10);
    if (b >= 'A' && b <= 'F') t.value[b] = static_cast<uint8_t>(b - 'A' + 10);
  }
  return t;
}

constexpr HexTables kHex = MakeHexTables();

void WriteHex(uint64_t block, char* out) {
  // The low byte comes off first, so the digits are filled from the right and the highest byte
  // lands in out[0] and out[1].
  for (int i = 7; i >= 0; --i) {
    const char* pair = kHex.digits[block & 0xFF];
    out[2 * i] = pair[0];
    out[2 * i + 1] = pair[1];
    block >>= 8;
  }
}

uint64_t ReadHex(const char* in) {
  uint64_t block = 0;
  // Without the cast, a byte from 0x80 up could become a negative index where char is signed.
  for (int i = 0; i < 16; ++i) block = (block << 4) | kHex.value[static_cast<unsigned char>(in[i])];
  return block;
}

bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string EncryptText(std::string_view plain, std::string_view key) {
  const DesKeySchedule schedule = ScheduleFor(key);
  const size_t blocks = plain.empty() ? 1 : (plain.size() + 7) / 8;
  std::string cipher(blocks * 16, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
  const size_t whole = plain.size() / 8;
  for (size_t b = 0; b < whole; ++b) WriteHex(schedule.Encrypt(LoadDesBlock(in + 8 * b)), &cipher[16 * b]);
  // Only a partial or empty last block gets here: 13 bytes make 2 blocks, the second being bytes 8
  // to 12 and three spaces. A length of 16 adds no padding block.
  if (whole < blocks) {
    unsigned char last[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (size_t i = 8 * whole; i < plain.size(); ++i) last[i - 8 * whole] = in[i];
    WriteHex(schedule.Encrypt(LoadDesBlock(last)), &cipher[16 * whole]);
  }
  return cipher;
}

bool IsCipherFormatCorrect(std::string_view cipher, EmptyCipherRule rule) {
  // Decided first, because a length of 0 would pass the multiple-of-16 test.
  if (cipher.empty()) return rule == EmptyCipherRule::kEmptyText;
  return cipher.size() % 16 == 0;
}

std::string DecryptText(std::string_view cipher, std::string_view key, EmptyCipherRule rule) {
  if (!IsCipherFormatCorrect(cipher, rule)) return std::string(kCipherFormatError);
  const DesKeySchedule schedule = ScheduleFor(key);
  const size_t blocks = cipher.size() / 16;
  std::string plain(blocks * 8, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  for (size_t b = 0; b < blocks; ++b) StoreDesBlock(schedule.Decrypt(ReadHex(&cipher[16 * b])), out + 8 * b);
  // Padding and the text's own trailing white space look alike here, so both go.
  size_t end = plain.size();
  while (end > 0 && IsTrailingSpace(plain[end - 1])) --end;
  plain.resize(end);
  return plain;
}

}  // namespace corvane
