/*
 * Turns positions on a record's beat grid into spans of its audio. Beat numbers become seconds
 * through beat_time, and sample_at turns seconds into clamped sample indices where the signal
 * itself is read. loudest_window answers with a beat number, the unit that cut takes as its start.
 * cut gathers candidate slices for the chosen way of cutting, then one filter at the end drops
 * those that are too short or start too late.
 */
#include "engine/process/salvage_cut.h"

#include <algorithm>
#include <cmath>

#include "engine/content/crate.h"
#include "engine/process/chop_cut.h"

namespace dsp::salvage {
namespace {

std::size_t sample_at(double seconds, std::size_t length, float rate) {
  // The negated test sends a not-a-number time to 0 along with zero and negative ones.
  if (!(seconds > 0)) return 0;
  return std::min(static_cast<std::size_t>(std::floor(seconds * rate)), length);
}

}  // namespace

double beat_time(const Record& r, std::uint64_t k) {
  const std::uint64_t n = r.beats.size();
  if (k < n) return r.beats[k];
  if (n == 0) return 0;
  // Beats at 0.5, 1.0 and 1.5 s have a mean of 0.5, so beat 4 falls at 1.5 + 0.5 × 2 = 2.5 s. With
  // a single beat the mean is 0 and later beats share its time.
  const double mean = n > 1 ? (r.beats[n - 1] - r.beats[0]) / static_cast<double>(n - 1) : 0.0;
  return r.beats[n - 1] + mean * static_cast<double>(k + 1 - n);
}

std::uint64_t loudest_window(const Record& r, std::span<const float> x, std::size_t bars, float rate) {
  const std::size_t d = r.downbeats.size();
  if (bars >= d) return d == 0 ? 0 : r.downbeats[0];
  double best = -1;
  std::uint64_t at = r.downbeats[0];
  // A window needs the downbeat that closes it: five downbeats and two bars allow starts 0, 1 and
  // 2.
  for (std::size_t i = 0; i + bars < d; ++i) {
    const std::size_t a = sample_at(beat_time(r, r.downbeats[i]), x.size(), rate);
    const std::size_t b = sample_at(beat_time(r, r.downbeats[i + bars]), x.size(), rate);
    double energy = 0;
    if (b > a) {
      for (std::size_t s = a; s < b; ++s) energy += static_cast<double>(x[s]) * x[s];
      // Mean power, not the sum, so a window does not win by lasting longer. On a tie the earliest
      // stays.
      energy /= static_cast<double>(b - a);
    }
    if (energy > best) {
      best = energy;
      at = r.downbeats[i];
    }
  }
  return at;
}

std::vector<dsp::chop::Slice> cut(const Record& r, std::span<const float> x, Cut how,
                                  std::uint64_t start_beat, std::size_t wanted, float rate) {
  const std::size_t n = std::clamp<std::size_t>(wanted, 1, 48);
  const std::uint64_t beats = r.beats.size();
  // Without two beats there is no beat length, so the whole signal is sliced and `how` and the
  // start beat play no part.
  if (beats < 2) return dsp::chop::slice_audio(x, dsp::chop::Transients{}, n, rate);
  // At least one measured beat interval remains after the start.
  const std::uint64_t f = std::min<std::uint64_t>(start_beat, beats - 2);
  const double audio_len = static_cast<double>(x.size()) / rate;
  double end = std::isnan(r.seconds)   ? audio_len
               : std::isnan(audio_len) ? r.seconds
                                       : std::min(r.seconds, audio_len);
  std::vector<dsp::chop::Slice> out;
  const auto add = [&](double s, double e) {
    dsp::chop::Slice c;
    c.s = s;
    c.e = e;
    out.push_back(std::move(c));
  };
  switch (how) {
    case Cut::Bars: {
      std::vector<std::uint64_t> bars;
      for (std::uint64_t d : r.downbeats)
        if (d >= f) bars.push_back(d);
      if (bars.empty()) bars = r.downbeats;
      for (std::size_t i = 0; i < n && i < bars.size(); ++i) {
        // The last downbeat has no successor, so its bar is taken as four beats long.
        const std::uint64_t next = i + 1 < bars.size() ? bars[i + 1] : bars[i] + 4;
        add(beat_time(r, bars[i]), std::min(end, beat_time(r, next)));
      }
      break;
    }
    case Cut::Beats:
      for (std::size_t i = 0; i < n; ++i) add(beat_time(r, f + i), std::min(end, beat_time(r, f + i + 1)));
      break;
    case Cut::Halves:
      for (std::size_t j = 0; j < n; ++j) {
        // Two slices share a beat: with f = 10, j = 3 is the second half of beat 11.
        const std::uint64_t k = f + j / 2;
        const double t0 = beat_time(r, k), t1 = beat_time(r, k + 1), h = (t0 + t1) / 2;
        if (j % 2 == 0)
          add(t0, std::min(h, end));
        else
          add(h, std::min(t1, end));
      }
      break;
    case Cut::Hits:
    case Cut::Notes: {
      const double w0 = r.beats[f];
      const double w1 = std::min(end, beat_time(r, f + 32));
      const std::size_t a = sample_at(w0, x.size(), rate);
      // Keeps the unsigned length b - a from wrapping when the window ends before it starts.
      const std::size_t b = std::max(a, sample_at(w1, x.size(), rate));
      const dsp::chop::How method =
          how == Cut::Hits ? dsp::chop::How{dsp::chop::Transients{}} : dsp::chop::How{dsp::chop::Notes{}};
      for (dsp::chop::Slice s : dsp::chop::slice_audio(x.subspan(a, b - a), method, n, rate)) {
        // Slice times count from the start of the window and are moved back to the record's time.
        s.s += w0;
        s.e += w0;
        out.push_back(std::move(s));
      }
      break;
    }
  }
  std::vector<dsp::chop::Slice> kept;
  // Clamping to `end` can leave a slice empty or reversed; those go here too.
  for (dsp::chop::Slice& s : out)
    if (s.e > s.s + 0.03 && s.s < end) kept.push_back(std::move(s));
  return kept;
}

}  // namespace dsp::salvage
