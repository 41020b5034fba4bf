// The stored node records: HOSTINFO (3428 bytes) with its 8 ADDRINFO address
// slots (84 bytes each) and 3 SNMPMONITOR threshold monitors (360 bytes
// each). The structs mirror the stored image field for field: the two
// run-time pointer fields of the image are 4-byte slots that always hold
// zero here, the real run-time pointers live in MapNode. Images are read and
// written field by field, little-endian, so the host layout never leaks
// into a file.
//
// Text fields hold GBK bytes exactly as stored (NUL-terminated, zero
// filled); use GetText/SetText to exchange UTF-8.
//
// Threads: plain data. Worker threads of the monitor engine write the result
// fields (nRtt, nLastSent, tSnmpChecked, szOtherInfo, the ADDRINFO results,
// szValue) of live nodes; every field is a naturally aligned int32 or a char
// array, so std::atomic_ref<int32_t> can be used on the int fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/GbkCodec.h"

namespace corvane {

inline constexpr int32_t kNodeTypeLocal = 166;      // the local computer
inline constexpr int32_t kNodeTypeSilentHop = 133;  // placeholder of a silent route hop
inline constexpr int32_t kNodeTypeDefaultIcon = 168;
inline constexpr int kMaxNodeAddrs = 8;
inline constexpr int kSnmpMonitorCount = 3;
inline constexpr int32_t kFirstNodeId = 256;

struct RECT32 {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  friend bool operator==(const RECT32&, const RECT32&) = default;
};

struct ADDRINFO {
  char szAddr[48];
  // Results of the latest check (cleared when a map is loaded).
  int32_t nSent;
  int32_t nLost;
  int32_t nLossRate;
  int32_t nMaxRtt;
  int32_t nMinRtt;
  int32_t nAvgRtt;
  int32_t nState;  // StateFlag: 0 good, 1 down, 4 slow, 8 lossy, 16 TCP timeout
  int32_t nPrevState;
  int32_t tChecked;  // time_t, 32 bits as stored
};

struct SNMPMONITOR {
  char szName[48];
  char szOid[48];
  char szValue[256];  // latest value read (cleared when a map is loaded)
  int32_t nThreshold;
  int32_t nCond;  // '>', '<', '=' or '0' (no check)
};

struct HOSTINFO {
  int32_t nId;
  RECT32 rcIcon;
  uint32_t crPath;        // COLORREF 0x00BBGGRR
  uint32_t pIconWndSlot;  // image slot of the icon window pointer: always 0
  int32_t bLocked;
  int32_t bRouteTarget;
  int32_t nType;
  int32_t nRtt;  // ms; negative: unreachable
  int32_t nLastSent;
  char szLocation[36];
  char szName[48];
  uint32_t pOwnerSlot;  // image slot of the owner pointer: always 0
  char szIconName[48];
  char szPicture[256];
  char szAlarmAddr[256];
  char szDescription[256];
  char szOtherInfo[256];
  char szDeviceNo[48];
  char szCommunity[128];
  char szOidFile[256];
  int32_t bSnmpCheck;
  int32_t tSnmpChecked;
  int32_t nAddrCount;  // as stored; use AddrCount() for a safe index bound
  ADDRINFO addr[kMaxNodeAddrs];
  int32_t nCustomIcon;
  SNMPMONITOR snmpMon[kSnmpMonitorCount];
  int32_t bTcpCheck;
  int32_t nTcpPort;
  int32_t bNoAlarm;
  int32_t bNoPing;
  int32_t nHop;
};

inline constexpr size_t kAddrInfoSize = 84;
inline constexpr size_t kSnmpMonitorSize = 360;
inline constexpr size_t kHostInfoSize = 3428;

static_assert(std::is_trivially_copyable_v<HOSTINFO> && std::is_standard_layout_v<HOSTINFO>);
static_assert(sizeof(ADDRINFO) == kAddrInfoSize);
static_assert(sizeof(SNMPMONITOR) == kSnmpMonitorSize);
static_assert(sizeof(HOSTINFO) == kHostInfoSize);
static_assert(offsetof(ADDRINFO, nSent) == 48 && offsetof(ADDRINFO, tChecked) == 80);
static_assert(offsetof(SNMPMONITOR, szValue) == 96 && offsetof(SNMPMONITOR, nThreshold) == 352 &&
              offsetof(SNMPMONITOR, nCond) == 356);
static_assert(offsetof(HOSTINFO, rcIcon) == 4 && offsetof(HOSTINFO, crPath) == 20 &&
              offsetof(HOSTINFO, pIconWndSlot) == 24 && offsetof(HOSTINFO, bLocked) == 28 &&
              offsetof(HOSTINFO, bRouteTarget) == 32 && offsetof(HOSTINFO, nType) == 36 &&
              offsetof(HOSTINFO, nRtt) == 40 && offsetof(HOSTINFO, nLastSent) == 44 &&
              offsetof(HOSTINFO, szLocation) == 48 && offsetof(HOSTINFO, szName) == 84 &&
              offsetof(HOSTINFO, pOwnerSlot) == 132 && offsetof(HOSTINFO, szIconName) == 136 &&
              offsetof(HOSTINFO, szPicture) == 184 && offsetof(HOSTINFO, szAlarmAddr) == 440 &&
              offsetof(HOSTINFO, szDescription) == 696 && offsetof(HOSTINFO, szOtherInfo) == 952 &&
              offsetof(HOSTINFO, szDeviceNo) == 1208 && offsetof(HOSTINFO, szCommunity) == 1256 &&
              offsetof(HOSTINFO, szOidFile) == 1384 && offsetof(HOSTINFO, bSnmpCheck) == 1640 &&
              offsetof(HOSTINFO, tSnmpChecked) == 1644 && offsetof(HOSTINFO, nAddrCount) == 1648 &&
              offsetof(HOSTINFO, addr) == 1652 && offsetof(HOSTINFO, nCustomIcon) == 2324 &&
              offsetof(HOSTINFO, snmpMon) == 2328 && offsetof(HOSTINFO, bTcpCheck) == 3408 &&
              offsetof(HOSTINFO, nTcpPort) == 3412 && offsetof(HOSTINFO, bNoAlarm) == 3416 &&
              offsetof(HOSTINFO, bNoPing) == 3420 && offsetof(HOSTINFO, nHop) == 3424);

// A record with every byte zero.
HOSTINFO ZeroHostInfo();

// The stored image of `host` (pointer slots written as zero) and back. The
// image buffers hold exactly kHostInfoSize bytes.
void StoreHostInfo(const HOSTINFO& host, unsigned char* image);
void LoadHostInfo(const unsigned char* image, HOSTINFO& host);
// LoadHostInfo for a record whose own bytes were filled with its image.
void LoadHostInfoInPlace(HOSTINFO& host);

// Clears what a loaded map must not keep: the pointer slots, the result
// bytes of all 8 address slots and the value texts of the 3 monitors.
void ClearRunTimeResults(HOSTINFO& host);

// nAddrCount clamped to 0..8: the only safe bound for indexing addr[].
inline int AddrCount(const HOSTINFO& host) {
  return host.nAddrCount < 0 ? 0 : (host.nAddrCount > kMaxNodeAddrs ? kMaxNodeAddrs : host.nAddrCount);
}

// Text of a fixed GBK field as UTF-8, and UTF-8 into it (cut on a character
// boundary to N-1 bytes, zero filled).
template <size_t N>
std::string GetText(const char (&field)[N]) {
  return GbkFieldToUtf8(field, N);
}
template <size_t N>
void SetText(char (&field)[N], std::string_view utf8) {
  Utf8ToGbkField(utf8, field, N);
}
// The GBK bytes of a field up to its NUL (never past the field).
template <size_t N>
std::string_view GbkView(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field, n);
}
// GBK bytes into a field, cut on a character boundary to N-1 bytes.
template <size_t N>
void SetGbk(char (&field)[N], std::string_view gbk) {
  std::string_view cut = CutGbk(gbk, N - 1);
  size_t i = 0;
  for (; i < cut.size(); ++i) field[i] = cut[i];
  for (; i < N; ++i) field[i] = '\0';
}

// The node's address list as shown and edited: its addresses joined by ","
// (UTF-8).
std::string AddressListText(const HOSTINFO& host);

}  // namespace corvane
