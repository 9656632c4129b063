#pragma once
// The drum hits of a separated recording: each onset of a drum stem becomes a slice with its
// level, how cleanly the stem carries it, how long it rings, its spectral shape, bleed and
// isolation, and a score within its class. Pure computation on the extraction job's thread;
// $BREAKER_EXTRACT_DUMP, when set, receives the hits as JSON.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace content::extract::hits {

using Channels = std::vector<std::vector<float>>;

inline constexpr std::size_t k_bands = 20;

struct Hit {
  uint64_t cls = 0;  // class index 0 … 5
  uint64_t start = 0;
  uint64_t len = 0;
  double peak_db = 0;
  double share = 0;
  double tail = 0;
  double decay_s = 0;
  double score = 0;
  double bleed_db = 0;
  std::array<double, k_bands> shape{};
  double iso_db = 0;
  uint64_t fade_out = 0;
  uint64_t fade_in = 0;
  bool from_mix = false;
};

// Index 0 … 5 to "kick", "snare", "tom", "hat", "cymbal", "perc".
const char* class_name(std::size_t cls);

std::vector<float> mono(const Channels& channels);
// Energy of the first `count` samples (Hann over at most 2048 points) in the 20 bands.
std::array<double, k_bands> band_energies(const float* x, std::size_t count);

// `stems` in class order (eight), `mix` the source at 44.1 kHz. Ordered by class, then onset.
std::vector<Hit> find_hits(const std::vector<Channels>& stems, const Channels& mix);

// One JSON array without spaces (the hit dump's form).
std::string hits_json(const std::vector<Hit>& hits);

}  // namespace content::extract::hits
