/*
 * Compares audio segments with a target through pooled statistics and, on request, gives the
 * gradient with respect to the samples. At each STFT resolution, frames become band, octave and
 * overall levels, and the frames loud enough to count are pooled into means, spreads,
 * frame-to-frame changes and peakiness. The gradient retraces that chain backwards, from pooled
 * statistics to frame levels to power values to samples, reading the records the forward pass left
 * in the work buffers. A crest measure taken straight from the waveform is added once, outside the
 * resolutions.
 */
#include "engine/tonecast/scan/dist.h"

#include <algorithm>
#include <cmath>

#include "engine/tonecast/scan/feat.h"

namespace tonecast::neural::loss {
namespace {

// A smooth absolute value: close to x² near zero and to |x| - 0.5 far out, so rho(1) is about
// 0.618. Its slope rho_d stays between -1 and 1, which bounds the pull of one large mismatch.
float rho(float x) { return std::sqrt(x * x + 0.25f) - 0.5f; }
float rho_d(float x) { return x / std::sqrt(x * x + 0.25f); }

// The mask holds one byte per 512 samples, looked up by the centre of a frame or window: centre
// 1300 reads entry 2. Without a mask everything is admitted; a centre past the mask's end is not.
bool admitted(std::optional<std::span<const std::uint8_t>> mask, std::size_t centre) {
  if (!mask) return true;
  const std::size_t i = centre / 512;
  return i < mask->size() && (*mask)[i] != 0;
}

}  // namespace

std::vector<float> masked_frames(std::span<const float> values,
                                 std::optional<std::span<const std::uint8_t>> mask, std::size_t hop,
                                 std::size_t size) {
  std::vector<float> out;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (admitted(mask, i * hop + size / 2)) out.push_back(values[i]);
  return out;
}

// The pairs are half-open bin ranges. Peakiness compares bins within an octave, so an octave
// counts here only with 8 bins or more and a positive weight.
std::array<bool, 6> usable_bands(const OctaveBins& octaves, const std::array<float, 6>& weights) {
  std::array<bool, 6> out{};
  for (std::size_t j = 0; j < 6; ++j) out[j] = weights[j] > 0 && octaves[j].second >= octaves[j].first + 8;
  return out;
}

float band_value_or_zero(float value, std::pair<std::size_t, std::size_t> band) {
  return band.second >= band.first + 8 ? value : 0.0f;
}

// The added 0.0001 keeps the root at 0.01 or more for a band that has bins, so the gradient can
// divide by it. A result of exactly 0 therefore marks a band without bins, and later code tests
// for that.
float band_spread(std::pair<std::size_t, std::size_t> band, double value) {
  return band.first < band.second ? float(std::sqrt(value + 0.0001)) : 0.0f;
}

float band_spread(std::pair<std::size_t, std::size_t> band, double sum, double count) {
  return band_spread(band, sum / count);
}

namespace {

// Fills one record per signal and resolution. The spectrum stays in w.spec because the backward
// pass reads its power values again.
void frame_stats(const Stft& st, std::size_t lo, std::size_t hi, std::span<const float> x,
                 std::optional<std::span<const std::uint8_t>> mask, DistWork& w) {
  st.forward(x, w.spec);
  const std::size_t F = w.spec.frames, bins = w.spec.bins;
  w.bands.assign(F * 60, 0.0f);
  w.oct_level.assign(F * 6, 0.0f);
  w.oct_peak.assign(F * 6, 0.0f);
  w.level.assign(F, -120.0f);
  w.active.assign(F, 0);
  for (std::size_t t = 0; t < F; ++t) {
    const float* P = w.spec.power.data() + t * bins;
    for (std::size_t b = lo; b <= hi; ++b) w.bands[t * 60 + b] = band_level(st.bands()[b], P);
    for (std::size_t j = 0; j < 6; ++j) {
      const auto [a, e] = st.octaves()[j];
      if (e <= a) continue;
      double sum = 0;
      for (std::size_t k = a; k < e; ++k) sum += P[k];
      const double m = sum / double(e - a);
      const float O = k_db * float(std::log(m + 1e-12));
      double logs = 0;
      // The floor of a thousandth of the octave's mean limits how far a nearly empty bin can drag
      // the average of the logs.
      for (std::size_t k = a; k < e; ++k) logs += k_db * std::log(double(P[k]) + 0.001 * m + 1e-12);
      w.oct_level[t * 6 + j] = O;
      // Log of the mean minus mean of the logs: near 0 when the octave's bins hold equal power,
      // larger the more the power gathers in a few of them.
      w.oct_peak[t * 6 + j] = O - float(logs / double(e - a));
    }
    if (bins > 1) {
      double s = 0;
      // Bin 0 is left out, so a constant offset in the signal does not count there as level.
      for (std::size_t k = 1; k < bins; ++k) s += P[k];
      w.level[t] = k_db * float(std::log(s + 1e-12));
    }
  }
  // A frame is active when it is admitted and lies less than 30 below the 95th percentile of this
  // record's admitted frames: with a percentile of -10, a frame at -39 counts and one at -40 does
  // not. Each segment is judged against its own percentile.
  const float p95 = feat::pct(masked_frames(w.level, mask, st.hop(), st.n()), 0.95f);
  for (std::size_t t = 0; t < F; ++t)
    w.active[t] = admitted(mask, t * st.hop() + st.n() / 2) && w.level[t] > p95 - 30.0f;
}

// Pooled statistics of the records, and the counts the gradient needs.
struct Pooled {
  ResStats s;
  std::array<float, 6> oct_mean{};
  float level_mean = 0;
  std::size_t active = 0, pairs = 0;
};

// Takes two passes, since the deviations in the second need the means from the first. All records
// are pooled as if they were one long signal, so a segment weighs by its number of active frames.
Pooled res_stats(const Stft& st, std::size_t lo, std::size_t hi, std::span<const DistWork> ws) {
  Pooled p;
  std::array<double, 60> band{};
  std::array<double, 6> om{}, pk{};
  double lm = 0;
  for (const DistWork& w : ws)
    for (std::size_t t = 0; t < w.active.size(); ++t) {
      if (!w.active[t]) continue;
      ++p.active;
      for (std::size_t b = lo; b <= hi; ++b) band[b] += w.bands[t * 60 + b];
      for (std::size_t j = 0; j < 6; ++j) {
        om[j] += w.oct_level[t * 6 + j];
        pk[j] += w.oct_peak[t * 6 + j];
      }
      lm += w.level[t];
      // A pair is two neighbouring active frames of the same record, so no change is measured
      // across a segment boundary. Activity 1, 1, 0, 1 gives three active frames and one pair.
      if (t + 1 < w.active.size() && w.active[t + 1]) ++p.pairs;
    }
  // Counts of zero become 1, so a silent or fully masked input gives finite statistics instead of
  // a division by zero.
  const double A = double(std::max<std::size_t>(p.active, 1)), Pn = double(std::max<std::size_t>(p.pairs, 1));
  for (std::size_t b = lo; b <= hi; ++b) p.s.band[b] = float(band[b] / A);
  for (std::size_t j = 0; j < 6; ++j) p.oct_mean[j] = float(om[j] / A);
  p.level_mean = float(lm / A);
  std::array<double, 6> dev{}, fl{};
  double ldev = 0, lfl = 0;
  for (const DistWork& w : ws)
    for (std::size_t t = 0; t < w.active.size(); ++t) {
      if (!w.active[t]) continue;
      const bool pair = t + 1 < w.active.size() && w.active[t + 1];
      for (std::size_t j = 0; j < 6; ++j) {
        const double d = w.oct_level[t * 6 + j] - p.oct_mean[j];
        dev[j] += d * d;
        if (pair) {
          const double c = w.oct_level[(t + 1) * 6 + j] - w.oct_level[t * 6 + j];
          fl[j] += c * c;
        }
      }
      const double d = w.level[t] - p.level_mean;
      ldev += d * d;
      if (pair) lfl += double(w.level[t + 1] - w.level[t]) * (w.level[t + 1] - w.level[t]);
    }
  for (std::size_t j = 0; j < 6; ++j) {
    const auto band = st.octaves()[j];
    p.s.spread[j] = band_spread(band, dev[j], A);
    p.s.flux[j] = band_spread(band, fl[j], Pn);
    p.s.peak[j] = band_value_or_zero(float(pk[j] / A), band);
  }
  p.s.level_spread = float(std::sqrt(ldev / A + 1e-4));
  p.s.level_flux = float(std::sqrt(lfl / Pn + 1e-4));
  return p;
}

// One stretch of segment `seg` from sample `start`: m is its mean square, h its mean eighth power.
// Both are kept because the crest gradient divides by them.
struct Window {
  std::size_t seg, start;
  double m, h;
  float crest;
};

std::vector<Window> crest_windows(std::span<const std::span<const float>> xs, std::size_t N,
                                  std::optional<std::span<const std::uint8_t>> mask) {
  std::vector<Window> all;
  // Windows overlap by half, and a segment shorter than N yields none. N has to be at least 2 for
  // the start to advance.
  for (std::size_t s = 0; s < xs.size(); ++s)
    for (std::size_t a = 0; a + N <= xs[s].size(); a += N / 2) {
      if (!admitted(mask, a + N / 2)) continue;
      double m = 0, h = 0;
      for (std::size_t i = a; i < a + N; ++i) {
        const double x2 = double(xs[s][i]) * xs[s][i];
        m += x2;
        h += x2 * x2 * x2 * x2;
      }
      // The small offsets keep the logs below, and the divisions in the crest gradient, finite for
      // digital silence.
      m = m / double(N) + 1e-12;
      h = h / double(N) + 1e-30;
      // Compares the fourth root of h with m. Samples of constant magnitude give about 0; if half
      // the samples are 0 and half ±1, m and h are both 0.5 and the result is 0.75 · ln 2 · k_db.
      all.push_back({s, a, m, h, float((0.25 * std::log(h) - std::log(m)) * k_db)});
    }
  std::vector<float> ms;
  for (const Window& w : all) ms.push_back(float(w.m));
  const double p95 = feat::pct(ms, 0.95f);
  // Drops windows with a mean square at or below a thousandth of the 95th percentile over all
  // segments. The negated test also drops a window whose mean square is not a number.
  std::erase_if(all, [p95](const Window& w) { return !(w.m > 0.001 * p95); });
  return all;
}

float mean_crest(const std::vector<Window>& ws) {
  if (ws.empty()) return 0;
  double s = 0;
  for (const Window& w : ws) s += w.crest;
  return float(s / double(ws.size()));
}

// The gradients of one resolution's pooled statistics: the band levels, the octaves' spread,
// flux and peakiness, and the level's spread and flux.
struct PooledGrad {
  std::array<float, 60> band{};
  std::array<float, 6> spread{}, flux{}, peak{};
  float level_spread = 0, level_flux = 0;
};

// Per frame: the pooled gradients through each active frame's octave levels (gO, 6 a frame)
// and level (gL). A counts the active frames, Pn the active pairs.
void frame_gradients(const DistWork& dw, const Pooled& M, const PooledGrad& g, float A, float Pn,
                     std::vector<float>& gO, std::vector<float>& gL) {
  const std::size_t F = dw.spec.frames;
  for (std::size_t f = 0; f < F; ++f) {
    if (!dw.active[f]) continue;
    const bool pair = f + 1 < F && dw.active[f + 1];
    for (std::size_t j = 0; j < 6; ++j) {
      // Derivative of the root of the mean squared deviation. The mean moves with each level too,
      // but that part cancels because the deviations sum to zero.
      if (M.s.spread[j] > 0)
        gO[f * 6 + j] += g.spread[j] * (dw.oct_level[f * 6 + j] - M.oct_mean[j]) / (A * M.s.spread[j]);
      if (pair && M.s.flux[j] > 0) {
        // A change between two frames pushes them by equal and opposite amounts, so a middle frame
        // of a longer active run collects from both its pairs.
        const float c = (dw.oct_level[(f + 1) * 6 + j] - dw.oct_level[f * 6 + j]) / (Pn * M.s.flux[j]);
        gO[(f + 1) * 6 + j] += g.flux[j] * c;
        gO[f * 6 + j] -= g.flux[j] * c;
      }
    }
    gL[f] += g.level_spread * (dw.level[f] - M.level_mean) / (A * M.s.level_spread);
    if (pair) {
      const float c = (dw.level[f + 1] - dw.level[f]) / (Pn * M.s.level_flux);
      gL[f + 1] += g.level_flux * c;
      gL[f] -= g.level_flux * c;
    }
  }
}

// Per power value: the band, octave, peakiness and level gradients through the frames' power
// spectra (dP, bins a frame).
void power_gradients(const Stft& st, std::size_t lo, std::size_t hi, const DistWork& dw, const PooledGrad& g,
                     const std::vector<float>& gO, const std::vector<float>& gL, float A,
                     std::vector<float>& dP) {
  const std::size_t F = dw.spec.frames, bins = dw.spec.bins;
  dP.assign(F * bins, 0.0f);
  for (std::size_t f = 0; f < F; ++f) {
    if (!dw.active[f]) continue;  // inactive frames pass nothing: only active ones enter a statistic
    const float* P = dw.spec.power.data() + f * bins;
    float* d = dP.data() + f * bins;
    for (std::size_t b = lo; b <= hi && lo <= hi; ++b) {
      const BandFilter& bf = st.bands()[b];
      if (bf.empty() || g.band[b] == 0) continue;
      // The band level is k_db times the log of this weighted sum, so each tap's share is its
      // weight over the sum.
      double p = 0;
      for (const BandTap& tp : bf) p += double(tp.weight) * P[tp.bin];
      const float gb = g.band[b] / A;
      for (const BandTap& tp : bf) d[tp.bin] += float(gb * k_db * tp.weight / (p + 1e-12));
    }
    for (std::size_t j = 0; j < 6; ++j) {
      const auto [a, e] = st.octaves()[j];
      if (e <= a) continue;
      const double c = double(e - a);
      double sum = 0;
      for (std::size_t kk = a; kk < e; ++kk) sum += P[kk];
      const double m = sum / c;
      const double gk = g.peak[j] / A;       // through the peakiness
      const double go = gO[f * 6 + j] + gk;  // the octave level, alone and inside the peakiness
      double inv_sum = 0;
      for (std::size_t kk = a; kk < e; ++kk) inv_sum += 1.0 / (double(P[kk]) + 0.001 * m + 1e-12);
      for (std::size_t kk = a; kk < e; ++kk) {
        const double dO = k_db / (m + 1e-12) / c;
        // A bin acts on the mean of the logs in two ways: through its own log, and through the
        // floor of 0.001 · m inside every bin's log, which is where inv_sum comes in. This must
        // follow the formula in frame_stats if that changes.
        const double dlog = k_db / (double(P[kk]) + 0.001 * m + 1e-12) / c + k_db * inv_sum * 0.001 / (c * c);
        d[kk] += float(go * dO - gk * dlog);
      }
    }
    if (bins > 1 && gL[f] != 0) {
      double sP = 0;
      for (std::size_t kk = 1; kk < bins; ++kk) sP += P[kk];
      const float gl = float(gL[f] * k_db / (sP + 1e-12));
      for (std::size_t kk = 1; kk < bins; ++kk) d[kk] += gl;
    }
  }
}

}  // namespace

// The entries of `res` follow the order of `resolutions`, and eval reads them by that index, so
// the statistics must come from the same set of resolutions. One DistWork serves them all, as only
// the pooled result is kept.
DistStats DistLoss::stats(std::span<const float> target,
                          std::optional<std::span<const std::uint8_t>> mask) const {
  DistStats out;
  DistWork w;
  for (const Stft& st : resolutions) {
    frame_stats(st, lo, hi, target, mask, w);
    out.res.push_back(res_stats(st, lo, hi, std::span(&w, 1)).s);
  }
  const std::span<const float> one[] = {target};
  out.crest = mean_crest(crest_windows(one, crest_window, mask));
  return out;
}

// With empty `grads` only the terms are computed. Otherwise `grads` needs one span per segment, at
// least as long as that segment. `work` is indexed by resolution, then segment, and can be passed
// in again to reuse its buffers.
DistTerms DistLoss::eval(std::span<const std::span<const float>> segs, const DistStats& T,
                         const std::array<float, 60>& q, const std::array<float, 6>& ow,
                         std::vector<std::vector<DistWork>>& work, std::span<const std::span<float>> grads,
                         float scale) const {
  const std::size_t R = resolutions.size();
  const float Rf = float(std::max<std::size_t>(R, 1));
  work.resize(R);
  DistTerms out;
  const bool want = !grads.empty();
  std::vector<float> dP;
  for (std::size_t r = 0; r < R; ++r) {
    const Stft& st = resolutions[r];
    auto& ws = work[r];
    ws.resize(segs.size());
    for (std::size_t s = 0; s < segs.size(); ++s) frame_stats(st, lo, hi, segs[s], std::nullopt, ws[s]);
    const Pooled M = res_stats(st, lo, hi, ws);
    const ResStats& t = T.res[r];
    std::array<float, 6> w{};
    float W = 0;
    for (std::size_t j = 0; j < 6; ++j) {
      const auto [a, e] = st.octaves()[j];
      // An octave without bins at this resolution gets weight 0, and W then averages over the
      // remaining ones only.
      w[j] = e > a && t.spread[j] > 0 ? ow[j] : 0.0f;
      W += w[j];
    }
    W = std::max(W, 1e-6f);
    const std::array<bool, 6> usable = usable_bands(st.octaves(), w);
    float spectrum = 0.1f, qsum = 0;
    if (lo <= hi) {
      double num = 0;
      for (std::size_t b = lo; b <= hi; ++b) {
        num += double(q[b]) * (M.s.band[b] - t.band[b]) * (M.s.band[b] - t.band[b]);
        qsum += q[b];
      }
      // The 0.01 keeps the root at 0.1 or more, so a perfect match costs 0.1, the same as the
      // starting value used when there are no bands. A uniform error of 3 gives the root of 9.01,
      // about 3.002.
      spectrum = float(std::sqrt(num / std::max(double(qsum), 1e-6) + 0.01));
    }
    float dyn = 0, flux = 0, peak = 0, wp = 0;
    for (std::size_t j = 0; j < 6; ++j) {
      dyn += w[j] * rho(M.s.spread[j] - t.spread[j]) / W;
      flux += w[j] * rho(M.s.flux[j] - t.flux[j]) / W;
      if (usable[j]) {
        peak += w[j] * rho(M.s.peak[j] - t.peak[j]);
        wp += w[j];
      }
    }
    const float wpd = std::max(wp, 1e-6f);
    peak /= wpd;
    // The octaves' spread takes 0.6, the overall level's spread and flux 0.2 each; the gradients
    // below repeat these factors and have to change with them.
    dyn = 0.6f * dyn +
          0.4f * 0.5f * (rho(M.s.level_spread - t.level_spread) + rho(M.s.level_flux - t.level_flux));
    out.spectrum += spectrum / Rf;
    out.dynamics += dyn / Rf;
    out.flux += flux / Rf;
    out.peakiness += peak / Rf;
    if (!want) continue;

    // Gradients of the pooled statistics, then per frame, then per power value.
    const float k = scale / Rf;
    PooledGrad g;
    // The 2 from the square cancels the 1/2 from the root, which leaves the weighted difference
    // over qsum times the spectrum term.
    if (lo <= hi)
      for (std::size_t b = lo; b <= hi; ++b)
        g.band[b] = k * w_spec * q[b] * (M.s.band[b] - t.band[b]) / (std::max(qsum, 1e-6f) * spectrum);
    for (std::size_t j = 0; j < 6; ++j) {
      g.spread[j] = k * w_dyn * 0.6f * w[j] * rho_d(M.s.spread[j] - t.spread[j]) / W;
      g.flux[j] = k * w_flux * w[j] * rho_d(M.s.flux[j] - t.flux[j]) / W;
      if (usable[j]) g.peak[j] = k * w_peak * w[j] * rho_d(M.s.peak[j] - t.peak[j]) / wpd;
    }
    g.level_spread = k * w_dyn * 0.2f * rho_d(M.s.level_spread - t.level_spread);
    g.level_flux = k * w_dyn * 0.2f * rho_d(M.s.level_flux - t.level_flux);
    const float A = float(std::max<std::size_t>(M.active, 1)), Pn = float(std::max<std::size_t>(M.pairs, 1));
    for (std::size_t s = 0; s < segs.size(); ++s) {
      DistWork& dw = ws[s];
      const std::size_t F = dw.spec.frames;
      if (F == 0) continue;
      std::vector<float> gO(F * 6, 0.0f), gL(F, 0.0f);
      frame_gradients(dw, M, g, A, Pn, gO, gL);
      // dP is scratch shared by all segments: power_gradients clears and refills it, and
      // st.backward has to use it before the next segment does.
      power_gradients(st, lo, hi, dw, g, gO, gL, A, dP);
      st.backward(dw.spec, dP, grads[s]);
    }
  }
  const auto windows = crest_windows(segs, crest_window, std::nullopt);
  const float crest = mean_crest(windows);
  out.crest = rho(crest - T.crest);
  out.total = w_spec * out.spectrum + w_dyn * out.dynamics + w_flux * out.flux + w_peak * out.peakiness +
              w_crest * out.crest;
  if (want && !windows.empty()) {
    const double N = double(crest_window);
    // Derivative of the mean crest: a quarter of the log of an eighth power and the log of a
    // square both give a factor 2, taken out here. Which windows were kept is treated as fixed.
    const double c = double(scale) * w_crest * rho_d(crest - T.crest) * 2 * k_db / double(windows.size());
    for (const Window& wd : windows) {
      const std::span<const float> x = segs[wd.seg];
      float* g = grads[wd.seg].data();
      for (std::size_t i = wd.start; i < wd.start + crest_window; ++i) {
        const double v = x[i], v2 = v * v;
        // Adds to what the resolutions left in the gradient; a sample under two overlapping
        // windows gets a share from each.
        g[i] += float(c * (v2 * v2 * v2 * v / (N * wd.h) - v / (N * wd.m)));
      }
    }
  }
  return out;
}

}  // namespace tonecast::neural::loss
