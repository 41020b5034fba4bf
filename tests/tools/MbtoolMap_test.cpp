// mbtool map build/dump: a map made from JSON and shown back, refusals that
// leave the existing map alone, damaged files, and the demo map.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "../foundation/HostileFile.h"
#include "MbtoolRun.h"

namespace corvane {
namespace {

using json = nlohmann::json;
using test::MbtoolResult;

const std::string kSmallMap = std::string(CORVANE_TEST_DATA) + "/tools/small_map.json";
const std::string kDemoMap = std::string(CORVANE_SOURCE_DIR) + "/data/demo.mbd";

// Layout of the file (see MapFile.h): version, background, records, end
// record, three id lists with their markers, link pairs and the closing pair.
constexpr size_t kHeader = 4 + 256;
// Bytes of one node record; the end record is as long. The small map's 4 nodes give 260 + 5 * 3428
// + 10 * 4 + 4 * 8 = 17472 bytes. The damaged-file cases cut at offsets worked out from this, so a
// change of layout must be made here too.
constexpr size_t kRecord = 3428;

// The false turns off exceptions: bad JSON gives a discarded value, which is no object, and the
// expectation reports the first 300 characters of the output. It is an EXPECT because ASSERT
// cannot be used in a function that returns a value.
json Parse(const MbtoolResult& r) {
  json doc = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(doc.is_object()) << r.out.substr(0, 300);
  return doc;
}

// The temporary folder serves as the program folder and also holds the maps and JSON files a test
// makes, so tests share nothing but the data they read.
class MbtoolMap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(test::kMbtool.c_str(), X_OK) != 0) GTEST_SKIP() << "mbtool is not built";
  }
  // Callers give just the verb and its names: {"dump", "a.mbd"} runs as "map dump a.mbd --folder
  // DIR", and {} as "map --folder DIR", a group without a verb. args is a copy, so the caller's
  // list stays as it was.
  MbtoolResult Map(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), "map");
    args.push_back("--folder");
    args.push_back(folder_.path());
    return test::RunMbtool(args, folder_.path(), cwd);
  }
  // Plain joining works because the folder's path ends in '/'.
  std::string Path(const std::string& name) const { return folder_.path() + name; }
  // The small map built into `name`.
  std::string BuildSmallMap(const std::string& name = "small.mbd") {
    // A failed build is reported here but does not end the calling test; callers that depend on
    // the bytes check them again.
    MbtoolResult r = Map({"build", kSmallMap, Path(name)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return test::ReadFile(Path(name));
  }
  test::TempFolder folder_;
};

// Goes full circle: JSON to map, map to dump, dump to a second map. The field checks show that
// values land in the right place, the last comparisons that nothing is lost on the way.
TEST_F(MbtoolMap, BuildThenDumpShowsTheMapAsWritten) {
  MbtoolResult built = Map({"build", kSmallMap, Path("small.mbd")});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(built.out, "");
  // 4 records and the end record, 3 + 1 + 3 path ids and 3 markers, 3 links
  // and the closing pair.
  EXPECT_EQ(test::ReadFile(Path("small.mbd")).size(), kHeader + 5 * kRecord + 10 * 4 + 4 * 8);

  MbtoolResult dumped = Map({"dump", Path("small.mbd")});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  const json doc = Parse(dumped);
  // The end record is not counted: 4, although the file holds 5 records.
  EXPECT_EQ(doc["result"], 4);
  EXPECT_EQ(doc["version"], 20130208);
  EXPECT_EQ(doc["background"], "背景/机房.jpg");
  ASSERT_EQ(doc["nodes"].size(), 4u);
  const json& local = doc["nodes"][0];
  const json& sw = doc["nodes"][1];
  const json& added = doc["nodes"][2];
  const json& web = doc["nodes"][3];
  EXPECT_EQ(local["id"], 256);
  EXPECT_EQ(local["name"], "本机");
  EXPECT_EQ(local["type"], 166);
  EXPECT_EQ(local["rect"], json({20, 284, 52, 316}));
  EXPECT_EQ(local["crPath"], 16777215);
  EXPECT_EQ(sw["id"], 300);
  EXPECT_EQ(sw["name"], "核心交换机");
  EXPECT_EQ(sw["addrs"], json({"127.0.0.2", "127.0.0.20", "::1"}));
  EXPECT_EQ(sw["locked"], 1);
  EXPECT_EQ(sw["routeTarget"], 1);
  EXPECT_EQ(sw["community"], "公共");
  EXPECT_EQ(sw["iconName"], "默认");
  EXPECT_EQ(sw["location"], "机房一");
  EXPECT_EQ(sw["description"], "回环地址");
  ASSERT_EQ(sw["monitors"].size(), 3u);
  EXPECT_EQ(
      sw["monitors"][0],
      json({{"name", "端口流量"}, {"oid", "1.3.6.1.2.1.2.2.1.10.1"}, {"threshold", 9000}, {"cond", ">"}}));
  // Id 0 is numbered as a new node is: the first free id.
  EXPECT_EQ(added["id"], 257);
  EXPECT_EQ(added["name"], "新服务器");
  EXPECT_EQ(added["tcp"], 1);
  EXPECT_EQ(added["port"], 8080);
  EXPECT_EQ(added["deviceNo"], "编号-7");
  EXPECT_EQ(added["alarmAddr"], "13800000000");
  EXPECT_EQ(added["noAlarm"], 1);
  EXPECT_EQ(added["rect"], json({0, 0, 0, 0}));  // missing fields are zero
  EXPECT_EQ(web["id"], 420);
  EXPECT_EQ(web["noPing"], 1);
  EXPECT_EQ(web["customIcon"], 3);
  EXPECT_EQ(doc["current"], json({256, 300, 420}));
  EXPECT_EQ(doc["preset"], json({300}));
  // An id may come twice in a path: the second 300 is kept, not merged.
  EXPECT_EQ(doc["history"], json({256, 300, 300}));
  EXPECT_EQ(doc["links"], json({{256, 300}, {300, 420}, {257, 420}}));

  // The dump is itself a build input: the same file again, the same dump.
  test::WriteFile(Path("dumped.json"), dumped.out);
  // The dump names 257 where the first JSON had 0, and the bytes must still agree. A value that
  // the build stores but the dump leaves out or alters would show up here as a difference.
  MbtoolResult rebuilt = Map({"build", Path("dumped.json"), Path("again.mbd")});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
  EXPECT_EQ(test::ReadFile(Path("again.mbd")), test::ReadFile(Path("small.mbd")));
  EXPECT_EQ(Map({"dump", Path("again.mbd")}).out, dumped.out);
}

// File names are the caller's, not the program folder's (which the settings
// make the current directory).
TEST_F(MbtoolMap, RelativeNamesResolveAgainstTheCallersFolder) {
  std::filesystem::create_directory(Path("work"));
  test::WriteFile(Path("work/in.json"), test::ReadFile(kSmallMap));
  // The caller stands in work/ while --folder still names the folder above it, so the two possible
  // places for out.mbd differ and the next checks can tell them apart.
  MbtoolResult built = Map({"build", "in.json", "out.mbd"}, Path("work"));
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_TRUE(std::filesystem::exists(Path("work/out.mbd")));
  EXPECT_FALSE(std::filesystem::exists(Path("out.mbd")));
  MbtoolResult dumped = Map({"dump", "out.mbd"}, Path("work"));
  EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
  EXPECT_EQ(Parse(dumped)["result"], 4);
}

TEST_F(MbtoolMap, EmptyMapRoundTrips) {
  test::WriteFile(Path("empty.json"), "{}");
  ASSERT_EQ(Map({"build", Path("empty.json"), Path("empty.mbd")}).exitCode, 0);
  MbtoolResult dumped = Map({"dump", Path("empty.mbd")});
  EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
  const json doc = Parse(dumped);
  // 0 is a success here, while a damaged or missing file can also give 0 with exit status 1. The
  // exit status tells them apart, not the result.
  EXPECT_EQ(doc["result"], 0);  // the load result counts records
  EXPECT_EQ(doc["version"], 20130208);
  EXPECT_TRUE(doc["nodes"].empty());
  EXPECT_TRUE(doc["links"].empty());
}

// Each case writes a bad in.json and builds it over the same good out.mbd. The build must fail
// with a message naming the place, and leave both the map's bytes and the folder's list of names
// unchanged.
TEST_F(MbtoolMap, RefusedBuildsLeaveTheExistingMapAlone) {
  struct Case {
    const char* json;
    const char* error;  // after "mbtool: IN.json: "
  };
  const std::string longText(2000, 'x');
  // Indexes in the messages count from 0. Errors are compared as prefixes, since "bad JSON: " and
  // "text longer than " go on with more text. Of the two refused links, one repeats the link
  // before it with its ends swapped, and the other has a node of type 166 as its second end.
  const std::vector<Case> cases = {
      {"{\"nodes\": [", "bad JSON: "},
      {"", "bad JSON: "},
      {"[1, 2]", "map: a JSON object expected"},
      {"{\"colour\": 1}", "colour: unknown field"},
      {"{\"nodes\": [{\"id\": 256, \"nmae\": \"交换机\"}]}", "nodes[0].nmae: unknown field"},
      {"{\"nodes\": [{\"monitors\": [{\"level\": 1}]}]}", "nodes[0].monitors[0].level: unknown field"},
      {"{\"nodes\": [{\"id\": \"300\"}]}", "nodes[0].id: not an integer"},
      {"{\"nodes\": [{\"id\": 300}, {\"id\": 300}]}", "nodes[1].id: duplicate id 300"},
      {"{\"nodes\": [{\"id\": 253}]}", "nodes[0].id: ids are 0 (new) or 256 and up"},
      {"{\"nodes\": [{\"name\": \"表情😀\"}]}", "nodes[0].name: text not representable in GBK"},
      {"{\"nodes\": [{\"addrs\": [\"127.0.0.1,127.0.0.2\"]}]}", "nodes[0].addrs[0]: an address holds no ','"},
      {"{\"nodes\": [{\"port\": 70000}]}", "nodes[0].port: out of range 0..65535"},
      {"{\"nodes\": [{\"id\": 256}], \"links\": [[256, 999]]}", "links[0][1]: names no node"},
      {"{\"nodes\": [{\"id\": 300}], \"preset\": [300, 301]}", "preset[1]: names no node"},
      {"{\"nodes\": [{\"id\": 300}], \"history\": [228]}", "history[0]: names no node"},
      {"{\"current\": [256]}", "current[0]: names no node"},
      {"{\"nodes\": [{\"id\": 300}, {\"id\": 301}], \"links\": [[300, 301], [301, 300]]}",
       "links[1]: refused"},
      {"{\"nodes\": [{\"id\": 256, \"type\": 166}, {\"id\": 300}], \"links\": [[300, 256]]}",
       "links[0]: refused"},
      {"{\"nodes\": [{\"id\": 300}], \"links\": [[300]]}", "links[0]: [first id, second id] expected"},
  };
  // Nine addresses, one more than a node may hold. The cases keep bare pointers into this string
  // and tooLong, so both must stay alive and unchanged until the loop below is done.
  std::string nine = "{\"nodes\": [{\"addrs\": [";
  for (int i = 1; i <= 9; ++i)
    nine += std::string(i > 1 ? ", " : "") + "\"127.0.0." + std::to_string(i) + "\"";
  nine += "]}]}";
  const std::string tooLong = "{\"nodes\": [{\"description\": \"" + longText + "\"}]}";
  std::vector<Case> all = cases;
  all.push_back({nine.c_str(), "nodes[0].addrs: more than 8 addresses"});
  all.push_back({tooLong.c_str(), "nodes[0].description: text longer than "});

  const std::string existing = BuildSmallMap("out.mbd");
  ASSERT_FALSE(existing.empty());
  // in.json has to exist before the folder is listed; otherwise it would count as a new entry in
  // each case.
  test::WriteFile(Path("in.json"), "");
  const std::vector<std::string> entries = test::FolderEntries(folder_.path());
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.json).substr(0, 120));
    test::WriteFile(Path("in.json"), c.json);
    MbtoolResult r = Map({"build", Path("in.json"), Path("out.mbd")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::string prefix = "mbtool: " + Path("in.json") + ": " + c.error;
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    // out.mbd is not restored between cases, so a build that damages it makes the later cases fail
    // as well: look at the first failure.
    EXPECT_EQ(test::ReadFile(Path("out.mbd")), existing);
    EXPECT_EQ(test::FolderEntries(folder_.path()), entries);  // no temporary file left
  }

  MbtoolResult missing = Map({"build", Path("no-such.json"), Path("out.mbd")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "mbtool: cannot read " + Path("no-such.json") + ": No such file or directory\n");
  EXPECT_EQ(test::ReadFile(Path("out.mbd")), existing);
}

// The output's folder must not be created on the way; the wording of the error is left open.
TEST_F(MbtoolMap, BuildIntoAFolderThatIsNotThereFails) {
  MbtoolResult r = Map({"build", kSmallMap, Path("no-such-folder/out.mbd")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(Path("no-such-folder")));
}

// Whatever the damage, dump must exit with 1, say something on standard error and still print one
// JSON object, so that a reader of the output can parse it even after a failure.
TEST_F(MbtoolMap, DamagedFilesAreShownAndFail) {
  const std::string good = BuildSmallMap();
  // Stops the test if the size is off, because the cuts below would then not fall where their
  // names say.
  ASSERT_EQ(good.size(), kHeader + 5 * kRecord + 10 * 4 + 4 * 8);
  // Offset of the first id list: 260 + 17140 = 17400. The cut at lists + 8 keeps two of the
  // current path's three 4-byte ids.
  const size_t lists = kHeader + 5 * kRecord;
  struct Case {
    const char* what;
    std::string bytes;
    int result;  // -1: not checked (the loader keeps what it could read)
  };
  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(20130208);
  std::string noise(6000, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  std::string oldVersion = good;
  // The version is stored low byte first: 20101212 is 0x0132B85C and becomes 5C B8 32 01. The rest
  // of the file stays good, so the version alone decides the outcome.
  for (int i = 0; i < 4; ++i) oldVersion[i] = static_cast<char>(20101212u >> (8 * i));
  std::string wrongVersion = good;
  wrongVersion[0] = 1, wrongVersion[1] = wrongVersion[2] = wrongVersion[3] = 0;
  // Cuts near the end count back from the 8-byte closing pair: 12 bytes less ends halfway through
  // the last link, 8 keeps all three links, 4 leaves half the pair. The older version is expected
  // back as the result itself, whereas an unknown one gives 0.
  const Case cases[] = {
      {"empty", "", 0},
      {"inside the version", good.substr(0, 3), 0},
      {"version only", good.substr(0, 4), 0},
      {"inside the background", good.substr(0, 100), -1},
      {"inside the first record", good.substr(0, kHeader + 1000), -1},
      {"inside the third record", good.substr(0, kHeader + 2 * kRecord + 7), -1},
      {"at a record boundary", good.substr(0, kHeader + 2 * kRecord), -1},
      {"inside the end record", good.substr(0, kHeader + 4 * kRecord + 100), -1},
      {"without the id lists", good.substr(0, lists), -1},
      {"inside the current path", good.substr(0, lists + 8), -1},
      {"inside the link list", good.substr(0, good.size() - 12), -1},
      {"without the closing pair", good.substr(0, good.size() - 8), -1},
      {"half a closing pair", good.substr(0, good.size() - 4), -1},
      {"random bytes", noise, -1},
      {"the right version then random bytes", good.substr(0, 4) + noise, -1},
      {"an older version", oldVersion, 20101212},
      {"a wrong version", wrongVersion, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(Path("damaged.mbd"), c.bytes);
    MbtoolResult r = Map({"dump", Path("damaged.mbd")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err, "");
    const json doc = Parse(r);  // still one JSON object: what could be read
    if (c.result >= 0) {
      EXPECT_EQ(doc["result"], c.result);
    }
  }
  // A missing file is treated like a damaged one: a JSON object on standard output, but exit
  // status 1.
  MbtoolResult missing = Map({"dump", Path("no-such.mbd")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(Parse(missing)["result"], 0);

  // Bytes after the closing pair are not read: the map is whole.
  test::WriteFile(Path("trailing.mbd"), good + "xyz");
  EXPECT_EQ(Map({"dump", Path("trailing.mbd")}).exitCode, 0);
}

// A FIFO or a folder in any place mbtool reads from: a clear failure at
// once, and the name left as it was.
TEST_F(MbtoolMap, AFifoOrFolderInAFilesPlaceFailsAtOnce) {
  const std::string good = Path("good.mbd");
  // Built before any name is made hostile, so the build itself cannot be disturbed by one.
  BuildSmallMap("good.mbd");
  struct Case {
    const char* what;
    std::string hostile;  // the name made a FIFO or a folder
    std::vector<std::string> args;
    int exitCode;
  };
  // A hostile input named on the command line fails the command. The other four names lie in the
  // program folder, and there the dump must still succeed.
  const Case cases[] = {
      {"the map dumped", Path("hostile.mbd"), {"dump", Path("hostile.mbd")}, 1},
      {"the JSON built", Path("hostile.json"), {"build", Path("hostile.json"), Path("out.mbd")}, 1},
      {"Config.ini", Path("Config.ini"), {"dump", good}, 0},
      {"icon.dat", Path("icon.dat"), {"dump", good}, 0},
      {"Snmp.oid", Path("Snmp.oid"), {"dump", good}, 0},
      {"deploy.ini", Path("deploy.ini"), {"dump", good}, 0},
  };
  for (test::Hostile kind : {test::Hostile::kFifo, test::Hostile::kDirectory}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::HostileName(kind)) + " as " + c.what);
      ASSERT_TRUE(test::MakeHostile(c.hostile, kind));
      MbtoolResult r;
      // Opening a FIFO for reading normally blocks until a writer comes, and none does here; the
      // time matters as much as the exit status.
      EXPECT_TRUE(test::ReturnsWithoutWaiting(c.hostile, [&] { r = Map(c.args); })) << "mbtool waited";
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
      if (c.exitCode != 0) {
        EXPECT_NE(r.err, "");
      }
      struct stat st {};
      // lstat looks at the name itself, so a FIFO or folder replaced by a regular file or a link
      // would be noticed.
      ASSERT_EQ(lstat(c.hostile.c_str(), &st), 0);
      EXPECT_TRUE(kind == test::Hostile::kFifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
      // The name must be free again: later cases run in the same folder, and the second kind
      // reuses the same names.
      std::filesystem::remove_all(c.hostile);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.mbd")));
}

// Output that cannot be written is no dump: a full disk fails the command.
TEST_F(MbtoolMap, DumpToAFullDiskFails) {
  // Writes to /dev/full fail as on a disk without space; where the device is missing there is
  // nothing to test with.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Calls RunMbtool directly because Map() cannot redirect the output, so "map" and --folder are
  // spelled out.
  MbtoolResult r = test::RunMbtool({"map", "dump", kDemoMap, "--folder", folder_.path()}, folder_.path(), "",
                                   "/dev/full");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write the dump of " + kDemoMap), std::string::npos) << r.err;
}

TEST_F(MbtoolMap, UsageErrors) {
  // None of the files named here exists. Exit status 2 instead of 1 therefore shows that the
  // arguments are refused before a file is opened.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"dump"}, {"build", "in.json"}, {"dump", "a.mbd", "b.mbd"}, {"show", "a.mbd"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    MbtoolResult r = Map(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    // Just the beginning is compared, so the usage text may go on after "usage: map dump".
    EXPECT_EQ(
        r.err.rfind("mbtool: expected: map dump FILE.mbd | map build IN.json OUT.mbd | map picture MAP.mbd OUT.bmp\n"
            "usage: map dump", 0),
        0u)
        << r.err;
  }
}

// The picture is drawn by mbtool-picture, which mbtool starts in its place
// (mbtool itself loads no Qt): the same command, paths and exit status.
TEST_F(MbtoolMap, PictureIsDrawnByTheProgramBesideMbtool) {
  if (access((std::string(CORVANE_BIN_DIR) + "/mbtool-picture").c_str(), X_OK) != 0)
    GTEST_SKIP() << "built without the map drawing";
  BuildSmallMap();
  // Relative names on purpose: the message must give the full path of the picture, which shows
  // they were resolved against the caller's folder.
  MbtoolResult r = Map({"picture", "small.mbd", "small.bmp"}, folder_.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "图片保存到: " + Path("small.bmp") + "\n");
  // "BM" are the first two bytes of a BMP file; the drawing itself is not checked.
  EXPECT_EQ(test::ReadFile(Path("small.bmp")).substr(0, 2), "BM");
  MbtoolResult missing = Map({"picture", Path("missing.mbd"), Path("x.bmp")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read the map"), std::string::npos) << missing.err;
}

// Guards the map in the source tree: a node added to it with an address beyond the local machine
// fails here.
TEST_F(MbtoolMap, DemoMapHoldsOnlyLoopbackAddresses) {
  MbtoolResult r = Map({"dump", kDemoMap});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json doc = Parse(r);
  ASSERT_GT(doc["nodes"].size(), 1u);
  // The result counts the records loaded, so it has to agree with the nodes shown.
  EXPECT_EQ(doc["result"], doc["nodes"].size());
  int locals = 0;
  for (const json& node : doc["nodes"]) {
    SCOPED_TRACE(node["name"].get<std::string>());
    if (node["type"] == 166) ++locals;
    // Without this a node with no address would pass, as the loop below would have nothing to
    // check.
    EXPECT_FALSE(node["addrs"].empty());
    for (const json& addr : node["addrs"]) {
      const std::string a = addr.get<std::string>();
      EXPECT_TRUE(a.rfind("127.", 0) == 0 || a == "::1") << a;
    }
  }
  // Exactly one node of type 166: none is as wrong as two.
  EXPECT_EQ(locals, 1);
  EXPECT_FALSE(doc["links"].empty());
}

}  // namespace
}  // namespace corvane
