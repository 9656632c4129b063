/*
 * Turns a mono recording into slices in two stages. `slice_audio` measures the peak and the pitch
 * track, then lets `by_notes`, `by_transients` or `by_grid` propose spans in samples. It filters
 * and ranks those spans, and only then moves the starts and converts to seconds. The level
 * thresholds in this code are fractions of the peak, and one pitch track serves both to find the
 * notes and to give each slice its pitch.
 */
#include "engine/process/chop_cut.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "engine/analysis/pitch.h"
#include "engine/analysis/spectra.h"

namespace dsp::chop {
namespace {

using Span = std::pair<std::uint64_t, std::uint64_t>;  // start, end (exclusive), samples

std::uint64_t samples_of(double seconds, float rate) { return static_cast<std::uint64_t>(seconds * rate); }

double rms(std::span<const float> x, const Span& s) {
  if (s.second <= s.first) return 0.0;
  double sum = 0;
  for (std::uint64_t i = s.first; i < s.second; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(s.second - s.first));
}

std::vector<Span> by_transients(std::span<const float> x, float rate, float peak) {
  std::vector<std::uint64_t> starts = analysis::onsets(x, rate, 1.0f);
  const std::uint64_t len = x.size();
  // When the first onset comes later than 50 ms, or there is none, the first sample above 3 % of
  // the peak becomes an extra start, so a soft opening is not lost. It goes in only if it precedes
  // the first onset, which keeps the order the loop below needs.
  if (starts.empty() || starts.front() > samples_of(0.05, rate)) {
    const float level = 0.03f * peak;
    for (std::uint64_t i = 0; i < len; ++i) {
      if (std::abs(x[i]) > level) {
        if (starts.empty() || i < starts.front()) starts.insert(starts.begin(), i);
        break;
      }
    }
  }
  std::vector<Span> out;
  const float quiet = 0.0056f * peak;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::uint64_t a = std::min(starts[k], len);
    const std::uint64_t limit = k + 1 < starts.size() ? std::min(starts[k + 1], len) : len;
    std::uint64_t end = a + 512;
    // Searches back from the next start for the last sample above 0.56 % of the peak and ends the
    // cut 512 samples after it, which trims silence but leaves some decay. With a start of 1000, a
    // limit of 9000 and the last such sample at 5000, the cut ends at 5512. With no such sample
    // the end stays at start + 512; the limit caps both.
    for (std::uint64_t i = limit; i > a; --i) {
      if (std::abs(x[i - 1]) > quiet) {
        end = i - 1 + 512;
        break;
      }
    }
    out.emplace_back(a, std::min(end, limit));
  }
  return out;
}

std::vector<Span> by_notes(std::span<const float> x, float rate,
                           const std::vector<analysis::SungNote>& notes) {
  const std::vector<std::uint64_t> onsets = analysis::onsets(x, rate, 1.0f);
  const std::uint64_t after = samples_of(0.02, rate), before = samples_of(0.12, rate);
  const std::uint64_t lead = samples_of(0.03, rate), tail = samples_of(0.05, rate);
  std::vector<Span> out;
  std::uint64_t prev_end = 0;
  for (const analysis::SungNote& n : notes) {
    std::optional<std::uint64_t> start;
    // Going backwards picks the latest onset between 120 ms before and 20 ms after the note's
    // start: 42240 to 48960 for a note at 48000 and 48 kHz. Both tests add rather than subtract,
    // since unsigned positions would wrap near 0.
    for (auto it = onsets.rbegin(); it != onsets.rend(); ++it) {
      if (*it <= n.start + after && *it + before >= n.start) {
        start = *it;
        break;
      }
    }
    std::uint64_t s = start ? *start : (n.start > lead ? n.start - lead : 0);
    // A start inside the previous cut moves to that cut's end; if nothing remains, the note is
    // dropped.
    if (!out.empty() && s < prev_end) s = prev_end;
    const std::uint64_t e = std::min<std::uint64_t>(n.end + tail, x.size());
    if (e > s) {
      out.emplace_back(s, e);
      prev_end = e;
    }
  }
  return out;
}

std::vector<Span> by_grid(std::span<const float> x, float rate, const Grid& g) {
  const double beats = std::max(g.beats, 0.0625), bpm = std::max(g.bpm, 20.0);
  // A step longer than the recording is one cut; the bound keeps a huge grid a whole count.
  const double frames = std::min(beats * 60.0 / bpm * rate, static_cast<double>(x.size()) + 1.0);
  // Half a beat at 120 bpm and 48 kHz gives 12000 samples. The 30 ms minimum stops a tiny grid
  // from producing a flood of cuts, and a step of 0 would never advance the loop.
  const std::uint64_t step = std::max(static_cast<std::uint64_t>(frames), samples_of(0.03, rate));
  std::vector<Span> out;
  if (step == 0) return out;
  for (std::uint64_t s = 0; s < x.size(); s += step)
    out.emplace_back(s, std::min<std::uint64_t>(s + step, x.size()));
  return out;
}

// The rising zero crossing nearest `start` within `w` samples (the earlier of two as near).
std::uint64_t snap_to_crossing(std::span<const float> x, std::uint64_t start, std::uint64_t w) {
  // The lower bound is at least 1 because the test reads the sample before `i`.
  const std::uint64_t lo = std::max<std::uint64_t>(start > w ? start - w : 0, 1);
  const std::uint64_t hi = std::min<std::uint64_t>(start + w, x.size());
  std::optional<std::uint64_t> best;
  for (std::uint64_t i = lo; i < hi; ++i) {
    if (!(x[i] > 0.0f && x[i - 1] <= 0.0f)) continue;
    const std::uint64_t d = i > start ? i - start : start - i;
    if (!best || d < (*best > start ? *best - start : start - *best)) best = i;
  }
  return best.value_or(start);
}

}  // namespace

std::optional<float> pitch_of(const analysis::PitchTrack& track, std::uint64_t start, std::uint64_t end) {
  const std::uint64_t hop = std::max<std::uint64_t>(track.hop, 1);
  const std::uint64_t a = start / hop;
  const std::uint64_t b = std::min<std::uint64_t>(end / hop, track.hz.size());
  std::vector<float> voiced;
  for (std::uint64_t i = a; i < b; ++i)
    if (track.hz[i] > 0) voiced.push_back(12.0f * std::log2(track.hz[i] / 440.0f) + 69.0f);
  // Unvoiced frames count towards the total, so a span of 20 frames needs 6 voiced ones.
  const std::uint64_t frames = b > a ? b - a : 0;
  if (voiced.size() < 3 || voiced.size() * 10 < frames * 3) return std::nullopt;
  std::sort(voiced.begin(), voiced.end());
  return voiced[voiced.size() / 2];
}

std::vector<Slice> slice_audio(std::span<const float> x, const How& how, std::size_t wanted, float rate) {
  wanted = std::clamp<std::size_t>(wanted, 1, 48);
  const analysis::PitchTrack track = analysis::pitch_track(x, rate);
  float peak = 0.000001f;
  for (float v : x) peak = std::max(peak, std::abs(v));
  std::vector<Span> cuts;
  if (std::holds_alternative<Notes>(how)) {
    const std::vector<analysis::SungNote> notes = analysis::notes_from_pitch(track, rate);
    // Fewer than three notes is too little to cut by, so the attacks decide instead; that branch
    // never recurses again.
    if (notes.size() < 3) return slice_audio(x, Transients{}, wanted, rate);
    cuts = by_notes(x, rate, notes);
  } else if (std::holds_alternative<Transients>(how)) {
    cuts = by_transients(x, rate, peak);
  } else {
    cuts = by_grid(x, rate, std::get<Grid>(how));
  }
  const std::uint64_t min_len = samples_of(0.06, rate);
  std::vector<Span> kept;
  std::vector<double> level;
  for (const Span& c : cuts) {
    if (!(c.first + min_len < c.second)) continue;
    const double r = rms(x, c);
    if (!(r > 0.01 * peak)) continue;
    kept.push_back(c);
    level.push_back(r);
  }
  if (kept.size() > wanted) {
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), 0);
    // Root of length times RMS orders cuts by total energy: one four times as long at half the
    // level scores the same.
    const auto score = [&](std::size_t i) {
      return std::sqrt(static_cast<double>(kept[i].second - kept[i].first)) * level[i];
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return score(a) > score(b); });
    order.resize(wanted);
    // Sorting the surviving indices brings the cuts back into time order.
    std::sort(order.begin(), order.end());
    std::vector<Span> best;
    for (std::size_t i : order) best.push_back(kept[i]);
    kept = std::move(best);
  }
  const auto w = static_cast<std::uint64_t>(rate * 0.002f);
  std::vector<Slice> out;
  for (const Span& c : kept) {
    const std::uint64_t s = snap_to_crossing(x, c.first, w);
    Slice slice;
    slice.s = static_cast<double>(s) / rate;
    slice.e = static_cast<double>(c.second) / rate;
    slice.pitch = pitch_of(track, s, c.second);
    out.push_back(std::move(slice));
  }
  return out;
}

}  // namespace dsp::chop
