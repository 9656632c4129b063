// Measures the calibrated output level of Tide factory presets (the fifth header field, kept in
// scripts/tide/preset_levels.tsv). Each preset is loaded as a user loads it (the patch program
// {"preset": name}, its baked tables in the user slots), played at 0 dB with the soft clip off
// as a chord at velocity 90 (drums: C4 alone; patches with a voice limit: the root alone), and held for the
// render. Its level puts the loudest 10 ms (512 frames at 48 kHz) at -18 dBFS RMS, lowered
// where that would lift the peak above -3 dBFS, where the soft clip begins.
//
// Built on demand, never by the test run:
//   cmake --build build -j3 --target tide_preset_levels
//   build/tests/engine/dsp/tide/tide_preset_levels [--seconds S] [name ...]
// prints "name<TAB>level" for the named presets (all of them without names), in text order.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/dsp/tide/baked.h"
#include "engine/dsp/tide/patch_edit.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/tide.h"
#include "tests/engine/dsp/tide/preset_measure.h"

namespace {

using namespace dsp::tide;

constexpr float kRate = 48000;
constexpr std::size_t kBlock = 512;
constexpr double kTargetRmsDb = -18, kPeakCeilingDb = -3;

struct Level {
  double loudest_db = -300, peak_db = -300;
};

// The loudest block and the peak of `p` rendered at 0 dB for `seconds`; none when it cannot be
// loaded.
std::optional<Level> render(const presets::Preset& p, double seconds) {
  dsp::ParamMap map;
  const auto loaded = patch::apply(map, nlohmann::json{{"preset", p.name}});
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s: %s\n", p.name.c_str(), loaded.error().c_str());
    return std::nullopt;
  }
  patch::State state;
  state.preset = p.name;
  if (!p.tables.empty()) {
    state.three_slots();
    for (std::size_t k = 0; k < p.tables.size() && k < patch::kUserSlots; ++k)
      state.user[k] = presets::baked_table(p.tables[k]);
  }
  map["level_db"] = 0;  // absent, it would be the row default (-6 dB)
  map["soft_clip"] = 0;
  Tide tide;
  tide.prepare(kRate, kBlock);
  const auto text = state.encode();
  tide.set_state(text ? std::optional<std::string_view>(*text) : std::nullopt);
  tide.set_params(map);
  tide.reset();
  const auto played = tide_test::measure(tide, tide_test::preset_chord(p),
                                         std::size_t(std::ceil(seconds * kRate / double(kBlock))), kBlock);
  return Level{played.loudest_db(), played.peak_db()};
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 4;
  std::set<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      wanted.insert(arg);
    }
  }
  const auto& list = presets::all();
  if (list.empty()) {
    std::fprintf(stderr, "the factory preset text does not parse\n");
    return 1;
  }
  std::set<std::string> found;
  int status = 0;
  for (const auto& p : list) {
    if (!wanted.empty() && !wanted.contains(p.name)) continue;
    found.insert(p.name);
    const auto level = render(p, seconds);
    if (!level) {
      status = 1;
      continue;
    }
    double db = std::min(kTargetRmsDb - level->loudest_db, kPeakCeilingDb - level->peak_db);
    db = std::clamp(std::round(db * 10) / 10, -36.0, 24.0);
    if (db == 0) db = 0;  // no "-0.0"
    std::printf("%s\t%.1f\n", p.name.c_str(), db);
  }
  for (const auto& name : wanted)
    if (!found.contains(name)) {
      std::fprintf(stderr, "no factory preset '%s'\n", name.c_str());
      status = 1;
    }
  return status;
}
