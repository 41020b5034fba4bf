#include "AddressMatch.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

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
      {{"192.168.1.10"}, "192.168.1.1", false},
      {{"192.168.1.1", "192.168.1.10"}, "192.168.1.1", true},
      {{"10.0.0.9", "192.168.1.1"}, "192.168.1.1", true},
      {{"192.168.1.1"}, "192.168.1.1", true},
      // A part is matched whole: no node is found by a piece of its address.
      {{"11.1.1.1", "10.0.0.1"}, "1.1.1.1", false},
      {{"10.0.0.1", "10.0.0.2"}, "0.0.1", false},
      {{" 10.0.0.1 "}, "10.0.0.1", true},  // spaces are ignored
      {{"*"}, "*", false},
      {{"10.0.0.1"}, "", false},
      {{"host,alias"}, "alias", true},  // a stored slot holding a comma splits too
  };
  for (const auto& c : cases) {
    HOSTINFO h = WithAddrs(c.node);
    EXPECT_EQ(NodeHasAddress(h, c.address), c.match) << AddressListText(h) << " <- " << c.address;
  }
}

TEST(AddressMatch, ListAgainstANodeList) {
  struct Case {
    std::initializer_list<const char*> node;
    const char* list;
    bool match;
  } cases[] = {
      {{"10.0.0.2"}, "10.0.0.1,10.0.0.2", true},
      {{"10.0.0.2"}, "10.0.0.1, 10.0.0.3", false},
      {{"10.0.0.2"}, "10.0.0.1,", false},  // an empty part finds nothing
      {{"10.0.0.2", "10.0.0.3"}, ",", false},
      {{"10.0.0.2"}, " * ", false},
      {{"10.0.0.2"}, "", false},
  };
  for (const auto& c : cases) {
    HOSTINFO h = WithAddrs(c.node);
    EXPECT_EQ(NodeMatchesList(h, c.list), c.match) << AddressListText(h) << " <- " << c.list;
  }
}

}  // namespace
}  // namespace corvane
