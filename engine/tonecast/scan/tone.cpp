/*
 * Condenses stretches of a followed track into tone summaries and cuts its active runs where those
 * summaries change. segment scores candidate frames about a second apart with change_scores,
 * shifts each peak to a finer frame with refine_change, measures the resulting pieces and then
 * joins touching pieces that differ by less than 4. Both the scoring and the joining go through
 * Seg::measure, which reads the per-frame arrays of a Track, and tone_parts, which compares two
 * summaries. Pieces are half-open frame ranges, and nothing is kept between calls.
 */
#include "engine/tonecast/scan/tone.h"

#include <algorithm>
#include <cmath>

#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/song.h"

namespace tonecast::song {
namespace {

// The floor of 1e-20 makes silence -200 dB instead of minus infinity.
float tone_db(double p) { return float(10.0 * std::log10(std::max(p, 1e-20))); }

}  // namespace

// Inactive frames inside the range are skipped, so they dilute neither the curve nor the
// percentiles. With no active frame the dynamics stay 0 and the densities become NaN.
Tone Seg::measure(const Track& t, BandRange range, std::size_t first, std::size_t end) {
  const std::size_t nb = range.count;
  std::vector<double> s(nb, 0.0), q(nb, 0.0);
  std::vector<float> levels;
  std::array<std::vector<float>, 4> oct;
  std::size_t active = 0;
  for (std::size_t f = first; f < end; ++f) {
    if (!t.active[f]) continue;
    ++active;
    for (std::size_t i = 0; i < nb; ++i) {
      const double w = t.band_ownership[f * nb + i], l = t.band_levels[f * nb + i];
      // Weighting by squared ownership lets frames where the band mostly belongs to this position
      // dominate: ownership 0.9 counts 0.81, ownership 0.3 only 0.09.
      s[i] += w * w * l;
      q[i] += w * w;
    }
    levels.push_back(tone_db(t.own_harmonic[f]));
    for (std::size_t o = 0; o < 4; ++o)
      if (std::isfinite(t.density[f][o])) oct[o].push_back(t.density[f][o]);
  }
  const double n = double(std::max<std::size_t>(active, 1));
  const float nan = std::nanf("");
  const std::vector<float> raw = ratio_db(q, s, n, 0, nb);
  std::vector<float> sm(nb, nan);
  // Averages each band with its finite neighbours but never fills a gap: -40, NaN, -46 stays as it
  // is, while -40, -44, -46 gives -42 for the first band.
  for (std::size_t i = 0; i < nb; ++i) {
    if (!std::isfinite(raw[i])) continue;
    double sum = 0;
    int c = 0;
    for (std::size_t j = i == 0 ? 0 : i - 1; j <= std::min(i + 1, nb - 1); ++j)
      if (std::isfinite(raw[j])) {
        sum += raw[j];
        ++c;
      }
    sm[i] = float(sum / c);
  }
  float peak = -200;
  for (const float v : sm)
    if (std::isfinite(v)) peak = std::max(peak, v);
  const std::vector<float> near_peak = within_40_db(sm, peak);
  double top_sum = 0;
  for (const float v : near_peak) top_sum += v;
  const int top_n = int(near_peak.size());
  const float top = top_n == 0 ? 0.0f : float(top_sum / top_n);
  Tone tone;
  tone.curve.resize(nb);
  // Levels become relative to top, so overall loudness drops out, and are floored 28 dB under the
  // peak. With peak -20 and top -30, a band at -60 gives max(-30, -18) = -18.
  for (std::size_t i = 0; i < nb; ++i)
    tone.curve[i] = std::isfinite(sm[i]) ? std::max(sm[i] - top, peak - 28 - top) : nan;
  if (!levels.empty()) {
    const float p95 = feat::pct(levels, 0.95f);
    std::vector<float> kept;
    // Near-silent frames more than 30 dB under the 95th percentile would otherwise stretch the
    // lower spread.
    for (const float l : levels)
      if (l > p95 - 30) kept.push_back(l);
    const float q15 = feat::pct(kept, 0.15f), q50 = feat::pct(kept, 0.5f), q90 = feat::pct(kept, 0.9f);
    tone.dyn_hi = q90 - q50;
    tone.dyn_lo = q50 - q15;
  }
  for (std::size_t o = 0; o < 4; ++o) tone.density[o] = oct[o].empty() ? nan : feat::pct(oct[o], 0.5f);
  const std::vector<double> high = band_powers(0, nb, range.first, 1600, 6400, raw, raw);
  const std::vector<double> middle = band_powers(0, nb, range.first, 200, 800, raw, raw);
  double hi = 0, mid = 0;
  for (const double p : high) hi += p;
  for (const double p : middle) mid += p;
  const std::size_t hn = high.size(), mn = middle.size();
  // Mean power per band of 1600 to 6400 Hz against 200 to 800 Hz. Means, not sums, keep the
  // differing band counts out of it; a side without bands counts as -200 dB.
  tone.bright_db = tone_db(hn ? hi / hn : 0.0) - tone_db(mn ? mid / mn : 0.0);
  return tone;
}

ToneParts tone_parts(const Tone& a, const Tone& b, bool bass) {
  // The index of the curve's first band, needed to look up band centres; it has to match the first
  // band that band_range gives for the same bass flag.
  const std::size_t s = bass ? 2 : 10;
  const float cutoff = bass ? 250.0f : 600.0f;
  const std::size_t n = std::min(a.curve.size(), b.curve.size());
  std::vector<double> w(n, 0.0), d(n, 0.0);
  double wsum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = a.curve[i], y = b.curve[i];
    if (!std::isfinite(x) || !std::isfinite(y) || (x <= -30 && y <= -30)) continue;
    w[i] = cutoff <= neural::loss::band_centre(i + s) ? 1.0 : 0.35;
    d[i] = double(x) - y;
    wsum += w[i];
  }
  const double W = std::max(wsum, 1e-6);
  double mean = 0;
  for (std::size_t i = 0; i < n; ++i) mean += w[i] * d[i];
  mean /= W;
  double var = 0;
  for (std::size_t i = 0; i < n; ++i) var += w[i] * (d[i] - mean) * (d[i] - mean);
  ToneParts out;
  // The weighted standard deviation of the difference curve, so a constant offset costs nothing:
  // differences 3, 3, 3 give 0, while +2, -2 at equal weight give 2.
  out.d0 = float(std::sqrt(var / W));
  const double ow[4] = {0.25, 0.25, 1, 1};
  double num = 0, den = 0;
  for (std::size_t o = 0; o < 4; ++o)
    if (std::isfinite(a.density[o]) && std::isfinite(b.density[o])) {
      // Only octaves finite in both tones count, and den renormalises over them: differences of 4
      // in the first octave and 2 in the third give (1 + 2) / 1.25 = 2.4.
      num += ow[o] * std::fabs(double(a.density[o]) - b.density[o]);
      den += ow[o];
    }
  out.d1 = den > 0 ? float(num / den) : 0.0f;
  out.d2 = std::fabs(a.dyn_hi - b.dyn_hi) + 0.5f * std::fabs(a.dyn_lo - b.dyn_lo);
  return out;
}

float tone_distance(const Tone& a, const Tone& b, bool bass) {
  const ToneParts p = tone_parts(a, b, bass);
  // The cap limits dynamics to 1.44, so they cannot reach the threshold of 4 in segment alone.
  return 0.6f * p.d0 + 0.5f * p.d1 + 0.12f * std::min(p.d2, 12.0f);
}

namespace scan_stage {

std::vector<std::size_t> step_frames(std::size_t s, std::size_t e, std::size_t step) {
  std::vector<std::size_t> out;
  // The end e is inclusive, and a step of 0 counts as 1, without which the loop would never
  // finish.
  for (std::size_t f = s; f <= e; f += std::max<std::size_t>(step, 1)) out.push_back(f);
  return out;
}

// Each candidate needs w frames on both sides, since c - w is unsigned and would wrap; segment
// guarantees it by starting at s + W and ending at e - W.
std::vector<float> change_scores(const std::vector<std::size_t>& candidates, const Track& track,
                                 BandRange range, std::size_t w, bool bass) {
  std::vector<float> out;
  out.reserve(candidates.size());
  for (const std::size_t c : candidates)
    out.push_back(
        tone_distance(Seg::measure(track, range, c - w, c), Seg::measure(track, range, c, c + w), bass));
  return out;
}

std::size_t refine_change(const Track& track, BandRange range, std::size_t first, std::size_t last,
                          std::size_t step, std::size_t v, bool bass, std::size_t fallback) {
  std::size_t pick = fallback;
  float top = 0;
  bool any = false;
  for (std::size_t f = first; f <= last; f += std::max<std::size_t>(step, 1)) {
    const ToneParts p =
        tone_parts(Seg::measure(track, range, f - v, f), Seg::measure(track, range, f, f + v), bass);
    // Leaves the dynamics term out, unlike tone_distance, so this value is not comparable with the
    // thresholds used on the scores.
    const float d = 0.6f * p.d0 + 0.5f * p.d1;
    if (!any || d >= top) {
      top = d;
      pick = f;
      any = true;
    }
  }
  return pick;
}

}  // namespace scan_stage

std::vector<Seg> segment(const std::vector<Track>& tracks, BandRange range, bool bass, float fps) {
  // W is 5 s, S about 1 s and V half of W. At 47 frames a second W = 235, S = 47, V = 117, fine =
  // 9 and jump = 2.
  const std::size_t W = std::size_t(std::trunc(5 * fps));
  const std::size_t S = std::max<std::size_t>(1, std::size_t(std::floor(fps + 0.5f)));
  const std::size_t V = W / 2;
  const std::size_t fine = std::max<std::size_t>(S / 5, 1);
  std::vector<Seg> out;
  for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
    const Track& t = tracks[ti];
    const std::size_t n = t.active.size();
    std::size_t i = 0;
    while (i < n) {
      if (!t.active[i]) {
        ++i;
        continue;
      }
      const std::size_t s = i;
      while (i < n && t.active[i]) ++i;
      const std::size_t e = i;
      std::vector<std::size_t> B{s};
      if (e - s > 2 * W) {
        const auto cands = scan_stage::step_frames(s + W, e - W, S);
        const std::vector<float> score = scan_stage::change_scores(cands, t, range, W, bass);
        std::size_t k = 0;
        const std::size_t jump = (W / S) / 2;
        while (true) {
          while (k < score.size() && !(score[k] > 4.0f)) ++k;
          if (k >= score.size()) break;
          // Two thresholds: a change opens above 4.0 and is followed while above 3.2, so a small
          // dip does not split it. Scores 3.5, 4.2, 4.6, 3.3, 3.0 open at the second and pick the
          // third.
          std::size_t best = k;
          while (k < score.size() && score[k] > 3.2f) {
            if (score[k] > score[best]) best = k;
            ++k;
          }
          const std::size_t cstar = cands[best];
          // Keeps V frames of the run on both sides of every frame tried, so the windows in
          // refine_change stay inside it.
          const std::size_t fa = std::max(cstar > V ? cstar - V : 0, s + V), fb = std::min(cstar + V, e - V);
          const std::size_t pick = scan_stage::refine_change(t, range, fa, fb, fine, V, bass, cstar);
          // A cut too close to the previous one is dropped, which keeps each piece at least V
          // frames long.
          if (pick >= B.back() + V) B.push_back(pick);
          // Past the run just followed, and about 2.5 s further.
          k += jump;
        }
      }
      B.push_back(e);
      for (std::size_t k = 0; k + 1 < B.size(); ++k)
        out.push_back({Seg::measure(t, range, B[k], B[k + 1]), ti, B[k], B[k + 1]});
    }
  }
  // Join neighbours that sound alike.
  std::size_t a = 0;
  while (a + 1 < out.size()) {
    Seg& x = out[a];
    const Seg& y = out[a + 1];
    if (x.track == y.track && x.end == y.start && tone_distance(x.tone, y.tone, bass) < 4.0f) {
      // a does not advance after a join, so the longer piece, with its tone measured afresh, is
      // compared with the next one. The erase comes last because it invalidates y.
      x.end = y.end;
      x.tone = Seg::measure(tracks[x.track], range, x.start, x.end);
      out.erase(out.begin() + std::ptrdiff_t(a + 1));
    } else {
      ++a;
    }
  }
  return out;
}

}  // namespace tonecast::song
