#pragma once
// Beat tracking of a mono signal: overall tempo, beat times, downbeats, a local tempo curve,
// drift and two confidences. Onset curves of a 1024/256 transform, a harmonic-weighted
// autocorrelation with a log-tempo prior for the period, local re-estimates over sliding
// windows, beats placed by dynamic programming, then snapped to the transient detector's
// attacks, and the bar phase chosen from the low-frequency onsets.
//
// Pure: runs on the caller's thread (commands, jobs), keeps no state, reports no error text;
// no result when there is no steady beat to find. Samples that are not finite read as silence.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace analysis::beat {

struct Options {
  std::optional<double> bpm_hint;  // moves the tempo prior there and narrows it
  double min_bpm = 55;
  double max_bpm = 215;
  std::size_t beats_per_bar = 4;
};

struct Track {
  std::vector<double> beats;                           // seconds, ascending, at least 4
  std::vector<std::size_t> downbeats;                  // indices into beats, ascending
  std::vector<std::pair<double, double>> tempo_curve;  // (seconds, local bpm) per beat
  double bpm = 0;
  double confidence = 0;           // 0 … 1
  double downbeat_confidence = 0;  // 0 … 1
  double drift_percent = 0;        // (fastest - slowest local tempo) / bpm × 100
};

std::optional<Track> track(std::span<const float> samples, const Options& options, float sample_rate);

}  // namespace analysis::beat
