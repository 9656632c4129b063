#pragma once
// The measured profile of a stereo signal (a reference song, a section of one, or a render of
// the mix) and the five numbers by which two profiles differ. Pure functions: any thread, no
// state, never fail.

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <vector>

#include "engine/model/reference.h"

namespace reference {

// Mix minus reference.
struct Distance {
  double tone_rms_db = 0.0;  // over the bands that count: both above -60 dB, 40 Hz … 16 kHz
  double tone_max_db = 0.0;
  double loudness_lu = 0.0;
  double width_db = 0.0;         // side over mid above 150 Hz
  double low_end_side_db = 0.0;  // side over mid below 120 Hz

  // Each value to 0.01, a non-finite one as null.
  nlohmann::json json() const;
};

inline constexpr int k_profile_bands = 30;

// The 30 third-octave centres 1000 × 2^((k - 16) / 3), in 32-bit float.
std::vector<float> band_centres();

// What a silent signal of `duration_s` keeps.
Profile silent_profile(double duration_s);

// Uses the first min(left, right) samples; a mono caller passes the same samples twice.
Profile profile(std::span<const float> left, std::span<const float> right, float sample_rate);

Distance distance(const Profile& mix, const Profile& reference);

// The stored form: every field under its name, lists as arrays, non-finite numbers as null.
nlohmann::json profile_json(const Profile& p);

// A 32-bit list value in its shortest decimal form; null when not finite.
nlohmann::json num(float x);
// A double would be narrowed to a float here: a result's double is util::finite_or_null.
void num(double x) = delete;

}  // namespace reference
