#include "map/NodeFind.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

NodePtr Node(const char* name, std::initializer_list<const char*> addrs) {
  HOSTINFO h = ZeroHostInfo();
  SetText(h.szName, name);
  int i = 0;
  for (const char* a : addrs) SetText(h.addr[i++].szAddr, a);
  h.nAddrCount = i;
  return std::make_shared<MapNode>(h);
}

TEST(NodeFind, MatchesPartOfTheNameOrOfAnAddress) {
  const NodePtr node = Node("核心交换机 Core-SW1", {"192.0.2.10", "198.51.100.7"});
  struct Case {
    const char* text;
    bool match;
  } cases[] = {
      {"交换机", true},                                      // part of a Chinese name
      {"core-sw", true},                                     // letters regardless of case
      {"  SW1 ", true},                                      // trimmed
      {"192.0.2", true},                                     // part of the first address
      {"100.7", true},                                       // part of a later address
      {"203.0.113", false}, {"路由器", false}, {"", false},  // empty text matches nothing
      {"   ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeMatchesFind(*node, c.text), c.match) << '"' << c.text << '"';
}

TEST(NodeFind, AddressesPastTheStoredCountAreNotSearched) {
  NodePtr node = Node("a", {"192.0.2.1", "192.0.2.2"});
  node->nAddrCount = 1;
  EXPECT_FALSE(NodeMatchesFind(*node, "192.0.2.2"));
  node->nAddrCount = 99;  // a damaged count is clamped, not followed
  EXPECT_TRUE(NodeMatchesFind(*node, "192.0.2.2"));
}

TEST(NodeFind, NextWalksTheMatchesInMapOrderAndWraps) {
  const NodePtr a = Node("web-1", {"192.0.2.1"});
  const NodePtr b = Node("db", {"192.0.2.2"});
  const NodePtr c = Node("web-2", {"192.0.2.3"});
  std::vector<NodePtr> nodes{a, b, c};
  NodeFinder finder;
  finder.SetText("web");
  EXPECT_EQ(finder.Next(nodes), a);
  EXPECT_EQ(finder.Next(nodes), c);
  EXPECT_EQ(finder.Next(nodes), a);  // F3 past the last match starts over
  // A node added before the current one is found only after the wrap.
  const NodePtr d = Node("web-0", {"192.0.2.4"});
  nodes.insert(nodes.begin(), d);
  EXPECT_EQ(finder.Next(nodes), c);
  EXPECT_EQ(finder.Next(nodes), d);
  // A new text starts from the top.
  finder.SetText("192.0.2.2");
  EXPECT_EQ(finder.Next(nodes), b);
  EXPECT_EQ(finder.Next(nodes), b);  // a single match stays found
  finder.SetText("nothing");
  EXPECT_EQ(finder.Next(nodes), nullptr);
  EXPECT_EQ(finder.Next({}), nullptr);
}

TEST(NodeFind, TheFoundNodeDeletedStartsOver) {
  const NodePtr a = Node("web-1", {}), b = Node("web-2", {}), c = Node("web-3", {});
  std::vector<NodePtr> nodes{a, b, c};
  NodeFinder finder;
  finder.SetText("web");
  finder.Next(nodes);
  EXPECT_EQ(finder.Next(nodes), b);
  nodes.erase(nodes.begin() + 1);
  EXPECT_EQ(finder.Next(nodes), a);
}

}  // namespace
}  // namespace corvane
