// The plugin crash log's file: what it reads back, what it refuses as a whole, and the form
// it writes.

#include "plugins/crashlog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plugins::crashlog::CrashLog;

struct CrashLogFile : ::testing::Test {
  test_support::TempDir tmp{"tembrix-crashlog"};
  fs::path path = tmp.path() / "plugin-crashes.json";

  void put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(CrashLogFile, ReadsEntriesAndRefusesABadFileWhole) {
  // One good entry beside the case: the file reads whole or not at all.
  const std::string good = R"("good": {"crashes": 2, "other": true})";
  struct Case {
    std::string entry;  // the second entry's text; empty: the whole file is `entry_file`
    bool readable;
  };
  const Case cases[] = {
      {R"({"crashes": 1, "load_crashes_in_a_row": 2, "last": 3, "last_detail": "x"})", true},
      {R"([4, 1])", true},
      {R"([])", true},
      {R"({"crashes": 1, "crashes": 2})", false},
      {R"({"crashes": 1}, "good": {"crashes": 2})", false},  // a uid given twice
      {R"({"load_crashes_in_a_row": -1})", false},
      {R"({"crashes": 2.5})", false},
      {R"({"crashes": 4294967296})", false},
      {R"({"last": -1})", false},
      {R"({"last_detail": 3})", false},
      {R"([1, 2, 3, "x", 5])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    put("{" + good + R"(, "other": )" + c.entry + "}");
    auto log = CrashLog::open(path);
    EXPECT_EQ(log->get("good").crashes, c.readable ? 2u : 0u);
  }
  // Only an object of entries is a log.
  for (const char* whole : {R"([{"crashes": 2}])", R"("text")", "[]"}) {
    SCOPED_TRACE(whole);
    put(whole);
    EXPECT_EQ(CrashLog::open(path)->get("0").crashes, 0u);
  }
  put(R"({"a": [3, 2, 9, "gone"]})");
  const auto entry = CrashLog::open(path)->get("a");
  EXPECT_EQ(entry.crashes, 3u);
  EXPECT_EQ(entry.load_crashes_in_a_row, 2u);
  EXPECT_EQ(entry.last, 9u);
  EXPECT_EQ(entry.last_detail, "gone");
}

TEST_F(CrashLogFile, WritesEveryKeyWithUidsInByteOrder) {
  auto log = CrashLog::open(path);
  log->record_loaded("never");  // no entry, no file
  EXPECT_FALSE(fs::exists(path));
  log->record_crash("b", true, "exited with code 1");
  log->record_crash("a", false, "died");
  const std::string t = text();
  EXPECT_TRUE(
      t.starts_with("{\n  \"a\": {\n    \"crashes\": 1,\n    \"load_crashes_in_a_row\": 0,\n    \"last\": "))
      << t;
  EXPECT_NE(t.find("\"last_detail\": \"died\"\n  },\n  \"b\": {\n    \"crashes\": 1,\n    "
                   "\"load_crashes_in_a_row\": 1,"),
            std::string::npos)
      << t;
  EXPECT_TRUE(t.ends_with("\"last_detail\": \"exited with code 1\"\n  }\n}")) << t;
  EXPECT_EQ(CrashLog::open(path)->get("b").load_crashes_in_a_row, 1u);
}

}  // namespace
