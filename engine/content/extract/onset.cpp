/*
 * Finds the sample positions at which each drum stem is struck. Every stem is turned into band
 * powers and a spectral flux per 128-sample frame; flux peaks become candidates if the class's
 * band rises in the stem and in the mix, and if the stem holds enough of that rise against the
 * other stems. Each candidate is then moved from its frame to a sample on the waveform's envelope,
 * and echoes and near-duplicates are removed. A stem's index is also its class, so the order of
 * the stems matters. All spectra go through one per-thread buffer that the next frame overwrites.
 */
#include "engine/content/extract/onset.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fft.h"

namespace content::extract::onset {
using dsp::Fft;

namespace {

constexpr std::size_t k_n = 1024, k_hop = 128, k_half = 512;

// The band is where the class's energy is looked for, and rise_db is the least power rise in it.
// refine is how many samples the peak envelope looks back, and echo_sharpness is the attack ratio
// a hit needs soon after a louder one. A gap of 3087 samples is 70 ms at 44.1 kHz.
struct ClassRow {
  double lo_hz, hi_hz;
  double rise_db;
  std::size_t refine;
  float echo_sharpness;
  uint64_t gap;  // samples
};

constexpr std::array<ClassRow, k_drum_classes> k_rows{{
    {30, 200, 3.0, 352, 2.0f, 3087},
    {180, 8000, 3.0, 88, 2.0f, 2425},
    {70, 500, 3.5, 352, 2.0f, 2646},
    {6000, 18000, 3.0, 88, 1.5f, 1543},
    {3500, 16000, 2.0, 88, 1.5f, 3528},
    {400, 10000, 3.0, 88, 1.6f, 1764},
}};

// Assumes 44.1 kHz: 200 Hz gives 4.64, so bin 5. The lower clamp keeps bin 0 out, because flux()
// reads the bin below the band's first.
std::size_t bin_of(double hz) {
  const long b = std::lround(hz * 1024.0 / 44100.0);
  return static_cast<std::size_t>(std::clamp<long>(b, 1, 511));
}

// Hann-windowed 1024-point power spectrum of frame t (bins 0 … 511), zero past the end.
class Power {
 public:
  Power() : fft_(k_n, false), w_(k_n) {
    for (std::size_t i = 0; i < k_n; ++i)
      w_[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 1024.0f);
  }
  // The returned array is overwritten by the next call, so a caller must use or copy it first. The
  // input is filled afresh each time because the transform's result lands in the same buffer.
  const std::array<float, k_half>& frame(const std::vector<float>& x, std::size_t t) {
    const std::size_t start = k_hop * t;
    for (std::size_t i = 0; i < k_n; ++i) {
      const std::size_t at = start + i;
      fft_.cdata()[i] = {at < x.size() ? x[at] * w_[i] : 0.0f, 0.0f};
    }
    fft_.run();
    for (std::size_t k = 0; k < k_half; ++k) {
      const auto c = fft_.cdata()[k];
      p_[k] = c.real() * c.real() + c.imag() * c.imag();
    }
    return p_;
  }

 private:
  Fft fft_;
  std::vector<float> w_;
  std::array<float, k_half> p_{};
};

Power& power() {
  thread_local Power p;
  return p;
}

// Takes a copy because nth_element reorders its input; i must be below the size.
float sorted_at(std::vector<float> v, std::size_t i) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

struct Candidate {
  uint64_t frame;
  float flux;
  double peak;
  uint64_t pos = 0;
};

// Positions come back ascending and without duplicates. A stem that is too short, or whose flux or
// band power is zero even at the high percentiles, gives none.
std::vector<uint64_t> detect_one(const std::vector<std::vector<float>>& stems, std::size_t i, const Flux& f,
                                 const Flux& mix) {
  const std::vector<float>& q = f.flux;
  const std::vector<float>& b = f.bands[i];
  const std::vector<float>& m = mix.bands[i];
  const std::size_t v = q.size();
  if (v < 8) return {};
  const float p98 = sorted_at(q, std::min(49 * v / 50, v - 1));
  const float p995 = sorted_at(b, std::min(995 * v / 1000, v - 1));
  if (p98 <= 0 || p995 <= 0) return {};
  const ClassRow& row = k_rows[i];
  const double rise = std::pow(10.0, row.rise_db / 10.0);
  auto mval = [&](std::size_t t) { return t < m.size() ? static_cast<double>(m[t]) : 0.0; };

  std::vector<Candidate> cands;
  std::vector<float> window;
  // Only a strictly higher neighbour within three frames rules x out, so equal peaks both pass and
  // are left for the gap test to merge. The last three frames are never candidates.
  for (std::size_t x = 0; x + 3 < v; ++x) {
    const float qx = q[x];
    bool top = true;
    for (std::size_t j = x >= 3 ? x - 3 : 0; j <= x + 3; ++j)
      if (q[j] > qx) top = false;
    if (!top) continue;
    if (qx < 0.08f * p98) continue;
    // The peak must exceed the local median by half the local mean: with median 0.2 and mean 0.4
    // it needs at least 0.4.
    const std::size_t w0 = x >= 20 ? x - 20 : 0, w1 = std::min(x + 20, v);
    window.assign(q.begin() + static_cast<std::ptrdiff_t>(w0), q.begin() + static_cast<std::ptrdiff_t>(w1));
    double wsum = 0;
    for (float val : window) wsum += val;
    const float med = sorted_at(window, window.size() / 2);
    if (qx < med + 0.5f * static_cast<float>(wsum / static_cast<double>(window.size()))) continue;
    // For x = 100 the level before is the mean of frames 86 to 91 and the peak is taken over 98 to
    // 105. A frame spans eight hops, so frame 91 ends before frame 100 begins and holds none of
    // its sound. For x up to 8 the first range is empty and the level before counts as 0.
    const std::size_t pre0 = x >= 14 ? x - 14 : 0, pre1 = x >= 8 ? x - 8 : 0;
    const std::size_t pk0 = x >= 2 ? x - 2 : 0, pk1 = std::min(x + 6, v);
    double pre = 0, mpre = 0;
    if (pre1 > pre0) {
      for (std::size_t t = pre0; t < pre1; ++t) {
        pre += b[t];
        mpre += mval(t);
      }
      pre /= static_cast<double>(pre1 - pre0);
      mpre /= static_cast<double>(pre1 - pre0);
    }
    double peak = 0, mpeak = 0;
    for (std::size_t t = pk0; t < pk1; ++t) {
      peak = std::max(peak, static_cast<double>(b[t]));
      mpeak = std::max(mpeak, mval(t));
    }
    if (peak < 0.0001 * p995 || pre * rise > peak) continue;
    // The mix must rise too, by at least 1 dB (a factor of 1.259), so a rise found only in the
    // separated stem is dropped.
    if (mpre * 1.2589254117941673 > mpeak) continue;
    const std::vector<float> d = band_rise(stems[i], static_cast<long>(x), i);
    double dsum = 0;
    for (float val : d) dsum += val;
    bool own = true;
    for (std::size_t k = 0; k < stems.size() && own; ++k) {
      if (k == i) continue;
      const std::vector<float> e = band_rise(stems[k], static_cast<long>(x), i);
      double num = 0;
      // Each bin's share d / (d + e) is weighted by d itself. If the other stem rises three times
      // as much in every bin, the ratio is 0.25: too little against a drum stem (0.3), enough
      // against the rest (0.15). The tiny term avoids 0 / 0.
      for (std::size_t j = 0; j < d.size(); ++j)
        num += static_cast<double>(d[j]) * d[j] / (static_cast<double>(d[j]) + e[j] + 1e-20);
      const double ratio = dsum > 0 ? num / dsum : 1.0;
      if (ratio < (k < k_drum_classes ? 0.3 : 0.15)) own = false;
    }
    if (!own) continue;
    cands.push_back({x, qx, peak});
  }

  std::vector<Candidate> kept;
  for (Candidate c : cands) {
    const auto [pos, sharp] = refine_sharp(stems[i], c.frame, row.refine);
    c.pos = pos;
    bool survives = true;
    // Looks back about 0.3 s (103 frames) for the nearest louder kept hit; if there is one, only a
    // sharp attack survives. Candidates are in frame order, so the unsigned difference cannot
    // wrap.
    for (auto it = kept.rbegin(); it != kept.rend() && c.frame - it->frame < 103; ++it)
      if (it->peak > c.peak) {
        survives = sharp >= row.echo_sharpness;
        break;
      }
    if (survives) kept.push_back(c);
  }
  // Refinement can swap neighbouring hits, and the unsigned gap below needs ascending positions.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Candidate& a, const Candidate& b2) { return a.pos < b2.pos; });
  std::vector<Candidate> accepted;
  for (const Candidate& c : kept) {
    if (!accepted.empty() && c.pos - accepted.back().pos < row.gap) {
      // The stronger flux takes over the slot and its position, from which the next gap is
      // measured; a tie keeps the earlier hit.
      if (c.flux > accepted.back().flux) accepted.back() = c;
    } else {
      accepted.push_back(c);
    }
  }
  std::vector<uint64_t> out;
  for (const Candidate& c : accepted) out.push_back(c.pos);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

std::pair<std::size_t, std::size_t> class_bins(std::size_t cls) {
  const ClassRow& r = k_rows[std::min(cls, k_drum_classes - 1)];
  return {bin_of(r.lo_hz), bin_of(r.hi_hz)};
}

// Band powers are filled for every class, the flux only on request and only over the band of cls.
// Inputs of up to 1024 samples give one frame; 44100 samples give 337.
Flux flux(const std::vector<float>& x, bool with_flux, std::size_t cls) {
  const std::size_t len = x.size();
  const std::size_t frames = (len > k_n ? (len - k_n) / k_hop : 0) + 1;
  Flux out;
  for (auto& b : out.bands) b.assign(frames, 0.0f);
  std::array<std::pair<std::size_t, std::size_t>, k_drum_classes> bins;
  for (std::size_t j = 0; j < k_drum_classes; ++j) bins[j] = class_bins(j);
  float scale = 0;
  if (with_flux) {
    double sq = 0;
    for (float v : x) sq += static_cast<double>(v) * v;
    const float rms = static_cast<float>(std::sqrt(sq / static_cast<double>(std::max<std::size_t>(len, 1))));
    // Dividing by the RMS makes the flux independent of the stem's loudness; the small term covers
    // silence.
    scale = 10.0f / (16.0f * rms + 1e-9f);
    out.flux.assign(frames, 0.0f);
  }
  const auto [f0, f1] = bins[std::min(cls, k_drum_classes - 1)];
  std::array<float, k_half> prev{}, cur{};
  Power& pw = power();
  for (std::size_t t = 0; t < frames; ++t) {
    const auto& p = pw.frame(x, t);
    for (std::size_t j = 0; j < k_drum_classes; ++j) {
      float s = 0;
      for (std::size_t k = bins[j].first; k <= bins[j].second; ++k) s += p[k];
      out.bands[j][t] = s;
    }
    if (!with_flux) continue;
    for (std::size_t k = f0; k <= std::min<std::size_t>(f1 + 1, k_half - 1); ++k)
      cur[k] = std::log(scale * std::sqrt(p[k]) + 1.0f);
    cur[f0 - 1] = std::log(scale * std::sqrt(p[f0 - 1]) + 1.0f);
    float sum = 0;
    for (std::size_t k = f0; k <= f1; ++k) {
      // Comparing with the loudest of three neighbouring bins in the previous frame keeps a tone
      // that drifts by one bin from counting as a rise. This is why cur is also filled one bin
      // either side of the band.
      const float ref = std::max({prev[k - 1], prev[k], prev[std::min<std::size_t>(k, 510) + 1]});
      sum += std::max(0.0f, cur[k] - ref);
    }
    out.flux[t] = sum / static_cast<float>(f1 - f0 + 1);
    prev = cur;
  }
  return out;
}

std::vector<Flux> stem_fluxes(const std::vector<std::vector<float>>& stems) {
  std::vector<Flux> out;
  for (std::size_t i = 0; i < std::min(stems.size(), k_drum_classes); ++i)
    out.push_back(flux(stems[i], true, i));
  return out;
}

// Per bin, adds the power of three frames from the onset on and subtracts three from before it,
// then clamps at zero once all are summed. Frames before the start are skipped, so less is
// subtracted there.
std::vector<float> band_rise(const std::vector<float>& x, long frame, std::size_t cls) {
  const auto [f0, f1] = class_bins(cls);
  std::vector<float> acc(f1 - f0 + 1, 0.0f);
  Power& pw = power();
  for (long o : {0L, 2L, 4L, -9L, -11L, -13L}) {
    const long t = frame + o;
    if (t < 0) continue;
    const auto& p = pw.frame(x, static_cast<std::size_t>(t));
    for (std::size_t k = f0; k <= f1; ++k) acc[k - f0] += o >= 0 ? p[k] : -p[k];
  }
  for (float& v : acc) v = std::max(v, 0.0f);
  return acc;
}

// Returns the sample where the attack near the frame starts, and how many times louder it is than
// the level before. It builds a peak envelope in 16-sample buckets, picks an early strong peak and
// walks back to its foot.
std::pair<uint64_t, float> refine_sharp(const std::vector<float>& x, uint64_t frame, std::size_t window) {
  const long len = static_cast<long>(x.size());
  const long d = static_cast<long>(128 * frame);
  const long e = std::max(d - 512, 0L);
  const long end = std::min(d + 1280, len);
  // With 64 samples or fewer to search, the sharpness of 1 is below every class's echo threshold.
  if (end <= e + 64) return {len == 0 ? 0 : static_cast<uint64_t>(std::min(e, len - 1)), 1.0f};
  // Starts 528 samples before the search range, the 33 buckets that before_min looks back over.
  const long r = std::max(d - 1040, 0L);
  const long nb = (end - r + 15) / 16;
  const long win = static_cast<long>(window);
  std::vector<float> env(static_cast<std::size_t>(nb), 0.0f);
  for (long b = 0; b < nb; ++b) {
    // Looking back win samples holds the envelope up between the waveform's swings, so zero
    // crossings do not read as dips.
    const long lo = std::max(r + 16 * b - win, 0L), hi = std::min(r + 16 * b + 16, len);
    float m = 0;
    for (long i = lo; i < hi; ++i) m = std::max(m, std::fabs(x[static_cast<std::size_t>(i)]));
    env[static_cast<std::size_t>(b)] = m;
  }
  auto env_at = [&](long b) { return env[static_cast<std::size_t>(b)]; };
  auto before_min = [&](long b) {
    float m = env_at(b);
    bool any = false;
    for (long j = std::max(b - 33, 0L); j < b; ++j) {
      m = any ? std::min(m, env_at(j)) : env_at(j);
      any = true;
    }
    return m;
  };
  auto rise = [&](long b) { return env_at(b) - before_min(b); };
  const long i0 = std::max((e - r) / 16, 1L);
  float best = 0;
  long best_at = i0;
  bool have = false;
  for (long b = i0; b < nb; ++b) {
    const float rb = rise(b);
    if (!have || rb > best) {
      best = rb;
      best_at = b;
      have = true;
    }
  }
  long p = -1;
  // Takes the first local peak with half the best rise, so an early attack wins over a somewhat
  // larger later one. In a purely decaying envelope the best rise is negative, no bucket reaches
  // half of it, and best_at is used.
  for (long b = i0; b < nb; ++b)
    if (rise(b) >= 0.5f * best && (b == nb - 1 || env_at(b + 1) <= env_at(b))) {
      p = b;
      break;
    }
  if (p < 0) p = best_at;
  p = std::min(p, nb - 1);
  const long p4 = p;
  const float lo = before_min(p);
  float hi = 0;
  for (long b = p; b < std::min(p + 27, nb); ++b) hi = std::max(hi, env_at(b));
  const float sharp = hi / std::max(lo, 1e-9f);
  // The foot is 10% of the way up: from 0.02 to a peak of 0.52 the threshold is 0.07.
  const float thr = lo + 0.1f * (env_at(p) - lo);
  while (p > std::max(p4 - 33, 0L) && env_at(p - 1) > thr) --p;
  const long first = r + 16 * p;
  long pos = -1;
  for (long i = first; i < first + 16 && i < len; ++i)
    if (std::fabs(x[static_cast<std::size_t>(i)]) > thr) {
      pos = i;
      break;
    }
  // If the walk back stopped at its limit, the level may come from samples before this bucket, so
  // its last sample is taken.
  if (pos < 0) pos = first + 15;
  pos = std::min(pos, len - 1);
  return {static_cast<uint64_t>(pos), sharp};
}

std::vector<std::vector<uint64_t>> detect(const std::vector<std::vector<float>>& stems,
                                          const std::vector<float>& mix) {
  const std::vector<Flux> fluxes = stem_fluxes(stems);
  // The mix supplies band powers only, so its class argument has no effect.
  const Flux g = flux(mix, false, 0);
  std::vector<std::vector<uint64_t>> out;
  for (std::size_t i = 0; i < fluxes.size(); ++i) out.push_back(detect_one(stems, i, fluxes[i], g));
  return out;
}

}  // namespace content::extract::onset
