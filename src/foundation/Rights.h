// The withheld-rights mask of the logged-in user (AppSettings::rightsMask):
// a SET bit withholds a right; 0 grants all. The bits, the texts of their
// check boxes and the refusals of the guarded commands, for every layer
// that checks or edits rights (the map, the view, the log, the accounts).
#pragma once

#include <array>
#include <string_view>

namespace corvane {

enum RightBit : int {
  kDenyMoveNode = 1,
  kDenyModifyNode = 2,
  kDenyAddNode = 4,
  kDenyDeleteNode = 8,
  kDenyDrawTopology = 16,
  kDenyViewInfo = 32,
};

inline constexpr int kNoRights = 63;

// The six bits in the order of the check boxes on the user pages, with
// their texts.
struct RightBox {
  RightBit bit;
  std::string_view text;
};
inline constexpr std::array<RightBox, 6> kRightBoxes{{
    {kDenyMoveNode, "移动节点权限"},
    {kDenyModifyNode, "修改节点权限"},
    {kDenyAddNode, "添加节点权限"},
    {kDenyDeleteNode, "删除节点权限"},
    {kDenyDrawTopology, "画拓朴图权限"},
    {kDenyViewInfo, "查看信息权限"},
}};

// Ticked boxes, in kRightBoxes order.
using RightTicks = std::array<bool, 6>;

// A bit is set for every box that is NOT ticked.
constexpr int MaskFromTicks(const RightTicks& ticks) {
  int mask = 0;
  for (size_t i = 0; i < kRightBoxes.size(); ++i)
    if (!ticks[i]) mask |= kRightBoxes[i].bit;
  return mask;
}
// All boxes ticked, then unticked for every bit set in the mask.
constexpr RightTicks TicksFromMask(int mask) {
  RightTicks ticks{};
  for (size_t i = 0; i < kRightBoxes.size(); ++i) ticks[i] = (mask & kRightBoxes[i].bit) == 0;
  return ticks;
}
constexpr bool IsWithheld(int mask, RightBit bit) { return (mask & bit) != 0; }

// The refusals of the guarded commands (caption "提示", information icon).
inline constexpr const char* kNoMoveRight = "您没有移动图标的权限";
inline constexpr const char* kNoModifyRight = "您没有修改节点的权限，所作的修改将不会生效!";
inline constexpr const char* kNoAddRight = "您没有添加节点的权限!";
inline constexpr const char* kNoDeleteRight = "您没有删除节点的权限!";
inline constexpr const char* kNoDrawTopologyRight = "您没有画拓朴图的权限!";
inline constexpr const char* kNoClearTopologyRight = "您没有清除拓朴图的权限!";
inline constexpr const char* kNoViewRight = "您没有查看节点的权限!";
// The status-bar echo of a message while the view right is withheld.
inline constexpr const char* kNoRightEcho = "无权限";

}  // namespace corvane
