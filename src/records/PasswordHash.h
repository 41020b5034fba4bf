// Account passwords as libsodium crypto_pwhash_str hashes (Argon2id, salted,
// with its parameters in the text). Safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The hash text of `password` (UTF-8); empty when hashing failed (memory).
std::string HashPassword(std::string_view password);
// True when `stored` is a hash text this library writes.
bool IsPasswordHash(std::string_view stored);
// True when `password` matches the hash `stored`.
bool VerifyPasswordHash(std::string_view stored, std::string_view password);

}  // namespace corvane
