// A node of a map: its stored record plus the run-time parts that the
// stored image keeps as zero slots (icon window, owner). Nodes are held by
// std::shared_ptr everywhere (lists, posted messages, running threads), so
// a node deleted while a run holds it stays valid until the last holder
// lets go.
//
// Threads: `iconWnd` is created, used and reset on the UI thread only; it is
// reset when the node leaves its map, so the last reference may drop on any
// thread. `owner` is set on the UI thread before the node is shared.
#pragma once

#include <memory>

#include "map/MapCanvas.h"
#include "map/NodeRecords.h"

namespace corvane {

class CNetMap;

struct MapNode : HOSTINFO {
  MapNode() : HOSTINFO(ZeroHostInfo()) {}
  explicit MapNode(const HOSTINFO& record) : HOSTINFO(record) { ClearRuntimePointers(); }
  // A node whose record is left unset, for a loader that reads the stored
  // image into Image() and then calls LoadHostInfoInPlace: its bytes are
  // written once, none zeroed first.
  struct Unfilled {};
  explicit MapNode(Unfilled) {}
  unsigned char* Image() { return reinterpret_cast<unsigned char*>(static_cast<HOSTINFO*>(this)); }
  void ClearRuntimePointers() { pIconWndSlot = pOwnerSlot = 0; }

  HOSTINFO& Record() { return *this; }
  const HOSTINFO& Record() const { return *this; }

  std::unique_ptr<NodeIcon> iconWnd;  // pIconWnd
  CNetMap* owner = nullptr;           // pOwner
};

using NodePtr = std::shared_ptr<MapNode>;

// A hand-drawn topology link between two nodes.
struct TOPLINEINFO {
  NodePtr first;
  NodePtr second;
};

using LinkPtr = std::shared_ptr<TOPLINEINFO>;

}  // namespace corvane
