#pragma once
// Reference tracks: finished songs to compare the mix with, and their measured profiles.

#include <optional>
#include <string>
#include <vector>

namespace reference {

// Measured loudness, tone and width. The four band lists run in parallel.
struct Profile {
  double duration_s = 0.0;
  double integrated_lufs = 0.0;
  double true_peak_dbtp = 0.0;
  double loudness_range_lu = 0.0;
  double short_term_max_lufs = 0.0;
  double crest_db = 0.0;
  std::vector<float> band_hz;
  std::vector<float> spectrum_db;
  std::vector<float> width_db;
  std::vector<float> correlation;
  double width_overall_db = 0.0;
  double correlation_overall = 0.0;
  double low_side_db = 0.0;
  double low_correlation = 0.0;
  std::vector<float> short_term_lufs;
  double short_term_hop_s = 0.0;
  double loud_share = 0.0;

  bool operator==(const Profile&) const = default;
};

struct Reference {
  std::string id;
  std::string name;
  std::string asset;
  double offset = 0.0;  // reference time = timeline time + offset
  bool loop_enabled = false;
  double loop_start = 0.0;
  double loop_end = 0.0;
  std::optional<Profile> analysis;

  bool operator==(const Reference&) const = default;
};

}  // namespace reference
