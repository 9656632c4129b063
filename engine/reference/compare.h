#pragma once
// The comparison report of a mix profile against a reference profile: plain sentences on
// loudness, dynamics, tone, width and low end, and the numbers behind each. Pure; any thread.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/model/reference.h"

namespace reference {

// A run of neighbouring bands where the mix has clearly more (or less) than the reference.
struct ToneFinding {
  double from_hz = 0.0;
  double to_hz = 0.0;
  double difference_db = 0.0;  // the run's mean difference, unrounded
  std::string text;
};

// At most 5, in band order.
std::vector<ToneFinding> tone_findings(const Profile& mix, const Profile& ref);

// "across the whole range", "below 44 Hz", "above 2.2 kHz" or "at 150–500 Hz".
std::string range_phrase(double lo, double hi);

nlohmann::json compare(const Profile& mix, const Profile& ref);

}  // namespace reference
