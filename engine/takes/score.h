#pragma once
// Take scoring: each audio take of a group is analysed once over the group's range (levels on
// 10 ms frames, onsets, a pitch track and its notes), phrases are found where the takes agree
// there is sound, and every take is then judged phrase by phrase (see judge.h). Command
// thread, under the engine lock; sequential, nothing cached between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/pitch.h"
#include "engine/graph/tables.h"
#include "engine/model/takes.h"
#include "engine/tempo/tempo_map.h"

namespace takes::score {

// Seconds per analysis frame of the pitch and level curves that scoring reads.
inline constexpr double k_frame = 0.01;

struct Material {
  enum Value : std::uint8_t { vocal = 0, instrument = 1, bass = 2, drums = 3 };
  Value value = vocal;

  static std::optional<Material> parse(std::string_view text);
  static std::optional<Material> from_track(std::string_view track_name);
  const char* name() const noexcept;
  // Default weights and timing shares of the material.
  double pitch_weight() const noexcept;
  double timing_weight() const noexcept;
  double consistency_weight() const noexcept;
  double grid_share() const noexcept;
  double consensus_share() const noexcept;
  // Length of the phrase unit in bars, and the word a timing reason counts in.
  double unit_bars() const noexcept;
  const char* timing_word() const noexcept;
  bool operator==(const Material&) const = default;
};

struct Options {
  std::optional<double> pitch;
  std::optional<double> timing;
  std::optional<double> consistency;
  std::vector<std::uint64_t> scale;  // semitone offsets from the key
  tempo::TempoMap tempo{120.0, 4, 4};
  double grid_beats = 0.25;
  double grid_seconds = 0.125;
  double bar_seconds = 2.0;
  std::int32_t key = 0;  // pitch class 0 (C) … 11
  double origin = 0.0;   // timeline seconds of group time 0
  double stay = 0.2;
  std::optional<Material> material;
};

// One take analysed over the whole range; frame k stands for range start + k × 10 ms.
struct TakeTrack {
  std::vector<float> samples;
  std::vector<double> levels;
  std::vector<bool> mask;
  std::vector<double> onsets;  // seconds from the range start
  std::vector<float> pitch;    // MIDI per pitch frame, 0 unvoiced
  std::vector<analysis::SungNote> notes;
  std::size_t first = 0;
  std::size_t stop = 0;
  double ref_level = 1e-6;
  double pitch_rate = 1.0;
  double pitch_sample_rate = 1.0;
  bool usable = false;
};

// Group time, seconds.
struct Phrase {
  double sounds_from = 0;
  double sounds_to = 0;
  double start = 0;
  double end = 0;
  double gap = 0;
};

struct Cell {
  std::optional<double> pitch_cents;
  std::optional<double> pitch_error;
  std::optional<double> timing_ms;
  std::optional<double> timing_error;
  std::vector<std::string> reasons;
  double score = 0;
  double level_db = 0;
  double missing_seconds = 0;
  std::uint64_t pops = 0;
  double noise_db = 0;
  bool empty = false;
  bool clipped = false;
};

struct Analysis {
  std::vector<Phrase> phrases;
  std::vector<std::vector<Cell>> cells;  // per phrase, per take in take order
  double pitch_weight = 0;
  double timing_weight = 0;
  double consistency_weight = 0;
  Material material;
};

// The 10 ms frame grid of one scoring run.
struct Frames {
  std::size_t hop = 1;
  std::size_t count = 0;
  double start = 0;  // range start, group time

  std::size_t at(double t) const noexcept;  // time → frame index, rounded, at most count
};

// Middle value (mean of the two middle ones); 0 for none.
double median(std::vector<double> values);

// `track_name` guesses the material when the options name none. Range s0 … s1 in group time.
Analysis analyze(const TakeGroup& group, const graph::AudioTable& assets, std::string_view track_name,
                 const Options& options, double rate, double s0, double s1);

}  // namespace takes::score
