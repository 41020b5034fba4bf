/*
 * Creates and checks password hashes with libsodium, which each hashing call first makes sure is
 * initialised.
 */
#include "records/PasswordHash.h"

#include <sodium.h>

namespace corvane {
namespace {

bool SodiumReady() {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  if (!SodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool IsPasswordHash(std::string_view stored) {
  return stored.rfind("$argon2id$", 0) == 0 || stored.rfind("$argon2i$", 0) == 0;
}

bool VerifyPasswordHash(std::string_view stored, std::string_view password) {
  if (!SodiumReady() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  // The verifier needs a null-terminated text, which a string_view does not promise. The size
  // check above leaves room for the terminator.
  char text[crypto_pwhash_STRBYTES] = {};
  stored.copy(text, stored.size());
  return crypto_pwhash_str_verify(text, password.data(), password.size()) == 0;
}

}  // namespace corvane
