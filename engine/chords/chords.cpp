/*
 * Turns audio into a chord list by way of pitch-class energy. Overlapping spectra are folded into
 * treble and bass chroma, the frames are summed into slots of a fixed number of beats, and each
 * slot is scored against 24 major and minor triads. detect tries four starting offsets for the
 * slot grid, keeps the one whose chords fit best, and lets smooth pick a path through the scores
 * that does not flicker. Neighbouring slots with the same chord are then merged.
 */
#include "engine/chords/chords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/numbers.h"
#include "engine/analysis/spectra.h"
#include "engine/theory/pitch.h"

namespace chords {

namespace {

// The long window buys pitch resolution: at 44100 Hz the bins lie about 2.7 Hz apart, while a
// semitone at 110 Hz spans about 6.5 Hz. grid repeats half this window and the hop as 8192 and
// 2048, so they have to change together.
constexpr std::size_t k_window = 16384;
constexpr std::size_t k_hop = 2048;
constexpr std::size_t k_states = 24;  // 2r major on r, 2r + 1 minor on r
// A chord that interrupts another for a while pays this twice, so it must outscore it by more than
// 0.12 in total.
constexpr double k_change_cost = 0.06;

// 12 treble chroma bins, then 12 bass bins.
using Profile = std::array<float, 24>;
using Scores = std::array<double, k_states>;

struct BandBin {
  std::size_t bin;
  int pc;
  float weight;
};

// The bins of [lo, hi] Hz that lie near a semitone, with the pitch class and weight they add to.
std::vector<BandBin> band(float sample_rate, double lo, double hi) {
  std::vector<BandBin> out;
  for (std::size_t b = 1; b <= k_window / 2; ++b) {
    const double f = static_cast<double>(b) * sample_rate / static_cast<double>(k_window);
    if (f < lo || f > hi) continue;
    // Fractional MIDI note number, with 440 Hz at 69.
    const double m = 12.0 * std::log2(f / 440.0) + 69.0;
    const double d = std::abs(m - std::round(m));
    // Bins between two notes are dropped. The rest weigh 1 at the exact pitch, falling towards
    // 0.2: 445 Hz is about 0.2 semitones sharp of A and weighs about 0.6.
    if (d >= 0.4) continue;
    out.push_back({b, theory::wrap(static_cast<int>(std::round(m)), 12), static_cast<float>(1.0 - 2.0 * d)});
  }
  return out;
}

// Adds each band bin's weighted power to its pitch class.
void add_band(const std::vector<BandBin>& bins, const float* power, float* chroma) {
  for (const BandBin& b : bins) chroma[b.pc] += b.weight * power[b.bin];
}

std::vector<Profile> chroma_frames(std::span<const float> samples, float sample_rate, std::size_t frames) {
  // The bands overlap from 110 to 210 Hz, so bins there count in both halves of the profile.
  const std::vector<BandBin> treble = band(sample_rate, 110.0, 1600.0);
  const std::vector<BandBin> bass = band(sample_rate, 38.0, 210.0);
  analysis::FrameSpectra spectra(k_window);
  std::vector<Profile> out(frames, Profile{});
  for (std::size_t f = 0; f < frames; ++f) {
    spectra.run(samples.data() + f * k_hop);
    add_band(treble, spectra.power(), out[f].data());
    add_band(bass, spectra.power(), out[f].data() + 12);
  }
  return out;
}

Scores slot_scores(const Profile& p) {
  Scores out{};
  double treble = 0.0, bass = 0.0;
  for (int i = 0; i < 12; ++i)
    treble += p[static_cast<std::size_t>(i)], bass += p[static_cast<std::size_t>(12 + i)];
  // A slot without treble energy scores 0 for all chords; this also avoids the division by zero
  // below.
  if (!(treble > 0.0)) return out;
  std::array<double, 12> t{}, b{};
  double s = 0.0;
  for (std::size_t i = 0; i < 12; ++i) {
    // The square root keeps one loud note from drowning the others.
    t[i] = std::sqrt(p[i] / treble);
    s += t[i];
    b[i] = bass > 0.0 ? p[12 + i] / bass : 0.0;
  }
  auto at = [](const std::array<double, 12>& v, int i) {
    return v[static_cast<std::size_t>(theory::wrap(i, 12))];
  };
  for (int r = 0; r < 12; ++r) {
    const double low = 0.6 * at(b, r) + 0.1 * at(b, r + 7);
    // With equal C, E and G and all the bass on C, C major gets 1 + 0.6 = 1.6. C minor loses half
    // a share for the E and gets 0.5 + 0.6 = 1.1.
    out[static_cast<std::size_t>(2 * r)] =
        (at(t, r) + at(t, r + 4) + at(t, r + 7) - 0.5 * at(t, r + 3)) / s + low;
    out[static_cast<std::size_t>(2 * r + 1)] =
        (at(t, r) + at(t, r + 3) + at(t, r + 7) - 0.5 * at(t, r + 4)) / s + low;
  }
  return out;
}

struct Grid {
  std::vector<Scores> scores;
  std::vector<double> energy;
  double quality = 0.0;
};

Grid grid(const std::vector<Profile>& frames, double slot_samples, double offset) {
  const double last = 8192.0 + 2048.0 * static_cast<double>(frames.size() - 1);
  const auto n = static_cast<std::size_t>(std::max(std::ceil((last - offset) / slot_samples), 1.0));
  std::vector<Profile> slots(n, Profile{});
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const double centre = 8192.0 + 2048.0 * static_cast<double>(f);
    // Frames before the offset belong to no slot; detect stretches the first chord back over them.
    if (centre < offset) continue;
    // A last frame exactly on a slot boundary would index one past the end, hence the clamp.
    const auto slot = std::min(static_cast<std::size_t>(std::floor((centre - offset) / slot_samples)), n - 1);
    for (std::size_t i = 0; i < 24; ++i) slots[slot][i] += frames[f][i];
  }
  Grid out;
  double weighted = 0.0, weights = 0.0;
  for (const Profile& p : slots) {
    double e = 0.0;
    for (const float v : p) e += v;
    out.energy.push_back(e);
    out.scores.push_back(slot_scores(p));
    const double best = *std::max_element(out.scores.back().begin(), out.scores.back().end());
    weighted += std::sqrt(e) * std::max(0.0, best);
    weights += std::sqrt(e);
  }
  out.quality = weighted / std::max(weights, 1e-12);
  return out;
}

// The most likely state per slot, changes between slots costing a little.
std::vector<std::size_t> smooth(const std::vector<Scores>& emission) {
  const std::size_t n = emission.size();
  std::vector<Scores> value(n);
  std::vector<std::array<std::uint8_t, k_states>> from(n);
  value[0] = emission[0];
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = 0; j < k_states; ++j) {
      // Staying is free and wins ties, so a change needs a real gain.
      double best = value[i - 1][j];
      std::size_t pred = j;
      for (std::size_t k = 0; k < k_states; ++k) {
        if (k != j && value[i - 1][k] - k_change_cost > best)
          best = value[i - 1][k] - k_change_cost, pred = k;
      }
      value[i][j] = emission[i][j] + best;
      from[i][j] = static_cast<std::uint8_t>(pred);
    }
  }
  std::vector<std::size_t> states(n);
  std::size_t last = 0;
  for (std::size_t j = 0; j < k_states; ++j) {
    if (value[n - 1][j] >= value[n - 1][last]) last = j;
  }
  states[n - 1] = last;
  for (std::size_t i = n - 1; i > 0; --i) states[i - 1] = from[i][states[i]];
  return states;
}

}  // namespace

std::optional<std::vector<Chord>> detect(std::span<const float> input, float sample_rate, double tempo,
                                         double slot_beats) {
  const std::size_t frames = analysis::frame_count(input.size(), k_window, k_hop);
  if (!(tempo > 0.0) || frames < 4) return std::nullopt;
  std::vector<float> clean;
  const std::span<const float> samples = analysis::finite_samples(input, clean);
  const std::vector<Profile> profiles = chroma_frames(samples, sample_rate, frames);

  const double slot_samples = slot_beats * 60.0 / tempo * sample_rate;
  Grid chosen;
  int phase = 0;
  for (int s = 0; s < 4; ++s) {
    // Shifts the grid by quarters of a slot. A later shift must win by more than 0.01, which
    // favours the earlier one when they are nearly equal.
    Grid g = grid(profiles, slot_samples, 0.25 * s * slot_samples);
    if (s == 0 || g.quality > chosen.quality + 0.01) chosen = std::move(g), phase = s;
  }

  std::vector<double> sorted = chosen.energy;
  std::sort(sorted.begin(), sorted.end());
  if (!(sorted.back() > 0.0)) return std::nullopt;
  const double median = sorted[sorted.size() / 2];
  std::vector<Scores> emission = chosen.scores;
  for (std::size_t i = 0; i < emission.size(); ++i) {
    // Near-silent slots get equal scores for all states, so smoothing carries a neighbouring chord
    // through them.
    if (chosen.energy[i] <= 0.003 * median) emission[i].fill(0.0);
  }
  const std::vector<std::size_t> states = smooth(emission);

  const double offset = slot_beats * phase / 4.0;
  std::vector<Chord> out;
  for (std::size_t i = 0; i < states.size(); ++i) {
    // With 4-beat slots and phase 1, the first chord covers beats 0 to 5 and the second slot
    // starts at 5.
    const double start = i == 0 ? 0.0 : offset + static_cast<double>(i) * slot_beats;
    const double length = i == 0 ? offset + slot_beats : slot_beats;
    if (i > 0 && states[i] == states[i - 1]) {
      out.back().length += length;
      continue;
    }
    out.push_back({start, length, static_cast<int>(states[i] / 2), states[i] % 2 == 1});
  }
  return out;
}

nlohmann::json to_json(const std::vector<Chord>& chords) {
  auto number = [](double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); };
  nlohmann::json out = nlohmann::json::array();
  for (const Chord& c : chords) {
    out.push_back({{"start_beat", number(c.start)},
                   {"beats", number(c.length)},
                   {"chord", theory::SHARP_NAMES[static_cast<std::size_t>(theory::wrap(c.root, 12))].name() +
                                 (c.minor ? "m" : "")}});
  }
  return out;
}

}  // namespace chords
