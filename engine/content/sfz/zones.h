#pragma once
// Turning the accepted regions of one articulation into manifest key zones: per key the
// regions that sound there, the velocity axis cut into layers of identical region sets,
// neighbouring keys with the same layers merged, a root chosen per zone, and each region made
// a sample with its tuning, gain, loop and trim. Pure; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/sampled/format.h"

namespace dsp::sampled::sfz {

enum class Trigger { attack, release, legato };

struct UsedRegion {
  std::filesystem::path path;
  std::string label;
  std::optional<std::array<std::uint64_t, 2>> loop;  // start, end (exclusive)
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> end;
  std::optional<float> release;  // seconds
  double root = 60;
  double cents = 0;
  double keytrack = 100;  // cents per key
  std::int32_t seq = 1;
  std::int32_t rand = 0;
  float gain_db = 0;
  std::optional<std::uint8_t> sw_last;
  bool one_shot = false;
  Trigger trigger = Trigger::attack;
  std::uint8_t lokey = 0, hikey = 127;
  std::uint8_t lovel = 1, hivel = 127;
};

using Tally = std::map<std::string, std::uint64_t>;

// The zones of the regions `which` (places in `regions`, in region order), ascending by key.
std::vector<dsp::sampled::format::Zone> build_zones(const std::vector<UsedRegion>& regions,
                                                    const std::vector<std::size_t>& which, Tally& tally);

}  // namespace dsp::sampled::sfz
