/*
 * Crashes a separate program on purpose and reads the files it leaves, because a fatal signal here
 * would end the test run itself. The child writes last-crash.json with sharing on or off, and
 * crash.jsonl with sharing on; a client started later on the same folder picks up the second file
 * and sends it. The remaining tests call record_panic in this process, where an entry's contents,
 * the size limit and missing folders can be checked without a crash.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "engine/analytics/client.h"
#include "engine/analytics/crash_hook.h"
#include "engine/analytics/crash_line.h"
#include "engine/analytics_insight/context.h"
#include "tests/engine/analytics/fake_service.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace ta = analytics;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A client's options writing under `dir`, sending nowhere that answers.
ta::Options crash_options(const fs::path& dir) {
  ta::Options o;
  o.dir = dir;
  o.endpoint = "http://127.0.0.1:9/batch/";
  o.app_version = "0.9.22";
  o.flush_after = 10s;
  return o;
}

// A file that cannot be opened gives an empty string, which json::parse rejects by throwing, so a
// missing record fails the test.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the crashing child; gives the signal it died of, or 0.
int crash_child(const fs::path& settings, const char* mode, const char* sharing) {
  const std::string dir = settings.string();
  // The four strings give the child the argc of 4 it insists on, and the null pointer ends the
  // list. dir is a named variable because args keeps a pointer into it.
  const char* args[] = {ANALYTICS_CRASH_CHILD, dir.c_str(), mode, sharing, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, ANALYTICS_CRASH_CHILD, nullptr, nullptr, const_cast<char**>(args), environ) != 0)
    return 0;
  int status = 0;
  // Waits for the child to end, so its files are final when the caller reads them. A failed spawn
  // and a normal exit both come out as 0, which matches no signal expected below.
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(CrashRecords, AFatalSignalLeavesARecordTheNextStartSends) {
  test_support::TempDir settings("analytics-crash");
  ASSERT_EQ(crash_child(settings.path(), "segv", "on"), SIGSEGV);
  const json last = json::parse(slurp(settings / "last-crash.json"));
  EXPECT_EQ(last["location"], "SIGSEGV:0");
  EXPECT_EQ(last["message"], "fatal signal SIGSEGV");
  EXPECT_EQ(last["thread"], "main");
  EXPECT_EQ(last["version"], "0.9.22");
  EXPECT_EQ(last["in_app"], "");
  EXPECT_EQ(last["frames"].get<std::string>().rfind("+0x", 0), 0u);
  // Looks at the raw text, since a parsed json object sorts its members and could not show their
  // order in the file.
  EXPECT_EQ(slurp(settings / "last-crash.json").rfind("{\"frames\":", 0), 0u);

  const auto lines = ta::read_lines(settings / "analytics" / "crash.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  const json entry = json::parse(lines[0]);
  EXPECT_EQ(entry["event"], "crash");
  EXPECT_EQ(entry["distinct_id"], "crash-id");
  EXPECT_EQ(entry["properties"]["location"], "SIGSEGV:0");
  EXPECT_EQ(entry["properties"]["frames"], last["frames"]);
  EXPECT_FALSE(entry["properties"].contains("in_app"));
  EXPECT_EQ(entry["properties"]["$lib"], "tembrix-app");

  // The next start, with sharing on, queues the crash and sends it.
  analytics_test::FakeService service;
  ta::Options o = ta::Options::make(settings / "analytics", "0.9.22");
  o.endpoint = service.url();
  ta::Client next(o, std::make_shared<ta::Http>());
  next.start("crash-id");
  ASSERT_TRUE(next.flush(2s));
  bool sent = false;
  // Compares whole entries, timestamp included, so the crash must go out as the child recorded it
  // and not be stamped anew.
  for (const json& e : service.entries()) sent = sent || e == entry;
  EXPECT_TRUE(sent);
  EXPECT_FALSE(fs::exists(settings / "analytics" / "crash.prev"));
}

TEST(CrashRecords, TerminateOnANamedThreadKeepsTheCleanedMessage) {
  test_support::TempDir settings("analytics-crash");
  ASSERT_EQ(crash_child(settings.path(), "terminate", "on"), SIGABRT);
  const json last = json::parse(slurp(settings / "last-crash.json"));
  EXPECT_EQ(last["location"], "terminate:0");
  // The child's exception names a file in quotes; the record keeps the words around it and puts
  // "?" for the path.
  EXPECT_EQ(last["message"], "could not open \"?\"");
  EXPECT_EQ(last["thread"], "tembrix-io");
  // One record: the abort that follows terminate is not a second crash.
  EXPECT_EQ(ta::read_lines(settings / "analytics" / "crash.jsonl").size(), 1u);
}

// A stack overflow on a thread other than the main one: the hook runs on the thread's own
// signal stack and leaves its record.
TEST(CrashRecords, AStackOverflowOnAnyThreadLeavesARecord) {
  test_support::TempDir settings("analytics-crash");
  ASSERT_EQ(crash_child(settings.path(), "overflow", "off"), SIGSEGV);
  ASSERT_TRUE(fs::exists(settings / "last-crash.json"));
  const json last = json::parse(slurp(settings / "last-crash.json"));
  EXPECT_EQ(last["message"], "fatal signal SIGSEGV");
  EXPECT_EQ(last["thread"], "tembrix-ctl-7");
}

TEST(CrashRecords, WithSharingOffOnlyTheLastCrashIsKept) {
  test_support::TempDir settings("analytics-crash");
  // The child installs the hook either way but starts its client only for "on", and without a
  // started client no crash event is queued.
  ASSERT_EQ(crash_child(settings.path(), "segv", "off"), SIGSEGV);
  EXPECT_TRUE(fs::exists(settings / "last-crash.json"));
  EXPECT_FALSE(fs::exists(settings / "analytics" / "crash.jsonl"));
}

TEST(CrashRecords, TheEntryIsTheEnvelopeAndTheFileStaysSmall) {
  test_support::TempDir dir("analytics-crash");
  const ta::Options o = crash_options(dir / "analytics");
  ta::Client client(o, std::make_shared<ta::Http>());
  const analytics::insight::CrashInfo info{"engine/src/x.cpp:3", "app::run", "say \"hi\"\\", "main",
                                           "+0x10 +0x2f"};
  client.record_panic(info);  // not started: nothing
  EXPECT_FALSE(fs::exists(ta::crash_path(o.dir)));
  client.start("id-c");
  client.record_panic(info);
  auto lines = ta::read_lines(ta::crash_path(o.dir));
  ASSERT_EQ(lines.size(), 1u);
  json got = json::parse(lines[0]);
  json want = ta::envelope(ta::events::Crash{info}, "id-c", "0.9.22", std::chrono::system_clock::now());
  // Holds only if the line has no extra spaces and its members are sorted, because dump writes the
  // parsed entry that way.
  EXPECT_EQ(lines[0], got.dump());  // compact, members in byte order
  got.erase("timestamp");
  want.erase("timestamp");
  EXPECT_EQ(got, want);
  EXPECT_EQ(ta::crash_json(info, "0.9.22").dump(),
            "{\"frames\":\"+0x10 +0x2f\",\"in_app\":\"app::run\",\"location\":\"engine/src/x.cpp:3\","
            "\"message\":\"say \\\"hi\\\"\\\\\",\"thread\":\"main\",\"version\":\"0.9.22\"}");

  // The limit applies to the size before the append: a file of 65536 bytes still takes one more
  // entry and so ends above that figure, while one of 65537 is left alone. The fill is size - 1
  // letters plus a newline.
  for (const auto& [size, appended] : {std::pair{65536u, true}, std::pair{65537u, false}}) {
    std::ofstream(ta::crash_path(o.dir), std::ios::binary | std::ios::trunc)
        << std::string(size - 1, 'x') << '\n';
    client.record_panic(info);
    EXPECT_EQ(fs::file_size(ta::crash_path(o.dir)) > size, appended) << size;
  }
  client.stop_and_forget();
  client.record_panic(info);
  EXPECT_FALSE(fs::exists(ta::crash_path(o.dir)));
}

// The screen is reported by the frame loop after the client started; a later crash entry
// carries it like any other event.
TEST(CrashRecords, TheEntryCarriesTheScreenReportedAfterTheStart) {
  test_support::TempDir dir("analytics-crash-screen");
  const ta::Options o = crash_options(dir / "analytics");
  ta::Client client(o, std::make_shared<ta::Http>());
  client.start("id-s");
  analytics::insight::set_screen(1.5f, 1440.0f);
  // Has to follow set_screen, since it brings the values stored there into what a later crash
  // entry carries.
  client.refresh_crash_context();
  const analytics::insight::CrashInfo info{"engine/src/x.cpp:3", "", "", "main", ""};
  client.record_panic(info);
  const auto lines = ta::read_lines(ta::crash_path(o.dir));
  ASSERT_EQ(lines.size(), 1u);
  const json got = json::parse(lines[0]);
  EXPECT_EQ(got["properties"]["screen_scale_bucket"], "1.5");
  EXPECT_EQ(got["properties"]["screen_bucket"], "1440-1679");
  client.stop_and_forget();
  // The screen values belong to the process and not to the client, so they are cleared for the
  // tests that follow.
  analytics::insight::set_screen(0, 0);
}

TEST(CrashRecords, TheEntryMakesTheFoldersItLacks) {
  test_support::TempDir dir("analytics-crash-folders");
  const ta::Options o = crash_options(dir / "settings" / "more" / "analytics");
  ta::Client client(o, std::make_shared<ta::Http>());
  client.start("id-f");
  // The folders above the analytics folder are gone by the time the crash comes.
  std::error_code ec;
  // Takes away both parent levels along with the analytics folder, so record_panic has to build
  // the whole path again before it can write. The error_code form reports a failure without
  // throwing.
  fs::remove_all(dir / "settings", ec);
  client.record_panic(analytics::insight::CrashInfo{"engine/src/x.cpp:3", "", "", "main", ""});
  EXPECT_EQ(ta::read_lines(ta::crash_path(o.dir)).size(), 1u);
  client.stop_and_forget();
}

}  // namespace
