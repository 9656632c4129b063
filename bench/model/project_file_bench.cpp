// Saving and loading a large project beside a bare nlohmann parse and dump of the same text.
// Counters: bytes per second of project text, and the peak heap above the starting point
// during one iteration (a counting global allocator).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>

#include "engine/model/ids.h"
#include "engine/model/project_file.h"

namespace {

// Heap bytes now held through the operators below, and the highest value seen since PeakScope last
// reset it. Both are atomic because allocations can come from any thread.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Allocates, adds the block's real size to g_live and raises g_peak if the new total passes it.
// The real size can exceed the request, and release subtracts the same measure, so the two stay in
// balance.
void* counted(std::size_t n) {
  // malloc(0) may return null, which the next line would take for lack of memory, while operator
  // new must return a real pointer even for zero bytes.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  // fetch_add returns the total before the addition, so the size is added once more to get the
  // total that includes this block.
  const std::size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  // A failed exchange loads the current g_peak into peak, so the loop ends either when this thread
  // has stored its total or when another has stored one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void release(void* p) {
  if (!p) return;
  // The size has to be read before the block is freed; afterwards the pointer may no longer be
  // used.
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

// Replacements for the global operators must stand outside any namespace, hence the gap between
// the two anonymous ones. They count every plain new in the program, the libraries' included.
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The compiler may call the sized forms instead, so they are replaced too. The size passed in is
// ignored, as release asks the allocator.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

// 200 tracks, 5,000 clips (every other one MIDI with 80 notes: 200,000 notes), 200 lanes.
const model::Project& big_project() {
  // Built once, on the first call. The benchmarks fetch it, or the text made from it, before their
  // loops, so building it is not part of an iteration's time or peak.
  static const model::Project p = [] {
    model::Project p = model::Project::new_("Big", 48000.0);
    for (int t = 0; t < 200; ++t) {
      auto track = model::Track::new_(t % 2 ? model::TrackKind::instrument : model::TrackKind::audio,
                                      "Track " + std::to_string(t), static_cast<std::size_t>(t));
      model::Plugin eq;
      eq.id = model::new_id("fx");
      eq.type = "eq";
      eq.name = "EQ";
      for (int k = 0; k < 12; ++k) eq.params["band" + std::to_string(k)] = k * 0.37;
      track.chain.push_back(eq);
      for (int c = 0; c < 25; ++c) {
        const double start = c * 4.0 + t * 0.001;
        // c runs from 0 to 24, so each track gets 12 MIDI clips (odd c) and 13 audio clips (even
        // c).
        if (c % 2) {
          std::vector<model::Note> notes;
          // The remainders keep the first two values within 36 to 83 and 64 to 123, inside MIDI's
          // range of 0 to 127.
          for (int n = 0; n < 80; ++n)
            notes.push_back({static_cast<std::uint8_t>(36 + n % 48),
                             static_cast<std::uint8_t>(64 + n % 60),
                             n * 0.25,
                             0.2 + (n % 7) * 0.013,
                             {}});
          track.clips.push_back(model::Clip::midi("Clip", std::move(notes), start, 3.5));
        } else {
          track.clips.push_back(model::Clip::audio("Audio", "ast_abcdef", start, 3.5));
        }
      }
      automation::Lane lane;
      lane.param = "volume";
      for (int k = 0; k < 200; ++k) lane.points.push_back({k * 0.5, -6.0 + (k % 13) * 0.75});
      track.automation.lanes.push_back(lane);
      p.tracks.push_back(std::move(track));
    }
    // Top up to exactly 200,000 notes: 200 tracks x 12 MIDI clips x 80 = 192,000, plus 8,000.
    for (int t = 0; t < 100; ++t) {
      // Index 1 is the first odd one, so this clip is a MIDI clip. The added notes begin at 20.0,
      // just after the last of the first 80 at 79 * 0.25 = 19.75.
      auto& notes = p.tracks[static_cast<std::size_t>(t)].clips[1].notes;
      for (int n = 0; n < 80; ++n) notes.push_back({60, 90, 20.0 + n * 0.25, 0.25, {}});
    }
    return p;
  }();
  return p;
}

const std::string& big_text() {
  static const std::string text = model::write_project(big_project());
  return text;
}

// Measures the peak of one iteration. The member initialiser reads g_live before the constructor
// body sets g_peak to it, and g_peak only rises from there, so the unsigned subtraction cannot
// wrap. Scopes must not overlap, since each one resets the shared peak.
struct PeakScope {
  std::size_t base = g_live.load();
  PeakScope() { g_peak.store(base); }
  double megabytes() const { return static_cast<double>(g_peak.load() - base) / 1e6; }
};

// All four benchmarks divide by the size of the same text, so their bytes per second compare
// directly. The peak is the last iteration's.
void finish(benchmark::State& state, double peak_mb) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_text().size()));
  state.counters["peak_MB"] = peak_mb;
  state.counters["text_MB"] = static_cast<double>(big_text().size()) / 1e6;
}

void BM_WriteProject(benchmark::State& state) {
  const auto& p = big_project();
  double peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    std::string s = model::write_project(p);
    benchmark::DoNotOptimize(s.data());
    // Read while the result is still alive, so the finished text counts towards the peak as well
    // as the working memory.
    peak = scope.megabytes();
  }
  finish(state, peak);
}

void BM_ReadProject(benchmark::State& state) {
  const auto& text = big_text();
  double peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    auto r = model::read_project(text);
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(&r);
    peak = scope.megabytes();
  }
  finish(state, peak);
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& text = big_text();
  double peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(&j);
    peak = scope.megabytes();
  }
  finish(state, peak);
}

void BM_NlohmannDump(benchmark::State& state) {
  // Parsed before the loop, so the tree belongs to each scope's base and the peak shows only what
  // the dump itself allocates.
  const auto j = nlohmann::json::parse(big_text());
  double peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    std::string s = j.dump(2);
    benchmark::DoNotOptimize(s.data());
    peak = scope.megabytes();
  }
  finish(state, peak);
}

BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
