// The plugin presets' speed goals: discovering and indexing 5,000 preset files under 5 s;
// preset_list and preset_search (words only) over a catalogue of 20,000 presets with p99
// under 10 ms (preset_search under 5 ms); and loading a preset into a plugin isolated in its helper process with p99
// under 100 ms. The timed calls report their p99 as the counter p99_ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bench/support/percentiles.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/host_seam/programs.h"
#include "engine/presets/discovery.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/ids.h"
#include "engine/presets/lab.h"
#include "engine/presets/preset_host.h"
#include "engine/setup/engine_setup.h"
#include "host/scan/scan_one.h"
#include "plugins/host.h"
#include "plugins/presets/lab.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// 32 hex digits, the length that vstpreset copies. bench_plugins derives the Synth's uid from the
// same text, which ties the .vstpreset files to that plugin.
constexpr const char* k_class = "00112233445566778899AABBCCDDEEFF";

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Builds the smallest preset file with one chunk: a 48-byte header, one byte of component state
// and the chunk list, 77 bytes in all.
std::vector<std::uint8_t> vstpreset(std::uint8_t byte) {
  std::vector<std::uint8_t> b = {'V', 'S', 'T', '3', 1, 0, 0, 0};
  b.insert(b.end(), k_class, k_class + 32);
  // The list begins after the header (4 + 4 + 32 + 8 = 48 bytes) and the single state byte, so its
  // offset is 49. It is written lowest byte first.
  const std::uint64_t list = 48 + 1;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(list >> (8 * i)));
  b.push_back(byte);
  for (char c : std::string("List")) b.push_back(static_cast<std::uint8_t>(c));
  // One entry: the chunk "Comp" at offset 48 with a size of 1, both as 8-byte little-endian
  // numbers. They must change if the state above grows.
  b.insert(b.end(), {1, 0, 0, 0, 'C', 'o', 'm', 'p', 48, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

// Builds a program file with a single parameter. Numbers in this format are big-endian, unlike
// those in vstpreset.
std::vector<std::uint8_t> fxp(std::uint32_t id, int n) {
  std::vector<std::uint8_t> b = {'C', 'c', 'n', 'K', 0, 0, 0, 56, 'F', 'x', 'C', 'k', 0, 0, 0, 1};
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  b.insert(b.end(), {0, 0, 0, 1, 0, 0, 0, 1});
  std::string name = "Program " + std::to_string(n);
  // The name field has a fixed width of 28 bytes, padded with zeros; the parameter's value has to
  // start right after it.
  name.resize(28, '\0');
  b.insert(b.end(), name.begin(), name.end());
  // The big-endian bytes of the float 0.5.
  b.insert(b.end(), {0x3f, 0, 0, 0});
  return b;
}

// `count` preset files of two plugins in vendor and bank folders, as libraries lay them out.
void write_files(const fs::path& root, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Bank numbers step every 250 files and both plugins share them, so each folder holds 125
    // presets: 5,000 files fill 20 banks per plugin, 40 folders in all.
    const fs::path dir = root / (i % 2 == 0 ? "Synth" : "Echo") / ("Bank " + std::to_string(i / 250));
    fs::create_directories(dir);
    const bool v3 = i % 2 == 0;
    std::ofstream out(
        dir / ((v3 ? "Warm Pad " : "Dark Echo ") + std::to_string(i) + (v3 ? ".vstpreset" : ".fxp")),
        std::ios::binary);
    // The state byte wraps at 256, so many .vstpreset files have equal contents; the number in the
    // file name is what tells them apart.
    const std::vector<std::uint8_t> bytes =
        v3 ? vstpreset(static_cast<std::uint8_t>(i)) : fxp(0x41424344, static_cast<int>(i));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

std::vector<presets::PluginEntry> bench_plugins() {
  char uid[64];
  std::snprintf(uid, sizeof uid, "VST3|%08x|0|Synth|V", *presets::formats::vst3_unique_id(k_class));
  return {{uid, "Synth", "VST3", "1", true}, {"VST3|00000002|0|Echo|V", "Echo", "VST3", "1", false}};
}

struct TempRoot {
  fs::path dir;
  TempRoot() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tembrix-presets-bench-XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~TempRoot() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// Discovery of 5,000 files from a cold cache: every file read, attributed and made a preset.
void BM_DiscoverFiveThousand(benchmark::State& state) {
  TempRoot root;
  write_files(root.dir / "presets", 5000);
  const std::vector<presets::PluginEntry> plugins = bench_plugins();
  const presets::Root roots[] = {{root.dir / "presets", 10}};
  std::size_t found = 0;
  for (auto _ : state) {
    // A new cache for each iteration; one kept across the loop would let later iterations reuse
    // what the first had read.
    presets::sources::FileCache cache;
    found = presets::sources::discover(roots, plugins, cache).size();
  }
  state.counters["presets"] = static_cast<double>(found);
}
BENCHMARK(BM_DiscoverFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

// A lab that lists the plugins and opens none.
class ListingLab final : public presets::PresetHost {
 public:
  std::vector<host::PluginInfo> plugins() override {
    std::vector<host::PluginInfo> out;
    for (const presets::PluginEntry& p : bench_plugins()) {
      host::PluginInfo i;
      i.uid = p.uid, i.name = p.name, i.format = p.format, i.version = p.version,
      i.is_instrument = p.instrument;
      out.push_back(i);
    }
    return out;
  }
  std::optional<std::string> refused(std::string_view) override { return std::nullopt; }
  // Always fails, so the listing and the search have to work from files and plugin entries alone.
  util::Result<std::shared_ptr<presets::LabPlugin>> open(std::string_view, std::uint32_t, double) override {
    return util::fail(std::string("not here"));
  }
};

// Gives the engine its plugin list and its preset host from one lab, so both name the same two
// plugins.
class ListingHost final : public engine::PluginHost, public engine::PresetSource {
 public:
  std::vector<host::PluginInfo> list() override { return lab->plugins(); }
  std::shared_ptr<presets::PresetHost> preset_host() override { return lab; }
  std::shared_ptr<ListingLab> lab = std::make_shared<ListingLab>();
};

// preset_list and preset_search over 20,000 presets found on disk (the file list cached, as
// between two listings of a session).
void BM_ListAndSearchTwentyThousand(benchmark::State& state) {
  // Declared before the engine, so it is destroyed after it and the folder outlives everything
  // that reads from it.
  TempRoot root;
  write_files(root.dir / "presets", 20000);
  setenv("TEMBRIX_PRESET_ROOTS", "none", 1);
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  engine->set_plugin_host(std::make_shared<ListingHost>());
  // Covers both adding the folder and the first listing, the costly pass over the disk. It is
  // reported as its own counter and kept out of the percentiles.
  const auto t0 = Clock::now();
  (void)engine->command("preset_folders", {{"folders", {(root.dir / "presets").string()}}});
  const auto first = engine->command("preset_list", json::object());
  state.counters["first_listing_ms"] = ms_since(t0);
  // The count must match exactly: a preset missed, or one picked up from elsewhere, would change
  // the amount of work being timed.
  if (!first || (*first)["count"] != 20000) {
    state.SkipWithError("the catalogue is not 20,000 presets");
    return;
  }
  std::vector<double> list_ms, search_ms;
  // Each iteration runs both commands, so the time the library prints is their sum; the separate
  // figures are in the counters.
  for (auto _ : state) {
    auto t = Clock::now();
    benchmark::DoNotOptimize(engine->command("preset_list", {{"plugin", "Synth"}, {"query", "warm pad 1"}}));
    list_ms.push_back(ms_since(t));
    t = Clock::now();
    benchmark::DoNotOptimize(engine->command("preset_search", {{"query", "pad bank"}, {"listen", 0}}));
    search_ms.push_back(ms_since(t));
  }
  bench::report_percentiles(state, list_ms, "list_median_ms", "list_p99_ms");
  bench::report_percentiles(state, search_ms, "search_median_ms", "search_p99_ms");
}
BENCHMARK(BM_ListAndSearchTwentyThousand)->Unit(benchmark::kMillisecond)->Iterations(200);

// Loading a preset state into the gain test plugin running in its own helper process and
// waiting for it to settle, alternating between two presets.
void BM_LoadIntoIsolatedPlugin(benchmark::State& state) {
  TempRoot root;
  // The environment is set before the engine is made and the plugins are installed, so that both
  // find it in place.
  setenv("TEMBRIX_PLUGIN_HELPER", TEMBRIX_HELPER_EXE, 1);
  setenv("TEMBRIX_SETTINGS_DIR", root.dir.c_str(), 1);
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  if (auto installed = plugins::install_at(*engine, root.dir / "plugins.json"); !installed) {
    state.SkipWithError(installed.error().c_str());
    return;
  }
  host::scan::FileRef f;
  f.format = "VST3";
  f.id = TEMBRIX_TEST_VST3_DIR "/tembrix-test-gain.vst3";
  // The scan runs in this process and serves only to learn the plugin's uid, which open needs
  // below.
  const auto scanned = host::scan::scan_here(f);
  if (scanned.plugins.empty()) {
    state.SkipWithError("the gain test plugin was not found");
    return;
  }
  // The result of lock_state is a temporary that ends with this statement. The shared pointer
  // keeps the host alive for the cast and the calls that follow.
  std::shared_ptr<engine::PluginHost> host = engine->lock_state()->plugin_host;
  auto opened =
      dynamic_cast<plugins::Host*>(host.get())->presets()->open(scanned.plugins.front().uid, 512, 48000);
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  presets::LabPlugin& plugin = **opened;
  std::vector<std::vector<std::uint8_t>> states;
  // Captures two states that differ in parameter 0. With equal states a load would change nothing,
  // and there would be no change to wait for.
  for (float v : {0.2F, 0.8F}) {
    plugin.set_param(0, v);
    (void)presets::settle(plugin, {}, std::chrono::milliseconds(0));
    states.push_back(*plugin.get_state());
  }
  std::vector<double> ms;
  // The plugin is left at 0.8, so the first load, states[0] with 0.2, is already a real change,
  // and so is every later one.
  std::size_t i = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    // The parameters have to be read before the state is set, since settle is given them as the
    // old values. This read is part of the measured time.
    const std::vector<float> before = presets::t_params(plugin);
    (void)plugin.set_state(states[i++ % 2]);
    benchmark::DoNotOptimize(presets::settle(plugin, before, presets::settle_max()));
    ms.push_back(ms_since(t));
  }
  bench::report_percentiles(state, ms, "median_ms", "p99_ms");
}
// With 100 samples the p99 rests on the slowest one or two loads.
BENCHMARK(BM_LoadIntoIsolatedPlugin)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
