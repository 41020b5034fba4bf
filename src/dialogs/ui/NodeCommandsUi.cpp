/*
 * Carries out the node commands of a map view. The installed handler passes the command id to
 * RunNodeCommand, which either runs the node dialog or starts an outside program. The dialog works
 * on a copy of a record, and the map is changed only after OK. Rights are read from the settings'
 * mask at the moment they are needed, not when the handler is installed.
 */
#include "dialogs/ui/NodeCommandsUi.h"

#include "dialogs/NodeCommands.h"
#include "dialogs/ui/NodeInfoDlg.h"
#include "engine/MonitoredMap.h"
#include "foundation/Log.h"
#include "foundation/Rights.h"
#include "foundation/StartProgram.h"
#include "map/ui/view/MeshboardView.h"
#include "map/ui/view/ViewPrompts.h"

namespace corvane {
namespace {

void Status(const std::string& text) { MB_TRACE(true, "%s", text.c_str()); }

void Start(const ProgramLaunch& launch) { StartProgram(launch.program, launch.args); }

// A node counts as local by the map's judgement or by its own type. Null gives false, so a caller
// that needs a node has to test for null as well.
bool IsLocal(CNetMap& map, const NodePtr& node) {
  return node && (map.IsLocalNode(node) || node->nType == kNodeTypeLocal);
}

void NodeInfo(CMeshboardView& view, CNetMap& map, const NodePtr& node, const NodePageFactory& snmpPage) {
  AppSettings& settings = view.settings();
  if (IsWithheld(settings.rightsMask.load(), kDenyViewInfo)) {
    Prompts().information(&view, QString::fromUtf8(kNoViewRight));
    return;
  }
  if (!node || IsLocal(map, node)) {
    Status(kSelectNodeFirst);
    return;
  }
  // The dialog runs its own event loop, during which the map goes on working; the pages therefore
  // start from a snapshot and not from the live record.
  const HOSTINFO copy = *node;
  CNodeInfoDlg dialog(copy, false, settings, &view, snmpPage);
  if (dialog.exec() != QDialog::Accepted) return;
  // The right to modify is tested after OK, not before the dialog opens: a user without it can
  // still view the pages. The mask is loaded again, so a change made while the dialog was open
  // counts.
  if (IsWithheld(settings.rightsMask.load(), kDenyModifyNode)) {
    Prompts().information(&view, QString::fromUtf8(kNoModifyRight));
  } else {
    map.UpdateNode(node, dialog.Record());
  }
  view.InvalidateMap();
}

void AddNode(CMeshboardView& view, CNetMap& map, QPoint click, const NodePageFactory& snmpPage) {
  AppSettings& settings = view.settings();
  if (IsWithheld(settings.rightsMask.load(), kDenyAddNode)) {
    Prompts().information(&view, QString::fromUtf8(kNoAddRight));
    view.InvalidateMap();
    return;
  }
  CNodeInfoDlg dialog(view.NewNodeTemplate(), true, settings, &view, snmpPage);
  if (dialog.exec() != QDialog::Accepted) return;
  // The accepted record replaces the view's template, so the next new node starts with these
  // values. A cancel returns above and leaves the template as it was.
  HOSTINFO& tmpl = view.NewNodeTemplate();
  tmpl = dialog.Record();
  // Set after the copy, which brings along the icon rectangle of the old template; the new one is
  // worked out from the click point and the icon size.
  tmpl.rcIcon = NewNodeIconRect(click.x(), click.y(), settings.IconX, settings.IconY);
  map.AddNodeRecord(tmpl);
  view.InvalidateMap();
}

}  // namespace

void InstallNodeCommands(CMeshboardView& view, MonitoredMap& document, NodePageFactory snmpPage) {
  // The factory is captured by value because the parameter ends with this call, while the handler
  // stays with the view.
  view.SetNodeCommandHandler([&view, &document, snmpPage](int id, const NodePtr& node, QPoint click) {
    RunNodeCommand(view, document, id, node, click, snmpPage);
  });
}

void RunNodeCommand(CMeshboardView& view, MonitoredMap& document, int id, const NodePtr& node, QPoint click,
                    const NodePageFactory& snmpPage) {
  CNetMap& map = document.Map();
  const AppSettings& settings = view.settings();
  switch (id) {
    case ID_NODE_INFO:
      NodeInfo(view, map, node, snmpPage);
      break;
    case ID_NODE_ADD:
      AddNode(view, map, click, snmpPage);
      break;
    case ID_NODE_HISTORY:
      if (IsWithheld(settings.rightsMask.load(), kDenyViewInfo)) {
        Prompts().information(&view, QString::fromUtf8(kNoViewRight));
      } else if (const auto launch = HistoraLaunch(node.get(), IsLocal(map, node))) {
        Start(*launch);
      }
      break;
    case ID_NODE_TELNET:
    case ID_NODE_PING_TEST:
    case ID_NODE_REMOTE_DESKTOP: {
      const NodeTool tool = id == ID_NODE_TELNET      ? NodeTool::kTelnet
                            : id == ID_NODE_PING_TEST ? NodeTool::kPingTest
                                                      : NodeTool::kRemoteDesktop;
      const ToolDecision d = DecideNodeTool(tool, node.get(), IsLocal(map, node), settings);
      if (d.launch)
        Start(*d.launch);
      else
        Status(d.status);
      break;
    }
    default:
      break;
  }
}

}  // namespace corvane
