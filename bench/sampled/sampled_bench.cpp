// Vero under load: 64 looping voices at 48 kHz in 64-frame blocks (the counter "x_realtime" is
// seconds of audio per second of CPU), and the import of an SFZ mapping of 500 regions over
// 500 short samples, in place and with the samples copied as FLAC.
#include <benchmark/benchmark.h>

#include <ctime>

#include "engine/content/sfz/import.h"
#include "engine/dsp/sampled/player.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/engine/dsp/sampled/corpus.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace sampled_corpus;

// CPU time of the whole process, worker threads included, whereas the benchmark library's own CPU
// column follows the main thread by default. Only the difference between two readings is
// meaningful.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 64 looped stereo samples, one zone per note from 30 to 93.
fs::path write_loops(const fs::path& root) {
  const fs::path dir = root / "loops";
  std::string zones;
  for (int n = 30; n < 94; ++n) {
    const std::string file = "samples/" + std::to_string(n) + ".wav";
    // The file is 48,000 frames long and the zone loops frames 9600 to 38,400, which leaves 9600
    // frames of lead-in before the loop.
    write_wav(dir / file, loopable(std::size_t(10 + n), 9600, 48000), 48000, std::nullopt, false, 2);
    zones += std::string(zones.empty() ? "" : ",") + "{\"root\":" + std::to_string(n) +
             ",\"layers\":[{\"vel\":[1,127],\"rr\":[{\"files\":{\"main\":\"" + file +
             "\"},\"loop_frames\":[9600,38400]}]}]}";
  }
  write_text(
      dir / "instrument.json",
      "{\"id\":\"loops\",\"articulations\":[{\"id\":\"s\",\"kind\":\"sustain\",\"zones\":[" + zones + "]}]}");
  return dir;
}

void BM_SixtyFourLoopingVoices(benchmark::State& state) {
  test_support::TempDir root("sampled-bench");
  const fs::path dir = write_loops(root.path());
  dsp::sampled::player::Sampler s;
  s.prepare(48000, 64);
  // The state carries the path of the instrument, and the wait below holds the run until it has
  // loaded, so that no block is timed with samples still on their way.
  s.set_state("{\"instrument\":\"" + dir.string() + "\"}");
  if (!s.wait_loaded(60)) state.SkipWithError("the instrument did not load");
  std::vector<float> l(64), r(64);
  std::vector<dsp::MidiEvent> on;
  // Note-ons at velocity 100 for keys 30 to 93. No note-off follows, so the voices stay held in
  // their loops for the whole measurement.
  for (int n = 30; n < 94; ++n) on.push_back({0, {0x90, std::uint8_t(n), 100}, 3});
  dsp::BlockCtx ctx;
  ctx.events = on;
  s.process(l, r, ctx);
  // Without this the 64 note-ons would be sent again with each later block.
  ctx.events = {};
  // 200 blocks of 64 are 12,800 frames, about 0.27 s, which at the root pitch is also past the
  // loop start at frame 9600.
  for (int i = 0; i < 200; ++i) s.process(l, r, ctx);  // past the attack
  const double t0 = cpu_seconds();
  std::size_t blocks = 0;
  for (auto _ : state) {
    s.process(l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    ++blocks;
  }
  const double cpu = cpu_seconds() - t0;
  // Read after the loop, so the report shows how many voices were still sounding at the end.
  state.counters["voices"] = s.tap()->bin(1);
  // A block is 64 / 48,000 s, so 75,000 blocks are 100 s of audio; done in 2 s of CPU they give
  // 50.
  state.counters["x_realtime"] = double(blocks) * 64 / 48000 / cpu;
}
BENCHMARK(BM_SixtyFourLoopingVoices)->MinTime(2.0);

void BM_ImportFiveHundredRegions(benchmark::State& state) {
  test_support::TempDir root("sampled-bench");
  const fs::path lib = root / "lib";
  std::string text;
  for (int i = 0; i < 500; ++i) {
    const std::string file = "s" + std::to_string(i) + ".wav";
    write_wav(lib / file, tone(110 + i, 12000, 44100), 44100,
              Smpl{std::uint32_t(36 + i % 60), std::pair{100u, 9000u}});
    // Keys run from 21 to 108, then start over one velocity layer higher, so no two regions
    // overlap. Region 100 gets key 33 and velocities 21 to 40; the last, 499, gets key 80 and 101
    // to 120.
    const int key = 21 + i % 88;
    text += "<region> sample=" + file + " key=" + std::to_string(key) +
            " lovel=" + std::to_string(1 + (i / 88) * 20) +
            " hivel=" + std::to_string(std::min(127, 20 + (i / 88) * 20)) + "\n";
  }
  write_text(lib / "big.sfz", text);
  dsp::sampled::sfz::ImportOptions options;
  options.copy = state.range(0) != 0;
  double cpu = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    auto r = dsp::sampled::sfz::import(lib / "big.sfz", root / "Instruments", options);
    // The clock stops before the result is checked, and the sum is averaged over the iterations
    // below.
    cpu += cpu_seconds() - t0;
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.counters["cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_ImportFiveHundredRegions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
