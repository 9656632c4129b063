#include "engine/stretch/pvoc.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include "engine/analysis/fft.h"

namespace stretch::pvoc {

namespace {

using analysis::Cf;
using analysis::CplxVec;
using analysis::RealFft;
using analysis::RealVec;

struct Ev {
  double src = 0;
  double dst = 0;
  double pre = 0;
  double post = 0;
  bool onset = false;
};

// Complementary raised-cosine crossover: 1 below 0.85 e, 0 above 1.15 e.
float fall(float f, double e) {
  const double lo = 0.85 * e;
  const double hi = 1.15 * e;
  if (f <= lo) return 1.0f;
  if (f >= hi) return 0.0f;
  return static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * (f - lo) / (hi - lo)));
}

// `n` samples of `x` from `start` (may lie outside: silence there) times `w`.
void windowed(const std::vector<float>& x, std::int64_t start, const std::vector<float>& w, float* frame) {
  const std::size_t n = w.size();
  const auto len = static_cast<std::int64_t>(x.size());
  if (start >= 0 && start + static_cast<std::int64_t>(n) <= len) {
    const float* src = x.data() + start;
    for (std::size_t i = 0; i < n; ++i) frame[i] = src[i] * w[i];
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t k = start + static_cast<std::int64_t>(i);
    frame[i] = (k >= 0 && k < len) ? x[static_cast<std::size_t>(k)] * w[i] : 0.0f;
  }
}

// One resolution: its transform, window, crossover weights, spectra and phase corrections.
struct Band {
  std::size_t N = 0;
  std::size_t n = 0;  // bins, N / 2 + 1
  std::size_t h = 0;  // first bin the band computes itself
  RealFft fft;
  std::vector<float> window;
  std::vector<float> weight;
  std::vector<CplxVec> X, B, Y;  // per channel: now, one hop earlier, previous frame
  CplxVec last, next;            // phase corrections (unit phasors)
  std::vector<float> power;
  std::vector<char> flags;
  std::vector<std::size_t> peaks;
  RealVec frame;
  CplxVec synth;
  RealVec wave;
  // window / (N × normaliser) by output position for the first frames, and per window index
  // once the overlap is steady (the normaliser is periodic in the hop there).
  std::vector<float> head_gain;
  std::vector<float> steady_gain;
  std::int64_t last_onset = std::numeric_limits<std::int64_t>::min();
  std::size_t next_onset = 0;

  Band(std::size_t size, std::size_t channels, std::size_t hop) : N(size), n(size / 2 + 1), fft(size) {
    window = analysis::periodic_hann(N);
    weight.assign(n, 1.0f);
    X.assign(channels, CplxVec(n));
    B.assign(channels, CplxVec(n));
    Y.assign(channels, CplxVec(n));
    last.assign(n, Cf(1.0f, 0.0f));
    next.assign(n, Cf(1.0f, 0.0f));
    power.assign(n, 0.0f);
    flags.assign(n, 0);
    peaks.reserve(n);
    frame.assign(N, 0.0f);
    synth.assign(n, Cf());
    wave.assign(N, 0.0f);
    // Normaliser (sum of squared windows) of frames centred at k × hop, k >= 0, over the
    // positions 0 … 2N + hop; beyond that it repeats with the hop.
    const std::size_t head = 2 * N + hop;
    std::vector<double> norm(head, 0.0);
    for (std::size_t k = 0; k * hop < head + N / 2; ++k) {
      const auto first = static_cast<std::int64_t>(k * hop) - static_cast<std::int64_t>(N / 2);
      for (std::size_t i = 0; i < N; ++i) {
        const std::int64_t u = first + static_cast<std::int64_t>(i);
        if (u >= 0 && u < static_cast<std::int64_t>(head))
          norm[static_cast<std::size_t>(u)] += double(window[i]) * window[i];
      }
    }
    auto gain = [&](std::size_t u) {
      return norm[u] > 0.0001 ? static_cast<float>(1.0 / (norm[u] * N)) : 0.0f;
    };
    head_gain.resize(head);
    for (std::size_t u = 0; u < head; ++u) head_gain[u] = gain(u);
    steady_gain.resize(N);
    // Frames centred at t >= N: position t - N/2 + i has the steady normaliser of N/2 + i % hop.
    for (std::size_t i = 0; i < N; ++i) steady_gain[i] = window[i] * gain(N / 2 + i % hop);
  }
};

}  // namespace

Protected protect(const TimeMap& map, std::span<const std::uint64_t> transients, double pre, double post,
                  double S, double L) {
  std::vector<Ev> ev;
  ev.reserve(map.points.size() + transients.size());
  for (const auto& [s, d] : map.points) ev.push_back({s, d, 0, 0, false});
  for (std::uint64_t t : transients) {
    const auto e = static_cast<double>(t);
    if (e < 2 || e >= S - 1) continue;
    const double d = round_half_away(map.dst_at(e));
    if (d <= 1 || d >= L - 1) continue;
    auto hit = std::find_if(ev.begin(), ev.end(), [&](const Ev& x) { return std::abs(x.src - e) < 1; });
    if (hit != ev.end()) {
      hit->pre = pre;
      hit->post = post;
      hit->onset = true;
    } else {
      ev.push_back({e, d, pre, post, true});
    }
  }
  std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) { return a.src < b.src; });
  std::vector<Ev> kept;
  kept.reserve(ev.size());
  for (const Ev& e : ev) {
    if (kept.empty() || (e.src - kept.back().src >= 1 && e.dst - kept.back().dst >= 1)) kept.push_back(e);
  }
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
    Ev& a = kept[i];
    Ev& b = kept[i + 1];
    const double room = 0.6 * std::min(b.src - a.src, b.dst - a.dst);
    const double need = a.post + b.pre;
    if (need > room) {
      const double f = std::max(room / need, 0.0);
      a.post = std::floor(a.post * f);
      b.pre = std::floor(b.pre * f);
    }
  }
  Protected out;
  std::vector<std::pair<double, double>> raw;
  raw.reserve(kept.size() * 3);
  for (const Ev& e : kept) {
    if (e.pre >= 1) raw.emplace_back(e.src - e.pre, e.dst - e.pre);
    raw.emplace_back(e.src, e.dst);
    if (e.post >= 1) raw.emplace_back(e.src + e.post, e.dst + e.post);
    if (e.onset) out.onsets.push_back(static_cast<std::uint64_t>(e.src));
  }
  for (const auto& p : raw) {
    if (out.anchors.empty() || (p.first > out.anchors.back().first && p.second > out.anchors.back().second)) {
      out.anchors.push_back(p);
    }
  }
  return out;
}

namespace {

// The bands of the multi-resolution transform, each weighted by its crossovers: a band computes
// its own bins from h on and takes the ones below from the band under it.
void make_bands(std::deque<Band>& bands, std::span<const std::size_t> sizes, std::span<const double> edges,
                std::size_t C, std::size_t hop, double sample_rate) {
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    Band& band = bands.emplace_back(sizes[b], C, hop);
    const auto f_bin = static_cast<float>(sample_rate / static_cast<double>(band.N));
    if (b > 0) band.h = static_cast<std::size_t>(std::ceil(1.15 * edges[b - 1] / f_bin));
    for (std::size_t j = 0; j < band.n; ++j) {
      const float f = static_cast<float>(j) * f_bin;
      const float lower = b == 0 ? 1.0f : 1.0f - fall(f, edges[b - 1]);
      const float upper = b + 1 == sizes.size() ? 1.0f : fall(f, edges[b]);
      band.weight[j] = lower * upper;
    }
  }
}

// The source's spectra at `pos`, and one hop earlier where the frames are not contiguous.
void analyse(Band& band, const Channels& channels, std::int64_t pos, std::size_t hop, bool contiguous) {
  const std::size_t C = channels.size();
  const auto half = static_cast<std::int64_t>(band.N / 2);
  for (std::size_t c = 0; c < C; ++c) {
    windowed(channels[c], pos - half, band.window, band.frame.data());
    band.fft.forward(band.frame.data(), band.X[c].data());
    if (!contiguous) {
      windowed(channels[c], pos - static_cast<std::int64_t>(hop) - half, band.window, band.frame.data());
      band.fft.forward(band.frame.data(), band.B[c].data());
    }
  }
}

// Identity phase locking: every peak carries the phase advance the source makes over one hop
// at this position onto the bins around it.
void lock_phases(Band& band, std::size_t C) {
  const std::size_t n = band.n;
  std::fill(band.power.begin(), band.power.end(), 0.0f);
  for (std::size_t c = 0; c < C; ++c) {
    const Cf* x = band.X[c].data();
    for (std::size_t j = 0; j < n; ++j)
      band.power[j] += x[j].real() * x[j].real() + x[j].imag() * x[j].imag();
  }
  const float* p = band.power.data();
  // Every bin is written and the count moves only at a peak: no branch to mispredict.
  band.peaks.resize(n);
  std::size_t found = 0;
  if (n > 4) {
    std::size_t* out = band.peaks.data();
    for (std::size_t j = 2; j + 2 < n; ++j) {
      const bool peak = (p[j] > p[j - 1]) & (p[j] > p[j - 2]) & (p[j] >= p[j + 1]) & (p[j] >= p[j + 2]);
      out[found] = j;
      found += peak ? 1 : 0;
    }
  }
  band.peaks.resize(found);
  std::size_t region_start = band.h;
  for (std::size_t pi = 0; pi < band.peaks.size(); ++pi) {
    const std::size_t q = band.peaks[pi];
    std::size_t region_end = n;
    if (pi + 1 < band.peaks.size()) {
      const std::size_t nq = band.peaks[pi + 1];
      region_end = q + 1;
      for (std::size_t j = q + 2; j < nq; ++j) {
        if (p[j] < p[region_end]) region_end = j;
      }
      if (region_end >= nq) region_end = nq;
    }
    Cf rot;
    if (q < band.h) {
      rot = band.next[q];
    } else {
      std::size_t loud = 0;
      float most = -1.0f;
      for (std::size_t c = 0; c < C; ++c) {
        const float e = std::norm(band.X[c][q]);
        if (e >= most) {
          most = e;
          loud = c;
        }
      }
      const Cf z = band.last[q] * band.Y[loud][q] * std::conj(band.B[loud][q]);
      const float mag = std::hypot(z.real(), z.imag());
      rot = mag > 1e-30f ? z / mag : band.last[q];
    }
    for (std::size_t j = std::max(region_start, band.h); j < region_end; ++j) band.next[j] = rot;
    region_start = std::max(region_start, region_end);
  }
}

// A short transform that looks at each attack: the magnitudes summed over the channels.
struct AttackProbe {
  std::size_t aw;
  RealFft fft;
  std::vector<float> window;
  RealVec frame;
  CplxVec bins;
  std::vector<float> pre_mag, post_mag;

  explicit AttackProbe(std::size_t size)
      : aw(size),
        fft(size),
        window(analysis::periodic_hann(size)),
        frame(size),
        bins(size / 2 + 1),
        pre_mag(size / 2 + 1),
        post_mag(size / 2 + 1) {}

  void spectrum(const Channels& channels, std::int64_t start, std::vector<float>& mag) {
    std::fill(mag.begin(), mag.end(), 0.0f);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      windowed(channels[c], start, window, frame.data());
      fft.forward(frame.data(), bins.data());
      for (std::size_t i = 0; i < mag.size(); ++i) mag[i] += std::abs(bins[i]);
    }
  }
};

// Attacks inside this window: the bins whose energy jumps keep the source's phases.
void keep_attacks(Band& band, const Channels& channels, const std::vector<std::uint64_t>& onsets,
                  std::int64_t pos, AttackProbe& probe) {
  const auto half = static_cast<std::int64_t>(band.N / 2);
  const std::size_t n = band.n;
  const std::size_t aw = probe.aw;
  while (band.next_onset < onsets.size() && static_cast<std::int64_t>(onsets[band.next_onset]) < pos + half) {
    const auto o = static_cast<std::int64_t>(onsets[band.next_onset++]);
    if (o <= pos - half) continue;
    if (band.last_onset < pos - half) std::fill(band.flags.begin(), band.flags.end(), 0);
    const auto a = static_cast<std::int64_t>(aw);
    probe.spectrum(channels, o - a / 8 - a, probe.pre_mag);
    probe.spectrum(channels, o - a / 8, probe.post_mag);
    const double scale = static_cast<double>(aw) / static_cast<double>(band.N);
    for (std::size_t j = 0; j < n; ++j) {
      const auto i =
          std::min(static_cast<std::size_t>(round_half_away(static_cast<double>(j) * scale)), aw / 2);
      if (probe.post_mag[i] > 2.0f * probe.pre_mag[i]) band.flags[j] = 1;
    }
    band.last_onset = std::max(band.last_onset, o);
  }
  if (pos - half < band.last_onset) {
    for (std::size_t j = band.h; j < n; ++j) {
      if (band.flags[j]) band.next[j] = Cf(1.0f, 0.0f);
    }
  }
}

// Synthesis: overlap-add straight into the output, each band divided by its own normaliser.
void synthesise(Band& band, Channels& out, std::size_t t, std::size_t L) {
  const std::size_t C = out.size();
  const std::size_t n = band.n;
  const auto half = static_cast<std::int64_t>(band.N / 2);
  const std::int64_t first = static_cast<std::int64_t>(t) - half;
  const bool steady = t >= band.N;
  for (std::size_t c = 0; c < C; ++c) {
    const Cf* x = band.X[c].data();
    const Cf* r = band.next.data();
    const float* wt = band.weight.data();
    Cf* out_bins = band.synth.data();
    // Written out: std::complex's operator* checks for infinities on every product.
    for (std::size_t j = 0; j < n; ++j) {
      const float re = x[j].real() * r[j].real() - x[j].imag() * r[j].imag();
      const float im = x[j].real() * r[j].imag() + x[j].imag() * r[j].real();
      out_bins[j] = Cf(re * wt[j], im * wt[j]);
    }
    band.fft.backward(band.synth.data(), band.wave.data());
    // Restrict-qualified so the overlap-add runs in vector lanes: each sample is still one
    // product and one sum, so the result has the same bits.
    float* __restrict dst = out[c].data();
    const float* __restrict s = band.wave.data();
    const std::size_t i0 = first < 0 ? static_cast<std::size_t>(-first) : 0;
    const std::int64_t room = static_cast<std::int64_t>(L) - first;
    const std::size_t i1 = room <= 0 ? 0 : std::min(band.N, static_cast<std::size_t>(room));
    if (steady) {
      const float* __restrict g = band.steady_gain.data() + i0;
      const float* __restrict w = s + i0;
      float* __restrict d = dst + (first + static_cast<std::int64_t>(i0));
      for (std::size_t i = 0; i + i0 < i1; ++i) d[i] += w[i] * g[i];
    } else {
      for (std::size_t i = i0; i < i1; ++i) {
        const auto u = static_cast<std::size_t>(first + static_cast<std::int64_t>(i));
        dst[u] += s[i] * band.window[i] * band.head_gain[u];
      }
    }
    std::swap(band.X[c], band.Y[c]);
  }
}

}  // namespace

Channels render(const Channels& channels, const TimeMap& map, std::size_t L,
                std::span<const std::size_t> sizes, std::span<const double> edges, double sample_rate,
                std::span<const std::uint64_t> transients) {
  const std::size_t C = channels.size();
  Channels out(C, std::vector<float>(L, 0.0f));
  if (C == 0 || L == 0 || sizes.empty()) return out;
  const auto S = static_cast<double>(channels.front().size());
  const std::size_t M = sizes.front();
  const std::size_t hop = std::max<std::size_t>(sizes.back() / 4, 1);

  const Protected prot = protect(map, transients, static_cast<double>(M / 2 + hop),
                                 static_cast<double>(M / 2), S, static_cast<double>(L));
  const TimeMap guide{prot.anchors};

  std::deque<Band> bands;  // a deque: bands own FFT plans and never move
  make_bands(bands, sizes, edges, C, hop, sample_rate);

  // Short transform that looks at each attack.
  AttackProbe probe(M < 1040 ? 64 : M / 16);

  const std::size_t frames = (L + M / 2) / hop;
  std::int64_t prev_pos = 0;
  for (std::size_t k = 0; k <= frames; ++k) {
    const std::size_t t = k * hop;
    const auto at = static_cast<double>(std::min(t, L));
    const std::int64_t pos = static_cast<std::int64_t>(round_half_away(guide.src_at(at))) +
                             static_cast<std::int64_t>(t > L ? t - L : 0);
    const bool contiguous = k == 0 || pos == prev_pos + static_cast<std::int64_t>(hop);

    for (std::size_t b = 0; b < bands.size(); ++b) {
      Band& band = bands[b];
      const std::size_t n = band.n;
      analyse(band, channels, pos, hop, contiguous);
      std::copy(band.last.begin(), band.last.end(), band.next.begin());
      if (b > 0) {
        const Band& low = bands[b - 1];
        const std::size_t upto = std::min(band.h, n);
        const double scale = static_cast<double>(low.N) / static_cast<double>(band.N);
        for (std::size_t j = 0; j < upto; ++j) {
          const auto src = static_cast<std::size_t>(round_half_away(static_cast<double>(j) * scale));
          band.next[j] = low.last[std::min(src, low.n - 1)];
        }
      }
      if (!contiguous) lock_phases(band, C);
      keep_attacks(band, channels, prot.onsets, pos, probe);
      synthesise(band, out, t, L);
      std::swap(band.last, band.next);
    }
    prev_pos = pos;
  }
  return out;
}

}  // namespace stretch::pvoc
