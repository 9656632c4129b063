#pragma once
// Which pads an extracted kit gets: per drum class the clean and loud hits, split into
// several pads when they clearly form several sounds (k-means over spectral shape and decay),
// then named with fixed names and General MIDI notes. Pure; the same hits always give the
// same pads.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/extract/hits.h"

namespace content::extract::hits {

struct PadPlan {
  std::vector<Hit> hits;  // best first
  uint64_t cls = 0;
  uint64_t count = 0;
  double low_centroid_hz = 0;
  double median_decay_s = 0;
};

struct NamedPad {
  PadPlan pad;
  uint8_t note = 0;
  std::string name;
};

using Feature = std::vector<double>;

Feature feature_of(const Hit& h);
// (assignment, cost) of k clusters; k ≥ 1, at least one vector.
std::pair<std::vector<std::size_t>, double> kmeans(const std::vector<Feature>& x, std::size_t k);
std::vector<PadPlan> plan(const std::vector<Hit>& hits);
// The pads of one class in naming order with their notes and names; unnamed extras dropped.
std::vector<NamedPad> names(uint64_t cls, const std::vector<PadPlan>& pads);

}  // namespace content::extract::hits
