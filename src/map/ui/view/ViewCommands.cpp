/*
 * Decides which map commands may run, using switches over command ids that keep no state. The 操作
 * commands are judged from the mode and run flags in ViewFlags, the context-menu items from the
 * node that was hit, its lock and whether the dialogs are available. An id without a case comes
 * out disabled in both rules, so a new command needs its own case here.
 */
#include "map/ui/view/ViewCommands.h"

namespace corvane {

bool IsViewCommandEnabled(int id, const ViewFlags& f) {
  // T is not part of idle: with only T set, ID_CHECK_NETWORK stays enabled while
  // ID_TB_CHECK_NETWORK is off.
  const bool idle = !f.P && !f.S && !f.C;
  switch (id) {
    case ID_CHECK_NETWORK:
    case ID_SCAN_ROUTE:
    case ID_CLEAR_LINES:
    case ID_TB_CLEAR_LINES:
    case ID_HISTORY_PATH:
    case ID_CLEAR_HISTORY:
      return idle;
    case ID_TB_CHECK_NETWORK:
    case ID_TB_SCAN_ROUTE:
    case ID_PRESET_PATH:
    case ID_CLEAR_PATH:
    case ID_CONVERT_PATH:
      return idle && !f.T;
    case ID_STOP_SCAN:
    case ID_TB_STOP_SCAN:
      return f.S || f.C;
    case ID_LOAD_BACKGROUND:
    case ID_TB_LOAD_BACKGROUND:
    case ID_BLANK_BACKGROUND:
    case ID_SAVE_PICTURE:
    case ID_HELP_FILE:
      return true;
    case ID_PRESET_DONE:
      return f.P;
    case ID_DRAW_TOPOLOGY:
    case ID_TB_DRAW_TOPOLOGY:
      return !f.T && !f.P;
    case ID_TOPOLOGY_DONE:
      return f.T;
    case ID_TB_END_MODE:
      return f.P || f.T;
    case ID_SHOW_TOPOLOGY:
      return !f.V && !f.T;
    case ID_HIDE_TOPOLOGY:
      return f.V && !f.T;
    case ID_CLEAR_TOPOLOGY:
      return !f.T;
    default:
      return false;
  }
}

// Lists the same ids as the cases of IsViewCommandEnabled; keep the two in step when adding one.
bool IsViewCommand(int id) {
  switch (id) {
    case ID_CHECK_NETWORK:
    case ID_TB_CHECK_NETWORK:
    case ID_SCAN_ROUTE:
    case ID_TB_SCAN_ROUTE:
    case ID_STOP_SCAN:
    case ID_TB_STOP_SCAN:
    case ID_LOAD_BACKGROUND:
    case ID_TB_LOAD_BACKGROUND:
    case ID_BLANK_BACKGROUND:
    case ID_CLEAR_LINES:
    case ID_TB_CLEAR_LINES:
    case ID_PRESET_PATH:
    case ID_PRESET_DONE:
    case ID_CLEAR_PATH:
    case ID_CONVERT_PATH:
    case ID_HISTORY_PATH:
    case ID_CLEAR_HISTORY:
    case ID_DRAW_TOPOLOGY:
    case ID_TB_DRAW_TOPOLOGY:
    case ID_TOPOLOGY_DONE:
    case ID_TB_END_MODE:
    case ID_SHOW_TOPOLOGY:
    case ID_HIDE_TOPOLOGY:
    case ID_CLEAR_TOPOLOGY:
    case ID_SAVE_PICTURE:
    case ID_HELP_FILE:
      return true;
    default:
      return false;
  }
}

// The table is static, so the returned pointer stays valid and must not be freed. Separators have
// a null text, so test the id before using it.
const NodeMenuItem* NodeMenuItems(int& count) {
  static const NodeMenuItem items[] = {
      {ID_NODE_INFO, "节点信息"},
      {ID_NODE_HISTORY, "历史记录"},
      {0, nullptr},
      {ID_NODE_ADD, "添加节点"},
      {ID_NODE_DELETE, "删除节点"},
      {0, nullptr},
      {ID_NODE_PING, "Ping节点"},
      {ID_NODE_DELETE_LINKS, "删除拓扑线"},
      {0, nullptr},
      {ID_NODE_ASSET_ADD, "从资产系统添加"},
      {ID_NODE_ASSET_INFO, "查看资产信息"},
      {0, nullptr},
      {ID_NODE_PING_TEST, "Ping测试"},
      {ID_NODE_TELNET, "Telnet节点"},
      {ID_NODE_REMOTE_DESKTOP, "远程桌面"},
  };
  // Separators are counted too: 11 commands and 4 separators give 15.
  count = static_cast<int>(sizeof items / sizeof items[0]);
  return items;
}

// On a locked node with dialogsReady false, only ID_NODE_PING remains enabled.
bool IsNodeMenuItemEnabled(int id, bool onNode, bool locked, bool dialogsReady) {
  switch (id) {
    case ID_NODE_ASSET_ADD:
    case ID_NODE_ASSET_INFO:
      return false;
    case ID_NODE_ADD:
      return dialogsReady && !onNode;
    case ID_NODE_DELETE:
    case ID_NODE_DELETE_LINKS:
      return onNode && !locked;
    case ID_NODE_PING:
      return onNode;
    case ID_NODE_INFO:
    case ID_NODE_HISTORY:
    case ID_NODE_PING_TEST:
    case ID_NODE_TELNET:
    case ID_NODE_REMOTE_DESKTOP:
      return dialogsReady && onNode;
    default:
      return false;
  }
}

}  // namespace corvane
