// StringCipher: a short secret text (a remembered or stored password) as
// printable hexadecimal text for Config.ini, and back. Blocks of 8 bytes are
// enciphered one by one (no chaining) with the changed DES of DesBlock.h.
//
// Texts and keys are byte strings (GBK; callers convert). Both functions are
// pure and may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kCipherFormatError = "ERROR: Cipher Format is Incorrect!";

// What an empty cipher text deciphers to: the format error (Meshboard) or
// the empty text (Kestrel).
enum class EmptyCipherRule { kError, kEmptyText };

// The plain text padded with spaces to a multiple of 8 bytes (an empty text
// to 8 spaces), enciphered under the first 8 bytes of `key` (a shorter key
// is extended with '0'), as 16 lowercase hexadecimal digits per block.
std::string EncryptText(std::string_view plain, std::string_view key);

// The inverse of EncryptText, with trailing white space removed. Upper and
// lower case digits are read alike; any other character counts as 0. A
// cipher text whose length is not a multiple of 16 (or that is empty, under
// kError) gives kCipherFormatError as the result.
std::string DecryptText(std::string_view cipher, std::string_view key,
                        EmptyCipherRule rule = EmptyCipherRule::kError);

// Whether DecryptText reads `cipher` rather than answering kCipherFormatError.
bool IsCipherFormatCorrect(std::string_view cipher, EmptyCipherRule rule = EmptyCipherRule::kError);

}  // namespace corvane
