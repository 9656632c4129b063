// From the builder's reply to the new build playing on the track: build_and_listen stores the
// module (sandbox check, file, digest, description), then the screen's load places it where
// the last build was and the device's first block is processed. The limit is 300 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/support/percentiles.h"
#include "community/host.h"
#include "engine/base64/base64.h"
#include "engine/engine/engine.h"
#include "engine/engine/session.h"
#include "engine/setup/engine_setup.h"
#include "studio/host.h"
#include "studio/placing.h"
#include "studio/session.h"
#include "studio/tools.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Answers every build with the same passing reply.
class ReplyHost final : public studio::Host {
 public:
  // Has to be filled before the first build. Each build returns a copy and ignores its arguments,
  // so no builder's thinking time enters the figure.
  json reply;
  util::Result<json> build(const std::string&, const json&) override { return reply; }
  util::Result<std::vector<std::uint8_t>> make_art(const std::string&, const std::string&,
                                                   const std::optional<std::string>&,
                                                   const std::optional<fs::path>&) override {
    // Art and panel pictures are refused at once, so neither adds drawing time to the measurement.
    return util::fail("none");
  }
  util::Result<std::vector<std::uint8_t>> view_panel(const fs::path&, const json&) override {
    return util::fail("none");
  }
  void say(const std::string&) override {}
  void status(const std::string&) override {}
};

void BM_BuildReplyToPlaying(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "studio-bench-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so from here on pattern holds the name of
  // the folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) return state.SkipWithError("no scratch folder");
  const fs::path plugins = pattern;
  std::ifstream in(STUDIO_BENCH_MODULE, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string module = bytes.str();
  ReplyHost host;
  // Encoded once, outside the timing. The "bytes" field is the size of the raw module, not of its
  // longer base64 text.
  host.reply = {{"ok", true},
                {"wasm", base64::encode(
                             std::span(reinterpret_cast<const std::uint8_t*>(module.data()), module.size()))},
                {"bytes", module.size()},
                {"report",
                 {{"plugin", {{"name", "Bench Gain"}, {"kind", "effect"}}},
                  {"knobs", json::array({{{"name", "gain"}}})}}}};
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  // The engine takes its plugins from the same folder the session builds into, so what a build
  // stores is what place_build can then find.
  community::install_from(*engine, plugins);
  (void)engine->command("track_add", {{"kind", "audio"}, {"name", "Song"}});
  studio::Session session = studio::Session::open(plugins / "bench-gain");
  session.source = "(module)";
  // Processed in place and not refilled, so each pass gets the output of the one before it.
  std::vector<float> left(512, 0.25f), right(512, 0.25f);
  std::vector<double> ms;
  for (auto _ : state) {
    // The timing runs from here through storing, placing and the first block; making the engine,
    // the track and the session is left out.
    const auto t0 = std::chrono::steady_clock::now();
    (void)studio::build_and_listen(session, host, json::object(), true);
    const studio::Placed placed =
        studio::place_build(*engine, plugins / "bench-gain", "bench-gain", "Bench Gain", false, std::nullopt);
    if (!placed.device) return state.SkipWithError(placed.error.value_or("not placed").c_str());
    {
      // The scope keeps the state locked just for the lookup and the block. The device is looked
      // up by the id that place_build returned, and at() throws if it is not there.
      auto s = engine->lock_state();
      s->ext.at(placed.device->device)->process(left, right, dsp::BlockCtx{});
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // With 30 timings, the high percentile rests on the slowest one or two.
  bench::report_percentiles(state, ms, "median_ms", "p99_ms");
  std::error_code ec;
  fs::remove_all(plugins, ec);
}
// Wall-clock time is reported because the limit is on what the user waits for, including time
// spent off this thread.
BENCHMARK(BM_BuildReplyToPlaying)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
