// Scanning plugin folders in scan helpers: crashing and hanging plugins cost only their
// helper, every verdict lands in the cache, unchanged files are not opened again, skip rules
// and the marker of a scan that took the program down are honoured. Also the real Debian
// plugins of zam-plugins, when installed.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/scan/driver.h"
#include "tests/host/fixture.h"

namespace hosttest {
namespace {

using host::scan::ScanOptions;

std::string status_of(const host::scan::Cache& c, const std::string& kind) {
  auto it = c.files.find("VST3|" + bundle(kind).string());
  return it == c.files.end() ? "(none)" : it->second.status + ": " + it->second.detail;
}

TEST_F(HostTest, ScansSurviveCrashingAndHangingPluginsAndFillTheCache) {
  ScanOptions options;
  options.limit = std::chrono::milliseconds(1500);
  options.skip = {"  CHILD "};
  const fs::path cache_path = dir_ / "plugins.json";
  std::vector<std::size_t> progress;
  auto report = host::scan::scan_with(
      cache_path, options,
      [&](std::size_t done, std::size_t, const std::string&) { progress.push_back(done); });
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report->out_of_process);
  EXPECT_EQ(report->files, 10u);
  EXPECT_EQ(report->skipped, 1u);
  EXPECT_EQ(report->scanned, 9u);
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::vector<std::string> names;
  for (const auto& p : report->plugins) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Test Crash Process", "Test Editor", "Test Gain",
                                             "Test Hang Load", "Test Instrument", "Test Latency"}));
  for (const auto& p : report->plugins) {
    EXPECT_EQ(p.uid.rfind("VST3|", 0), 0u);
    EXPECT_EQ(p.is_instrument, p.name == "Test Instrument") << p.name;
  }

  const auto cache = host::scan::Cache::load(cache_path);
  EXPECT_EQ(status_of(cache, "gain"), "ok: ");
  EXPECT_EQ(status_of(cache, "crash-load"),
            "crashed: the scan helper died with signal SIGSEGV (segmentation fault)");
  EXPECT_EQ(status_of(cache, "hang-scan"), "crashed: did not finish loading within 1.5 s");
  EXPECT_EQ(status_of(cache, "notplugin").rfind("unavailable: ", 0), 0u);
  EXPECT_EQ(status_of(cache, "child"), "(none)");
  EXPECT_EQ(report->failed.size(), 3u);
  EXPECT_EQ(report->new_failures.size(), 3u);

  // Unchanged files are not opened again; failed ones only when asked.
  auto again = host::scan::scan_with(cache_path, options, nullptr);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->scanned, 0u);
  EXPECT_EQ(again->plugins.size(), 6u);
  options.retry_failed = true;
  options.skip = {"crash-load", "hang", "notplugin", "child"};
  auto retried = host::scan::scan_with(cache_path, options, nullptr);
  ASSERT_TRUE(retried.ok());
  EXPECT_EQ(retried->scanned, 0u);  // every failed file is skipped now
  EXPECT_TRUE(retried->failed.empty());

  // The engine's host lists what the scan found and reports the failed files; its skip
  // rules come from scan-skip.txt when it is installed.
  std::ofstream(dir_ / "scan-skip.txt") << "hang-scan\n";
  ASSERT_TRUE(plugins::install_at(*engine_, cache_path).ok());
  auto host = plugin_host();
  EXPECT_EQ(host->list().size(), 6u);
  auto listed = host->rescan(true, std::string("NOTPLUGIN"));
  ASSERT_TRUE(listed.ok()) << listed.error();
  const auto status = host->status();
  EXPECT_EQ(status["scanning"], false);
  EXPECT_TRUE(status["progress"].is_null());
  EXPECT_TRUE(status["scanned_at"].is_number());
  EXPECT_EQ(status["skip_rules"], 1);
  EXPECT_EQ(status["fail"].size(), 3u);
  auto none = host->rescan(false, std::string("Gain"));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no failed plugin file matches 'gain'");
}

TEST_F(HostTest, AScanThatTookTheProgramDownIsRecordedAsCrashed) {
  const fs::path cache_path = dir_ / "plugins.json";
  const std::string key = "VST3|" + bundle("gain").string();
  const auto files = host::scan::list_files({TEMBRIX_TEST_VST3_DIR});
  std::int64_t stamp = 0;
  for (const auto& f : files) {
    if (f.key() == key) stamp = f.stamp;
  }
  {
    std::ofstream marker(cache_path.string() + ".pedal");
    marker << "no tab here\n" << stamp << "\t" << key << "\n";
  }
  ScanOptions options;
  options.skip = {"crash", "hang", "child", "notplugin", "latency", "instrument", "editor"};  // all but gain
  auto report = host::scan::scan_with(cache_path, options, nullptr);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_FALSE(fs::exists(cache_path.string() + ".pedal"));
  EXPECT_EQ(report->scanned, 0u);  // unchanged since the crash: not opened again
  const auto cache = host::scan::Cache::load(cache_path);
  EXPECT_EQ(status_of(cache, "gain"), "crashed: host process died while scanning this plugin");
}

TEST_F(HostTest, CacheFilesThatCannotBeReadCountAsEmpty) {
  const fs::path p = dir_ / "plugins.json";
  for (const char* text : {"{\"version\": 2, \"plugins\": [], \"files\": {}}", "{not json",
                           "{\"version\": 1, \"plugins\": [{\"uid\": \"x\"}]}"}) {
    std::ofstream(p) << text;
    const auto c = host::scan::Cache::load(p);
    EXPECT_TRUE(c.plugins.empty() && c.files.empty()) << text;
  }
  std::ofstream(dir_ / "scan-skip.txt") << "# a comment\n\n   \n  Vendor X  \r\nzam\n";
  EXPECT_EQ(host::scan::read_skip_rules(dir_ / "scan-skip.txt"),
            (std::vector<std::string>{"Vendor X", "zam"}));
}

// The real plugins of Debian's zam-plugins: scanned, loaded in this process and run.
TEST_F(HostTest, ZamPluginsScanLoadAndRun) {
  const fs::path zam = "/usr/lib/vst3/ZamComp.vst3";
  if (!fs::exists(zam)) GTEST_SKIP() << "zam-plugins is not installed (apt-get install zam-plugins)";
  host::scan::FileRef f;
  f.format = "VST3";
  f.id = zam.string();
  const auto outcome = host::scan::scan_in_helper(TEMBRIX_HELPER_EXE, f, std::chrono::seconds(20));
  ASSERT_EQ(outcome.kind, host::scan::Outcome::Kind::ok) << outcome.detail;
  ASSERT_FALSE(outcome.plugins.empty());
  const std::string uid = outcome.plugins.front().uid;
  for (bool isolate : {false, true}) {
    auto p = plugin_host()->load_with(uid, 512, engine::LoadOptions{"", isolate}, 48000);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_FALSE((*p)->params().empty());
    std::vector<float> l(512), r(512);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    dsp::BlockCtx ctx;
    for (int block = 0; block < 8; ++block) (*p)->process(l, r, ctx);
    for (float x : l) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ((*p)->status()->state, engine::ExtState::ok);
  }
}

}  // namespace
}  // namespace hosttest
