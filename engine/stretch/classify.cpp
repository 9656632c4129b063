/*
 * Cuts the audio down to its most energetic excerpt, measures pitch and onset features there and
 * turns them into a mode through fixed thresholds. The pitch features look only at loud frames;
 * the onset feature compares the energy late in each gap between hits with the energy right after
 * the hit. The tests run in order, so the first that holds wins and poly remains when none does.
 * Decisions use the unrounded values, and rounding happens only for the report.
 */
#include "engine/stretch/classify.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/analysis/pitch.h"
#include "engine/analysis/spectra.h"

namespace stretch::classify {

namespace {

// Reported values: rounded in 32-bit float, halves away from zero; null when not finite.
nlohmann::json reported(double v, int decimals) {
  if (!std::isfinite(v)) return nullptr;
  // For example, 0.876 at two decimals becomes 87.6, rounds to 88 and is reported as 0.88.
  const float scale = std::pow(10.0f, static_cast<float>(decimals));
  return static_cast<double>(std::round(static_cast<float>(v) * scale) / scale);
}

// The loudest stretch of at most 8 s, on whole-second starts, scored on every 16th sample.
std::span<const float> loudest(std::span<const float> x, float sample_rate) {
  const auto L = static_cast<std::size_t>(8.0f * sample_rate);
  if (x.size() <= L) return x;
  const std::size_t step = std::max<std::size_t>(static_cast<std::size_t>(sample_rate), 1);
  std::size_t best_start = 0;
  double best = -1.0;
  // Only full windows compete: 10.5 s of audio tries starts 0, 1 and 2 s, so its last half second
  // is never scored. Equal scores keep the earliest start.
  for (std::size_t start = 0; start + L <= x.size(); start += step) {
    double score = 0.0;
    for (std::size_t i = start; i < start + L; i += 16) score += double(x[i]) * x[i];
    if (score > best) {
      best = score;
      best_start = start;
    }
  }
  return x.subspan(best_start, L);
}

}  // namespace

std::pair<Mode, nlohmann::json> classify(std::span<const float> samples, float sample_rate) {
  const std::span<const float> x = loudest(samples, sample_rate);
  const std::size_t L = x.size();
  const float dur = static_cast<float>(L) / sample_rate;
  // The negated test also catches NaN, which an empty input at rate zero would give.
  if (!(dur >= 0.15f)) return {Mode::poly, nlohmann::json{{"reason", "too short to tell"}}};

  const analysis::PitchTrack track = analysis::pitch_track(x, sample_rate);
  const std::size_t hop = std::max<std::uint64_t>(track.hop, 1);
  const std::vector<float>& f0 = track.hz;
  std::vector<float> energy(f0.size(), 0.0f);
  // The tiny floor keeps the threshold below above zero, so digital silence yields no loud frames.
  float emax = 1e-12f;
  for (std::size_t i = 0; i < f0.size(); ++i) {
    float e = 0.0f;
    const std::size_t end = std::min(i * hop + 2048, L);
    for (std::size_t k = i * hop; k < end; ++k) e += x[k] * x[k];
    energy[i] = e;
    emax = std::max(emax, e);
  }
  std::vector<std::size_t> loud;
  for (std::size_t i = 0; i < f0.size(); ++i) {
    if (energy[i] > 0.001f * emax) loud.push_back(i);
  }
  std::size_t voiced = 0;
  std::vector<float> pitches;
  for (std::size_t i : loud) {
    if (f0[i] > 0) {
      ++voiced;
      pitches.push_back(f0[i]);
    }
  }
  const double pitched_share =
      static_cast<double>(voiced) / static_cast<double>(std::max<std::size_t>(loud.size(), 1));
  std::size_t counted = 0, steady = 0;
  for (std::size_t k = 0; k + 1 < loud.size(); ++k) {
    const std::size_t a = loud[k], b = loud[k + 1];
    // Neighbours in the loud list may have quiet frames between them; only truly adjacent voiced
    // frames are compared.
    if (f0[a] > 0 && b == a + 1 && f0[b] > 0) {
      ++counted;
      // The distance is in semitones: 440 to 450 Hz is about 0.39 and steady, 440 to 455 Hz about
      // 0.58 and not.
      if (std::abs(12.0 * std::log2(double(f0[a]) / f0[b])) < 0.5) ++steady;
    }
  }
  const double steadiness = counted == 0 ? 0.0 : static_cast<double>(steady) / static_cast<double>(counted);
  std::sort(pitches.begin(), pitches.end());
  const double median_hz = pitches.empty() ? 0.0 : pitches[pitches.size() / 2];

  const std::vector<std::uint64_t> hits = analysis::onsets(x, sample_rate, 1.0f);
  const double per_second = static_cast<double>(hits.size()) / dur;
  std::vector<float> ratios;
  const auto min_gap = static_cast<std::uint64_t>(0.05f * sample_rate);
  for (std::size_t k = 0; k < hits.size(); ++k) {
    const std::uint64_t o = hits[k];
    const std::uint64_t n = k + 1 < hits.size() ? hits[k + 1] : L;
    // The order test comes first because the unsigned difference would wrap.
    if (n <= o || n - o < min_gap) continue;
    const std::uint64_t gap = n - o;
    auto mean_sq = [&](std::uint64_t from, std::uint64_t to) {
      double s = 0.0;
      for (std::uint64_t i = from; i < to; ++i) s += double(x[i]) * x[i];
      return to > from ? s / static_cast<double>(to - from) : 0.0;
    };
    // Means rather than sums, since the two parts differ in length: a gap of 8000 samples compares
    // its first 2000 with its last 4000.
    const double attack = mean_sq(o, o + gap / 4);
    if (attack <= 1e-10) continue;
    ratios.push_back(static_cast<float>(mean_sq(o + gap / 2, n) / attack));
  }
  std::sort(ratios.begin(), ratios.end());
  // Without a usable gap the ratio is 1, which fails both rhythmic tests below.
  const double tail = ratios.empty() ? 1.0 : ratios[ratios.size() / 2];
  const bool single_line = pitched_share > 0.75 && steadiness > 0.85;

  Mode mode = Mode::poly;
  if (per_second >= 1 && pitched_share < 0.6 && tail < 0.12) {
    mode = Mode::rhythmic;
  } else if (median_hz >= 140 && single_line) {
    mode = Mode::mono;
  } else if (tail < 0.05 && per_second >= 1.5) {
    mode = Mode::rhythmic;
  }
  nlohmann::json report = nlohmann::json::object();
  report["pitched_share"] = reported(pitched_share, 2);
  report["pitch_steadiness"] = reported(steadiness, 2);
  report["median_pitch_hz"] = reported(median_hz, 0);
  report["single_line"] = single_line;
  report["hits_per_second"] = reported(per_second, 1);
  report["tail_to_attack_energy"] = reported(tail, 3);
  return {mode, std::move(report)};
}

}  // namespace stretch::classify
