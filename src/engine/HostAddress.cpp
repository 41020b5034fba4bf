/*
 * Turns host texts into IPv4 addresses and addresses into dotted text. LookupIpv4 serves the
 * functions that return a host's address as text: it screens the host, answers a dotted address
 * itself and only then asks getaddrinfo. Addresses stay in network byte order throughout, and
 * those functions report failure as an empty string.
 */
#include "engine/HostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/Log.h"

namespace corvane {
namespace {

// Bytes are compared as unsigned, so those of UTF-8 names (0xE4 is 228) pass instead of counting
// as negative where char is signed.
bool CanBeHostName(const std::string& host) {
  if (host.empty() || host[0] == '*' || host.size() > 253) return false;
  return std::none_of(host.begin(), host.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

std::string Join(const std::vector<uint32_t>& addresses, bool firstOnly) {
  std::string text;
  for (uint32_t a : addresses) {
    if (!text.empty()) text += ',';
    text += DottedAddress(a);
    if (firstOnly) break;
  }
  return text;
}

}  // namespace

bool LookupIpv4(const std::string& host, std::vector<uint32_t>& addresses) {
  addresses.clear();
  if (!CanBeHostName(host)) return false;
  if (in_addr a{}; inet_pton(AF_INET, host.c_str(), &a) == 1) {
    addresses.push_back(a.s_addr);  // what the resolver answers for it, without its work
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  for (addrinfo* p = list; p != nullptr; p = p->ai_next) {
    if (p->ai_family != AF_INET || p->ai_addrlen < sizeof(sockaddr_in)) continue;
    uint32_t a = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
    if (std::find(addresses.begin(), addresses.end(), a) == addresses.end()) addresses.push_back(a);
  }
  freeaddrinfo(list);
  // The list can still be empty here if no entry was usable, so ResolveHostAddress tests the
  // joined text too.
  return true;
}

bool IsDottedIpv4(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

std::string DottedAddress(uint32_t networkOrder) {
  const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

std::string ResolveHostAddress(const std::string& host, bool firstOnly) {
  std::vector<uint32_t> addresses;
  if (!LookupIpv4(host, addresses)) {
    MB_SYSTEM(true, "解析域名失败: %s", host.c_str());
    return {};
  }
  std::string text = Join(addresses, firstOnly);
  if (text.empty())
    MB_ERROR(true, "解析域名失败: %s", host.c_str());
  else
    MB_TRACE(true, "域名解析：%s --> %s", host.c_str(), text.c_str());
  return text;
}

std::string FirstHostAddress(const std::string& host) {
  std::vector<uint32_t> addresses;
  if (!LookupIpv4(host, addresses)) return {};
  return Join(addresses, true);
}

std::string LocalHostAddress() {
  char name[128] = {};
  // The last byte stays zero, so a name cut at 127 bytes is still terminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return FirstHostAddress(name);
}

}  // namespace corvane
