// SMS-DELIVER PDUs for the tests, built by hand from their fields.
#pragma once

#include <string>

namespace corvane::gannet::test {

// smsc and sender are digits (international type 0x91); stamp is 14 digits
// YYMMDDhhmmsszz; userData is hex with `udl` as given.
std::string DeliverPdu(const std::string& smsc, const std::string& sender, int dcs, const std::string& stamp,
                       int udl, const std::string& userDataHex);
// A UCS2 SMS-DELIVER of UTF-8 text.
std::string Ucs2DeliverPdu(const std::string& sender, const std::string& stamp, const std::string& utf8);

}  // namespace corvane::gannet::test
