// The commands of the 操作 menu and toolbar and of the node context menu,
// with the rules that enable them. The flags are the map engine's run and
// mode state: P preset mode, S route scan, C network check, T draw-topology
// mode, V show topology, H show history.
#pragma once

#include "map/ui/view/CommandIds.h"

namespace corvane {

// Context menu of a node (menu resource 139, first popup).
enum NodeMenuId : int {
  ID_NODE_INFO = 32773,
  ID_NODE_HISTORY = 32819,
  ID_NODE_ADD = 32772,
  ID_NODE_DELETE = 32774,
  ID_NODE_PING = 32806,
  ID_NODE_DELETE_LINKS = 32814,
  ID_NODE_ASSET_ADD = 32832,
  ID_NODE_ASSET_INFO = 32833,
  ID_NODE_PING_TEST = 32838,
  ID_NODE_TELNET = 32837,
  ID_NODE_REMOTE_DESKTOP = 32839,
};

struct ViewFlags {
  bool P = false, S = false, C = false, T = false, V = false, H = false;
};

// Whether the 操作 command `id` (menu or toolbar id) is enabled; false for an
// id that is not one of them.
bool IsViewCommandEnabled(int id, const ViewFlags& f);
// Whether `id` is one of the 操作 commands.
bool IsViewCommand(int id);

struct NodeMenuItem {
  int id;  // 0: separator
  const char* text;
};
// The items in menu order, separators between the groups.
const NodeMenuItem* NodeMenuItems(int& count);

// The context-menu state rule: which items are disabled for a menu opened
// on `onNode` (a node was hit) that is `locked`. The asset items are always
// disabled; `dialogsReady` false disables the items the node dialogs and
// outside tools bring.
bool IsNodeMenuItemEnabled(int id, bool onNode, bool locked, bool dialogsReady);

}  // namespace corvane
