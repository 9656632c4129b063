// Scanning plugin folders in scan helpers: crashing and hanging plugins cost only their
// helper, every verdict lands in the cache, unchanged files are not opened again, skip rules
// and the marker of a scan that took the program down are honoured. Also the real Debian
// plugins of zam-plugins, when installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "host/scan/driver.h"
#include "host/sys/unix.h"
#include "tests/host/fixture.h"
#include "tests/support/temp_dir.h"

namespace hosttest {
namespace {

using host::scan::ScanOptions;

std::string status_of(const host::scan::Cache& c, const std::string& kind) {
  auto it = c.files.find("VST3|" + bundle(kind).string());
  return it == c.files.end() ? "(none)" : it->second.status + ": " + it->second.detail;
}

TEST_F(HostTest, ScansSurviveCrashingAndHangingPluginsAndFillTheCache) {
  ScanOptions options;
  // A helper opens a plugin in a fraction of a second on a quiet machine, but its start alone
  // may take seconds on a heavily loaded one: the engine's own limit, waited out once, by the
  // plugin that hangs.
  options.limit = std::chrono::seconds(20);
  options.skip = {"  CHILD "};
  const fs::path cache_path = dir_ / "plugins.json";
  std::vector<std::size_t> progress;
  auto report = host::scan::scan_with(
      cache_path, options,
      [&](std::size_t done, std::size_t, const std::string&) { progress.push_back(done); });
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report->out_of_process);
  EXPECT_EQ(report->files, 11u);
  EXPECT_EQ(report->skipped, 1u);
  EXPECT_EQ(report->scanned, 10u);
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  std::vector<std::string> names;
  for (const auto& p : report->plugins) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Test Browser", "Test Crash Process", "Test Editor", "Test Gain",
                                             "Test Hang Load", "Test Instrument", "Test Latency"}));
  for (const auto& p : report->plugins) {
    EXPECT_EQ(p.uid.rfind("VST3|", 0), 0u);
    EXPECT_EQ(p.is_instrument, p.name == "Test Instrument") << p.name;
  }

  const auto cache = host::scan::Cache::load(cache_path);
  const std::pair<const char*, const char*> verdicts[] = {
      {"gain", "ok: "},
      {"crash-load", "crashed: scan helper killed by signal 11"},
      {"hang-scan", "unavailable: no answer within 20 s, scan helper killed"},
      {"notplugin",
       "unavailable: no plugin could be opened (not licensed / activated, or not built for this CPU)"},
      {"child", "(none)"},
  };
  for (const auto& [kind, verdict] : verdicts) EXPECT_EQ(status_of(cache, kind), verdict) << kind;
  EXPECT_EQ(report->failed.size(), 3u);
  EXPECT_EQ(report->new_failures.size(), 3u);

  // Unchanged files are not opened again; failed ones only when asked.
  auto again = host::scan::scan_with(cache_path, options, nullptr);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->scanned, 0u);
  EXPECT_EQ(again->plugins.size(), 7u);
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
  EXPECT_EQ(host->list().size(), 7u);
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
  // Stamps that are no number read as 0; skipped files keep what the marker gave them.
  const std::pair<const char*, std::int64_t> stamps[] = {
      {"+-5", 0}, {"x", 0}, {"", 0}, {"+7", 7}, {"-3", -3}};
  const char* kinds[] = {"crash-load", "hang-scan", "latency", "editor", "browser"};
  {
    std::ofstream marker(cache_path.string() + ".pedal");
    marker << "no tab here\n" << stamp << "\t" << key << "\r\n";
    for (std::size_t i = 0; i < std::size(stamps); ++i)
      marker << stamps[i].first << "\tVST3|" << bundle(kinds[i]).string() << "\n";
  }
  ScanOptions options;
  options.skip = {"crash",   "hang",       "child",  "notplugin",
                  "latency", "instrument", "editor", "browser"};  // all but gain
  auto report = host::scan::scan_with(cache_path, options, nullptr);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_FALSE(fs::exists(cache_path.string() + ".pedal"));
  EXPECT_EQ(report->scanned, 0u);  // unchanged since the crash: not opened again
  const auto cache = host::scan::Cache::load(cache_path);
  EXPECT_EQ(status_of(cache, "gain"), "crashed: host process died while scanning this plugin");
  for (std::size_t i = 0; i < std::size(stamps); ++i) {
    const auto it = cache.files.find("VST3|" + bundle(kinds[i]).string());
    ASSERT_NE(it, cache.files.end()) << kinds[i];
    EXPECT_EQ(it->second.stamp, stamps[i].second) << stamps[i].first;
  }
}

TEST_F(HostTest, CacheFilesThatCannotBeReadCountAsEmpty) {
  const fs::path p = dir_ / "plugins.json";
  const char* plugin_with_channels_minus_one =
      R"({"version": 1, "plugins": [{"uid": "u", "name": "n", "vendor": "v", "format": "VST3",
          "category": "c", "is_instrument": false, "num_inputs": -1, "num_outputs": 2, "path": "p"}]})";
  for (const char* text :
       {"{\"version\": 2, \"plugins\": [], \"files\": {}}", "{not json",
        "{\"version\": 1, \"plugins\": [{\"uid\": \"x\"}]}",
        R"({"version": 1, "files": {}, "files": {"VST3|a": {"stamp": 1, "status": "ok"}}})",
        plugin_with_channels_minus_one}) {
    std::ofstream(p) << text;
    const auto c = host::scan::Cache::load(p);
    EXPECT_TRUE(c.plugins.empty() && c.files.empty()) << text;
  }
  std::ofstream(dir_ / "scan-skip.txt") << "# a comment\n\n   \n  Vendor X  \r\nzam\n\u00a0Plug\u3000\n";
  EXPECT_EQ(host::scan::read_skip_rules(dir_ / "scan-skip.txt"),
            (std::vector<std::string>{"Vendor X", "zam", "Plug"}));
}

// The scan helper run as the scanning process starts it: the native result list goes into the
// result file as it is (through a ".part" file), and the status says whether it was written.
TEST_F(HostTest, ScanHelperWritesTheResultList) {
  struct Row {
    std::string format, id;
    bool writable;
    int status;
    std::size_t plugins;  // in the written list; none written when the status is not 0
  };
  const Row rows[] = {
      {"VST3", bundle("gain").string(), true, 0, 1},
      {"VST3", bundle("notplugin").string(), true, 0, 0},
      {"AU", "aufx,gain,Test", true, 0, 0},
      {"VST3", bundle("gain").string(), false, 3, 0},
  };
  for (const Row& row : rows) {
    const fs::path result = row.writable ? dir_ / "result.json" : dir_ / "missing" / "result.json";
    const auto run = host::sys::unix::spawn_with_timeout(
        TEMBRIX_HELPER_EXE, {"--tembrix-scan-one", row.format, row.id, result.string()},
        std::chrono::seconds(20));
    ASSERT_TRUE(run) << row.id;
    ASSERT_TRUE(run->code) << row.id;
    EXPECT_EQ(*run->code, row.status) << row.id;
    EXPECT_FALSE(fs::exists(dir_ / "result.part")) << row.id;
    if (row.status != 0) {
      EXPECT_FALSE(fs::exists(result)) << row.id;
      continue;
    }
    std::ifstream in(result);
    const auto doc = nlohmann::ordered_json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_array()) << row.id;
    ASSERT_EQ(doc.size(), row.plugins) << row.id;
    if (row.plugins == 0) continue;
    std::vector<std::string> keys;
    for (const auto& item : doc[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "descriptive_name", "format", "category", "vendor",
                                              "version", "file", "unique_id", "deprecated_uid",
                                              "is_instrument", "num_inputs", "num_outputs"}));
    EXPECT_EQ(doc[0]["name"], "Test Gain");
    fs::remove(result);
  }
}

// What the scanning process reads back: the list form only.
TEST(ScanResult, OnlyAListOfCompleteDescriptionsReads) {
  const std::string gain =
      R"({"name":"G","descriptive_name":"","format":"VST3","category":"Fx","vendor":"V","version":"1",)"
      R"("file":"/x.vst3","unique_id":4294967295,"deprecated_uid":0,"is_instrument":false,)"
      R"("num_inputs":-1,"num_outputs":2})";
  struct Row {
    std::string text;
    std::string error_start;  // empty: reads
    std::size_t plugins;
  };
  const Row rows[] = {
      {"[]", "", 0},
      {"[" + gain + "]", "", 1},
      {R"({"plugins": [)" + gain + "]}", "bad scan result: the scan result is not a list", 0},
      {"", "bad scan result: ", 0},
      {R"([{"name":"G"}])", "bad scan result: ", 0},
      // A key given twice, or an identifier that does not fit 32 bits, is refused, not wrapped.
      {"[" + gain.substr(0, gain.size() - 1) + R"(,"num_outputs":4})" + "]", "bad scan result: duplicate", 0},
      {"[" + std::string(gain).replace(gain.find("4294967295"), 10, "4294967296") + "]",
       "bad scan result: ", 0},
      {"[" + std::string(gain).replace(gain.find(":0,"), 3, ":-1,") + "]", "bad scan result: ", 0},
      {"[" + std::string(gain).replace(gain.find(":2}"), 3, ":2.5}") + "]", "bad scan result: ", 0},
  };
  for (const Row& row : rows) {
    const auto read = host::scan::parse_descs(row.text);
    if (!row.error_start.empty()) {
      ASSERT_FALSE(read.ok()) << row.text;
      EXPECT_EQ(read.error().rfind(row.error_start, 0), 0u) << read.error();
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->size(), row.plugins);
    if (row.plugins == 1) {
      EXPECT_EQ((*read)[0].uid, "VST3|ffffffff|00000000|/x.vst3|G");
      EXPECT_EQ((*read)[0].num_inputs, 0u);
    }
  }
  // Any format but "VST3" is kept as an Audio Unit, named by its file.
  host::scan::RawDesc au;
  au.name = "G";
  au.format = "AudioUnit";
  au.file = "/x.component";
  au.num_outputs = 2;
  const host::PluginInfo info = au.into_info();
  EXPECT_EQ(info.format, "AU");
  EXPECT_EQ(info.uid, "AU|/x.component");
  EXPECT_EQ(info.num_outputs, 2u);
}

// A bundle without this machine's "<machine>-linux" folder is refused before any helper
// starts; one that also has it, or that names no processor at all, is scanned.
TEST(ScanArch, BundlesForOtherProcessors) {
  utsname here{};
  ASSERT_EQ(::uname(&here), 0);
  const std::string machine = here.machine;
  const std::string other = machine == "x86_64" ? "aarch64" : "x86_64";
  test_support::TempDir dir("tembrix-arch");
  struct Row {
    std::vector<std::string> folders;  // under Contents
    std::optional<std::string> verdict;
  };
  const Row rows[] = {
      {{}, std::nullopt},
      {{"Resources"}, std::nullopt},
      {{other + "-linux"}, "built for " + other + " only; this host is " + machine},
      {{"riscv64-linux", other + "-linux"},
       "built for " + std::min(other, std::string("riscv64")) + "/" +
           std::max(other, std::string("riscv64")) + " only; this host is " + machine},
      {{other + "-linux", machine + "-linux"}, std::nullopt},
  };
  int n = 0;
  for (const Row& row : rows) {
    const fs::path b = dir / ("p" + std::to_string(n++) + ".vst3");
    fs::create_directories(b / "Contents");
    for (const std::string& f : row.folders) fs::create_directories(b / "Contents" / f);
    host::scan::FileRef ref{"VST3", b.string(), 0, b.string(), ""};
    EXPECT_EQ(host::scan::arch_problem(ref), row.verdict) << b;
    if (!row.verdict) continue;
    // Refused without a helper: even one that cannot start gives the verdict.
    const auto o = host::scan::scan_out_of_process("/nonexistent/helper", ref, std::chrono::seconds(5));
    EXPECT_EQ(o.kind, host::scan::Outcome::Kind::Unavailable);
    EXPECT_EQ(o.detail, *row.verdict);
  }
  host::scan::FileRef none{"VST3", "/nonexistent/x.vst3", 0, "/nonexistent/x.vst3", ""};
  const auto o = host::scan::scan_out_of_process("/nonexistent/helper", none, std::chrono::seconds(5));
  EXPECT_EQ(o.kind, host::scan::Outcome::Kind::Crashed);
  EXPECT_EQ(o.detail.rfind("could not start /nonexistent/helper: ", 0), 0u) << o.detail;
}

// The helper's result lies in this user's private temporary folder, never at a name in the
// shared temporary folder that another user could have filled first.
TEST(ScanInHelper, TheResultLiesInTheUsersPrivateFolder) {
  test_support::TempDir dir("tembrix-scan-result");
  const char* old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  // A helper that says where it was told to write and writes an empty list there.
  const fs::path helper = dir.path() / "helper.sh";
  std::ofstream(helper) << "#!/bin/sh\nprintf %s \"$4\" > '" << (dir.path() / "told").string()
                        << "'\necho '[]' > \"$4\"\n";
  fs::permissions(helper, fs::perms::owner_all);
  host::scan::FileRef none{"VST3", "/nonexistent/x.vst3", 0, "/nonexistent/x.vst3", ""};
  const auto o = host::scan::scan_out_of_process(helper, none, std::chrono::seconds(10));
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(o.kind, host::scan::Outcome::Kind::Found) << o.detail;
  std::ifstream in(dir.path() / "told");
  std::string told;
  std::getline(in, told);
  EXPECT_EQ(fs::path(told).parent_path(), dir.path() / ("tembrix-" + std::to_string(::getuid()))) << told;
  EXPECT_FALSE(fs::exists(told)) << "removed after reading";
}

// How an ended helper is told: its exit code, or its signal's number with a word for the
// signals a crash ends with.
TEST(ExitText, CodesAndSignals) {
  const std::pair<int, std::string> rows[] = {
      {3 << 8, "exited with code 3"},
      {0, "exited with code 0"},
      {SIGILL, "died with signal 4 (illegal instruction)"},
      {SIGTRAP, "died with signal 5 (trap)"},
      {SIGABRT, "died with signal 6 (abort)"},
      {SIGBUS, "died with signal " + std::to_string(SIGBUS) + " (bus error)"},
      {SIGFPE, "died with signal 8 (arithmetic error)"},
      {SIGKILL, "died with signal 9 (killed)"},
      {SIGSEGV, "died with signal 11 (bad memory access)"},
      {SIGTERM, "died with signal 15"},
      {0x7f, "ended"},  // stopped, not ended
  };
  for (const auto& [status, text] : rows) EXPECT_EQ(host::sys::unix::exit_text(status), text) << status;
}

// The real plugins of Debian's zam-plugins: scanned, loaded in this process and run.
TEST_F(HostTest, ZamPluginsScanLoadAndRun) {
  const fs::path zam = "/usr/lib/vst3/ZamComp.vst3";
  if (!fs::exists(zam)) GTEST_SKIP() << "zam-plugins is not installed (apt-get install zam-plugins)";
  host::scan::FileRef f;
  f.format = "VST3";
  f.id = zam.string();
  const auto outcome = host::scan::scan_out_of_process(TEMBRIX_HELPER_EXE, f, std::chrono::seconds(20));
  ASSERT_EQ(outcome.kind, host::scan::Outcome::Kind::Found) << outcome.detail;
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

namespace {

namespace fs = std::filesystem;

// A shell script at `path`, executable.
void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// A copy of a system program under another name: what a plugin's launched program looks like.
void program_named(const fs::path& path, const char* program) {
  fs::copy_file(program, path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

// How a helper run ends, what it launched, and the limit cut short by an activation program.
TEST(SpawnWithTimeout, EndingsLaunchedProgramsAndActivation) {
  test_support::TempDir dir("tembrix-spawn");
  program_named(dir / "Foo Activation Helper", "/bin/sleep");
  program_named(dir / "a", "/bin/sleep");
  program_named(dir / "b", "/bin/sleep");
  using End = host::sys::unix::RunReport::End;
  struct Row {
    std::string name, body;
    std::chrono::milliseconds limit;
    End end;
    std::optional<std::uint8_t> code;
    int signal;
    std::string launched;
    bool activation;
    std::chrono::milliseconds at_most;
  };
  const std::string d = "'" + dir.path().string() + "'/";
  const Row rows[] = {
      {"exit3", "exit 3\n", std::chrono::seconds(10), End::Exited, 3, 0, "", false, std::chrono::seconds(5)},
      {"segv", "kill -SEGV $$\n", std::chrono::seconds(10), End::Signalled, std::nullopt, SIGSEGV, "", false,
       std::chrono::seconds(5)},
      {"hang", "exec sleep 30\n", std::chrono::milliseconds(300), End::TimedOut, std::nullopt, 0, "", false,
       std::chrono::seconds(3)},
      {"activation", d + "'Foo Activation Helper' 30\n", std::chrono::seconds(60), End::TimedOut,
       std::nullopt, 0, "Foo Activation Helper", true, std::chrono::seconds(6)},
      {"aba", d + "a 0.3\n" + d + "a 0.3\n" + d + "b 0.3\n" + d + "a 0.3\n", std::chrono::seconds(20),
       End::Exited, 0, 0, "a, b, a", false, std::chrono::seconds(10)},
  };
  for (const Row& row : rows) {
    write_script(dir / row.name, row.body);
    const auto start = std::chrono::steady_clock::now();
    const auto run = host::sys::unix::spawn_with_timeout((dir / row.name).string(), {}, row.limit);
    ASSERT_TRUE(run) << row.name << ": " << run.error();
    EXPECT_LT(std::chrono::steady_clock::now() - start, row.at_most) << row.name;
    EXPECT_EQ(run->end, row.end) << row.name;
    EXPECT_EQ(run->code, row.code) << row.name;
    if (row.end == End::Signalled) {
      EXPECT_EQ(run->signal, row.signal) << row.name;
    }
    EXPECT_EQ(run->launched, row.launched) << row.name;
    EXPECT_EQ(run->activation, row.activation) << row.name;
  }
  const auto missing =
      host::sys::unix::spawn_with_timeout("/nonexistent/program", {}, std::chrono::seconds(1));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("could not start /nonexistent/program: ", 0), 0u) << missing.error();
}

// A plugin that starts programs of its own while it is scanned: the verdict names them.
TEST(ScanInHelper, ProgramsThePluginStartedAreNamed) {
  test_support::TempDir dir("tembrix-scan-launch");
  program_named(dir / "Foo Activation Helper", "/bin/sleep");
  program_named(dir / "licence-check", "/bin/sleep");
  const std::string d = "'" + dir.path().string() + "'/";
  // The helper's arguments: --tembrix-scan-one <format> <file> <result>.
  write_script(dir / "waits", d + "'Foo Activation Helper' 30\n");
  write_script(dir / "none", d + "licence-check 0.3\necho '[]' > \"$4\"\n");
  write_script(dir / "hangs", "exec sleep 30\n");
  const host::scan::FileRef file{"VST3", "/nonexistent/x.vst3", 0, "", ""};
  struct Row {
    const char* helper;
    std::chrono::milliseconds limit;
    std::string detail;
  };
  const Row rows[] = {
      {"waits", std::chrono::seconds(60),
       "needs licence activation (it launched: Foo Activation Helper); activation window closed and scan "
       "helper killed"},
      {"none", std::chrono::seconds(20),
       "needs licence activation (it launched: licence-check); no plugin could be opened"},
      {"hangs", std::chrono::seconds(1), "no answer within 1 s, scan helper killed"},
  };
  for (const Row& row : rows) {
    const auto o = host::scan::scan_out_of_process(dir / row.helper, file, row.limit);
    EXPECT_EQ(o.kind, host::scan::Outcome::Kind::Unavailable) << row.helper;
    EXPECT_EQ(o.detail, row.detail) << row.helper;
  }
}
