/*
 * Checks the rules that decide which view commands and node menu items are enabled, by calling the
 * rule functions directly without a view. View commands are tried under no flag, under each single
 * flag, and under a few combinations that show which flag wins. The node menu is checked for its
 * order and ids, then for each item's state on a node, on a locked node and on empty space.
 */
#include "map/ui/view/ViewCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvane {
namespace {

// Sets one flag per letter, so "PT" gives P and T together; an empty string leaves the flags at
// their defaults.
ViewFlags Make(const std::string& on) {
  ViewFlags f;
  for (char c : on) {
    if (c == 'P') f.P = true;
    if (c == 'S') f.S = true;
    if (c == 'C') f.C = true;
    if (c == 'T') f.T = true;
    if (c == 'V') f.V = true;
    if (c == 'H') f.H = true;
  }
  return f;
}

TEST(ViewCommandEnableTable, EveryCommandUnderEverySingleFlag) {
  // For each command: the flag sets ("", "P", "S", "C", "T", "V", "H") under
  // which it is enabled.
  const std::map<int, std::string> table = {
      {ID_CHECK_NETWORK, "-TVH"},
      {ID_TB_CHECK_NETWORK, "-VH"},
      {ID_SCAN_ROUTE, "-TVH"},
      {ID_TB_SCAN_ROUTE, "-VH"},
      {ID_STOP_SCAN, "SC"},
      {ID_TB_STOP_SCAN, "SC"},
      {ID_LOAD_BACKGROUND, "-PSCTVH"},
      {ID_TB_LOAD_BACKGROUND, "-PSCTVH"},
      {ID_BLANK_BACKGROUND, "-PSCTVH"},
      {ID_CLEAR_LINES, "-TVH"},
      {ID_TB_CLEAR_LINES, "-TVH"},
      {ID_PRESET_PATH, "-VH"},
      {ID_PRESET_DONE, "P"},
      {ID_CLEAR_PATH, "-VH"},
      {ID_CONVERT_PATH, "-VH"},
      {ID_HISTORY_PATH, "-TVH"},
      {ID_CLEAR_HISTORY, "-TVH"},
      {ID_DRAW_TOPOLOGY, "-SCVH"},
      {ID_TB_DRAW_TOPOLOGY, "-SCVH"},
      {ID_TOPOLOGY_DONE, "T"},
      {ID_TB_END_MODE, "PT"},
      {ID_SHOW_TOPOLOGY, "-PSCH"},
      {ID_HIDE_TOPOLOGY, "V"},
      {ID_CLEAR_TOPOLOGY, "-PSCVH"},
      {ID_SAVE_PICTURE, "-PSCTVH"},
      {ID_HELP_FILE, "-PSCTVH"},
  };
  for (const auto& [id, enabledUnder] : table) {
    EXPECT_TRUE(IsViewCommand(id)) << id;
    // The '-' stands for no flag set. ID_STOP_SCAN with "SC", for example, must be enabled under S
    // and under C, and disabled under the other five.
    for (char flag : std::string("-PSCTVH")) {
      const ViewFlags f = Make(flag == '-' ? "" : std::string(1, flag));
      const bool want = enabledUnder.find(flag) != std::string::npos;
      EXPECT_EQ(IsViewCommandEnabled(id, f), want) << "command " << id << " with flag " << flag;
    }
  }
  EXPECT_FALSE(IsViewCommand(ID_NODE_DELETE));
  EXPECT_FALSE(IsViewCommandEnabled(12345, {}));
}

TEST(ViewCommandEnableTable, CombinationsOfFlags) {
  // The single-flag table does not settle these cases. V alone enables hiding the topology, but T
  // added to it blocks the command; P alone does not enable stopping a scan, yet it does not block
  // it when S and C are set.
  EXPECT_FALSE(IsViewCommandEnabled(ID_HIDE_TOPOLOGY, Make("VT")));
  EXPECT_TRUE(IsViewCommandEnabled(ID_STOP_SCAN, Make("PSC")));
  EXPECT_FALSE(IsViewCommandEnabled(ID_DRAW_TOPOLOGY, Make("PT")));
  EXPECT_TRUE(IsViewCommandEnabled(ID_TB_END_MODE, Make("PT")));
}

TEST(NodeMenu, ItemsInOrderWithTheirIds) {
  int count = 0;
  const NodeMenuItem* items = NodeMenuItems(count);
  // Separators have id 0 and are left out, which leaves the 11 real items in menu order. They are
  // compared as plain numbers, so changing the value of an ID constant fails here too.
  std::vector<int> ids;
  for (int i = 0; i < count; ++i)
    if (items[i].id) ids.push_back(items[i].id);
  EXPECT_EQ(ids,
            (std::vector<int>{32773, 32819, 32772, 32774, 32806, 32814, 32832, 32833, 32838, 32837, 32839}));
  EXPECT_EQ(std::string(items[0].text), "节点信息");
  EXPECT_EQ(items[1].id, ID_NODE_HISTORY);
  EXPECT_EQ(items[2].id, 0);  // a separator between the groups
}

TEST(NodeMenu, DisabledItemsOnANodeALockedNodeAndEmptySpace) {
  struct Case {
    int id;
    bool node, lockedNode, empty;  // enabled on a node, on a locked node, on empty space
  } cases[] = {
      {ID_NODE_INFO, true, true, false},           {ID_NODE_HISTORY, true, true, false},
      {ID_NODE_ADD, false, false, true},           {ID_NODE_DELETE, true, false, false},
      {ID_NODE_PING, true, true, false},           {ID_NODE_DELETE_LINKS, true, false, false},
      {ID_NODE_ASSET_ADD, false, false, false},    {ID_NODE_ASSET_INFO, false, false, false},
      {ID_NODE_PING_TEST, true, true, false},      {ID_NODE_TELNET, true, true, false},
      {ID_NODE_REMOTE_DESKTOP, true, true, false},
  };
  for (const Case& c : cases) {
    // After the id come whether a node was hit, whether it is locked, and whether the node dialogs
    // are hooked in. A lock takes away only the two deleting items; the asset items stay disabled
    // in all three situations.
    EXPECT_EQ(IsNodeMenuItemEnabled(c.id, true, false, true), c.node) << c.id;
    EXPECT_EQ(IsNodeMenuItemEnabled(c.id, true, true, true), c.lockedNode) << c.id;
    EXPECT_EQ(IsNodeMenuItemEnabled(c.id, false, false, true), c.empty) << c.id;
  }
  // Until the node dialogs are hooked in, their items stay disabled.
  for (int id : {ID_NODE_INFO, ID_NODE_HISTORY, ID_NODE_ADD, ID_NODE_PING_TEST, ID_NODE_TELNET,
                 ID_NODE_REMOTE_DESKTOP})
    EXPECT_FALSE(IsNodeMenuItemEnabled(id, true, false, false)) << id;
  // Deleting needs no node dialog, so it does not depend on the last argument.
  EXPECT_TRUE(IsNodeMenuItemEnabled(ID_NODE_DELETE, true, false, false));
}

}  // namespace
}  // namespace corvane
