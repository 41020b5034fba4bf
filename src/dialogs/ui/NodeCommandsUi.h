// The node commands of a map view's context menu that the dialogs bring:
// 节点信息, 添加节点, 历史记录, Telnet节点, Ping测试, 远程桌面. The rules are
// dialogs/NodeCommands.h and the rights of foundation/Rights.h; outside
// programs start through StartProgram with argument vectors.
// UI thread only.
#pragma once

#include <QPoint>

#include "dialogs/ui/NodeDialogPage.h"
#include "map/MapNode.h"

namespace corvane {

class CMeshboardView;
class MonitoredMap;

// Installs the handler on `view`; `document` (the view's map and engine)
// and the view's settings must outlive the view. `snmpPage` makes the node
// dialog's fifth tab (empty: SnmpPageFactory()).
void InstallNodeCommands(CMeshboardView& view, MonitoredMap& document, NodePageFactory snmpPage = {});
// What the handler does for command `id` on `node` (null: none) clicked at
// `click`.
void RunNodeCommand(CMeshboardView& view, MonitoredMap& document, int id, const NodePtr& node, QPoint click,
                    const NodePageFactory& snmpPage = {});

}  // namespace corvane
