// CNetMap: the map engine of one map view. It holds the node list, the
// current, preset and history paths, the checked list, the topology links
// and the background, numbers and finds nodes, draws them through a
// MapCanvas and reads and writes the .mbd map file.
//
// Threads and ownership:
// - The UI thread calls every operation of this class. Worker threads (the
//   monitor engine's, engine/MonitorEngine.h) only read the lists through
//   Nodes(), NodeAt() and NodeCount(), which copy under the lock; they
//   never hold it while probing or waiting.
// - m_lock guards m_nodes, m_current, m_preset, m_history, m_checked and
//   m_links. Every change of those lists holds it; the UI thread may read
//   them without it (it is their only writer).
// - Nodes are shared (NodePtr). A node removed from the map loses its icon
//   window at once (UI thread) but stays valid for every holder.
// - The canvas (the view) is not owned; it outlives the map or is reset with
//   SetCanvas(nullptr) first.
// - The map is owned by its document together with the engine that checks
//   it (engine/MonitoredMap.h): the engine holds a reference to the map, so
//   the map is freed only after the engine is stopped and destroyed.
// - The finds, the hit test and every drawing call walk the lists without
//   the lock: UI thread only. A worker takes Nodes() (a copy under the lock).
// - The result fields the engine writes from workers (nRtt, nLastSent,
//   tSnmpChecked, szOtherInfo, the ADDRINFO results, szValue) are plain
//   int32 and char fields of the node records.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AppSettings.h"
#include "foundation/Rights.h"
#include "map/MapCanvas.h"
#include "map/MapFile.h"
#include "map/MapNode.h"
#include "map/NodePictures.h"

namespace corvane {

// The path colours (index 0 to 9).
inline constexpr Colour kPathColours[10] = {0x00FF00, 0xFF0000, 0x008080, 0x3399FF, 0x9933FF,
                                            0xCC0099, 0xFFFF00, 0xDDA0DD, 0x82004B, 0xD0E040};
inline constexpr Colour kLocalNodePathColour = 0xFFFFFF;
inline constexpr const char* kLocalNodeName = "本机";

class CNetMap {
 public:
  explicit CNetMap(AppSettings& settings);
  ~CNetMap();  // writes the show-topology flag back to IsShowTop
  CNetMap(const CNetMap&) = delete;
  CNetMap& operator=(const CNetMap&) = delete;

  AppSettings& settings() const { return m_settings; }
  void SetCanvas(MapCanvas* canvas) { m_canvas = canvas; }
  MapCanvas* Canvas() const { return m_canvas; }

  // ---- Nodes ----
  // Creates the icon window if missing, numbers the node, draws its label
  // (and the red frame when unreachable). Called for every node on repaint.
  bool CreateNode(const NodePtr& node);
  // CreateNode for every node in list order (the node part of a repaint).
  void DrawNodes();
  // Gives a node with nId 0 the next free id from the process-wide counter.
  void NumberNode(MapNode& node);
  NodePtr AddNode(std::string_view addressList, int x, int y, int type, std::string_view name, bool locked,
                  bool routeTarget);
  NodePtr AddNodeRecord(const HOSTINFO& record);
  // Appends a record as it stands, as loading a file does: no address
  // check, no numbering; a record of kind 166 becomes the local node.
  NodePtr AppendRecord(const HOSTINFO& record);
  // The engine start's local node: kind 166, "本机", one address (may be
  // empty), left edge 20, vertical centre `centreY`. Becomes the local node
  // and the path start.
  NodePtr AddLocalNode(std::string_view address, int centreY);
  bool UpdateNode(const NodePtr& node, const HOSTINFO& edited);
  void DeleteNode(const NodePtr& node);
  NodePtr MoveHost(const NodePtr& node, int cx, int cy);
  NodePtr HitTest(int x, int y) const;
  NodePtr FindById(int id) const;
  NodePtr FindByAddressList(std::string_view list) const;
  NodePtr FindByAddress(std::string_view address) const;
  int SelectInRect(int x1, int y1, int x2, int y2, std::vector<NodePtr>& out) const;
  // The icon window's current rectangle, stored into rcIcon.
  RECT32 GetIconRect(const NodePtr& node);
  NodePtr LocalNode() const { return m_local; }
  bool IsLocalNode(const NodePtr& node) const { return node && node == m_local; }
  // Copies of the lists, taken under the lock (any thread).
  std::vector<NodePtr> Nodes() const;
  size_t NodeCount() const;
  // The node at `index` of the list; null past its end (any thread).
  NodePtr NodeAt(size_t index) const;

  // ---- Topology links ----
  // Null when a node is missing, both are the same node, the second is the
  // local node, or the two are joined already in either direction.
  LinkPtr AddLink(const NodePtr& first, const NodePtr& second);
  LinkPtr FindLink(const NodePtr& a, const NodePtr& b) const;
  void DeleteNodeLinks(const NodePtr& node);
  void DeleteAllLinks();
  std::vector<LinkPtr> Links() const;
  // Draw-topology mode (T) and show-topology (V).
  bool EnterTopologyMode();  // false (with the rights box) without the right
  void LeaveTopologyMode();
  bool TopologyMode() const { return m_topologyMode; }
  bool ShowTopology() const { return m_showTopology; }
  void SetShowTopology(bool on);
  // A pick in draw-topology mode: the first pick is the start, a pick of
  // another node links start -> node and forgets the start.
  LinkPtr PickLinkNode(const NodePtr& node);
  NodePtr LinkStart() const { return m_linkFrom; }
  // "清除拓朴" and "删除拓扑线": rights, then the mode/lock rule.
  bool ClearTopologyCommand();
  bool DeleteNodeLinksCommand(const NodePtr& node);
  void DrawLinks();

  // ---- Paths ----
  void DrawRoadLine(const NodePtr& first, const NodePtr& second, PenStyle style, int width, Colour colour,
                    int number);
  void DrawPaths();
  // Appends the node to the current path and the history unless it is the
  // last entry of the current path already, draws the segment from the path
  // start and refreshes the node. True when appended.
  bool AppendReachedNode(const NodePtr& node);
  // A left-button release in preset mode. True when the path changed.
  bool AddClickedNode(int x, int y);
  void EnterPresetMode();
  void LeavePresetMode();  // "预设完成": the preset path becomes the current path
  void CopyCurrentToPreset();
  // "清除路径", "清除连线" and the history: the engine refuses them while a
  // route scan runs (MonitorEngine::ClearPath and the others).
  void ClearPath();
  void ClearLines();
  void ClearHistory();
  void ToggleHistory();
  bool ShowHistory() const { return m_showHistory; }
  void SetPathStart(const NodePtr& node) { m_pathStart = node; }
  NodePtr PathStart() const { return m_pathStart; }
  Colour PathColour() const { return m_pathColour; }
  // The route engine's colour of a new target: the colour at the index
  // becomes the path colour, then the index advances (wrapping 9 -> 0).
  Colour TakeTargetColour();
  void AddChecked(const NodePtr& node);
  void ClearChecked();
  enum class PathKind { kCurrent, kPreset, kHistory };
  // Replaces a whole path list (map building, tests).
  void SetPath(PathKind kind, std::vector<NodePtr> nodes);
  std::vector<NodePtr> CurrentPath() const;
  std::vector<NodePtr> PresetPath() const;
  std::vector<NodePtr> HistoryPath() const;
  std::vector<NodePtr> CheckedList() const;

  // ---- Map file ----
  // The records read, or why nothing was: every failure is logged (Error,
  // with the status-bar echo) and leaves the map as it was.
  MapLoadResult Load(const std::string& path);
  MapLoadResult LoadBytes(const void* data, size_t size);
  // Writes to a temporary file beside `path` and renames it over the map
  // only when every byte is written; in a folder that takes no new file, the
  // map is overwritten in place and its old bytes written back when that
  // fails. Every failure is logged (Error, with the status-bar echo).
  MapSaveResult Save(const std::string& path);
  // Removes every node and empties every list.
  void ClearMap();
  std::string Background() const { return GetText(m_background); }  // UTF-8
  void SetBackground(std::string_view utf8) { SetText(m_background, utf8); }
  std::string_view BackgroundGbk() const { return GbkView(m_background); }
  void SetMapName(std::string name) { m_mapName = std::move(name); }
  const std::string& MapName() const { return m_mapName; }

 private:
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(m_lock); }
  NodePtr FindByIdLocked(int id) const;
  void AppendNodeLocked(const NodePtr& node);
  // A node from an add operation: painted (or numbered) and appended.
  void PlaceNewNode(const NodePtr& node);
  void RemoveNodeFromListsLocked(const NodePtr& node);
  LinkPtr AddLinkLocked(const NodePtr& first, const NodePtr& second);
  // AddLinkLocked without the look-up of an existing link between the two
  // (the caller knows there is none).
  LinkPtr AppendLinkLocked(const NodePtr& first, const NodePtr& second);
  LinkPtr FindLinkLocked(const NodePtr& a, const NodePtr& b) const;
  void ShowNodePicture(MapNode& node, NodePicture picture);
  void DrawLabel(const MapNode& node);
  void DrawPathList(const std::vector<NodePtr>& list, PenStyle style, int width, bool ownColours);
  MapLoadResult LoadFrom(ByteSource& source);
  void Invalidate() const;
  bool Withheld(RightBit right) const;

  AppSettings& m_settings;
  MapCanvas* m_canvas = nullptr;  // m_pParentWnd
  mutable std::mutex m_lock;
  std::vector<NodePtr> m_nodes;
  std::vector<NodePtr> m_current;
  std::vector<NodePtr> m_preset;
  std::vector<NodePtr> m_history;
  std::vector<NodePtr> m_checked;
  std::vector<LinkPtr> m_links;
  NodePtr m_local;
  NodePtr m_pathStart;
  NodePtr m_linkFrom;
  char m_background[kBackgroundSize] = {};
  std::string m_mapName;
  bool m_topologyMode = false;
  bool m_showTopology = true;
  bool m_showHistory = false;
  Colour m_pathColour = kPathColours[0];
  int m_colourIndex = 0;
};

}  // namespace corvane
