/*
 * Brings a number into country-code form by its leading characters alone; the first matching
 * prefix decides, so "0086138" loses its zeros and gives "86138".
 */
#include "modem/PhoneNumber.h"

namespace corvane::gannet {

std::string InternationalNumber(std::string_view written) {
  if (written.rfind('+', 0) == 0) return std::string(written.substr(1));
  if (written.rfind("00", 0) == 0) return std::string(written.substr(2));
  if (written.rfind("86", 0) == 0) return std::string(written);
  return "86" + std::string(written);
}

}  // namespace corvane::gannet
