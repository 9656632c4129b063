/*
 * Makes wavetables from a fixed list of generator settings and hands out copies by key. On the
 * first request for a key, bake runs the generator, bends each frame's cycle through a waveshaper,
 * turns it back into harmonics and packs the frames. The finished table stays in a static map
 * under a mutex, so later requests only copy it.
 */
#include "engine/dsp/tide/baked.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "engine/dsp/tide/recipes.h"

namespace dsp::tide::presets {

namespace {

// How a baked table's frames were bent after the generator, as a resample of a distorted
// patch would bend them: 0 none, 1 tanh saturation, 2 triangle fold, 3 hard clip.
struct Baked {
  std::string_view key;
  std::string_view kind;
  std::array<float, 6> params;
  int shaper;
  float drive;
};

constexpr Baked kBaked[] = {
    {"Gnash", "growl", {2, 3, 0.5f, 0, 0, 0}, 1, 3.0f},
    {"Rivet_Gun", "metal", {7, 24, 2, 60, 1.5f, 0}, 2, 2.0f},
    {"Furnace", "fold", {2, 1, 6, 0.3f, 0, 0}, 3, 2.0f},
    {"Scrap_Metal", "fm", {1, 3.5f, 6, 7.1f, 2, 0.3f}, 2, 1.5f},
    {"Piston", "sync", {1, 1, 8, 0.2f, 0, 0}, 1, 4.0f},
    {"Anvil", "metal", {11, 16, 1, 40, 2, 0}, 1, 1.5f},
    {"Molar", "vocal", {5, 90, 14, 0.5f, 0, 0}, 1, 3.0f},
    {"Chatterbox", "vocal", {9, 110, 18, 0.3f, 0.1f, 0}, 2, 2.0f},
    {"Hydraulic", "comb", {0, 16, 2, 0.8f, 0, 0}, 1, 2.0f},
    {"Coil", "pd", {1, 0.9f, 8, 0, 0, 0}, 2, 1.5f},
    {"Laser_Grid", "additive", {32, 1, 1, 1, 3, 0}, 3, 3.0f},
    {"Bonesaw", "morph", {5, 7, 3, 1, 0, 0}, 1, 3.0f},
    {"Grinder", "crush", {0, 8, 3, 64, 6, 0}, 0, 1.0f},
    {"Clatter", "walk", {42, 48, 0.5f, 2, 0, 0}, 2, 2.0f},
    {"Maw", "growl", {6, 5, 0.8f, 0, 0, 0}, 2, 2.5f},
};

// Expects x scaled to a peak of 1. Dividing by tanh(drive) brings the saturated peak back to 1: at
// drive 3, an input of 0.5 gives 0.905 / 0.995, about 0.91.
float shape(int kind, float x, float drive) {
  switch (kind) {
    case 1:
      return std::tanh(drive * x) / std::tanh(drive);
    case 2:
      return tables::fold4(drive * x);
    case 3:
      return std::clamp(drive * x, -1.0f, 1.0f);
    default:
      return x;
  }
}

recipes::UserTable bake(const Baked& b) {
  auto spectra = recipes::recipe_spectra(b.kind, b.params, 32).value_or(std::vector<tables::Spectrum>{});
  for (auto& frame : spectra) {
    frame = tables::normalise(std::move(frame));
    // Shaper 0 keeps the normalised spectrum and skips the round trip through a cycle.
    if (b.shaper == 0) continue;
    std::vector<float> cycle = tables::cycle_from_spectrum(frame, tables::kBins - 1);
    // Scaling to the peak first makes the bend depend on drive alone, not on the frame's level.
    // The tiny starting value prevents a division by zero on a silent cycle.
    float peak = 1e-9f;
    for (float v : cycle) peak = std::max(peak, std::abs(v));
    for (float& v : cycle) v = shape(b.shaper, v / peak, b.drive);
    frame.assign(tables::kBins, {});
    tables::cycle_to_bins(cycle, frame, tables::kBins);
  }
  std::string name(b.key);
  for (char& c : name)
    if (c == '_') c = ' ';
  return recipes::UserTable::from_spectra_harm(name, "resampled for the " + name + " preset", spectra, 512);
}

}  // namespace

std::optional<recipes::UserTable> baked_table(std::string_view key) {
  static std::mutex lock;
  static std::map<std::string, recipes::UserTable, std::less<>> made;
  const auto it =
      std::find_if(std::begin(kBaked), std::end(kBaked), [&](const Baked& b) { return b.key == key; });
  if (it == std::end(kBaked)) return std::nullopt;
  // An unknown key has already returned without locking. Baking happens under the lock, so a
  // second thread asking for the same key waits and finds the table made.
  std::lock_guard guard(lock);
  auto found = made.find(key);
  if (found == made.end()) found = made.emplace(std::string(key), bake(*it)).first;
  return found->second;
}

}  // namespace dsp::tide::presets
