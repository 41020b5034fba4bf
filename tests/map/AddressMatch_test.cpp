/*
 * Checks how a node is found by its stored addresses, first with one address and then with a
 * comma-separated list; both tables build a node with WithAddrs and print its addresses beside the
 * search text when a case fails.
 */
#include "map/AddressMatch.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Fills the address slots from the front and sets nAddrCount to the number filled. The list must
// not be longer than the slot array.
HOSTINFO WithAddrs(std::initializer_list<const char*> addrs) {
  HOSTINFO h = ZeroHostInfo();
  int i = 0;
  for (const char* a : addrs) SetText(h.addr[i++].szAddr, a);
  h.nAddrCount = i;
  return h;
}

TEST(AddressMatch, SingleAddressAgainstANodeList) {
  struct Case {
    std::initializer_list<const char*> node;
    const char* address;
    bool match;
  } cases[] = {
      {{"192.0.2.10"}, "192.0.2.1", false},
      {{"192.0.2.1", "192.0.2.10"}, "192.0.2.1", true},
      {{"198.51.100.9", "192.0.2.1"}, "192.0.2.1", true},
      {{"192.0.2.1"}, "192.0.2.1", true},
      // A part is matched whole: no node is found by a piece of its address.
      {{"192.0.2.1", "198.51.100.1"}, "2.0.2.1", false},
      {{"198.51.100.1", "198.51.100.2"}, "100.1", false},
      {{" 198.51.100.1 "}, "198.51.100.1", true},  // spaces are ignored
      {{"*"}, "*", false},
      {{"198.51.100.1"}, "", false},
      {{"host,alias"}, "alias", true},  // a stored slot holding a comma splits too
  };
  for (const auto& c : cases) {
    HOSTINFO h = WithAddrs(c.node);
    EXPECT_EQ(NodeHasAddress(h, c.address), c.match) << AddressListText(h) << " <- " << c.address;
  }
}

// A node matches when one part of the list is one of its addresses, so the first case succeeds on
// its second part. A * is no wildcard here, even with spaces around it.
TEST(AddressMatch, ListAgainstANodeList) {
  struct Case {
    std::initializer_list<const char*> node;
    const char* list;
    bool match;
  } cases[] = {
      {{"198.51.100.2"}, "198.51.100.1,198.51.100.2", true},
      {{"198.51.100.2"}, "198.51.100.1, 198.51.100.3", false},
      {{"198.51.100.2"}, "198.51.100.1,", false},  // an empty part finds nothing
      {{"198.51.100.2", "198.51.100.3"}, ",", false},
      {{"198.51.100.2"}, " * ", false},
      {{"198.51.100.2"}, "", false},
  };
  for (const auto& c : cases) {
    HOSTINFO h = WithAddrs(c.node);
    EXPECT_EQ(NodeMatchesList(h, c.list), c.match) << AddressListText(h) << " <- " << c.list;
  }
}

}  // namespace
}  // namespace corvane
