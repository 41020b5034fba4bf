// CNetMap: topology links, the three paths, the checked list and the road
// line that draws them.
#include <algorithm>
#include <new>

#include "foundation/Log.h"
#include "map/MapGeometry.h"
#include "map/NetMap.h"

namespace corvane {

// ---- links ----

LinkPtr CNetMap::FindLinkLocked(const NodePtr& a, const NodePtr& b) const {
  // Links have no direction here: a stored A-B also answers a search for B-A. The scan is linear,
  // and this function takes no lock itself.
  for (const auto& link : m_links)
    if ((link->first == a && link->second == b) || (link->first == b && link->second == a)) return link;
  return nullptr;
}

LinkPtr CNetMap::FindLink(const NodePtr& a, const NodePtr& b) const { return FindLinkLocked(a, b); }

LinkPtr CNetMap::AddLinkLocked(const NodePtr& first, const NodePtr& second) {
  if (FindLinkLocked(first, second)) return nullptr;
  return AppendLinkLocked(first, second);
}

// Does not look for duplicates; AddLinkLocked does that first, so a direct caller must know the
// pair is new. The local computer is refused as second but accepted as first, so the order of the
// arguments matters: (local, N) gives a link, (N, local) gives null.
LinkPtr CNetMap::AppendLinkLocked(const NodePtr& first, const NodePtr& second) {
  if (!first || !second || first == second || IsLocalNode(second)) return nullptr;
  // The try covers the growth of the list as well as the new link. If push_back throws, the list
  // is unchanged and the shared pointer frees the link.
  try {
    auto link = std::make_shared<TOPLINEINFO>(TOPLINEINFO{first, second});
    m_links.push_back(link);
    return link;
  } catch (const std::bad_alloc&) {
    MB_SYSTEM(true, "new TOPLINEINFO error");
    return nullptr;
  }
}

LinkPtr CNetMap::AddLink(const NodePtr& first, const NodePtr& second) {
  auto lock = Lock();
  return AddLinkLocked(first, second);
}

void CNetMap::DeleteNodeLinks(const NodePtr& node) {
  auto lock = Lock();
  std::erase_if(m_links, [&](const LinkPtr& l) { return l->first == node || l->second == node; });
}

void CNetMap::DeleteAllLinks() {
  auto lock = Lock();
  m_links.clear();
}

std::vector<LinkPtr> CNetMap::Links() const {
  auto lock = Lock();
  // The list is copied under the lock but the links are shared, so a link held by the caller
  // outlives its removal from m_links.
  return m_links;
}

bool CNetMap::EnterTopologyMode() {
  if (Withheld(kDenyDrawTopology)) {
    MB_SHOW(kLogInfo, false, "%s", kNoDrawTopologyRight);
    return false;
  }
  m_topologyMode = true;
  MB_TRACE(true, "进入画拓朴图模式");
  return true;
}

void CNetMap::LeaveTopologyMode() {
  // Drops a half-made pair, so the next session does not join its first pick to an old node.
  m_linkFrom = nullptr;
  m_topologyMode = false;
  MB_TRACE(true, "画拓朴模式结束");
}

void CNetMap::SetShowTopology(bool on) {
  m_showTopology = on;
  Invalidate();
}

// Needs two picks per link. Picking A, A, B stores A, ignores the repeat with A still waiting,
// then links A-B.
LinkPtr CNetMap::PickLinkNode(const NodePtr& node) {
  if (!m_topologyMode || !node) return nullptr;
  if (!m_linkFrom) {
    m_linkFrom = node;
    return nullptr;
  }
  if (node == m_linkFrom) return nullptr;
  LinkPtr link = AddLink(m_linkFrom, node);
  // Reset even when AddLink returned null, so a refused pair is not retried. Links do not chain:
  // picks A, B, C, D give A-B and C-D.
  m_linkFrom = nullptr;
  return link;
}

bool CNetMap::ClearTopologyCommand() {
  if (Withheld(kDenyDrawTopology)) {
    MB_SHOW(kLogInfo, false, "%s", kNoClearTopologyRight);
    return false;
  }
  if (m_topologyMode) return false;
  DeleteAllLinks();
  Invalidate();
  return true;
}

bool CNetMap::DeleteNodeLinksCommand(const NodePtr& node) {
  if (Withheld(kDenyDrawTopology)) {
    MB_SHOW(kLogInfo, false, "%s", kNoClearTopologyRight);
    return false;
  }
  // The lock flag of a node is tested here; DeleteNodeLinks itself removes links of locked nodes
  // too.
  if (!node || node->bLocked) return false;
  DeleteNodeLinks(node);
  Invalidate();
  return true;
}

void CNetMap::DrawLinks() {
  if (!m_showTopology && !m_topologyMode) return;
  for (const auto& link : m_links)
    DrawRoadLine(link->first, link->second, PenStyle::kSolid, 1, kColourLink, 0);
}

// ---- road line and path drawing ----

void CNetMap::DrawRoadLine(const NodePtr& first, const NodePtr& second, PenStyle style, int width,
                           Colour colour, int number) {
  // A line towards the local computer is not drawn, which lets a path list contain it as the start
  // of a new route.
  if (!first || !second || first == second || IsLocalNode(second)) return;
  if (!m_canvas) {
    MB_WARNING(true, "DrawRoadLine m_pParentWnd is null");
    return;
  }
  const RECT32 r1 = GetIconRect(first);
  const RECT32 r2 = GetIconRect(second);
  auto segment = RoadLineSegment(r1, r2, m_settings.IconX, m_settings.IconY);
  if (!segment) return;
  // A negative round trip time at the far end overrides the caller's colour, for links and for all
  // path styles.
  if (second->nRtt < 0) colour = kColourRed;
  m_canvas->DrawLine(segment->from.x, segment->from.y, segment->to.x, segment->to.y, style, width, colour);
  if (number > 0) {
    const MapPoint at = RoadNumberPosition(*segment);
    m_canvas->DrawText(at.x, at.y, std::to_string(number), LabelFont::kPlain, std::nullopt);
  }
}

void CNetMap::DrawPathList(const std::vector<NodePtr>& list, PenStyle style, int width, bool ownColours) {
  if (list.empty()) return;
  NodePtr previous = list.front();
  for (size_t i = 1; i < list.size(); ++i) {
    const NodePtr& entry = list[i];
    // Skipped entries leave previous where it was, so A, null, B still draws A to B.
    if (!entry || entry == previous) continue;
    if (ownColours)
      DrawRoadLine(previous, entry, style, width, entry->crPath, entry->nHop);
    else
      DrawRoadLine(previous, entry, style, width, kColourBlack, 0);
    previous = entry;
  }
}

void CNetMap::DrawPaths() {
  auto lock = Lock();
  if (m_showHistory) {
    DrawPathList(m_history, PenStyle::kDashDot, 1, false);
    return;
  }
  DrawPathList(m_preset, PenStyle::kDot, 1, false);
  // Drawn after the preset path, so the solid line lies over the dotted one where both share a
  // segment.
  DrawPathList(m_current, PenStyle::kSolid, 2, true);
}

// ---- path operations ----

bool CNetMap::AppendReachedNode(const NodePtr& node) {
  if (!node) return false;
  {
    auto lock = Lock();
    // Compares with the last entry only: A, A is refused, while A, B, A is kept.
    if (!m_current.empty() && m_current.back() == node) return false;
    m_current.push_back(node);
    m_history.push_back(node);
  }
  if (m_canvas) {
    DrawRoadLine(m_pathStart, node, PenStyle::kSolid, 2, node->crPath, node->nHop);
    CreateNode(node);
  }
  return true;
}

bool CNetMap::AddClickedNode(int x, int y) {
  NodePtr node = HitTest(x, y);
  if (!node) return false;
  {
    auto lock = Lock();
    if (!m_current.empty() && m_current.back() == node) return false;
    // The colour belongs to the node, not to the path entry, so a node clicked again later
    // recolours its earlier segments as well.
    node->crPath = m_pathColour;
    m_current.push_back(node);
    if (node->bRouteTarget) {
      // Ends the route at its target. For local, T, local, N the step T to local draws nothing and
      // the next line runs from local to N, in the next of ten colours.
      if (m_local) m_current.push_back(m_local);
      m_colourIndex = (m_colourIndex + 1) % 10;
      m_pathColour = kPathColours[m_colourIndex];
    }
  }
  Invalidate();
  return true;
}

Colour CNetMap::TakeTargetColour() {
  // Reads the palette before advancing: index 9 returns entry 9 and leaves index 0.
  m_pathColour = kPathColours[m_colourIndex];
  m_colourIndex = (m_colourIndex + 1) % 10;
  return m_pathColour;
}

void CNetMap::EnterPresetMode() {
  {
    auto lock = Lock();
    m_preset.clear();
    m_current.clear();
    m_checked.clear();
  }
  m_pathStart = m_local;
  m_showHistory = false;
  // Relies on m_current having been emptied above; otherwise a path already ending in the local
  // node would refuse it. The lock is released first because this call takes it itself. The node
  // is added to the history too.
  AppendReachedNode(m_local);
  Invalidate();
  MB_TRACE(true, "进入预设路径创建模式");
}

void CNetMap::CopyCurrentToPreset() {
  auto lock = Lock();
  m_preset = m_current;
}

void CNetMap::LeavePresetMode() {
  CopyCurrentToPreset();
  MB_TRACE(true, "预设路径创建模式结束");
}

void CNetMap::ClearPath() {
  {
    auto lock = Lock();
    m_preset.clear();
    m_current.clear();
  }
  m_pathStart = m_local;
  Invalidate();
}

void CNetMap::ClearLines() {
  {
    auto lock = Lock();
    // Unlike ClearPath, this empties the checked list and keeps the preset path; both leave the
    // history alone.
    m_checked.clear();
    m_current.clear();
  }
  m_pathStart = m_local;
  Invalidate();
}

void CNetMap::ClearHistory() {
  {
    auto lock = Lock();
    m_history.clear();
  }
  Invalidate();
}

void CNetMap::ToggleHistory() {
  m_showHistory = !m_showHistory;
  Invalidate();
}

void CNetMap::AddChecked(const NodePtr& node) {
  auto lock = Lock();
  m_checked.push_back(node);
}

void CNetMap::ClearChecked() {
  auto lock = Lock();
  m_checked.clear();
}

void CNetMap::SetPath(PathKind kind, std::vector<NodePtr> nodes) {
  // The conditional yields the member itself, not a copy, so the move lands in the chosen list.
  // Any kind other than current or preset replaces the history.
  auto lock = Lock();
  (kind == PathKind::kCurrent  ? m_current
   : kind == PathKind::kPreset ? m_preset
                               : m_history) = std::move(nodes);
}

std::vector<NodePtr> CNetMap::CurrentPath() const {
  auto lock = Lock();
  return m_current;
}
std::vector<NodePtr> CNetMap::PresetPath() const {
  auto lock = Lock();
  return m_preset;
}
std::vector<NodePtr> CNetMap::HistoryPath() const {
  auto lock = Lock();
  return m_history;
}
std::vector<NodePtr> CNetMap::CheckedList() const {
  auto lock = Lock();
  return m_checked;
}

}  // namespace corvane
