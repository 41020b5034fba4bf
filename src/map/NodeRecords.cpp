#include "map/NodeRecords.h"

#include <bit>
#include <cstring>

namespace corvane {
namespace {

// Little-endian image cursors over a buffer of kHostInfoSize bytes. Both
// take every field by reference, so one field list drives both directions.
struct ImageWriter {
  // Next byte to write; every call advances it by the size of its field, and nothing checks the
  // end of the buffer.
  unsigned char* p;
  void I32(const int32_t& v) { U32(static_cast<uint32_t>(v)); }
  void U32(const uint32_t& v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
    p += 4;
  }
  // The argument is ignored, yet four zero bytes are still written so that later fields keep their
  // offsets.
  void Slot(const uint32_t&) { U32(0); }  // pointer slot: stored as zero
  template <size_t N>
  void Text(const char (&field)[N]) {
    std::memcpy(p, field, N);
    p += N;
  }
};

struct ImageReader {
  const unsigned char* p;
  void I32(int32_t& v) {
    uint32_t u;
    U32(u);
    v = static_cast<int32_t>(u);
  }
  void U32(uint32_t& v) {
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
    p += 4;
  }
  void Slot(uint32_t& v) {  // pointer slot: ignored when read
    p += 4;
    v = 0;
  }
  template <size_t N>
  void Text(char (&field)[N]) {
    // Copies all N bytes, so a field filled to its last byte arrives without a NUL; readers must
    // stop at N, as GbkView does.
    std::memcpy(field, p, N);
    p += N;
  }
};

// The stored order of the fields. `Host` is HOSTINFO or const HOSTINFO.
template <typename Io, typename Host>
void Fields(Io& io, Host& h) {
  auto i32 = [&](auto& v) { io.I32(v); };
  auto u32 = [&](auto& v) { io.U32(v); };
  auto slot = [&](auto& v) { io.Slot(v); };
  i32(h.nId);
  i32(h.rcIcon.left);
  i32(h.rcIcon.top);
  i32(h.rcIcon.right);
  i32(h.rcIcon.bottom);
  u32(h.crPath);
  slot(h.pIconWndSlot);
  i32(h.bLocked);
  i32(h.bRouteTarget);
  i32(h.nType);
  i32(h.nRtt);
  i32(h.nLastSent);
  io.Text(h.szLocation);
  io.Text(h.szName);
  slot(h.pOwnerSlot);
  io.Text(h.szIconName);
  io.Text(h.szPicture);
  io.Text(h.szAlarmAddr);
  io.Text(h.szDescription);
  io.Text(h.szOtherInfo);
  io.Text(h.szDeviceNo);
  io.Text(h.szCommunity);
  io.Text(h.szOidFile);
  i32(h.bSnmpCheck);
  i32(h.tSnmpChecked);
  i32(h.nAddrCount);
  // All 8 slots are stored whatever nAddrCount says, which keeps the image at a fixed size.
  for (auto& a : h.addr) {
    io.Text(a.szAddr);
    i32(a.nSent);
    i32(a.nLost);
    i32(a.nLossRate);
    i32(a.nMaxRtt);
    i32(a.nMinRtt);
    i32(a.nAvgRtt);
    i32(a.nState);
    i32(a.nPrevState);
    i32(a.tChecked);
  }
  i32(h.nCustomIcon);
  for (auto& m : h.snmpMon) {
    io.Text(m.szName);
    io.Text(m.szOid);
    io.Text(m.szValue);
    i32(m.nThreshold);
    i32(m.nCond);
  }
  i32(h.bTcpCheck);
  i32(h.nTcpPort);
  i32(h.bNoAlarm);
  i32(h.bNoPing);
  i32(h.nHop);
}

}  // namespace

HOSTINFO ZeroHostInfo() {
  HOSTINFO h;
  std::memset(&h, 0, sizeof h);
  return h;
}

// The record mirrors the image field for field without padding (the
// static_asserts of the header), so on a little-endian host the image is
// the record's bytes: one copy instead of a walk of some 150 fields, which
// is most of the time of loading a large map.
constexpr bool kImageIsRecord = std::endian::native == std::endian::little;

void StoreHostInfo(const HOSTINFO& host, unsigned char* image) {
  if constexpr (kImageIsRecord) {
    std::memcpy(image, &host, kHostInfoSize);
    std::memset(image + offsetof(HOSTINFO, pIconWndSlot), 0, sizeof host.pIconWndSlot);
    std::memset(image + offsetof(HOSTINFO, pOwnerSlot), 0, sizeof host.pOwnerSlot);
  } else {
    ImageWriter w{image};
    Fields(w, host);
  }
}

void LoadHostInfo(const unsigned char* image, HOSTINFO& host) {
  if constexpr (kImageIsRecord) {
    std::memcpy(&host, image, kHostInfoSize);
    host.pIconWndSlot = host.pOwnerSlot = 0;
  } else {
    ImageReader r{image};
    Fields(r, host);
  }
}

void LoadHostInfoInPlace(HOSTINFO& host) {
  if constexpr (kImageIsRecord) {
    host.pIconWndSlot = host.pOwnerSlot = 0;
  } else {
    unsigned char image[kHostInfoSize];
    std::memcpy(image, &host, kHostInfoSize);
    LoadHostInfo(image, host);
  }
}

// Addresses, names, thresholds and conditions survive, and so do the node-level nRtt, nLastSent,
// tSnmpChecked and szOtherInfo.
void ClearRunTimeResults(HOSTINFO& host) {
  host.pIconWndSlot = 0;
  host.pOwnerSlot = 0;
  for (auto& a : host.addr) {
    a.nSent = a.nLost = a.nLossRate = a.nMaxRtt = a.nMinRtt = a.nAvgRtt = 0;
    a.nState = a.nPrevState = a.tChecked = 0;
  }
  for (auto& m : host.snmpMon) std::memset(m.szValue, 0, sizeof m.szValue);
}

std::string AddressListText(const HOSTINFO& host) {
  std::string text;
  // The clamped count keeps the index inside addr even if a stored nAddrCount is negative or above
  // 8.
  for (int i = 0; i < AddrCount(host); ++i) {
    if (i > 0) text += ',';
    text += GetText(host.addr[i].szAddr);
  }
  return text;
}

}  // namespace corvane
