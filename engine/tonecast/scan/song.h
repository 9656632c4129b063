#pragma once
// The whole-song scan: where in the stereo picture a chosen guitar or bass plays, cut into
// stretches of one tone, scored, worded and grouped into at most eight candidate rigs.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/tonecast/scan/tone.h"
#include "engine/util/result.h"

namespace tonecast::song {

struct Traits {
  float notes_per_second = 0;
  float muted = 0;
  float sustained = 0;
  float single_notes = 0;
  float dynamics_db = 0;
  float register_octaves = 0;
};

struct Stretch {
  double start = 0;
  double end = 0;
  float pan = 0;
  std::string position;
  float confidence = 0;
  float info = 0;
  float usable_seconds = 0;
  std::string rig;
  std::string description;
  Traits traits;
  Tone tone;
  float level_db = 0;
  float likeness = 0;
  float purity = 0;
  float flux = 0;
  float low_share = 0;
  float sub_share = 0;
  std::vector<float> per_second;
  float angle = 0;
};

struct Candidate {
  std::string id;
  std::string name;
  std::string character;
  float pan = 0;
  std::string position;
  float seconds = 0;
  float usable_seconds = 0;
  float confidence = 0;
  float info = 0;
  float likeness = 0;
  bool enough = false;
  float need_seconds = 8.0f;
  std::string advice;
  std::vector<std::size_t> stretches;
};

struct ScanPosition {
  float pan = 0;
  std::string name;
  float share = 0;
  std::vector<float> presence;
};

struct ScanResult {
  double seconds = 0;
  std::string instrument;
  std::vector<float> presence;
  std::vector<float> clarity;
  std::vector<ScanPosition> positions;
  std::vector<Stretch> stretches;
  std::vector<Candidate> candidates;
  std::vector<std::string> notes;
  float need_seconds = 8.0f;
  double took_seconds = 0;
};

struct ScanInput {
  std::vector<float> left;
  std::vector<float> right;
  float rate = 48000;
  bool bass = false;
};

// (stage text, fraction 0..1), called on the scan's own thread.
using Progress = std::function<void(std::string_view, float)>;

// Blocking; fans out over scoped workers. Errors: the too-short text, "cancelled".
util::Result<ScanResult> scan(const ScanInput& input, const Progress& progress,
                              const std::atomic<bool>& cancel);

// The words of a pan value -1 … +1 and the pan of an angle.
std::string_view pan_word(float pan) noexcept;
float pan_of(float angle) noexcept;
// "<m>:<ss>".
std::string clock_text(double seconds);
// The tone word of a tone's two upper octave densities.
std::string_view tone_word(const Tone& tone, bool bass);

// Every segment scored into a stretch, or dropped when it holds under 2 s of activity.
std::vector<Stretch> score(const std::vector<Seg>& segs, const std::vector<Track>& tracks,
                           const stereo::Field& field, double duration, bool bass, BandRange range);

// Drops, in order, every stretch with likeness below 0.3 or a level of -22 dB or lower (or NaN).
void keep_clear_stretches(std::vector<Stretch>& stretches);
// One mark per stretch: set when a purer stretch elsewhere in the picture covers most of it.
std::vector<std::uint8_t> overlapped_weak(const std::vector<Stretch>& stretches);
// Per stretch: whether it carries a rig.
std::vector<std::uint8_t> non_empty_flags(const std::vector<Stretch>& stretches);
// Keeps, in order, the positions whose presence list holds a value above 0.
void positive_lists(std::vector<ScanPosition>& positions);

// Per index i of [first, end): 10·log10(max(part[i] / total[i], 1e-20)) dB where
// total[i] > 0.03 · reference, NaN elsewhere.
std::vector<float> ratio_db(std::span<const double> total, std::span<const double> part, double reference,
                            std::size_t first, std::size_t end);
// Per start d: the largest of -200 and values d … d + 4 (those that exist; NaN passed over).
std::vector<float> next_five_max(std::span<const std::size_t> starts, std::span<const float> values);
// (p[0] - base, p[1] - p[0], …), each divided by `divisor`.
std::vector<double> scaled_steps(std::span<const std::size_t> positions, std::size_t base, double divisor);
// base, then base plus the running sum of `counts`: one entry more than `counts`.
std::vector<double> running_offsets(double base, std::span<const float> counts);
// The indices of [first, end) whose flag is set.
std::vector<std::size_t> flagged_in_range(std::span<const std::uint8_t> flags, std::size_t first,
                                          std::size_t end);
// The indices of [first, end) whose entry equals `value`.
template <class T>
std::vector<std::size_t> equal_in_range(std::span<const T> list, std::size_t first, std::size_t end,
                                        const T& value) {
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < end; ++i)
    if (list[i] == value) out.push_back(i);
  return out;
}
// The indices whose value is at least 140.
std::vector<std::size_t> at_least_140(std::span<const std::size_t> indices, std::span<const float> values);
// The values at `indices` that are above 0.
std::vector<float> positive_at(std::span<const std::size_t> indices, std::span<const float> values);
// The values above reference - 40 (NaN never is).
std::vector<float> within_40_db(std::span<const float> values, float reference);
// Per frame i of [first, end): 10·log10(max(a[i] + b[i] + 1e-20, 1e-20)) dB.
std::vector<float> frame_levels(std::span<const float> a, std::span<const float> b, std::size_t first,
                                std::size_t end);
// The point numbers k of [first, end) with low <= 25·2^((k + offset)/6) < high.
std::vector<std::size_t> points_in_band(std::size_t first, std::size_t end, std::size_t offset, float low,
                                        float high);
// For each band i of [first, end): the points of `range` from base·2^i up to base·2^(i+1).
std::vector<std::vector<std::size_t>> octave_bands(std::size_t first, std::size_t end, float base,
                                                   BandRange range);
// For each point k of [first, end) in [low, high) (as points_in_band) whose validity value is
// finite: 10^(db[k] / 10).
std::vector<double> band_powers(std::size_t first, std::size_t end, std::size_t offset, float low, float high,
                                std::span<const float> validity, std::span<const float> db);
// The (position, value) events with start <= position < start + length, in order, each
// position made relative to `base`.
std::vector<std::pair<double, float>> events_in_window(std::span<const std::pair<double, float>> events,
                                                       double start, double length, double base);
// Per row: the sum of weight · values[index] over its (index, weight) pairs.
std::vector<double> sparse_sums(std::span<const std::vector<std::pair<std::size_t, float>>> rows,
                                std::span<const float> values);
// Windows of w frames every s frames over [first, end), the last cut at end: for each window
// whose flagged frames number at least w / 2, per point group the level
// 10·log10(max(sum + 1e-12, 1e-20)) dB of the group's energies over the window (frame-major,
// `points` a frame); -120 dB for an empty or missing group.
std::vector<std::array<double, 5>> window_band_levels(std::span<const std::uint8_t> flags,
                                                      std::span<const float> energies, std::size_t points,
                                                      std::span<const std::vector<std::size_t>> groups,
                                                      std::size_t w, std::size_t s, std::size_t first,
                                                      std::size_t end);
// Per i of [first, end), with hi = min(i + 1 + w, n) and lo = max(i - w, 0):
// (sums[hi] - sums[lo]) / (hi - lo); n is below the length of `sums`, and end at most n.
std::vector<float> window_slope(std::span<const double> sums, std::size_t w, std::size_t n, std::size_t first,
                                std::size_t end);

namespace scan_stage {
// The frames of [a, b) whose activity flag is set, ascending.
std::vector<std::size_t> active_frames(const Track& track, std::size_t a, std::size_t b);
// The positions k (0 … count - 1) of the band range whose centre 25·2^((first + k)/6) Hz lies
// in [low, high), ascending.
std::vector<std::size_t> bands_between(BandRange range, float low, float high);
// Five lists of band positions: bands_between(g·2^i, g·2^(i+1)) for i = 0 … 4.
std::vector<std::vector<std::size_t>> octave_groups(BandRange range, float g);
// The blocks of w frames from a on, below b, at least half active: per group the level
// 10·log10(max(sum + 1e-12, 1e-20)) dB of the track's band levels over the block's frames (up
// to b); -120 dB for a group with no bands. In block order.
std::vector<std::array<double, 5>> block_profiles(const Track& track, std::size_t a, std::size_t b,
                                                  std::size_t w,
                                                  const std::vector<std::vector<std::size_t>>& groups);
// Per frame of [a, b): 10·log10(max(own harmonic + own percussive + 1e-20, 1e-20)) dB.
std::vector<float> level_db(const Track& track, std::size_t a, std::size_t b);
// The purity of each step of s frames from a on, the last cut at b:
// min(sum own harmonic / max(sum beam power, 1e-30), 1).
std::vector<float> per_second(const Track& track, std::size_t a, std::size_t b, std::size_t s);
// Per neighbouring pair of the ascending onset frames: (later - earlier) / fps; empty for
// fewer than two onsets.
std::vector<double> onset_intervals(std::span<const std::size_t> onsets, double fps);
// Per onset o: the largest level of positions o … min(o + 5, length) - 1, from -200.
std::vector<float> onset_peaks(std::span<const std::size_t> onsets, std::span<const float> levels);
// The frames whose pitch estimate is at least 140 Hz, in order.
std::vector<std::size_t> pitched_frames(std::span<const std::size_t> frames, const Track& track);
// The pitch estimates of the frames that are above 0, in order.
std::vector<float> voiced_pitches(std::span<const std::size_t> frames, const Track& track);
// The finite values, in order (NaN and infinities left out).
std::vector<float> finite_values(std::span<const float> values);
// Drops, in order, every stretch with likeness below 0.3 or a level of -22 dB or lower (or NaN).
void keep_likely(std::vector<Stretch>& stretches);
// Drops, in order, every position that is never heard (no presence value above 0).
void keep_present_positions(std::vector<ScanPosition>& positions);
// One mark per stretch: set when a purer stretch elsewhere in the picture covers most of it.
std::vector<std::uint8_t> leakage_marks(const std::vector<Stretch>& stretches);
// Per stretch: whether its rig text is non-empty.
std::vector<std::uint8_t> rig_marks(const std::vector<Stretch>& stretches);
// The indices of the stretches labelled `label`, ascending.
std::vector<std::size_t> group_members(const std::vector<std::size_t>& labels, std::size_t label);
// Per position: how many marked elements come before it (its index once the others go).
std::vector<std::size_t> renumber_kept(const std::vector<std::uint8_t>& keep);
// `members` through `renumber`, same order.
std::vector<std::size_t> remap_members(const std::vector<std::size_t>& members,
                                       const std::vector<std::size_t>& renumber);
// Removes, in place and in order, the elements whose mark is set.
template <class T>
void drop_marked(std::vector<T>& list, const std::vector<std::uint8_t>& marks) {
  std::size_t k = 0;
  std::erase_if(list, [&](const T&) { return marks[k++] != 0; });
}
// Keeps, in place and in order, only the elements whose mark is set.
template <class T>
void keep_marked(std::vector<T>& list, const std::vector<std::uint8_t>& marks) {
  std::size_t k = 0;
  std::erase_if(list, [&](const T&) { return marks[k++] == 0; });
}
// The level and likeness filter, then the leakage filter.
void filter(std::vector<Stretch>& stretches);
// Clusters, ranks and names the candidates; leaves only their members in `stretches`.
std::vector<Candidate> group(std::vector<Stretch>& stretches, bool bass);
// The candidates of the final group labels (one per stretch): ranked, at most eight, named and
// advised, each member's rig set; only the kept members stay in `stretches`.
std::vector<Candidate> build_candidates(std::vector<Stretch>& stretches,
                                        const std::vector<std::size_t>& label, bool bass);
}  // namespace scan_stage

}  // namespace tonecast::song
