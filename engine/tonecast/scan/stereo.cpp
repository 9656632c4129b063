/*
 * Turns a stereo signal into left, right and cross powers per frame and bin, finds the pan angles
 * where something plays, and computes per-bin channel weights that pick out one angle.
 * Field::analyse drives stft_map, whose workers fill one row of cells per frame; positions reads
 * those rows, and weights takes covariances of the kind Field::cov sums over frames. Angles run
 * from 0 (left only) through pi/4 (centre) to pi/2 (right only), and the position histograms
 * divide that range into 41 points. No state outlives a call except the Field that analyse
 * returns.
 */
#include "engine/tonecast/scan/stereo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fft.h"
#include "engine/tonecast/scan/workers.h"

namespace tonecast::stereo {
namespace {

constexpr double k_pi = std::numbers::pi;

std::size_t stereo_round(double x) { return std::size_t(std::floor(x + 0.5)); }

// A missing neighbour at either edge is replaced by the point itself. The inside of a flat run is
// rejected, so a wholly flat list peaks only at 0 and 40, while a flat top two points wide reports
// both.
bool local_max(const std::array<float, 41>& x, std::size_t a) {
  const float prev = x[a == 0 ? 0 : a - 1], next = x[std::min<std::size_t>(a + 1, 40)];
  if (!(x[a] >= prev && x[a] >= next)) return false;
  if (x[a] == prev && x[a] == next) return a == 0 || a == 40;
  return true;
}

}  // namespace

// Keeps the bin width near 23.4 Hz across rates: 44100 and 48000 give 2048, 96000 gives 4096.
std::size_t fft_size(float rate) noexcept {
  return 2048 * std::max<std::size_t>(1, stereo_round(rate / 48000.0));
}

// Counts whole frames only, so a tail shorter than a hop is dropped: length 5000, n 2048, hop 1024
// gives 3.
std::size_t frame_count(std::size_t length, std::size_t n, std::size_t hop) noexcept {
  return length < n || hop == 0 ? 0 : (length - n) / hop + 1;
}

// Dividing by n rather than n - 1 makes windows half a length apart sum to exactly 1, which suits
// the hop used by Field::analyse.
std::vector<float> hann(std::size_t n) {
  std::vector<float> w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = float(0.5 - 0.5 * std::cos(2.0 * k_pi * double(i) / double(n)));
  return w;
}

// Calls fn from several workers at once, in no fixed order across chunks, so fn must write only to
// what belongs to frame j. The spectra live in buffers the next frame overwrites, so fn must not
// keep the pointers. False means a worker stopped early and some frames were never delivered;
// input too short for one frame returns true.
bool stft_map(std::span<const float> left, std::span<const float> right, std::size_t n, std::size_t hop,
              const std::atomic<bool>& cancel, const FrameFn& fn) {
  const std::size_t frames = frame_count(std::min(left.size(), right.size()), n, hop);
  if (frames == 0) return true;
  const std::vector<float> w = hann(n);
  // One plan for the call; every worker runs it on its own two buffers.
  const dsp::FftPlan plan(n);
  std::atomic<bool> stopped{false};
  run_chunks(frames, [&](std::size_t, std::size_t a, std::size_t b) {
    if (a >= b) return;
    dsp::FftBuffer bl(n), br(n);
    for (std::size_t j = a; j < b; ++j) {
      if (cancel.load(std::memory_order_relaxed)) {
        stopped = true;
        return;
      }
      const std::size_t s = j * hop;
      auto* l = bl.data();
      auto* r = br.data();
      for (std::size_t i = 0; i < n; ++i) {
        l[i] = {left[s + i] * w[i], 0.0f};
        r[i] = {right[s + i] * w[i], 0.0f};
      }
      plan.run(l);
      plan.run(r);
      fn(j, l, r);
    }
  });
  return !stopped;
}

std::vector<Cell> bin_cross_power(const std::complex<float>* l, const std::complex<float>* r, std::size_t lo,
                                  std::size_t hi) {
  std::vector<Cell> out;
  if (hi <= lo) return out;
  out.reserve(hi - lo);
  for (std::size_t k = lo; k < hi; ++k)
    out.push_back({std::norm(l[k]), std::norm(r[k]), (l[k] * std::conj(r[k])).real()});
  return out;
}

Field Field::analyse(std::span<const float> left, std::span<const float> right, bool bass,
                     const std::atomic<bool>& cancel, float rate) {
  Field f;
  f.rate = rate;
  f.fft_len = fft_size(rate);
  f.hop = f.fft_len / 2;
  const float bw = rate / float(f.fft_len);
  const float low = bass ? 30.0f : 75.0f, high = bass ? 5000.0f : 9000.0f;
  // Cells start below the playing range so that low content is stored too; bin 0 is always left
  // out. At 48 kHz the guitar case gives 34.2 / 23.4, so bin 1.
  f.lo = std::max<std::size_t>(1, std::size_t(std::floor(std::min(low, 38.0f) * 0.9f / bw)));
  const std::size_t first_energy = std::max<std::size_t>(1, std::size_t(std::ceil(low * 0.87f / bw)));
  const std::size_t top = std::min(std::size_t(std::floor(high / bw)), f.fft_len / 2);
  f.bins = top > f.lo ? top - f.lo : 0;
  // Cells before low_cut are stored but left out of the frame energy. At 48 kHz this is 2 for
  // guitar (65.25 Hz rounds up to bin 3, less lo = 1). The cap leaves at least one bin to count.
  f.low_cut = f.bins == 0 ? 0 : std::min(first_energy > f.lo ? first_energy - f.lo : 0, f.bins - 1);
  const std::size_t length = std::min(left.size(), right.size());
  const std::size_t frames = frame_count(length, f.fft_len, f.hop);
  if (frames == 0) return f;
  f.cells.assign(frames * f.bins, Cell{});
  f.energy.assign(frames, 0.0f);
  f.complete = stft_map(left.first(length), right.first(length), f.fft_len, f.hop, cancel,
                        [&f, top](std::size_t j, const std::complex<float>* l, const std::complex<float>* r) {
                          // Each frame owns its row and its energy entry, so the workers need no
                          // lock.
                          Cell* out = f.cells.data() + j * f.bins;
                          float e = 0;
                          for (std::size_t k = f.lo; k < top; ++k) {
                            const float ll = std::norm(l[k]), rr = std::norm(r[k]);
                            out[k - f.lo] = {ll, rr, (l[k] * std::conj(r[k])).real()};
                            if (k >= f.lo + f.low_cut) e += ll + rr;
                          }
                          f.energy[j] = e;
                        });
  // Set to the full count even after a cancel; rows that were not reached stay zero, and complete
  // tells the two cases apart.
  f.frames = frames;
  return f;
}

// Sums, not means: the result grows with the number of frames. The end is clipped to the field,
// and an empty range gives zeros.
std::vector<Cov> Field::cov(std::size_t first, std::size_t end) const {
  std::vector<Cov> out(bins, Cov{});
  for (std::size_t j = first; j < std::min(end, frames); ++j) {
    const Cell* c = cells.data() + j * bins;
    for (std::size_t k = 0; k < bins; ++k)
      for (int q = 0; q < 3; ++q) out[k][q] += c[k][q];
  }
  return out;
}

// The offset shifts only the reads. The floor keeps a zero divisor finite: 0.5 over 0 gives 500.
std::vector<float> floored_ratio(std::span<const float> a, std::span<const float> b, std::size_t offset,
                                 std::size_t from, std::size_t to) {
  std::vector<float> out;
  out.reserve(to > from ? to - from : 0);
  for (std::size_t i = from; i < to; ++i) out.push_back(a[offset + i] / std::max(b[offset + i], 0.001f));
  return out;
}

std::vector<float> mean_of_two(std::span<const float> a, std::span<const float> b, std::size_t from,
                               std::size_t to) {
  std::vector<float> out;
  out.reserve(to > from ? to - from : 0);
  for (std::size_t i = from; i < to; ++i) out.push_back((a[i] + b[i]) * 0.5f);
  return out;
}

// Repeats the edge value beyond either end, so the weights still sum to 1 there and a flat list
// stays unchanged.
std::vector<float> smooth41(std::span<const float, 41> x, std::size_t from, std::size_t to) {
  std::vector<float> s;
  s.reserve(to > from ? to - from : 0);
  for (std::size_t a = from; a < to; ++a)
    s.push_back(0.25f * x[a == 0 ? 0 : a - 1] + 0.5f * x[a] + 0.25f * x[std::min<std::size_t>(a + 1, 40)]);
  return s;
}

namespace positions_detail {

// The second test admits an angle that is prominent in at least four seconds even when its average
// over the whole signal is too small for h.
std::vector<std::size_t> peak_candidates(const std::array<float, 41>& s, float h,
                                         const std::array<float, 41>& count) {
  std::vector<std::size_t> out;
  for (std::size_t a = 0; a <= 40; ++a)
    if ((local_max(s, a) && s[a] >= h) || (local_max(count, a) && count[a] >= 4)) out.push_back(a);
  return out;
}

std::vector<Position> peak_positions(std::span<const std::size_t> kept, const std::array<float, 41>& s,
                                     const std::array<float, 41>& mean, const std::array<float, 41>& count) {
  std::vector<Position> out;
  for (std::size_t k : kept) {
    double num = 0, den = 0, share = 0;
    // The centroid of the peak and its neighbours gives an angle finer than the grid: equal values
    // at 20 and 21 with 0 at 19 give 20.5, about 0.805 rad.
    for (std::size_t i = k == 0 ? 0 : k - 1; i <= std::min<std::size_t>(k + 1, 40); ++i) {
      num += double(s[i]) * double(i);
      den += s[i];
    }
    // Share uses the unsmoothed means over five points, so two positions four points apart both
    // count the point between them.
    for (std::size_t i = k < 2 ? 0 : k - 2; i <= std::min<std::size_t>(k + 2, 40); ++i) share += mean[i];
    out.push_back({float(num / std::max(den, 1e-12) * k_pi / 80), float(share), count[k]});
  }
  return out;
}

}  // namespace positions_detail

std::vector<Position> positions(const Field& f) {
  const Position centre{float(k_pi / 4), 1.0f, 0.0f};
  if (f.frames == 0 || f.bins == 0) return {centre};
  // About one second of frames per block: 48000 / 1024 = 46.9, rounded to 47. The last block may
  // be shorter.
  const std::size_t c = std::max<std::size_t>(1, stereo_round(f.rate / float(f.hop)));
  const std::size_t p = (f.frames + c - 1) / c;
  std::vector<std::array<double, 41>> hist(p, std::array<double, 41>{});
  for (std::size_t j = 0; j < f.frames; ++j) {
    auto& h = hist[j / c];
    const Cell* cell = f.cells.data() + j * f.bins;
    for (std::size_t k = 0; k < f.bins; ++k) {
      const double u = double(cell[k][0]) + cell[k][1];
      if (!(u > 0)) continue;
      // The angle comes from magnitudes alone, so in-phase and out-of-phase signals of equal level
      // both land at the centre, point 20.
      const double ang = std::atan2(std::sqrt(double(cell[k][1])), std::sqrt(double(cell[k][0])));
      h[std::min<std::size_t>(40, stereo_round(ang / (k_pi / 2) * 40))] += u;
    }
  }
  std::vector<double> totals(p, 0.0);
  for (std::size_t b = 0; b < p; ++b)
    for (double v : hist[b]) totals[b] += v;
  std::vector<double> sorted = totals;
  std::sort(sorted.begin(), sorted.end());
  // Blocks more than 30 dB below the 95th-percentile block count as silent. A percentile keeps one
  // very loud second from silencing the rest.
  const double m = p == 0 ? 0.0 : 0.001 * sorted[std::min(p - 1, p * 95 / 100)];
  std::array<float, 41> mean{}, count{};
  std::size_t active = 0;
  for (std::size_t b = 0; b < p; ++b) {
    const double t = totals[b];
    if (!(t > m && t > 0)) continue;
    ++active;
    for (std::size_t a = 0; a <= 40; ++a) {
      // Dividing by the block's own total gives loud and quiet seconds an equal say in the mean.
      mean[a] += float(hist[b][a] / t);
      double local = 0;
      for (std::size_t i = a == 0 ? 0 : a - 1; i <= std::min<std::size_t>(a + 1, 40); ++i)
        local += hist[b][i];
      if (local / t >= 0.22) count[a] += 1;
    }
  }
  if (active == 0) return {centre};
  for (float& v : mean) v /= float(active);
  const std::vector<float> smoothed = smooth41(mean, 0, 41);
  std::array<float, 41> s{};
  std::copy(smoothed.begin(), smoothed.end(), s.begin());
  std::array<float, 41> sorted_s = s;
  std::nth_element(sorted_s.begin(), sorted_s.begin() + 20, sorted_s.end());
  // A peak must stand 1.6 times above the median. The 0.03 floor rejects an even spread, where
  // each point holds about 1/41 = 0.024.
  const float h = std::max(1.6f * sorted_s[20], 0.03f);
  auto cands = positions_detail::peak_candidates(s, h, count);
  // Strongest first, so the spacing test below drops the weaker of two close peaks; equal peaks
  // keep the lower angle first.
  std::stable_sort(cands.begin(), cands.end(), [&s](std::size_t a, std::size_t b) { return s[a] > s[b]; });
  std::vector<std::size_t> kept;
  for (std::size_t a : cands) {
    bool far = true;
    for (std::size_t k : kept)
      if ((a > k ? a - k : k - a) <= 3) far = false;
    if (far) kept.push_back(a);
    if (kept.size() == 5) break;
  }
  std::vector<Position> out = positions_detail::peak_positions(kept, s, mean, count);
  if (out.empty()) out.push_back(centre);

  // Parts that play in one channel only: power of one side that the other does not share.
  const auto band_of = [&f](std::size_t b) {
    return std::size_t(std::floor(3 * std::log2(double(b)))) -
           std::size_t(std::floor(3 * std::log2(double(f.lo))));
  };
  const std::size_t nb = band_of(f.lo + f.bins - 1) + 1;
  double z_all = 0, xl_all = 0, xr_all = 0;
  std::size_t left_count = 0, right_count = 0;
  for (std::size_t b = 0; b < p; ++b) {
    if (!(totals[b] > m)) continue;
    std::vector<Cov> bands(nb, Cov{});
    for (std::size_t j = b * c; j < std::min((b + 1) * c, f.frames); ++j) {
      const Cell* cell = f.cells.data() + j * f.bins;
      for (std::size_t k = 0; k < f.bins; ++k) {
        auto& t = bands[band_of(f.lo + k)];
        for (int q = 0; q < 3; ++q) t[q] += cell[k][q];
      }
    }
    double z = 0, xl = 0, xr = 0;
    for (const Cov& t : bands) {
      z += t[0] + t[1];
      // A source with gains 1 and 0.5 has powers 1 and 0.25 and cross power 0.5, leaving 0.5 on
      // the left and 0 on the right; a centred one leaves nothing. Summing over the block first
      // lets the cross terms of unrelated parts largely cancel.
      xl += std::max(t[0] - std::fabs(t[2]), 0.0);
      xr += std::max(t[1] - std::fabs(t[2]), 0.0);
    }
    z_all += z;
    xl_all += xl;
    xr_all += xr;
    if (xl > 0.1 * z) ++left_count;
    if (xr > 0.1 * z) ++right_count;
  }
  const double d = std::max(z_all, 1e-30), limit = 0.06 * z_all;
  // The two limits are 42% and 58% of the range, pan -0.16 and +0.16. A hard side is added only
  // when no position already lies towards it, and it can come on top of the five peaks.
  const auto none_below =
      std::none_of(out.begin(), out.end(), [](const Position& q) { return q.angle < 0.65973443f; });
  if (none_below && xl_all > limit && left_count >= 4)
    out.push_back({0.0f, float(xl_all / d), float(left_count)});
  const auto none_above =
      std::none_of(out.begin(), out.end(), [](const Position& q) { return q.angle > 0.91106188f; });
  if (none_above && xr_all > limit && right_count >= 4)
    out.push_back({float(k_pi / 2), float(xr_all / d), float(right_count)});
  return out;
}

// For each band, searches for the null direction that leaves the least output power while the gain
// at the wanted angle stays 1, then smooths and interpolates the weights down to bins.
Weights weights(std::span<const Cov> cov, std::size_t lo, float bin_hz, float angle) {
  const std::size_t count = cov.size();
  Weights out;
  out.bins.assign(count, {std::cos(angle), std::sin(angle)});
  if (count == 0) return out;
  std::vector<std::size_t> e{0};
  while (e.back() < count) {
    const std::size_t cur = e.back();
    // Bands are a third of an octave but at least 4 bins wide, which also guarantees progress.
    // With lo = 1 the edges run 0, 4, 8, 12, 16, 21; the last band is cut at count.
    const auto third = std::size_t(std::ceil(double(cur + lo) * std::cbrt(2.0))) - lo;
    e.push_back(std::min(count, std::max(cur + 4, third)));
  }
  const std::size_t nb = e.size() - 1;
  const double th = angle, ct = std::cos(th), st = std::sin(th);
  std::vector<std::pair<double, double>> w(nb);
  const double sin12 = 0.2079117;
  for (std::size_t m = 0; m < nb; ++m) {
    double sll = 0, srr = 0, slr = 0;
    for (std::size_t k = e[m]; k < e[m + 1]; ++k) {
      sll += cov[k][0];
      srr += cov[k][1];
      slr += cov[k][2];
    }
    // A small penalty on the squared weights, scaled to the band's power, so a slight gain in
    // rejection cannot justify very large weights.
    const double t = 0.0015 * (sll + srr);
    std::pair<double, double> best{ct, st};
    double null = th + k_pi / 2;
    if (sll + srr > 0) {
      // The starting choice is the plain pan weights, whose null lies 90 degrees from the wanted
      // angle. A trial must beat it strictly.
      double d = ct * ct * sll + st * st * srr + 2 * st * ct * slr + t;
      for (int trial = 0; trial <= 72; ++trial) {
        const double phi = (-45.0 + 2.5 * trial) * k_pi / 180.0;
        const double g = std::sin(phi - th);
        // Nulls within 12 degrees of the wanted angle are skipped, because dividing by a small g
        // would blow the weights up.
        if (std::fabs(g) < sin12) continue;
        // These weights give 1 at th and 0 at phi. With th = 45 and phi = 90 degrees they are
        // 1.414 and 0: the right channel is ignored and the centre keeps 1.414 · 0.707 = 1.
        const double wl = std::sin(phi) / g, wr = -std::cos(phi) / g;
        const double j = sll * wl * wl + srr * wr * wr + 2 * wl * wr * slr + t * (wl * wl + wr * wr);
        if (j < d) {
          d = j;
          best = {wl, wr};
          null = phi;
        }
      }
    }
    w[m] = best;
    // The null is recorded before smoothing. It can lie outside the -1 to +1 pan range, since the
    // trials cover -45 to 135 degrees, pan -2 to +2.
    out.nulls.push_back({float(bin_hz * ((double(e[m]) + double(e[m + 1])) / 2 + double(lo))),
                         float(2 * null / (k_pi / 2) - 1)});
  }
  std::vector<std::pair<double, double>> ws(nb);
  for (std::size_t m = 0; m < nb; ++m) {
    const auto& a = w[m == 0 ? 0 : m - 1];
    const auto& b = w[std::min(m + 1, nb - 1)];
    // Averaging with factors that sum to 1 keeps the unit gain at the wanted angle, though the
    // nulls become approximate. The interpolation below keeps it for the same reason.
    ws[m] = {0.2 * a.first + 0.6 * w[m].first + 0.2 * b.first,
             0.2 * a.second + 0.6 * w[m].second + 0.2 * b.second};
  }
  std::vector<double> centre(nb);
  for (std::size_t m = 0; m < nb; ++m) centre[m] = (double(e[m]) + double(e[m + 1])) / 2;
  // Carried across bins rather than reset, as x only grows.
  std::size_t m = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double x = double(k) + 0.5;
    std::pair<double, double> v;
    if (nb == 1 || x <= centre[0]) {
      v = ws[0];
    } else if (x > centre[nb - 1]) {
      v = ws[nb - 1];
    } else {
      while (m + 1 < nb && centre[m + 1] < x) ++m;
      // With centres 2 and 6, bin 3 has x = 3.5 and takes 0.375 of the upper band.
      const double r = std::clamp((x - centre[m]) / (centre[m + 1] - centre[m]), 0.0, 1.0);
      v = {(1 - r) * ws[m].first + r * ws[m + 1].first, (1 - r) * ws[m].second + r * ws[m + 1].second};
    }
    out.bins[k] = {float(v.first), float(v.second)};
  }
  return out;
}

}  // namespace tonecast::stereo
