/*
 * Pins the stored byte image of a HOSTINFO: StoreHostInfo must put each listed field at a fixed
 * offset, and LoadHostInfo must give the same record back. The remaining tests cover the helpers
 * that work on the record in memory: clearing results, cutting text to a field's width and
 * clamping the address count.
 */
#include "map/NodeRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corvane {
namespace {

// Puts the value together byte by byte, so the result does not depend on the host's byte order.
// The top byte is made unsigned first, since shifting a byte of 0x80 or more into the sign bit of
// an int is not portable.
int32_t At(const std::vector<unsigned char>& image, size_t offset) {
  return static_cast<int32_t>(image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
                              static_cast<uint32_t>(image[offset + 3]) << 24);
}

// Every integer field lands at its stored offset, little-endian.
TEST(NodeRecords, IntegerFieldsAtTheirStoredOffsets) {
  HOSTINFO h = ZeroHostInfo();
  // The pointers let one table both fill the fields and check them. Its offsets also show the
  // array strides: eight addresses of 84 bytes from 1652 end at 2324, and three monitors of 360
  // bytes from 2328 end at 3408.
  struct Case {
    int32_t* field;
    size_t offset;
  } cases[] = {
      {&h.nId, 0},
      {&h.rcIcon.left, 4},
      {&h.rcIcon.bottom, 16},
      {&h.bLocked, 28},
      {&h.bRouteTarget, 32},
      {&h.nType, 36},
      {&h.nRtt, 40},
      {&h.nLastSent, 44},
      {&h.bSnmpCheck, 1640},
      {&h.tSnmpChecked, 1644},
      {&h.nAddrCount, 1648},
      {&h.addr[0].nSent, 1700},
      {&h.addr[7].tChecked, 1652 + 7 * 84 + 80},
      {&h.nCustomIcon, 2324},
      {&h.snmpMon[0].nThreshold, 2328 + 352},
      {&h.snmpMon[2].nCond, 2328 + 2 * 360 + 356},
      {&h.bTcpCheck, 3408},
      {&h.nTcpPort, 3412},
      {&h.bNoAlarm, 3416},
      {&h.bNoPing, 3420},
      {&h.nHop, 3424},
  };
  // The start value is 0xEDCBA988 in memory, so its four bytes all differ and a wrong byte order
  // shows. Counting up gives each field its own value, so swapped fields show too.
  int32_t value = -0x12345678;
  for (auto& c : cases) *c.field = value++;
  h.crPath = 0xC65539;
  std::vector<unsigned char> image(kHostInfoSize);
  StoreHostInfo(h, image.data());
  value = -0x12345678;
  for (auto& c : cases) EXPECT_EQ(At(image, c.offset), value++) << "offset " << c.offset;
  EXPECT_EQ(At(image, 20), 0xC65539);
}

TEST(NodeRecords, TextFieldsAtTheirStoredOffsetsAndPointerSlotsZero) {
  HOSTINFO h = ZeroHostInfo();
  h.pIconWndSlot = 0xDEADBEEF;
  h.pOwnerSlot = 0xDEADBEEF;
  struct Case {
    char* field;
    size_t size;
    size_t offset;
  } cases[] = {{h.szLocation, 36, 48},
               {h.szName, 48, 84},
               {h.szIconName, 48, 136},
               {h.szPicture, 256, 184},
               {h.szAlarmAddr, 256, 440},
               {h.szDescription, 256, 696},
               {h.szOtherInfo, 256, 952},
               {h.szDeviceNo, 48, 1208},
               {h.szCommunity, 128, 1256},
               {h.szOidFile, 256, 1384},
               {h.addr[0].szAddr, 48, 1652},
               {h.addr[3].szAddr, 48, 1652 + 3 * 84},
               {h.snmpMon[1].szName, 48, 2328 + 360},
               {h.snmpMon[1].szOid, 48, 2328 + 360 + 48},
               {h.snmpMon[1].szValue, 256, 2328 + 360 + 96}};
  char tag = 'A';
  // Each field gets its own letter over its full width. Checking the first and last byte then
  // proves both offset and length, and a copy that stopped at a NUL would fail.
  for (auto& c : cases) std::memset(c.field, tag++, c.size);  // full width, no NUL
  std::vector<unsigned char> image(kHostInfoSize);
  StoreHostInfo(h, image.data());
  tag = 'A';
  for (auto& c : cases) {
    EXPECT_EQ(image[c.offset], tag) << c.offset;
    EXPECT_EQ(image[c.offset + c.size - 1], tag) << c.offset;
    ++tag;
  }
  EXPECT_EQ(At(image, 24), 0);
  EXPECT_EQ(At(image, 132), 0);

  HOSTINFO back;
  // The filler makes a field that loading leaves untouched differ in the comparison below.
  std::memset(&back, 0x55, sizeof back);
  LoadHostInfo(image.data(), back);
  // The slots are stored as zero whatever they held, so the expected record must have them cleared
  // as well.
  h.pIconWndSlot = h.pOwnerSlot = 0;
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

TEST(NodeRecords, ClearRunTimeResultsKeepsTheStoredParts) {
  HOSTINFO h = ZeroHostInfo();
  SetText(h.addr[2].szAddr, "127.0.0.3");
  h.addr[2].nAvgRtt = 12;
  h.addr[2].nState = 4;
  h.addr[2].tChecked = 99;
  SetText(h.snmpMon[0].szOid, "1.3.6.1.2.1.1.3.0");
  SetText(h.snmpMon[0].szValue, "4242");
  h.nRtt = -1;
  // Results per address and the monitored value are wiped, while addresses and OIDs stay. The
  // node's own round trip time is not touched.
  ClearRunTimeResults(h);
  EXPECT_EQ(GetText(h.addr[2].szAddr), "127.0.0.3");
  EXPECT_EQ(h.addr[2].nAvgRtt, 0);
  EXPECT_EQ(h.addr[2].nState, 0);
  EXPECT_EQ(h.addr[2].tChecked, 0);
  EXPECT_EQ(GetText(h.snmpMon[0].szOid), "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(GetText(h.snmpMon[0].szValue), "");
  EXPECT_EQ(h.nRtt, -1);
}

TEST(NodeRecords, TextIsCutOnACharacterBoundary) {
  HOSTINFO h = ZeroHostInfo();
  // 24 two-byte characters are 48 GBK bytes: 23 fit into 47.
  std::string name;
  for (int i = 0; i < 24; ++i) name += "网";
  // The 48 byte field keeps one byte for the NUL. A 24th character would need bytes 47 and 48, so
  // it is dropped whole instead of being halved. In UTF-8 the 23 kept characters take 3 bytes
  // each.
  SetText(h.szName, name);
  EXPECT_EQ(GbkView(h.szName).size(), 46u);
  EXPECT_EQ(GetText(h.szName), name.substr(0, 23 * 3));
  SetText(h.szName, "a" + name);  // odd start: 1 + 23 * 2 = 47
  EXPECT_EQ(GbkView(h.szName).size(), 47u);
  // A full field without NUL never reads past its end.
  std::memset(h.szLocation, 'x', sizeof h.szLocation);
  EXPECT_EQ(GetText(h.szLocation), std::string(36, 'x'));
}

TEST(NodeRecords, AddressListUsesAClampedCount) {
  HOSTINFO h = ZeroHostInfo();
  // All eight slots are filled, so only the count decides how many are used.
  for (int i = 0; i < kMaxNodeAddrs; ++i) SetText(h.addr[i].szAddr, "127.0.0." + std::to_string(i + 1));
  struct Case {
    int32_t stored;
    int count;
  } cases[] = {{-5, 0}, {0, 0}, {2, 2}, {8, 8}, {1000000, 8}};
  for (auto c : cases) {
    h.nAddrCount = c.stored;
    EXPECT_EQ(AddrCount(h), c.count) << c.stored;
  }
  h.nAddrCount = 2;
  EXPECT_EQ(AddressListText(h), "127.0.0.1,127.0.0.2");
}

}  // namespace
}  // namespace corvane
