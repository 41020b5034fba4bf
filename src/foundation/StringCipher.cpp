#include "StringCipher.h"

#include <cstdint>

#include "DesBlock.h"

namespace corvane {
namespace {

DesKeySchedule ScheduleFor(std::string_view key) {
  unsigned char bytes[8];
  for (size_t i = 0; i < 8; ++i) bytes[i] = i < key.size() ? static_cast<unsigned char>(key[i]) : '0';
  return DesKeySchedule(LoadDesBlock(bytes), kStringCipherDes);
}

constexpr char kHexDigits[] = "0123456789abcdef";

void WriteHex(uint64_t block, char* out) {
  for (int i = 15; i >= 0; --i) {
    out[i] = kHexDigits[block & 15];
    block >>= 4;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

uint64_t ReadHex(const char* in) {
  uint64_t block = 0;
  for (int i = 0; i < 16; ++i) block = (block << 4) | static_cast<uint64_t>(HexValue(in[i]));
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
  if (whole < blocks) {
    unsigned char last[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (size_t i = 8 * whole; i < plain.size(); ++i) last[i - 8 * whole] = in[i];
    WriteHex(schedule.Encrypt(LoadDesBlock(last)), &cipher[16 * whole]);
  }
  return cipher;
}

bool IsCipherFormatCorrect(std::string_view cipher, EmptyCipherRule rule) {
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
  size_t end = plain.size();
  while (end > 0 && IsTrailingSpace(plain[end - 1])) --end;
  plain.resize(end);
  return plain;
}

}  // namespace corvane
