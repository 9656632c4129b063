// The command palette per keystroke: 2,000 entries (actions, tracks with devices, sounds)
// built, scored and ranked for each prefix of a typed query. Goal: p99 under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/model/project.h"
#include "ui/actions/entries.h"
#include "ui/actions/match.h"
#include "ui/actions/menu.h"
#include "ui/actions/selection.h"

namespace {

// Owns everything the palette input points to, so a Fixture has to outlive any PaletteInput built
// on it.
struct Fixture {
  model::Project project = model::Project::new_("Bench", 48000);
  app::app::Selection selection;
  app::menu::MenuBar menu = app::menu::build_menu_bar();
  std::vector<app::palette::SoundOffer> sounds;
  Fixture() {
    // 100 tracks with an instrument and 3 inserts (500 offers), 1,400 sounds, ~120 actions and
    // menu items: about 2,000 entries.
    static const char* const names[] = {"Drums",  "Bass", "Keys", "Vocals",
                                        "Guitar", "Pad",  "Lead", "Strings"};
    for (int t = 0; t < 100; ++t) {
      model::Track tr;
      tr.id = "t" + std::to_string(t);
      tr.name = std::string(names[t % 8]) + " " + std::to_string(t);
      tr.kind = model::TrackKind::instrument;
      tr.instrument = model::Plugin{};
      tr.instrument->id = tr.id + "i";
      tr.instrument->name = "Poly Synth";
      for (const char* fx : {"Compressor", "Equalizer", "Plate Reverb"}) {
        tr.chain.emplace_back();
        // Prefixing the track id keeps insert ids distinct between tracks: track 3 gets
        // "t3Compressor". A second insert of the same name on one track would repeat an id.
        tr.chain.back().id = tr.id + fx;
        tr.chain.back().name = fx;
      }
      project.tracks.push_back(std::move(tr));
    }
    static const char* const kinds[] = {"instrument", "effect_preset", "chain", "audio", "kit", "pattern"};
    // 6 kinds and 17 categories share no factor, so a kind and category pair recurs only after 102
    // sounds.
    for (int s = 0; s < 1400; ++s)
      sounds.push_back({"s" + std::to_string(s), "Sound Number " + std::to_string(s) + " Warm Tape",
                        kinds[s % 6], "Category " + std::to_string(s % 17), "warm analog lofi dusty"});
  }
};

void BM_PaletteKeystroke(benchmark::State& state) {
  Fixture f;
  // Holds plain pointers into the fixture, which is built before the timed loop so its cost stays
  // out of the samples.
  app::palette::PaletteInput in;
  in.project = &f.project;
  in.selection = &f.selection;
  in.menu = &f.menu;
  in.sounds = &f.sounds;
  const std::string typed = "duplicate track";
  std::size_t n = 1;
  // One sample per keystroke, since the library's own result is a mean and cannot give the p99.
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto entries = app::palette::palette_entries(in, typed.substr(0, n));
    benchmark::DoNotOptimize(entries.data());
    // The clock is read before the value is appended, so growth of the vector falls outside the
    // sample.
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    // Cycles the prefix length through 1 to 15: 14 gives 15, then 15 % 15 + 1 returns to 1. The
    // empty query is never timed.
    n = n % typed.size() + 1;
  }
  // The percentile lookups below index by rank and need ascending order.
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  // With 200 samples this reads index 198, the second largest.
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_MatchScore(benchmark::State& state) {
  // Split once outside the loop, so the timing covers scoring alone.
  const auto words = app::palette::query_words("dup tr");
  for (auto _ : state)
    benchmark::DoNotOptimize(app::palette::match_score(words, "Duplicate Track Edit Copy"));
}
BENCHMARK(BM_MatchScore);

}  // namespace
BENCHMARK_MAIN();
