// Name resolution to IPv4 addresses over getaddrinfo. Callable from any
// thread (no shared state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Looks `host` up (a name or a dotted address) and returns its IPv4
// addresses in network byte order, in the resolver's order without repeats.
// Texts that cannot be host names (empty, with blanks or control
// characters, a "*" pseudo-address of a silent route hop) fail without a
// lookup. No log line.
bool LookupIpv4(const std::string& host, std::vector<uint32_t>& addresses);

// "a.b.c.d" with four decimal numbers: LookupIpv4 answers it without a lookup.
bool IsDottedIpv4(const std::string& host);

std::string DottedAddress(uint32_t networkOrder);

// The first address of `host` (`firstOnly`) or all of them joined by ",";
// empty when the name does not resolve. Logs the outcome.
std::string ResolveHostAddress(const std::string& host, bool firstOnly);
// The first address of `host`, empty when it does not resolve; no log line.
std::string FirstHostAddress(const std::string& host);
// The first IPv4 address of this computer's host name, "%u.%u.%u.%u";
// empty on any failure.
std::string LocalHostAddress();

}  // namespace corvane
