/*
 * Finds beats, tempo and downbeats in a mono signal by measuring how spectra rise from frame to
 * frame. track runs the stages in a fixed order: onset curves, a global period from
 * autocorrelation, local periods around it, beat frames by dynamic programming, then times pulled
 * onto transients, filled in, trimmed and spaced. Tempo and downbeats are read from that result.
 * Positions up to the beat placement are frame indices, 256 samples apart; from snap_to_transients
 * on, times in seconds run parallel to those frames, and trimming must keep both in step.
 */
#include "engine/analysis/beat.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/analysis/numbers.h"
#include "engine/analysis/spectra.h"
#include "engine/analysis/transients.h"
#include "engine/util/job_stop.h"

namespace analysis::beat {

namespace {

constexpr std::size_t k_frame = 1024;
constexpr std::size_t k_hop = 256;
constexpr std::size_t k_bins = k_frame / 2;

// The three curves share one length, and index 0 is zero in each because the first frame has
// nothing before it. They are empty for input shorter than one frame.
struct OnsetCurves {
  std::vector<float> full;    // log-magnitude flux, bins 1 … 512
  std::vector<float> low;     // the same below 150 Hz
  std::vector<float> linear;  // magnitude flux
};

// The onset curves of `x` and, from the same transforms, the transient detector's readings.
OnsetCurves onset_curves(std::span<const float> x, float sample_rate, analysis::onset::Readings& readings) {
  OnsetCurves c;
  if (x.size() < k_frame) return c;
  const std::size_t frames = analysis::frame_count(x.size(), k_frame, k_hop);
  c.full.assign(frames, 0.0f);
  c.low.assign(frames, 0.0f);
  c.linear.assign(frames, 0.0f);
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  readings = analysis::onset::Readings(x.size(), peak, sample_rate);
  // The detector compresses by the same factor when it reads the input at all.
  const float comp = 1000.0f / (std::max(peak, 1e-9f) * 1024.0f * 0.25f);
  // 153600 is 150 Hz times the 1024-sample frame, so this is the bin index of 150 Hz: 3 at 48 kHz.
  // The lower bound of 2 matters at high rates, where 96 kHz would give only 1.
  const std::size_t low_bins =
      std::clamp<std::size_t>(static_cast<std::size_t>(153600.0f / sample_rate), 2, 512);
  analysis::FrameSpectra spectra(k_frame);
  std::vector<float> prev_l(spectra.bins() + 4, 0.0f), cur_l(spectra.bins() + 4, 0.0f);
  std::vector<float> prev_m(k_bins + 1, 0.0f);
  // A stop leaves the remaining frames at zero; track checks for it right after this call and
  // discards the curves.
  for (std::size_t f = 0; f < frames && !util::stop_requested(); ++f) {
    spectra.run(x.data() + f * k_hop);
    spectra.log_magnitude(comp, cur_l.data());
    const float* m = spectra.magnitude();
    float full = 0.0f, low = 0.0f, lin = 0.0f;
    for (std::size_t k = 1; k <= k_bins; ++k) {
      const float rise = std::max(0.0f, cur_l[k] - prev_l[k]);
      full += rise;
      if (k <= low_bins) low += rise;
      lin += std::max(0.0f, m[k] - prev_m[k]);
    }
    // Frame 0 is compared with zeros, so its rise would look like a huge onset. It is left out
    // here and passed on as 0 to readings, which still gets one entry per frame.
    if (f > 0) {
      c.full[f] = full;
      c.low[f] = low;
      c.linear[f] = lin;
    }
    readings.add(f > 0 ? full : 0.0f, spectra.power());
    std::swap(prev_l, cur_l);
    std::copy(m, m + k_bins + 1, prev_m.begin());
  }
  return c;
}

// The curve with its local mean (±0.4 s) removed and clipped at 0, scaled to unit RMS.
std::vector<float> normalise(const std::vector<float>& curve, float fps) {
  const std::size_t n = curve.size();
  const std::size_t r = static_cast<std::size_t>(std::floor(fps * 0.4f));
  // Prefix sums give each window's mean from two lookups. At the ends the window is cut short and
  // divided by its real length.
  std::vector<double> sum(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + curve[i];
  std::vector<float> out(n);
  double sq = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i >= r ? i - r : 0;
    const std::size_t hi = std::min(i + r + 1, n);
    const double mean = (sum[hi] - sum[lo]) / static_cast<double>(hi - lo);
    out[i] = std::max(static_cast<float>(curve[i] - mean), 0.0f);
    sq += static_cast<double>(out[i]) * out[i];
  }
  const float rms =
      std::max(static_cast<float>(std::sqrt(sq / static_cast<double>(std::max<std::size_t>(n, 1)))), 1e-9f);
  for (float& v : out) v /= rms;
  return out;
}

struct Prior {
  double centre;  // period in frames
  double width;   // octaves
};

struct Period {
  float period;
  float strength;
};

// The beat period of a curve in frames, searched over lags lo … hi.
std::optional<Period> estimate_period(std::span<const float> x, std::size_t lo, std::size_t hi,
                                      std::optional<Prior> prior) {
  const std::size_t n = x.size();
  // With at least 2 × hi frames the longest lag still overlaps half the curve. In a local window
  // this return just keeps the previous period.
  if (n < 2 * hi || lo + 2 >= hi) return std::nullopt;
  // Spreads each onset over ±4 frames, so beats that are a few frames early or late still line up
  // in the autocorrelation.
  static constexpr float k_kernel[5] = {1.0f, 0.9f, 0.65f, 0.35f, 0.1f};
  std::vector<float> s(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    float v = k_kernel[0] * x[i];
    for (std::size_t d = 1; d <= 4; ++d) {
      if (i >= d) v += k_kernel[d] * x[i - d];
      if (i + d < n) v += k_kernel[d] * x[i + d];
    }
    s[i] = v;
  }
  const std::size_t last = std::min(4 * hi, n - 1);
  std::vector<double> ac(last + 1, 0.0);
  for (std::size_t lag = 0; lag <= last; ++lag) {
    double acc = 0.0;
    const float* a = s.data();
    const float* b = s.data() + lag;
    const std::size_t m = n - lag;
    for (std::size_t i = 0; i < m; ++i) acc += static_cast<double>(a[i]) * static_cast<double>(b[i]);
    // Dividing by the number of products stops long lags from losing merely because fewer frames
    // overlap.
    ac[lag] = acc / static_cast<double>(m);
  }
  const auto ac_at = [&](double lag) {
    const std::size_t f = static_cast<std::size_t>(std::floor(lag));
    if (f + 1 > last) return 0.0;
    const double t = lag - static_cast<double>(f);
    return ac[f] + (ac[f + 1] - ac[f]) * t;
  };
  std::vector<double> score(hi + 2, 0.0);
  for (std::size_t lag = lo; lag <= hi + 1; ++lag) {
    const double l = static_cast<double>(lag);
    const double a1 = ac_at(l), a2 = ac_at(2 * l);
    double sc = a1 + 0.5 * a2 + 0.33 * ac_at(3 * l) + 0.25 * ac_at(4 * l);
    // Pushes down lags that are half the real period: there the doubled lag correlates well but
    // the lag itself does not. With a1 = 0.2 and a2 = 0.8 the ratio is 0.25 / 0.8 = 0.3125 and the
    // score shrinks to about 17 %. Once a1 reaches 80 % of a2 nothing changes.
    if (a2 > 0.0) sc *= std::pow(std::min(std::max(a1, 0.0) / a2 / 0.8, 1.0), 1.5);
    if (prior) {
      // Distance from the centre in octaves, over the width. One octave off keeps a factor of 0.54
      // without a hint (width 0.9) but only about 0.02 with one (width 0.35).
      const double z = std::log2(l / prior->centre) / prior->width;
      sc *= std::exp(-0.5 * z * z);
    }
    score[lag] = sc;
  }
  std::size_t g = lo;
  for (std::size_t lag = lo + 1; lag <= hi; ++lag) {
    if (score[lag] > score[g]) g = lag;
  }
  if (!(score[g] > 0.0)) return std::nullopt;
  double d = 0.0;
  // A parabola through the best score and its neighbours refines the lag below one frame: scores
  // 4, 10, 6 give an offset of 0.1. It is skipped at the edges of the range and on a flat top, and
  // never moves the lag by more than half a frame.
  if (lo < g && g < hi) {
    const double den = score[g - 1] - 2.0 * score[g] + score[g + 1];
    if (std::fabs(den) >= 1e-12) d = std::clamp(0.5 * (score[g - 1] - score[g + 1]) / den, -0.5, 0.5);
  }
  // Strength compares the plain autocorrelation with its value at lag 0, so the prior and the
  // multiples of the lag do not enter it.
  const double strength = std::clamp(ac[g] / std::max(ac[0], 1e-9), 0.0, 1.0);
  return Period{static_cast<float>(static_cast<double>(g) + d), static_cast<float>(strength)};
}

// Local periods recorded at window centres (frames), smoothed by a median of three.
struct LocalPeriods {
  std::vector<double> centre;
  std::vector<float> period;

  float period_at(double m) const {
    if (period.size() == 1 || m <= centre.front()) return period.front();
    if (m >= centre.back()) return period.back();
    // The two returns above leave m strictly between the first and last centre, so j is at least 1
    // and within range. With centres 750 and 1125 holding 90 and 96, frame 1000 gives 94.
    const auto it = std::upper_bound(centre.begin(), centre.end(), m);
    const std::size_t j = static_cast<std::size_t>(it - centre.begin());
    const double t = (m - centre[j - 1]) / (centre[j] - centre[j - 1]);
    return static_cast<float>(period[j - 1] + (period[j] - period[j - 1]) * t);
  }
};

LocalPeriods local_periods(std::span<const float> o, float fps, float p0, std::size_t min_lag) {
  const std::size_t n = o.size();
  const std::size_t win = std::min(std::max(static_cast<std::size_t>(std::floor(8.0f * fps)),
                                            static_cast<std::size_t>(std::floor(8.0f * p0))),
                                   n);
  const std::size_t hop = std::max<std::size_t>(win / 4, 1);
  LocalPeriods lp;
  // p carries over from window to window: each search covers about ±12 % of the last period found,
  // so the tempo can wander step by step but cannot jump to double or half. For p = 90 and a
  // min_lag of 52 the lags run from 79 to 101. A window without a result repeats p.
  float p = p0;
  for (std::size_t start = 0;; start += hop) {
    const std::size_t end = std::min(start + win, n);
    const std::size_t fl = static_cast<std::size_t>(std::floor(p));
    const std::size_t lo =
        std::max({std::min(min_lag, fl), static_cast<std::size_t>(std::floor(0.88f * p)), std::size_t{2}});
    const std::size_t hi = std::max(static_cast<std::size_t>(std::ceil(1.12f * p)), fl + 1);
    if (auto e = estimate_period(o.subspan(start, end - start), lo, hi, std::nullopt)) p = e->period;
    lp.centre.push_back(static_cast<double>(start + end) / 2.0);
    lp.period.push_back(p);
    if (start + win >= n) break;
  }
  // The median must read unsmoothed values, hence the copy; smoothing in place would feed each
  // result into the next. In 90, 99, 91 the middle becomes 91.
  const std::vector<float> raw = lp.period;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const bool left = i > 0, right = i + 1 < raw.size();
    const float a = left ? raw[i - 1] : raw[i], b = raw[i], c = right ? raw[i + 1] : raw[i];
    // The median of the neighbours that exist; of two values the larger.
    lp.period[i] =
        left && right ? std::max(std::min(a, b), std::min(std::max(a, b), c)) : std::max({a, b, c});
  }
  return lp;
}

// Beat frames by dynamic programming: each frame's score is its onset strength plus the best
// predecessor 0.5 … 2 local periods back, penalised by the log of its period ratio.
std::vector<std::size_t> place_beats(const std::vector<float>& o, const LocalPeriods& lp) {
  const std::size_t n = o.size();
  std::vector<float> score(n, 0.0f);
  std::vector<std::ptrdiff_t> back(n, -1);
  for (std::size_t m = 0; m < n; ++m) {
    const double p = lp.period_at(static_cast<double>(m));
    const double md = static_cast<double>(m);
    const double hi_r = std::round(md - 0.5 * p);
    float best = 0.0f;
    std::ptrdiff_t best_p = -1;
    if (hi_r > 0) {
      const std::size_t lo = static_cast<std::size_t>(std::max(std::round(md - 2.0 * p), 0.0));
      const std::size_t hi = std::min(static_cast<std::size_t>(hi_r), m);
      bool have = false;
      for (std::size_t q = lo; q < hi; ++q) {
        // The penalty is 0 at exactly one local period, about 0.7 at 10 % longer and about 38 at
        // half or double, set against onset curves scaled to unit RMS.
        const double lr = std::log(static_cast<double>(m - q) / p);
        const float v = static_cast<float>(score[q] - 80.0 * lr * lr);
        if (!have || v > best) {
          best = v;
          best_p = static_cast<std::ptrdiff_t>(q);
          have = true;
        }
      }
      if (!have) best = 0.0f;
    }
    // A best total at or below zero is worse than no history, so the chain starts afresh at this
    // frame and back is -1.
    score[m] = o[m] + std::max(best, 0.0f);
    back[m] = best > 0.0f ? best_p : -1;
  }
  const std::size_t w = std::max<std::size_t>(
      std::min(static_cast<std::size_t>(std::floor(lp.period_at(static_cast<double>(n - 1)))), n - 1), 1);
  std::size_t last = n - w;
  for (std::size_t m = n - w; m < n; ++m) {
    if (score[m] >= score[last]) last = m;
  }
  std::vector<std::size_t> beats;
  // Each predecessor lies strictly before its frame, so this walk ends; it yields the beats from
  // last to first.
  for (std::ptrdiff_t m = static_cast<std::ptrdiff_t>(last); m >= 0; m = back[static_cast<std::size_t>(m)]) {
    beats.push_back(static_cast<std::size_t>(m));
  }
  std::reverse(beats.begin(), beats.end());
  return beats;
}

// Beat times from their frames, each snapped to the nearest transient within 9 % of a period
// (at most 45 ms); `snapped` marks the ones that moved onto one.
struct Snapped {
  // grid keeps the times derived from the frames alone, t the corrected ones; follow_snapped needs
  // the pair to measure offsets. Trimming shortens t and snapped but not grid, so after it the
  // indices no longer match.
  std::vector<double> grid, t;
  std::vector<char> snapped;
};

Snapped snap_to_transients(const std::vector<std::size_t>& frames, const LocalPeriods& lp, float fps,
                           const std::vector<std::uint64_t>& tr, float sample_rate) {
  Snapped s;
  std::vector<double>& grid = s.grid;
  std::vector<double>& t = s.t;
  grid.resize(frames.size());
  t.resize(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    grid[i] = (256.0 * static_cast<double>(frames[i]) + 896.0) / sample_rate;
    t[i] = grid[i];
  }
  s.snapped.assign(frames.size(), 0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Period over fps is seconds: at 180 BPM the tolerance is 30 ms, and from 120 BPM downwards
    // the 45 ms cap holds.
    const double tol = std::min(0.09 * lp.period_at(static_cast<double>(frames[i])) / fps, 0.045);
    const auto at = static_cast<std::uint64_t>(std::floor(t[i] * sample_rate));
    // tr must be in ascending order. The nearest transient is then either the last before the beat
    // or the first at or after it, so two candidates are enough.
    const auto it = std::lower_bound(tr.begin(), tr.end(), at);
    double best_d = 0.0, best_t = 0.0;
    bool found = false;
    const auto consider = [&](std::uint64_t pos) {
      const double ts = static_cast<double>(pos) / sample_rate;
      const double d = std::fabs(ts - t[i]);
      if (d <= tol && (!found || d < best_d)) {
        best_d = d;
        best_t = ts;
        found = true;
      }
    };
    if (it != tr.begin()) consider(*(it - 1));
    if (it != tr.end()) consider(*it);
    if (found) {
      t[i] = best_t;
      s.snapped[i] = 1;
    }
  }
  return s;
}

// Unsnapped beats follow the snapped ones: between two, in proportion; before the first and
// after the last, by the median offset of the snapped beats from their grid. Returns the
// snapped beats' indices.
std::vector<std::size_t> follow_snapped(Snapped& s) {
  std::vector<double>& t = s.t;
  const std::vector<char>& snapped = s.snapped;
  std::vector<std::size_t> snaps;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (snapped[i]) snaps.push_back(i);
  }
  if (snaps.size() >= 2) {
    std::vector<double> offsets;
    for (std::size_t i : snaps) offsets.push_back(t[i] - s.grid[i]);
    std::sort(offsets.begin(), offsets.end());
    const double median = offsets[offsets.size() / 2];
    std::size_t k = 0;  // snaps[k] is the first snapped beat at or after i
    for (std::size_t i = 0; i < t.size(); ++i) {
      while (k < snaps.size() && snaps[k] < i) ++k;
      if (snapped[i]) continue;
      if (k == 0 || k == snaps.size()) {
        t[i] += median;
      } else {
        const std::size_t a = snaps[k - 1], b = snaps[k];
        // Reads only snapped beats, which this loop never moves, so it can work in place. Between
        // beat 4 at 2.00 s and beat 8 at 4.08 s, beat 5 lands at 2.52 s.
        t[i] = t[a] + (t[b] - t[a]) * static_cast<double>(i - a) / static_cast<double>(b - a);
      }
    }
  }
  return snaps;
}

// Drops the beats far ahead of the first or behind the last transient (with their frames).
void trim_to_transients(Snapped& s, std::vector<std::size_t>& frames, const std::vector<std::size_t>& snaps,
                        const std::vector<std::uint64_t>& tr, float sample_rate) {
  // A snapped beat implies at least one transient, so past this line tr is not empty and front and
  // back are valid.
  if (snaps.empty()) return;
  std::vector<double>& t = s.t;
  const double first_tr = static_cast<double>(tr.front()) / sample_rate;
  const double last_tr = static_cast<double>(tr.back()) / sample_rate;
  std::size_t from = 0;
  for (std::size_t i = 0; i < snaps.front(); ++i) {
    if (t[i] < first_tr - 0.02) from = i + 1;
  }
  std::size_t to = t.size();
  for (std::size_t i = snaps.back() + 1; i < t.size(); ++i) {
    if (t[i] > last_tr + 0.02) {
      to = i;
      break;
    }
  }
  t = std::vector<double>(t.begin() + static_cast<std::ptrdiff_t>(from),
                          t.begin() + static_cast<std::ptrdiff_t>(to));
  s.snapped = std::vector<char>(s.snapped.begin() + static_cast<std::ptrdiff_t>(from),
                                s.snapped.begin() + static_cast<std::ptrdiff_t>(to));
  // The frames are cut to the same range as the times, because downbeats are found by frame but
  // returned as indices into the beats.
  frames = std::vector<std::size_t>(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                    frames.begin() + static_cast<std::ptrdiff_t>(to));
}

// The tempo as the least-squares beat period, and the local tempo over ±max(beats_per_bar, 2)
// beats with the drift between its fastest and slowest.
void fit_tempo(Track& out, const std::vector<double>& t, std::size_t beats_per_bar) {
  const std::size_t count = t.size();
  const double mi = static_cast<double>(count - 1) / 2.0;
  const double mt = std::accumulate(t.begin(), t.end(), 0.0) / static_cast<double>(count);
  double sxy = 0.0, sxx = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double di = static_cast<double>(i) - mi;
    sxy += di * (t[i] - mt);
    sxx += di * di;
  }
  // The slope of time over beat index is the period. It draws on all beats, where a mean interval
  // would depend on the first and last alone.
  const double period = std::max(sxy / std::max(sxx, 1e-12), 1e-6);
  out.bpm = 60.0 / period;

  const std::size_t k = std::max<std::size_t>(beats_per_bar, 2);
  double fastest = -1e300, slowest = 1e300;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t a = i >= k ? i - k : 0;
    const std::size_t b = std::min(i + k, count - 1);
    const double local = static_cast<double>(b - a) * 60.0 / std::max(t[b] - t[a], 1e-6);
    out.tempo_curve.emplace_back(t[i], local);
    fastest = std::max(fastest, local);
    slowest = std::min(slowest, local);
  }
  out.drift_percent = (fastest - slowest) / out.bpm * 100.0;
}

// Downbeats: the bar position whose beats carry the strongest low-frequency onsets (with some
// of the onset strength), and how far it stands above the next.
void place_downbeats(Track& out, const std::vector<std::size_t>& frames, const std::vector<float>& low,
                     const std::vector<float>& o, std::size_t beats_per_bar) {
  const std::size_t count = frames.size();
  const std::size_t n = o.size();
  const std::size_t bar = std::max<std::size_t>(beats_per_bar, 1);
  std::vector<double> acc(bar, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t f = frames[i];
    const std::size_t lo = f >= 3 ? f - 3 : 0;
    const std::size_t hi = std::min(f + 4, n);
    float lmax = 0.0f, omax = 0.0f;
    for (std::size_t j = lo; j < hi; ++j) {
      lmax = std::max(lmax, low[j]);
      omax = std::max(omax, o[j]);
    }
    acc[i % bar] += lmax + 0.3 * omax;
  }
  std::vector<std::size_t> order(bar);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return acc[a] > acc[b]; });
  for (std::size_t i = 0; i < count; ++i) {
    if (i % bar == order[0]) out.downbeats.push_back(i);
  }
  // With one beat per bar there is no runner-up to compare, and without onset energy no winner, so
  // the confidence keeps its default. Sums of 12 and 9 give 0.25.
  if (bar >= 2 && acc[order[0]] > 0.0) {
    out.downbeat_confidence = std::clamp((acc[order[0]] - acc[order[1]]) / acc[order[0]], 0.0, 1.0);
  }
}

}  // namespace

std::optional<Track> track(std::span<const float> samples, const Options& options, float sample_rate) {
  if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate)) return std::nullopt;
  std::vector<float> clean;
  const std::span<const float> x = analysis::finite_samples(samples, clean);
  const float fps = sample_rate / 256.0f;

  // 1-3. Onset curves and the onset strength.
  analysis::onset::Readings readings(0, 0.0f, sample_rate);
  const OnsetCurves curves = onset_curves(x, sample_rate, readings);
  if (util::stop_requested()) return std::nullopt;  // a cancelled job
  const std::size_t n = curves.full.size();
  // Asks for three seconds of frames; this also catches the empty curves of input shorter than one
  // frame before anything indexes them.
  if (static_cast<float>(n) < 3.0f * fps) return std::nullopt;
  const std::vector<float> full = normalise(curves.full, fps);
  const std::vector<float> lin = normalise(curves.linear, fps);
  std::vector<float> o(n);
  for (std::size_t i = 0; i < n; ++i) o[i] = 0.4f * full[i] + 0.6f * lin[i];

  // 4. The global period.
  const std::size_t min_lag = std::max<std::size_t>(
      static_cast<std::size_t>(std::floor(fps * 60.0 / std::max(options.max_bpm, 30.0))), 4);
  // A slow tempo is a long lag: at 48 kHz there are 187.5 frames a second, so 55 BPM gives 204 and
  // 215 BPM gives 52. The n / 3 cap keeps estimate_period's length test satisfied, and the BPM
  // floors prevent a division by zero.
  const std::size_t max_lag =
      std::min(static_cast<std::size_t>(std::floor(fps * 60.0 / std::max(options.min_bpm, 20.0))), n / 3);
  const bool hinted = options.bpm_hint && *options.bpm_hint > 0.0 && std::isfinite(*options.bpm_hint);
  const Prior prior{fps * 60.0 / (hinted ? *options.bpm_hint : 118.0), hinted ? 0.35 : 0.9};
  const auto global = estimate_period(o, min_lag, max_lag, prior);
  if (!global) return std::nullopt;

  // 6-9. Local periods and beat placement.
  const LocalPeriods lp = local_periods(o, fps, global->period, min_lag);
  std::vector<std::size_t> frames = place_beats(o, lp);
  if (frames.size() < 4) return std::nullopt;

  // 10-11. Beat times, snapped to transients within 9 % of a period (at most 45 ms).
  const std::vector<std::uint64_t> tr = analysis::onset::transients(x, readings, sample_rate, 1.0f);
  Snapped beats = snap_to_transients(frames, lp, fps, tr, sample_rate);

  // 12. Unsnapped beats follow the snapped ones.
  const std::vector<std::size_t> snaps = follow_snapped(beats);

  // 13. Trim beats far ahead of the first or behind the last transient.
  trim_to_transients(beats, frames, snaps, tr, sample_rate);
  std::vector<double>& t = beats.t;
  const std::size_t count = t.size();
  if (count < 4) return std::nullopt;

  // 14. At least 50 ms between beats.
  for (std::size_t i = 1; i < count; ++i) t[i] = std::max(t[i], t[i - 1] + 0.05);

  Track out;
  // 15-16. Tempo: the least-squares beat period, and the local tempo.
  fit_tempo(out, t, options.beats_per_bar);

  // 17. Downbeats: the bar position with the strongest low-frequency onsets.
  place_downbeats(out, frames, normalise(curves.low, fps), o, options.beats_per_bar);

  // 18. Confidence: the share of snapped beats and the period's strength.
  const double share = static_cast<double>(std::count(beats.snapped.begin(), beats.snapped.end(), 1)) /
                       static_cast<double>(count);
  // Strength counts double, so 0.5 already earns its full half. With 12 of 16 beats snapped and a
  // strength of 0.4 the result is 0.375 + 0.4 = 0.775.
  out.confidence = std::clamp(0.5 * share + 0.5 * std::min(2.0 * global->strength, 1.0), 0.0, 1.0);
  out.beats = std::move(t);
  return out;
}

}  // namespace analysis::beat
