/*
 * Keeps the nodes of one map: numbers, draws, adds, edits, moves, finds and deletes them. AddNode
 * and AddNodeRecord first look for a node with the same address, then hand a new one to
 * PlaceNewNode, while AppendRecord lists a record unchecked. rcIcon ties the parts together: it is
 * refreshed from the icon window, and the label, the hit test and the selection read it. Without a
 * canvas the lists still work and nodes are only numbered. The mutex is not recursive, so code
 * that holds it must not call Nodes(), NodeCount() or NodeAt().
 */
#include "map/NetMap.h"

#include <algorithm>
#include <new>

#include "map/AddressMatch.h"
#include "foundation/Log.h"
#include "map/MapGeometry.h"

namespace corvane {

CNetMap::CNetMap(AppSettings& settings) : m_settings(settings), m_showTopology(settings.IsShowTop != 0) {}

CNetMap::~CNetMap() {
  m_settings.IsShowTop = m_showTopology ? 1 : 0;
  // Nodes may outlive the map in other holders: their windows go now.
  for (auto& node : m_nodes) {
    node->iconWnd.reset();
    // A holder that outlives the map must not be left with a pointer to it.
    node->owner = nullptr;
  }
}

void CNetMap::Invalidate() const {
  if (m_canvas) m_canvas->Invalidate();
}

bool CNetMap::Withheld(RightBit right) const { return IsWithheld(m_settings.rightsMask.load(), right); }

// ---- numbering, icon and label ----

void CNetMap::NumberNode(MapNode& node) {
  if (node.nId != 0) return;
  // A reference into the settings, so each number given moves the shared counter on. Ids already
  // used in this map are stepped over: with the counter at 299 and a loaded node 300, the new node
  // gets 301.
  int& counter = m_settings.nextNodeId;
  do {
    ++counter;
  } while (FindByIdLocked(counter));
  node.nId = counter;
}

// Needs an existing icon window. If the wanted picture does not load, the default of the same kind
// is tried.
void CNetMap::ShowNodePicture(MapNode& node, NodePicture picture) {
  const std::string& folder = m_settings.programFolder;
  const std::string name = GetText(node.szName);
  if (picture.kind == PictureKind::kBitmap) {
    if (node.iconWnd->ShowPicture(PictureKind::kBitmap, picture.path)) return;
    MB_WARNING(true, "%s, 加载图片失败: %s", name.c_str(), picture.path.c_str());
    const std::string fallback = DefaultBitmapPath(folder);
    if (node.iconWnd->ShowPicture(PictureKind::kBitmap, fallback)) return;
    // The custom number is dropped only when the default bitmap fails too; after a fallback that
    // loads, it stays.
    node.nCustomIcon = 0;
    MB_WARNING(true, "%s, 加载图片失败: %s", name.c_str(), fallback.c_str());
    return;
  }
  if (node.iconWnd->ShowPicture(PictureKind::kIcon, picture.path)) return;
  MB_WARNING(true, "加载图标失败: %s\n", picture.path.c_str());
  const std::string fallback = DefaultIconPath(folder);
  if (!node.iconWnd->ShowPicture(PictureKind::kIcon, fallback))
    MB_WARNING(true, "加载图标失败2: %s\n", fallback.c_str());
}

// Needs a canvas, which CreateNode has checked, and an up-to-date rcIcon.
void CNetMap::DrawLabel(const MapNode& node) {
  const int iconX = m_settings.IconX, iconY = m_settings.IconY;
  std::string_view gbk;
  // A name of a single GBK byte does not count: "A" gives way to the first address, while one
  // Chinese character (2 bytes) is shown.
  bool isName = GbkView(node.szName).size() > 1;
  if (isName)
    gbk = GbkView(node.szName);
  else if (AddrCount(node) > 0)
    gbk = GbkView(node.addr[0].szAddr);
  const std::string text = gbk.empty() && !isName ? std::string(kDefaultIconName) : GbkToUtf8(gbk);
  // LabelPosition wants GBK bytes: two Chinese characters are 4 bytes and shift the text 7 * (4 /
  // 2) = 14 left, where their 6 UTF-8 bytes would shift it 21.
  const size_t bytes = gbk.empty() && !isName ? Utf8ToGbk(kDefaultIconName).size() : gbk.size();
  const MapPoint at = LabelPosition(node.rcIcon, bytes, isName, iconX, iconY);
  const bool down = node.nRtt < 0;
  std::optional<Colour> colour;
  if (node.bRouteTarget) colour = kColourRouteTarget;
  // Set after the route target colour, so red wins when a route target is down.
  if (down) colour = kColourRed;
  m_canvas->DrawText(at.x, at.y, text, node.bRouteTarget ? LabelFont::kRouteTarget : LabelFont::kPlain,
                     colour);
  if (down) m_canvas->DrawFrame(Grown(node.rcIcon, 2), kColourRed, 2);
}

bool CNetMap::CreateNode(const NodePtr& node) {
  if (!node || !m_canvas) {
    MB_WARNING(true, "CreateNode pHost == NULL || m_pParentWnd == NULL ");
    return false;
  }
  // Leaves the node untouched, without a number too, until a later call finds the canvas ready.
  if (!m_canvas->CanDraw()) return false;
  // Must come before CreateIcon, which is given the id.
  NumberNode(*node);
  if (!node->iconWnd) {
    NodePicture picture = PictureFor(*node, m_settings.programFolder);
    if (node->nType == kNodeTypeDefaultIcon && node->nCustomIcon == 0)
      SetText(node->szIconName, kDefaultIconName);
    node->iconWnd = m_canvas->CreateIcon(node->nId, node->rcIcon, picture.kind);
    if (!node->iconWnd) {
      MB_ERROR(true, "图标加载失败。");
      return false;
    }
    ShowNodePicture(*node, std::move(picture));
  }
  // Read back before the label is drawn, since the label and the red frame are placed from rcIcon.
  node->rcIcon = node->iconWnd->Geometry();
  DrawLabel(*node);
  node->owner = this;
  return true;
}

void CNetMap::DrawNodes() {
  // CreateNode may number nodes; the list itself does not change here.
  for (const auto& node : m_nodes) CreateNode(node);
}

// ---- adding, updating, deleting ----

void CNetMap::AppendNodeLocked(const NodePtr& node) {
  // Set before the node is listed, as worker threads can reach it from then on. The caller holds
  // the lock.
  node->owner = this;
  m_nodes.push_back(node);
}

NodePtr CNetMap::AddNode(std::string_view addressList, int x, int y, int type, std::string_view name,
                         bool locked, bool routeTarget) {
  // A blank list is not looked up, so several nodes without an address can be added.
  if (!WithoutSpaces(addressList).empty()) {
    if (NodePtr existing = FindByAddressList(addressList)) {
      const std::string list(addressList);
      MB_SHOW(kLogTrace, true, "%s 已经存在!", list.c_str());
      return existing;
    }
  }
  NodePtr node;
  try {
    node = std::make_shared<MapNode>();
  } catch (const std::bad_alloc&) {
    MB_SYSTEM(true, "New HOSTINFO error");
    return nullptr;
  }
  node->nType = type;
  node->bLocked = locked ? 1 : 0;
  node->bRouteTarget = routeTarget ? 1 : 0;
  node->rcIcon = IconRectAt(x, y, m_settings.IconX, m_settings.IconY);
  // Empty parts ("a,,b", a trailing ",") would become addresses that can
  // only fail their checks; they are left out.
  std::string_view rest = addressList;
  int count = 0;
  // count advances only for a part that is kept, so "a,,b" fills addr[0] and addr[1] without a gap
  // and ends at 2. Parts after the last free slot are dropped.
  while (count < kMaxNodeAddrs) {
    const size_t comma = rest.find(',');
    std::string_view part = rest.substr(0, comma);
    if (!part.empty()) SetGbk(node->addr[count++].szAddr, Utf8ToGbk(part));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  node->nAddrCount = count;
  SetText(node->szName, name);
  PlaceNewNode(node);
  return node;
}

// Returns the node already there when an address matches, so the caller may get a node that does
// not hold the record's other fields.
NodePtr CNetMap::AddNodeRecord(const HOSTINFO& record) {
  const std::string list = AddressListText(record);
  if (NodePtr existing = FindByAddressList(list)) {
    MB_SHOW(kLogTrace, true, "%s已经存在!", list.c_str());
    return existing;
  }
  NodePtr node;
  try {
    node = std::make_shared<MapNode>(record);
  } catch (const std::bad_alloc&) {
    MB_SYSTEM(true, "New HOSTINFO error");
    return nullptr;
  }
  PlaceNewNode(node);
  return node;
}

void CNetMap::PlaceNewNode(const NodePtr& node) {
  // Painted at once when there is a view (which numbers it), else numbered.
  if (m_canvas)
    CreateNode(node);
  else
    NumberNode(*node);
  // Painting is done outside the lock; only the append needs it.
  auto lock = Lock();
  AppendNodeLocked(node);
}

NodePtr CNetMap::AppendRecord(const HOSTINFO& record) {
  auto node = std::make_shared<MapNode>(record);
  {
    auto lock = Lock();
    AppendNodeLocked(node);
  }
  // With several such records the last one becomes the local node and the path start.
  if (node->nType == kNodeTypeLocal) {
    m_local = node;
    m_pathStart = node;
  }
  return node;
}

// The node is not numbered here; it gets its id from the first CreateNode that can draw.
NodePtr CNetMap::AddLocalNode(std::string_view address, int centreY) {
  auto node = std::make_shared<MapNode>();
  node->nType = kNodeTypeLocal;
  SetText(node->szName, kLocalNodeName);
  node->crPath = kLocalNodePathColour;
  node->rcIcon = IconRectAt(20, centreY, m_settings.IconX, m_settings.IconY);
  SetText(node->addr[0].szAddr, address);
  node->nAddrCount = 1;
  {
    auto lock = Lock();
    AppendNodeLocked(node);
  }
  m_local = node;
  m_pathStart = node;
  return node;
}

bool CNetMap::UpdateNode(const NodePtr& node, const HOSTINFO& edited) {
  if (!node) return false;
  const std::string newList = AddressListText(edited);
  // Addresses are compared with the other nodes only when they were edited, so a change of name or
  // flags is never refused for a duplicate.
  if (newList != AddressListText(*node)) {
    for (const auto& other : m_nodes) {
      if (other != node && NodeMatchesList(*other, Utf8ToGbk(newList))) {
        MB_SHOW(kLogInfo, false, "地址有重复，请检查地址");
        return false;
      }
    }
  }
  {
    auto lock = Lock();
    MapNode& n = *node;
    // nId, rcIcon, crPath, nHop and nRtt are not taken from `edited`. nType, szIconName and
    // nCustomIcon follow below, because their old values are still to be compared.
    n.nAddrCount = edited.nAddrCount;
    std::copy(std::begin(edited.addr), std::end(edited.addr), std::begin(n.addr));
    std::copy(std::begin(edited.szName), std::end(edited.szName), std::begin(n.szName));
    n.bLocked = edited.bLocked;
    n.bRouteTarget = edited.bRouteTarget;
    n.bSnmpCheck = edited.bSnmpCheck;
    n.bTcpCheck = edited.bTcpCheck;
    n.nTcpPort = edited.nTcpPort;
    n.bNoPing = edited.bNoPing;
    n.bNoAlarm = edited.bNoAlarm;
    std::copy(std::begin(edited.szLocation), std::end(edited.szLocation), std::begin(n.szLocation));
    std::copy(std::begin(edited.szAlarmAddr), std::end(edited.szAlarmAddr), std::begin(n.szAlarmAddr));
    std::copy(std::begin(edited.szPicture), std::end(edited.szPicture), std::begin(n.szPicture));
    std::copy(std::begin(edited.szDescription), std::end(edited.szDescription), std::begin(n.szDescription));
    std::copy(std::begin(edited.szCommunity), std::end(edited.szCommunity), std::begin(n.szCommunity));
    std::copy(std::begin(edited.szOidFile), std::end(edited.szOidFile), std::begin(n.szOidFile));
    std::copy(std::begin(edited.szDeviceNo), std::end(edited.szDeviceNo), std::begin(n.szDeviceNo));
    std::copy(std::begin(edited.snmpMon), std::end(edited.snmpMon), std::begin(n.snmpMon));
  }
  MapNode& n = *node;
  const bool kindChanged = n.nType != edited.nType;
  const bool iconChanged = GbkView(n.szIconName) != GbkView(edited.szIconName);
  // A custom number of 0 is enough by itself: going back from a custom bitmap to the named icon
  // may change neither the type nor the name, yet the picture must be loaded again.
  if (kindChanged || iconChanged || edited.nCustomIcon == 0) {
    std::copy(std::begin(edited.szIconName), std::end(edited.szIconName), std::begin(n.szIconName));
    n.nType = edited.nType;
    if (n.iconWnd) {
      // The local node takes the new type and icon name, but its picture is not reloaded.
      if (node != m_local)
        ShowNodePicture(n, {PictureKind::kIcon, IconPath(GetText(n.szIconName), m_settings.programFolder)});
    } else if (m_canvas) {
      CreateNode(node);
    }
  }
  if (edited.nCustomIcon != 0 && edited.nCustomIcon != n.nCustomIcon) {
    n.nCustomIcon = edited.nCustomIcon;
    if (n.iconWnd)
      ShowNodePicture(n, {PictureKind::kBitmap, CustomIconPath(n.nCustomIcon, m_settings.programFolder)});
    else if (m_canvas)
      CreateNode(node);
  }
  // Also covers a change to 0, which the block above passes over.
  n.nCustomIcon = edited.nCustomIcon;
  Invalidate();
  return true;
}

// The caller holds the lock. Every occurrence goes, as a path can hold a node more than once, and
// so does each link with the node at either end.
void CNetMap::RemoveNodeFromListsLocked(const NodePtr& node) {
  auto drop = [&](std::vector<NodePtr>& list) { std::erase(list, node); };
  drop(m_current);
  drop(m_preset);
  drop(m_history);
  drop(m_checked);
  std::erase_if(m_links, [&](const LinkPtr& l) { return l->first == node || l->second == node; });
}

void CNetMap::DeleteNode(const NodePtr& node) {
  if (!node) return;
  {
    auto lock = Lock();
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    // A node that is not in this map is left alone, its window and owner included.
    if (it == m_nodes.end()) return;
    node->iconWnd.reset();
    node->owner = nullptr;
    m_nodes.erase(it);
    RemoveNodeFromListsLocked(node);
  }
  if (m_local == node) m_local = nullptr;
  // m_local is cleared first, so deleting the local node leaves no path start, while deleting
  // another start falls back to the local node.
  if (m_pathStart == node) m_pathStart = m_local;
  if (m_linkFrom == node) m_linkFrom = nullptr;
  Invalidate();
}

// ---- moving and finding ----

NodePtr CNetMap::MoveHost(const NodePtr& node, int cx, int cy) {
  if (!m_canvas || !node) {
    MB_WARNING(true, "MoveHost m_pParentWnd == NULL || pHost == NULL");
    return node;
  }
  if (Withheld(kDenyMoveNode)) {
    Invalidate();
    MB_SHOW(kLogInfo, false, "%s", kNoMoveRight);
    Invalidate();
    // Null tells the caller that the right is withheld; a locked node or one without a window is
    // returned unmoved.
    return nullptr;
  }
  if (node->bLocked) return node;
  if (!node->iconWnd) {
    MB_WARNING(true, "MoveHost GetSafeHwnd error");
    return node;
  }
  node->iconWnd->SetGeometry(IconRectCentred(cx, cy, m_settings.IconX, m_settings.IconY));
  node->rcIcon = node->iconWnd->Geometry();
  Invalidate();
  return node;
}

RECT32 CNetMap::GetIconRect(const NodePtr& node) {
  if (node->iconWnd) node->rcIcon = node->iconWnd->Geometry();
  return node->rcIcon;
}

// Where icons overlap, the node that comes first in the list wins.
NodePtr CNetMap::HitTest(int x, int y) const {
  for (const auto& node : m_nodes)
    if (ContainsPoint(node->rcIcon, x, y)) return node;
  return nullptr;
}

// Appends to `out` without clearing it, while the count covers this call only. An icon that
// touches the border is not taken.
int CNetMap::SelectInRect(int x1, int y1, int x2, int y2, std::vector<NodePtr>& out) const {
  int count = 0;
  for (const auto& node : m_nodes) {
    if (StrictlyInside(node->rcIcon, x1, y1, x2, y2)) {
      out.push_back(node);
      ++count;
    }
  }
  return count;
}

// Takes no lock itself, despite its name; NumberNode and FindById call it without one on the UI
// thread, the only writer of the list.
NodePtr CNetMap::FindByIdLocked(int id) const {
  for (const auto& node : m_nodes)
    if (node->nId == id) return node;
  return nullptr;
}

NodePtr CNetMap::FindById(int id) const { return FindByIdLocked(id); }

NodePtr CNetMap::FindByAddressList(std::string_view list) const {
  // Spaces are removed and the text is converted, because the records hold GBK.
  const std::string gbk = Utf8ToGbk(WithoutSpaces(list));
  if (IsNoMatchText(gbk)) return nullptr;
  for (const auto& node : m_nodes)
    if (AddrCount(*node) > 0 && NodeMatchesList(*node, gbk)) return node;
  return nullptr;
}

NodePtr CNetMap::FindByAddress(std::string_view address) const {
  const std::string gbk = Utf8ToGbk(WithoutSpaces(address));
  if (IsNoMatchText(gbk)) return nullptr;
  for (const auto& node : m_nodes)
    if (AddrCount(*node) > 0 && NodeHasAddress(*node, gbk)) return node;
  return nullptr;
}

std::vector<NodePtr> CNetMap::Nodes() const {
  auto lock = Lock();
  // The copied pointers keep the nodes alive while a worker goes through them, even if the map
  // drops them meanwhile.
  return m_nodes;
}

size_t CNetMap::NodeCount() const {
  auto lock = Lock();
  return m_nodes.size();
}

NodePtr CNetMap::NodeAt(size_t index) const {
  auto lock = Lock();
  // Size and element are read under one lock, so an index that went stale after NodeCount() gives
  // null.
  return index < m_nodes.size() ? m_nodes[index] : nullptr;
}

}  // namespace corvane
