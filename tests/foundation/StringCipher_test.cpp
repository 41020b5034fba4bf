/*
 * Pins down the text cipher that turns plain text into hexadecimal digits and back under a short
 * key. Text is padded with spaces to blocks of eight bytes, and each block is enciphered by itself
 * into sixteen digits. Deciphering strips white space from the end, so some texts come back
 * shorter than they went in. Fixed cipher texts guard the stored format, while the other tests
 * take padding, key forming and malformed input one at a time. A change that still round-trips can
 * therefore fail here, because it would make stored texts unreadable.
 */
#include "foundation/StringCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace corvane {
namespace {

using namespace std::string_literals;

// Nine letters, of which the cipher uses the first eight.
const std::string kKey = "Meshboard";

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char may hold for bytes above 127,
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string AllByteValues() {
  std::string bytes;
  // The counter is an int because a one-byte type could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(StringCipher, CipherLengthFollowsThePadding) {
  struct Case {
    size_t plainBytes;
    size_t cipherDigits;
  } cases[] = {{0, 16}, {1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}, {256, 512}};
  // Nine bytes need two blocks, so 32 digits; eight fill one block exactly and get no extra one.
  // Empty text still makes a whole block, so it gives 16 digits and not none.
  for (const Case& c : cases) {
    const std::string cipher = EncryptText(std::string(c.plainBytes, 'x'), kKey);
    EXPECT_EQ(cipher.size(), c.cipherDigits) << c.plainBytes;
    EXPECT_TRUE(std::all_of(cipher.begin(), cipher.end(), [](char d) {
      return (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f');
    })) << cipher;
  }
}

TEST(StringCipher, PaddingIsSpaces) {
  // Text with and without spaces at its end gives the same cipher text, so deciphering cannot tell
  // the two apart.
  EXPECT_EQ(EncryptText("", kKey), EncryptText("        ", kKey));
  EXPECT_EQ(EncryptText("abc", kKey), EncryptText("abc     ", kKey));
  EXPECT_EQ(EncryptText("abcdefghi", kKey), EncryptText("abcdefghi       ", kKey));
}

// Cipher texts as they stand in Config.ini files: computed once with a
// bit-by-bit reference of the changed DES and frozen here. They pin the
// block routine, the key forming, the padding and the digit order together.
TEST(StringCipher, KnownAnswers) {
  // deciphered is kept apart from plain because the two may differ: "pass word" with two spaces
  // behind it comes back without them. Strings holding zero bytes need the s suffix, or they would
  // end at the first one.
  struct Case {
    std::string plain, key, cipher, deciphered;
  } cases[] = {
      {"", "Meshboard", "c4cd90e2957638a9", ""},
      {"secret", "key", "1c1e30898d82b82c", "secret"},
      {"secret", "keykeykeyEXTRA", "cdd0452b392f9633", "secret"},  // the key is "keykeyke"
      {"exactly8", "abc", "e11c7420c52e7c34", "exactly8"},
      {"nine byte", "", "602f2d0b8996a3dcea6888526696d0d5", "nine byte"},
      {"\xCD\xF8\xC2\xE7\xC3\xDC\xC2\xEB", "Kestrel", "2555535d19e547e5",  // GBK "网络密码"
       "\xCD\xF8\xC2\xE7\xC3\xDC\xC2\xEB"},
      {"pass word  ", "0123456789", "e6cfda02c6f063d0ec33eebd1563bc30", "pass word"},
      {"\x00\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f"s, "\xCD\xF8\xC2\xE7",
       "4dd2ed4b5f1a1394f0c8fec5ef8d4a8f", "\x00\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f"s},
      // Equal blocks give equal digit groups: no chaining.
      {"ABCDEFGH", "key", "606512620db6b298", "ABCDEFGH"},
      {"ABCDEFGHABCDEFGH", "key", "606512620db6b298606512620db6b298", "ABCDEFGHABCDEFGH"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncryptText(c.plain, c.key), c.cipher) << c.plain;
    EXPECT_EQ(DecryptText(c.cipher, c.key), c.deciphered) << c.cipher;
    // Upper case digits must give the same text, and the rule for empty input must not affect a
    // cipher text that has digits.
    EXPECT_EQ(DecryptText(Upper(c.cipher), c.key, EmptyCipherRule::kEmptyText), c.deciphered) << c.cipher;
  }
}

TEST(StringCipher, RoundTripsAndDropsTrailingWhiteSpace) {
  // The "ws" case fills its block of eight bytes exactly, so the white space it loses is its own
  // and not padding. A zero byte is not white space: "nul\0" is padded with four spaces, and
  // stripping stops at the zero.
  struct Case {
    std::string plain;
    std::string deciphered;
  } cases[] = {
      {"", ""},
      {"secret", "secret"},
      {"exactly8", "exactly8"},
      {"nine byte", "nine byte"},
      {"  leading kept", "  leading kept"},
      {"inner  spaces kept", "inner  spaces kept"},
      {"trailing   ", "trailing"},
      {"ws \t\r\n\v\f", "ws"},
      {"        ", ""},
      {"nul\0"s, "nul\0"s},
      {"\xCD\xF8\xC2\xE7\xC3\xDC\xC2\xEB", "\xCD\xF8\xC2\xE7\xC3\xDC\xC2\xEB"},  // GBK "网络密码"
      {AllByteValues(), AllByteValues()},
      {std::string(1000, '\xFF') + "end", std::string(1000, '\xFF') + "end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecryptText(EncryptText(c.plain, kKey), kKey), c.deciphered) << c.plain;
}

TEST(StringCipher, KeyIsFirstEightBytesPaddedWithZeroDigits) {
  const std::string plain = "password";
  // Short keys are filled with the character '0', not with zero bytes, so "abc" equals "abc00000"
  // but differs from "abc" followed by a zero byte. The low bit of a key byte is ignored: h (0x68)
  // and i (0x69) agree, while j (0x6A) differs in the next bit and gives another key.
  struct Case {
    std::string a, b;
  } same[] = {
      {"abc", "abc00000"},         {"", "00000000"},
      {"abcdefgh", "abcdefghXYZ"}, {"abcdefgh", "abcdefgh"s + '\0'},
      {"abcdefgh", "abcdefgi"},  // h and i differ in the low bit only: a parity bit
  };
  for (const Case& c : same) EXPECT_EQ(EncryptText(plain, c.a), EncryptText(plain, c.b)) << c.a << "|" << c.b;
  Case different[] = {{"abc", "abc"s + '\0'}, {"abc", "abd"}, {"abcdefgh", "abcdefgj"}, {"abc", "ABC"}};
  for (const Case& c : different)
    EXPECT_NE(EncryptText(plain, c.a), EncryptText(plain, c.b)) << c.a << "|" << c.b;
}

TEST(StringCipher, ReadsUpperCaseAndCountsOtherCharactersAsZero) {
  const std::string cipher = EncryptText("Upper Case", kKey);
  EXPECT_EQ(DecryptText(Upper(cipher), kKey), "Upper Case");
  std::string zeroes = cipher, junk = cipher;
  for (size_t i = 0; i < cipher.size(); i += 5) {
    zeroes[i] = '0';
    junk[i] = "g-Z \x80"[i % 5];
  }
  EXPECT_EQ(DecryptText(junk, kKey), DecryptText(zeroes, kKey));
}

TEST(StringCipher, MalformedCipherTextGivesTheErrorText) {
  EXPECT_EQ(kCipherFormatError, "ERROR: Cipher Format is Incorrect!");
  const std::string cipher = EncryptText("abc", kKey);
  // The length decides: 15 and 17 digits are refused under both rules, since neither makes whole
  // blocks of 16. The rule matters for empty input alone, which is either an error or an empty
  // text.
  struct Case {
    std::string cipher;
    EmptyCipherRule rule;
    std::string result;
  } cases[] = {
      {"", EmptyCipherRule::kError, std::string(kCipherFormatError)},
      {"", EmptyCipherRule::kEmptyText, ""},
      {cipher.substr(0, 15), EmptyCipherRule::kError, std::string(kCipherFormatError)},
      {cipher.substr(0, 15), EmptyCipherRule::kEmptyText, std::string(kCipherFormatError)},
      {cipher + "0", EmptyCipherRule::kError, std::string(kCipherFormatError)},
      {cipher + "0", EmptyCipherRule::kEmptyText, std::string(kCipherFormatError)},
      {cipher, EmptyCipherRule::kError, "abc"},
      {cipher, EmptyCipherRule::kEmptyText, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecryptText(c.cipher, kKey, c.rule), c.result) << c.cipher.size();
    // The format check has to agree with DecryptText for the same rule, because DecryptText
    // returns its error as ordinary text.
    EXPECT_EQ(IsCipherFormatCorrect(c.cipher, c.rule), c.result != kCipherFormatError) << c.cipher.size();
  }
}

TEST(StringCipher, WrongKeyGivesOtherBytesNotAnError) {
  const std::string cipher = EncryptText("password", "right");
  // The cipher text carries no check value, so a wrong key goes unnoticed and yields other bytes.
  // Callers cannot take the missing error text as proof that the key was right.
  const std::string wrong = DecryptText(cipher, "wrong");
  EXPECT_NE(wrong, "password");
  EXPECT_NE(wrong, kCipherFormatError);
}

}  // namespace
}  // namespace corvane
