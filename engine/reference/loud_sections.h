#pragma once
// Where a reference's loud passages lie, from its short-term loudness curve, and the JSON form
// of one reference as the reference commands answer it. Pure; any thread.

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/model/reference.h"

namespace reference {

struct LoudSection {
  double start = 0.0;  // seconds in the reference file
  double end = 0.0;
  float peak = 0.0f;  // the loudest short-term value inside, LUFS
};

// In time order; none for a curve under 4 values or one that varies by less than 2 dB.
std::vector<LoudSection> loud_sections(const Profile& profile);

// The reference with "selected" as given; with a profile also its duration, its first 8 loud
// sections and the profile itself.
nlohmann::json reference_json(const Reference& ref, bool selected);

}  // namespace reference
