/*
 * Checks the files ExportRows writes and the targets it refuses, then two helpers for record
 * tables and typed times. The export tests work in a temporary folder and compare the bytes on
 * disk, or the files left in the folder, with what is expected. Refusals are recognised by a part
 * of the error text, so the rest of the wording may change.
 */
#include "siblings/common/RowExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../records/TestDb.h"
#include "foundation/DatabaseFiles.h"
#include "siblings/common/RecordTables.h"

namespace corvane::siblings {
namespace {

// Binary mode keeps the BOM and the "\r\n" line ends as they are. A file that cannot be opened
// reads as empty text.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RowExportTest, CsvIsUtf8WithBomAndQuotesWhatNeedsIt) {
  corvane::test::TempFolder folder;
  // The upper-case extension is deliberate input: the format is chosen without regard to case.
  const std::string path = folder.path() + "sms.CSV";
  std::string error;
  ASSERT_TRUE(ExportRows(path, "短信记录", {"时间", "内容"},
                         {{"2026-03-01 09:00:00", "a,b"}, {"x", "say \"hi\"\nbye"}, {"=HYPERLINK(1)", "@x"}}, &error))
      << error;
  // A comma or a quote puts the cell in quotes, and inner quotes are doubled. A line break inside
  // a cell stays a bare "\n" while rows end with "\r\n". Cells starting with "=" or "@" get an
  // apostrophe in front, so a spreadsheet shows them as text.
  EXPECT_EQ(Read(path),
            "\xEF\xBB\xBF时间,内容\r\n2026-03-01 09:00:00,\"a,b\"\r\nx,\"say \"\"hi\"\"\nbye\"\r\n'=HYPERLINK(1),'@x\r\n");
}

TEST(RowExportTest, XlsxIsAWorkbookAndBadTargetsLeaveNothing) {
  corvane::test::TempFolder folder;
  std::string error;
  const std::string xlsx = folder.path() + "rows.xlsx";
  ASSERT_TRUE(ExportRows(xlsx, "短信记录", {"a"}, {{"1"}}, &error)) << error;
  // A workbook is a ZIP archive, and those start with "PK".
  EXPECT_EQ(Read(xlsx).substr(0, 2), "PK");

  EXPECT_FALSE(ExportRows(folder.path() + "rows.txt", "x", {"a"}, {}, &error));
  EXPECT_NE(error.find(".xlsx"), std::string::npos);
  // A missing folder is not created; the export fails instead.
  EXPECT_FALSE(ExportRows(folder.path() + "missing/rows.csv", "x", {"a"}, {}, &error));
  EXPECT_NE(error.find("无法写入文件"), std::string::npos);

  // The database file a connection holds is never written over.
  const std::string db = folder.path() + "Corvane.db";
  std::ofstream(db) << "database";
  HoldDatabaseFile(db);
  const std::string held = db;
  EXPECT_FALSE(ExportRows(held, "x", {"a"}, {}, &error));
  ReleaseDatabaseFile(db);
  EXPECT_EQ(Read(db), "database");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
  // directory_iterator gives no fixed order. The full listing also shows that the refused exports
  // left no partial or temporary file behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Corvane.db", "rows.xlsx"}));
}

// A workbook cannot hold more rows than a sheet has: refused, not cut.
TEST(RowExportTest, MoreRowsThanASheetHoldsAreRefusedForXlsx) {
  corvane::test::TempFolder folder;
  // One row above the limit, so the refusal must come whether or not the header is counted. The
  // error has to point to .csv.
  std::vector<ExportRow> rows(kMaxSheetRows + 1, ExportRow{"x"});
  std::string error;
  EXPECT_FALSE(ExportRows(folder.path() + "big.xlsx", "x", {"a"}, rows, &error));
  EXPECT_NE(error.find(".csv"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "big.xlsx"));
}

TEST(TimeTextTest, OnlyRealTimesPass) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // A date alone becomes its midnight, but a time without seconds is refused, as are hour 24,
  // trailing characters and 29 February outside a leap year.
  const std::vector<Case> cases = {
      {"2026-03-01 09:05:00", "2026-03-01 09:05:00"}, {"2026-03-01", "2026-03-01 00:00:00"},
      {"2024-02-29", "2024-02-29 00:00:00"},          {"2026-02-29", nullptr},
      {"2026-03-01 24:00:00", nullptr},               {"2026-03-01 09:05", nullptr},
      {"2026-03-01 09:05:00x", nullptr},              {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    // The return value alone tells acceptance; the output is compared only for accepted texts.
    EXPECT_EQ(NormaliseTimeText(c.in, &out), c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
  // The table name is found without regard to case, and a name that is no record table gives an
  // empty result.
  EXPECT_EQ(FindRecordTable("smslog")->key, std::string("ID"));
  EXPECT_FALSE(FindRecordTable("admin"));
}

}  // namespace
}  // namespace corvane::siblings
