/*
 * Checks address parsing and location lookup against small files that IpFileBuilder produces. Each
 * fixture test writes its files into a folder of its own, opens a reader on them and compares the
 * texts for addresses inside, between and outside the ranges. Ranges are written as numbers, and
 * Dotted() turns them into the text the lookups take. The later tests damage the files on purpose,
 * with bad offsets, cut ends and missing paths.
 */
#include "dialogs/IpLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "IpFileBuilder.h"
#include "foundation/GbkCodec.h"

namespace corvane {
namespace {

using test::IpFileBuilder;
using Bytes = std::vector<uint8_t>;

std::string Dotted(uint32_t n) {
  return std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) +
         "." + std::to_string(n & 255);
}

class IpLocationTest : public ::testing::Test {
 protected:
  // Process id and test name together keep tests that run in parallel out of each other's folders.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("iploc_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The default name is the same each time, so a second call within a test replaces the first
  // file.
  std::string Write(const IpFileBuilder& b, const std::string& name = "IP.Dat") {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(b.WriteTo(path));
    return path;
  }
  std::string WriteBytes(const Bytes& bytes, const std::string& name) {
    const std::string path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

TEST(IpTextToNumberTest, OctetsKeepTheirLowBitsAndMissingOnesAreZero) {
  struct Case {
    const char* text;
    uint32_t number;
  } cases[] = {
      {"192.0.2.1", 0xC0000201}, {"256.1.1.1", 0x00010101}, {"198.51", 0xC6330000},
      {"abc", 0},                {"1.2.3.4.5", 0x01020304}, {"7x.8", 0x07080000},
  };
  for (const Case& c : cases) EXPECT_EQ(IpTextToNumber(c.text), c.number) << c.text;
}

// One entry per record kind, each with its own country and area texts.
TEST_F(IpLocationTest, EveryRecordKindGivesItsCountryAndArea) {
  IpFileBuilder b;
  // The shared texts are stored first because the redirects below need their offsets.
  const uint32_t country = b.AddText("RedirCountry");
  const uint32_t area = b.AddText("RedirArea");
  // x5 to x8 and x0 are targets of mode 1 redirects, which replace the whole country and area
  // pair; a mode 2 redirect stands for a single text.
  const uint32_t x5 = b.AddBytes(IpFileBuilder::Join(IpFileBuilder::InPlace("C5"), IpFileBuilder::InPlace("A5")));
  const uint32_t x6 = b.AddBytes(IpFileBuilder::Join(IpFileBuilder::InPlace("C6"), IpFileBuilder::Redirect(2, area)));
  const uint32_t x7 =
      b.AddBytes(IpFileBuilder::Join(IpFileBuilder::Redirect(2, country), IpFileBuilder::InPlace("A7")));
  const uint32_t x8 =
      b.AddBytes(IpFileBuilder::Join(IpFileBuilder::Redirect(2, country), IpFileBuilder::Redirect(2, area)));
  // Sixty bytes with no terminating zero among them; the reader is expected to report kind 0 and
  // no text.
  const uint32_t x0 = b.AddBytes(Bytes(60, 'z'));
  struct Case {
    Bytes location;
    int kind;
    std::string text;
  } cases[] = {
      {IpFileBuilder::Join(IpFileBuilder::InPlace("C1"), IpFileBuilder::InPlace("A1")), 1, "C1 A1"},
      {IpFileBuilder::Join(IpFileBuilder::InPlace("C2"), IpFileBuilder::Redirect(2, area)), 2, "C2 RedirArea"},
      {IpFileBuilder::Join(IpFileBuilder::Redirect(2, country), IpFileBuilder::InPlace("A3")), 3,
       "RedirCountry A3"},
      {IpFileBuilder::Join(IpFileBuilder::Redirect(2, country), IpFileBuilder::Redirect(2, area)), 4,
       "RedirCountry RedirArea"},
      {IpFileBuilder::Redirect(1, x5), 5, "C5 A5"},
      {IpFileBuilder::Redirect(1, x6), 6, "C6 RedirArea"},
      {IpFileBuilder::Redirect(1, x7), 7, "RedirCountry A7"},
      {IpFileBuilder::Redirect(1, x8), 8, "RedirCountry RedirArea"},
      {IpFileBuilder::Redirect(1, x0), 0, ""},
  };
  // Entries start 1000 apart and cover 100 addresses, both ends included: the first runs from
  // 0xC00003E8 to 0xC000044B. That leaves a gap of 900, which the start + 500 lookup below falls
  // into.
  for (size_t i = 0; i < std::size(cases); ++i)
    b.AddEntry(0xC0000000 + 1000 * (i + 1), 0xC0000000 + 1000 * (i + 1) + 99, cases[i].location);
  IpLocationReader reader(Write(b));
  ASSERT_EQ(reader.EntryCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint32_t start = 0xC0000000 + 1000 * (i + 1);
    // First, middle and last address of the range, so an end treated as exclusive would show up.
    for (uint32_t ip : {start, start + 50, start + 99}) {
      const int index = reader.FindEntry(Dotted(ip));
      EXPECT_EQ(index, static_cast<int>(i)) << Dotted(ip);
      EXPECT_EQ(reader.LocationText(index), cases[i].text) << "kind " << cases[i].kind;
      EXPECT_EQ(reader.LastKind(), cases[i].kind);
    }
    EXPECT_EQ(reader.Lookup(Dotted(start + 500)), kIpNotFound) << "between entries";
  }
  EXPECT_EQ(reader.Lookup(Dotted(0xC0000000)), kIpNotFound) << "before the first";
  EXPECT_EQ(reader.Lookup(Dotted(0xFFFFFFF0)), kIpNotFound) << "after the last";
  // -1 and EntryCount() are the nearest indexes outside the valid range on either side.
  EXPECT_EQ(reader.LocationText(-1), kIpNotFound);
  EXPECT_EQ(reader.LocationText(reader.EntryCount()), kIpNotFound);
}

TEST_F(IpLocationTest, TextsAreCutTo51BytesAndComeOutAsUtf8) {
  IpFileBuilder b;
  const std::string longText(80, 'L');
  // Stored as GBK, two bytes per character here, and expected back as UTF-8.
  b.AddEntry(100, 199, IpFileBuilder::Join(IpFileBuilder::InPlace(Utf8ToGbk("北京市")), IpFileBuilder::InPlace("x")));
  b.AddEntry(200, 299, IpFileBuilder::Join(IpFileBuilder::InPlace("c"), IpFileBuilder::InPlace(longText)));
  b.AddEntry(300, 399, IpFileBuilder::Join(IpFileBuilder::InPlace("end"), IpFileBuilder::InPlace("")));
  IpLocationReader reader(Write(b));
  EXPECT_EQ(reader.Lookup(Dotted(150)), "北京市 x");
  // Country and area are joined by one space, and the cut applies to the area text alone: 80
  // letters become 51, with "c " in front.
  EXPECT_EQ(reader.Lookup(Dotted(250)), "c " + std::string(51, 'L'));
}

// Offsets that point past the file or past the index: empty texts, no read
// outside the file.
TEST_F(IpLocationTest, OffsetsOutsideTheFileGiveEmptyTexts) {
  IpFileBuilder b;
  // 0xFFFFFF is the largest offset three bytes can hold, far beyond this small file. Only the
  // country is lost, so the separating space remains in " A".
  b.AddEntry(100, 199, IpFileBuilder::Join(IpFileBuilder::Redirect(2, 0xFFFFFF), IpFileBuilder::InPlace("A")));
  // A mode 1 redirect out of the file loses both texts, and the result has no space either.
  b.AddEntry(200, 299, IpFileBuilder::Redirect(1, 0xFFFFF0));
  b.AddEntry(300, 399, IpFileBuilder::Join(IpFileBuilder::InPlace("C"), IpFileBuilder::Redirect(2, 0xABCDEF)));
  b.AddEntry(400, 499, IpFileBuilder::Join(IpFileBuilder::InPlace("end"), IpFileBuilder::InPlace("")));
  IpLocationReader reader(Write(b));
  EXPECT_EQ(reader.Lookup(Dotted(150)), " A");
  EXPECT_EQ(reader.Lookup(Dotted(250)), "");
  EXPECT_EQ(reader.Lookup(Dotted(350)), "C ");

  // An index whose record offsets point outside the file, and a header
  // whose index lies outside it.
  Bytes bytes = b.Build();
  // The first four header bytes give the index position, low byte first; three are enough for a
  // file this small.
  const uint32_t first = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  // Bytes 4 to 6 of each seven-byte entry hold the record offset. The start addresses before them
  // stay intact, so the search still has valid ranges to compare.
  for (int j = 0; j < 4; ++j) bytes[first + 7 * j + 4] = bytes[first + 7 * j + 5] = bytes[first + 7 * j + 6] = 0xFF;
  IpLocationReader badRecords(WriteBytes(bytes, "records.dat"));
  EXPECT_EQ(badRecords.LocationText(0), "");
  badRecords.Lookup(Dotted(150));  // must not crash
  // Eight bytes of header and nothing else: the index is said to run from 0x7FFFFFF0 to
  // 0x7FFFFFFF.
  Bytes header = {0xF0, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F};
  IpLocationReader badIndex(WriteBytes(header, "header.dat"));
  EXPECT_EQ(badIndex.Lookup("1.2.3.4"), kIpNotFound);
  EXPECT_EQ(badIndex.LocationText(0), "");
}

TEST_F(IpLocationTest, EmptyTruncatedAndMissingFilesAnswerWithTheirTexts) {
  IpFileBuilder b;
  b.AddEntry(100, 199, IpFileBuilder::Join(IpFileBuilder::InPlace("one"), IpFileBuilder::InPlace("")));
  IpLocationReader single(Write(b, "single.dat"));
  // 150 lies inside the only range, yet the reader needs two entries before it finds anything.
  EXPECT_EQ(single.Lookup(Dotted(150)), kIpNotFound) << "fewer than two entries find nothing";

  // The builder keeps its first entry, so the file now holds three.
  b.AddEntry(200, 299, IpFileBuilder::Join(IpFileBuilder::InPlace("two"), IpFileBuilder::InPlace("")));
  b.AddEntry(300, 399, IpFileBuilder::Join(IpFileBuilder::InPlace("three"), IpFileBuilder::InPlace("")));
  Bytes bytes = b.Build();
  // The lengths stand for no file, half a header, a header alone, an index without its last entry
  // and the record offset before it (7 + 3 bytes), and an index short of its final byte.
  for (size_t keep : {size_t(0), size_t(5), size_t(8), bytes.size() - 10, bytes.size() - 1}) {
    IpLocationReader cut(WriteBytes(Bytes(bytes.begin(), bytes.begin() + keep), "cut.dat"));
    for (uint32_t ip : {150u, 250u, 350u}) cut.Lookup(Dotted(ip));  // no crash, no read past the end
  }
  IpLocationReader missing((dir_ / "none.dat").string());
  EXPECT_EQ(missing.Lookup("1.2.3.4"), kIpFileNotOpen);
  // The empty address is answered first, even though the file couldn't be opened.
  EXPECT_EQ(missing.Lookup(""), kIpAskAddress);
  EXPECT_EQ(missing.EntryCount(), 0);

  EXPECT_EQ(LookupLocation("10.*", Write(b)), kIpWildcard);
  // The free function tells a path that doesn't exist from one that can't be opened; the reader
  // above gives kIpFileNotOpen for a missing file.
  EXPECT_EQ(LookupLocation("1.2.3.4", (dir_ / "none.dat").string()), kIpFileMissing);
  EXPECT_EQ(LookupLocation("1.2.3.4", dir_.string()), kIpFileNotOpen) << "a folder exists but is no file";
  // The area is empty, but the separating space stays.
  EXPECT_EQ(LookupLocation(Dotted(250), Write(b)), "two ");
}

}  // namespace
}  // namespace corvane
