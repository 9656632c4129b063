/*
 * Builds the harmonic spectra of wavetable frames from a generator name, six parameters and a
 * position x that runs from 0 to 1. render picks the generator by name; some generators write
 * harmonics straight into the bins, others draw one cycle in time and have it transformed.
 * recipe_spectra calls render once per frame with evenly spaced x. Apparent randomness comes from
 * hashing seeds and harmonic numbers, so equal inputs give equal spectra. Many generators add to
 * the bins they are given, so the output has to start zeroed.
 */
#include "engine/dsp/tide/recipes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/tide/wavetables.h"

namespace dsp::tide::recipes {

namespace {

using Bins = std::span<std::complex<float>>;
// Harmonic n sits in bin n, so 1023 is the highest partial and bin 0 would be the constant offset.
constexpr std::size_t kTop = 1024;

float clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }
// Based on floor, so negative input wraps upward: frac(-0.25) is 0.75.
float frac(float v) noexcept { return v - std::floor(v); }
// An S-curve from 0 to 1 with zero slope at both ends, so joined segments meet without a corner;
// 0.25 gives 0.15625.
float smooth(float u) noexcept { return u * u * (3.0f - 2.0f * u); }
// Selector parameters: truncated toward zero, negatives and NaN give 0, and values past the
// 32-bit range give its largest value.
std::uint32_t sel(float v) noexcept {
  if (!(v > 0)) return 0u;
  // The limit is 2^32; converting a float that large to a 32-bit integer is undefined, hence the
  // test before the cast.
  return v < 4294967296.0f ? std::uint32_t(v) : std::numeric_limits<std::uint32_t>::max();
}

// Adds a sine partial of height a. A sine is a negative imaginary bin here, the value amp_phase
// gives for phase 0.
void amp(Bins b, std::size_t n, std::size_t count, float a) {
  // Harmonics at or past either limit are dropped silently, so callers may ask for any n. Adding
  // rather than assigning lets several partials share a bin.
  if (n < count && n < b.size()) b[n] += std::complex<float>(0.0f, -a);
}
// Adds a·sin(nθ + phase): the sine of the phase goes to the real part and its cosine, negated, to
// the imaginary part. A phase of a quarter turn therefore gives a pure cosine.
void amp_phase(Bins b, std::size_t n, std::size_t count, float a, float phase) {
  if (n < count && n < b.size()) b[n] += std::complex<float>(a * std::sin(phase), -a * std::cos(phase));
}

// Draws one cycle by calling wave with the sample index, the time t from 0 to just under 1, and
// the same time as an angle, then turns the cycle into bins. The wave should close on itself,
// because a jump between the last and the first sample counts as an edge and adds harmonics.
template <class F>
void time_kind(Bins out, std::size_t count, F wave) {
  // 16384 samples leave 16 per period even at harmonic 1024. A hard edge only aliases into the
  // kept bins from its harmonics 15361 and up, which are already weak.
  std::vector<float> cycle(16384);
  for (std::size_t s = 0; s < cycle.size(); ++s) {
    const float t = float(s) / 16384.0f;
    cycle[s] = wave(s, t, float(s) * kTwoPi / 16384.0f);
  }
  tables::cycle_to_bins(cycle, out, std::min(count, kTop));
}

// Sums sine partials 1 to N. The pattern P decides which harmonics exist, the motion D sets each
// one's level at position x, and the tilt p[1] divides that level by n to a power.
void additive(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  const std::uint32_t N = sel(std::clamp(p[0], 2.0f, 400.0f));
  const std::uint32_t P = sel(p[2]), D = sel(p[3]), E = sel(p[4]);
  // Returns true for a harmonic the pattern leaves out. Harmonic 1 passes in every pattern, so the
  // pitch stays anchored.
  auto skipped = [P](std::uint32_t n) {
    switch (P) {
      case 1:
        return n % 2 == 0;
      case 2:
        // A power of two shares no bit with the number below it: 8 & 7 is 0, so 8 stays, while 6 &
        // 5 is 4, so 6 goes.
        return (n & (n - 1)) != 0;
      case 3: {
        // Harmonics 1 and 2 are kept without a search, 1 for the pitch although it is not prime.
        if (n < 3) return false;
        // Trial division up to the square root: 15 falls at d = 3, while 13 survives because 4 · 4
        // is already past it.
        for (std::uint32_t d = 2; d * d <= n; ++d)
          if (n % d == 0) return true;
        return false;
      }
      case 4:
        // Keeps 1 and the multiples of 3 or 4, that is 1, 3, 4, 6, 8, 9, 12 and so on.
        return n != 1 && n % 3 != 0 && n % 4 != 0;
      default:
        return false;
    }
  };
  const float Nf = float(N);
  for (std::uint32_t n = 1; n <= std::min<std::uint32_t>(N, 1023); ++n) {
    if (skipped(n)) continue;
    const float nf = float(n);
    float s = 0;
    switch (std::min<std::uint32_t>(D, 4)) {
      case 0:
        // Each partial fades in over a 1/N stretch of x. With N = 64 and x = 0.5, partial 32 is
        // full, 33 is at 0.5 and 34 is silent. At x = 0 only the fundamental sounds, at half
        // level.
        s = clamp01(Nf * x - nf + 1.5f);
        break;
      case 1: {
        // A bell-shaped window whose centre c slides from partial 1 to N. With N = 48 it is
        // centred on 24.5 at x = 0.5, with a width of about 7.9. The extra 0.6 on partial 1 keeps
        // the fundamental audible once the window has left it.
        const float c = x * (Nf - 1) + 1, w = Nf / 7 + 1;
        s = std::exp(-((nf - c) / w) * ((nf - c) / w)) + (n == 1 ? 0.6f : 0.0f);
        break;
      }
      case 2: {
        // Three raised-cosine peaks spread over the N partials, moving up as x grows. With N = 24
        // and x = 0 they sit on 8, 16 and 24 at level 1, while partial 4 lies in a trough at the
        // 0.15 floor. At x = 1 the pattern has come round to where it began.
        const float v = 0.5f + 0.5f * std::cos(kTwoPi * (3 * nf / Nf - x));
        s = 0.85f * v * v + 0.15f;
        break;
      }
      case 3:
        // Odd partials fall from 1 to 0.1 while even ones rise from 0.1 to 1; both stand at 0.55
        // in the middle.
        s = n % 2 ? 1 - 0.9f * x : 0.1f + 0.9f * x;
        break;
      default: {
        // h0 sets where in its swell a partial starts and h1 how fast it moves with x, so partials
        // drift apart. The different multipliers of n keep the two hashes from using the same
        // input.
        const float h0 = tables::unit_hash((E + 29 * n) * 0x9E3779B9u);
        const float h1 = tables::unit_hash((E + 13 * n) * 0x9E3779B9u);
        const float v = std::sin(kPi * (h0 + x * (1 + 3 * h1)));
        s = v * v + (n == 1 ? 0.5f : 0.0f);
      }
    }
    // For D = 4 the starting phases are scattered by hash; a phase of 0 leaves the partials as
    // aligned sines.
    const float phase = D == 4 ? kTwoPi * tables::unit_hash((5 * n + E) * 0x9E3779B9u) : 0.0f;
    amp_phase(out, n, count, s / std::pow(nf, p[1]), phase);
  }
}

// Computes one cycle of a sine carrier whose phase is bent by a modulator, optionally by a second
// modulator acting on the first, and by its own past output. The ratios a, b and d count periods
// per cycle, so whole numbers make the cycle close.
void fm(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  const float a = p[0], b = p[1], c = p[2], d = p[3], e = p[4], f = p[5];
  // A negative c reverses what moves: the main index is held at -c and the inner index sweeps
  // instead. With c = -2.5 and e = 3, i1 stays at 2.5 and i2 goes from 0 to 3.
  const float i1 = c < 0 ? -c : c * x;
  const float i2 = c < 0 ? e * x : e;
  const float g = f * x;
  std::vector<float> cycle(16384);
  float y1 = 0, y2 = 0;
  // With feedback each sample depends on the two before it, and the first pass starts from
  // silence. Since y1 and y2 carry over, the third pass starts from a running state, and only its
  // samples remain in cycle. Without feedback a repeat would change nothing.
  const int runs = g > 0 ? 3 : 1;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t s = 0; s < cycle.size(); ++s) {
      const float th = float(s) * kTwoPi / 16384.0f;
      const float m = d > 0 ? i2 * std::sin(d * th) : 0.0f;
      // Feedback uses the mean of the last two outputs, which damps the sample-to-sample flutter a
      // single delayed value can cause.
      const float y = std::sin(a * th + i1 * std::sin(b * th + m) + 0.5f * g * (y1 + y2));
      y2 = y1;
      y1 = y;
      cycle[s] = y;
    }
  }
  tables::cycle_to_bins(cycle, out, std::min(count, kTop));
}

// Shapes harmonics of a voice at pitch f0 with formants that glide along a path of vowels as x
// grows.
void vocal(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  static const std::vector<std::vector<int>> paths = {
      {0, 1, 2, 3, 4}, {0, 3, 4},    {2, 1, 0}, {4, 2, 4},    {3, 0, 1},
      {4, 0, 4},       {2, 1, 0, 3}, {0, 2},    {3, 2, 3, 0}, {1, 4, 0, 2, 3}};
  // The path number wraps at 10, the number of paths listed, so a larger one starts again from the
  // first.
  const auto& path = paths[sel(p[0]) % 10];
  const float K = float(path.size());
  const float pp = clamp01(x) * (K - 1);
  // k is held to the last segment so that path[k + 1] exists. With five vowels, x = 1 gives pp = 4
  // but k = 3 and u = 1, exactly the last vowel; x = 0.3 gives pp = 1.2, so k = 1 and u =
  // smooth(0.2) = 0.104.
  const int k = std::min(int(std::floor(pp)), int(path.size()) - 2);
  const float u = smooth(pp - float(k));
  const tables::Formants& A = tables::kVowels[path[k]];
  const tables::Formants& B = tables::kVowels[path[k + 1]];
  const tables::Formants v{A.f1 + u * (B.f1 - A.f1), A.f2 + u * (B.f2 - A.f2), A.f3 + u * (B.f3 - A.f3)};
  // The formants are compared with f0 · n, so the pitch decides which harmonics they land on, and
  // how many fit.
  const float f0 = std::clamp(p[1], 40.0f, 600.0f), q = std::clamp(p[2], 2.0f, 30.0f);
  for (std::uint32_t n = 1; n <= 1023; ++n) {
    // Harmonics above 12000 are left out: a pitch of 82 stops after harmonic 146, a pitch of 300
    // after 40.
    if (f0 * float(n) > 12000) break;
    const float a = tables::formant_sum(f0 * float(n), v, q, 0.6f, 0.35f) / std::pow(float(n), p[3]);
    // p[4] scales the phase scatter: 0 leaves aligned sines, 1 spreads them by the full hashed
    // angle.
    amp_phase(out, n, count, a, kTwoPi * p[4] * tables::unit_hash(0xA708A81Eu + (n - 1) * 0xDAA66D2Bu));
  }
}

// The numbering belongs to the fold generator and differs from base_wave: 1 is a triangle rising
// from -1 at t = 0 to 1 at t = 0.5, 2 is a falling saw, and other values give a sine.
float source_shape(std::uint32_t src, float t, float th) {
  switch (src) {
    case 1:
      return 1 - 4 * std::abs(t - 0.5f);
    case 2:
      return 1 - 2 * t;
    default:
      return std::sin(th);
  }
}

// base_wave adds to its output, so it gets a freshly zeroed vector here.
std::vector<std::complex<float>> source_bins(std::uint32_t source) {
  std::vector<std::complex<float>> b(kTop);
  base_wave(source, b, kTop);
  return b;
}

// Blends the spectra of two base waves bin by bin in one of four ways. Unlike the generators that
// use amp, it assigns each bin and so replaces what was there.
void morph(const std::array<float, 6>& p, Bins out, float x) {
  const auto A = source_bins(sel(p[0])), B = source_bins(sel(p[1]));
  // A depth of 0 counts as 1, so m still follows x when no depth is given.
  const float m = p[3] == 0 ? x : x * p[3];
  const std::uint32_t mode = sel(p[2]);
  // Reads outside harmonics 1 to 1023 count as silence, which lets the shift mode index past
  // either end.
  auto at = [](const std::vector<std::complex<float>>& s, long k) {
    return k >= 1 && k <= 1023 ? s[std::size_t(k)] : std::complex<float>();
  };
  // The blended magnitude of both sources at harmonic j. Phases are dropped, so the modes using it
  // must supply their own.
  auto G = [&](long j) {
    if (j < 1 || j > 1023) return 0.0f;
    return std::abs(A[std::size_t(j)]) + x * (std::abs(B[std::size_t(j)]) - std::abs(A[std::size_t(j)]));
  };
  for (std::size_t n = 1; n <= 1023 && n < out.size(); ++n) {
    const float nf = float(n);
    switch (mode) {
      case 1: {
        // Bin n takes what A held 24 · m harmonics lower, so partials slide up, and a fractional
        // place is split between two neighbours. With m = 0.1 the shift is 2.4: bin 5 reads 2.6,
        // which is 40 % of harmonic 2 and 60 % of harmonic 3. B joins at up to half level.
        const float z = nf - 24 * m;
        const long k = long(std::floor(z));
        const float u = z - float(k);
        out[n] = (1 - u) * at(A, k) + u * at(A, k + 1) + 0.5f * x * B[n];
        break;
      }
      case 2: {
        // Each bin becomes a bell-weighted mean of the magnitudes within 2r, where the weight is
        // down to about 0.018. At m = 0 the radius is still 1, so direct neighbours already count
        // with weight 0.37.
        const float r = 12 * m + 1;
        const long lo = std::max(long(nf - 2 * r), 1L), hi = std::min(long(nf + 2 * r), 1023L);
        float sum = 0, wsum = 0;
        for (long j = lo; j <= hi; ++j) {
          const float d = (float(j) - nf) / r;
          const float w = std::exp(-d * d);
          sum += w * G(j);
          wsum += w;
        }
        // Dividing by the weights actually used keeps the level up near harmonics 1 and 1023,
        // where the window is cut short.
        const float M = lo <= hi ? sum / std::max(wsum, 1e-6f) : 0.0f;
        // The scatter grows with x: at 0 each bin is a plain cosine, at 1 it has its full hashed
        // angle.
        const float ph = kTwoPi * x * tables::unit_hash(std::uint32_t(n) * 0x81AF1549u);
        out[n] = {M * std::cos(ph), M * std::sin(ph)};
        break;
      }
      case 3: {
        // Bin n reads harmonic n^(1 / (1 + 0.6m)), so a source partial j moves up to j^(1 + 0.6m).
        // At m = 1 partial 4 lands near 9.2, while partial 1 stays put and holds the pitch. The
        // result is written as sines.
        const float z = std::pow(nf, 1 / (0.6f * m + 1));
        const long k = long(std::floor(z));
        const float u = z - float(k);
        out[n] = {0.0f, -((1 - u) * G(k) + u * G(k + 1))};
        break;
      }
      default:
        out[n] = (1 - x) * A[n] + x * B[n];
    }
  }
}

// Gives each partial its own smooth random level curve and reads it at a time that advances with
// x. The seed S selects another set of curves and phases.
void walk(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  const std::uint32_t N = std::min<std::uint32_t>(sel(std::clamp(p[1], 4.0f, 300.0f)), 1023);
  const std::uint32_t S = sel(p[0]);
  // At speed 1 the sweep crosses four random targets. The floor of 0.2 keeps a zero speed moving
  // slightly.
  const float t = 4 * x * std::max(p[3], 0.2f);
  const float T = std::isfinite(t) ? t : 0.0f;  // a speed past the float range stands still
  for (std::uint32_t n = 1; n <= N && n < count; ++n) {
    // The offset 3.7 · n gives neighbouring partials different places between targets (0.7, 0.4,
    // 0.1, ...), so they do not all turn at the same x.
    const float y = T + 3.7f * float(n);
    const float kf = std::floor(y);
    // Pinned inside the 64-bit range first: a huge time has no defined conversion.
    const std::uint32_t k = std::uint32_t(std::int64_t(std::clamp(kf, -9.2e18f, 9.2e18f)));
    const float u = y - kf;
    auto V = [&](std::uint32_t j) {
      // V is the target at whole step j. One interval's end target is the next one's start, so the
      // curve is continuous; the products rely on unsigned wraparound.
      return tables::unit_hash(n * 0x6BE305FDu - S * 0x61C88647u + j * 0xDE500ECDu);
    };
    // The level is squared when used, which pushes weak partials further down: 0.5 becomes 0.25.
    const float level = V(k) + smooth(u) * (V(k + 1) - V(k));
    amp_phase(out, n, count, level * level / std::pow(float(n), p[2]),
              kTwoPi * tables::unit_hash(n * 0x9E3779B9u + S * 0x5384540Fu));
  }
  // A steady extra fundamental keeps the pitch while its random level dips.
  if (count >= 2) amp(out, 1, count, 0.5f);
}

// Scatters N partials over a range of harmonics by hash and brings them in one after another as x
// rises, above a fixed fundamental.
void metal(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  const std::uint32_t N = sel(std::clamp(p[1], 2.0f, 60.0f));
  if (count >= 2) amp(out, 1, count, 0.8f);
  // The top is kept at least 2 above the bottom setting but no higher than 900, and the bottom is
  // at least 1 so the ratio below is defined.
  const float lo = std::max(p[2], 1.0f), hi = std::min(std::max(p[3], p[2] + 2), 900.0f);
  const std::uint32_t S = sel(p[0]);
  for (std::uint32_t j = 0; j < N; ++j) {
    // The hash picks a point evenly in pitch rather than in harmonic number: between 2 and 40, a
    // value of 0.5 gives 8.94, rounded to 9. Rounding keeps the wave periodic, and partials that
    // land on one harmonic add up. x plays no part, so partials keep their place across frames and
    // only their levels move.
    const float n = std::round(lo * std::pow(hi / lo, tables::unit_hash(S * 0xF66349ABu + j * 0xC17C334Du)));
    if (n <= 0 || n >= float(count)) continue;
    const float tj = float(j) / float(N);
    // Later partials enter later. With p[4] = 2 the first one rises from x = 0 and is full at 1/3,
    // while one halfway down the list is silent until 1/3 and full at 2/3.
    const float g = clamp01(x * (p[4] + 1) - p[4] * tj);
    const float a = std::pow(g, 0.7f) * (0.3f + 0.7f * tables::unit_hash(S * 0x9E3779B9u + j * 0x5384540Fu)) /
                    (1 + 1.5f * tj);
    amp_phase(out, std::size_t(n), count, a, kTwoPi * tables::unit_hash(0xDAA66D2Bu + j * 0xCC623AF3u));
  }
}

// Interpolates nine drawbar levels between two registrations and adds one sine partial per
// drawbar.
void organ(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  static constexpr int levels[8][9] = {{8, 0, 0, 0, 0, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0, 0, 0, 0},
                                       {8, 8, 8, 0, 0, 0, 0, 0, 0}, {8, 0, 8, 8, 0, 0, 0, 0, 4},
                                       {8, 8, 8, 8, 8, 8, 8, 8, 8}, {0, 8, 0, 8, 0, 6, 0, 4, 2},
                                       {8, 4, 8, 0, 0, 0, 6, 0, 8}, {6, 8, 6, 6, 4, 3, 5, 6, 7}};
  // Kept in drawbar order, not ascending: the second bar is harmonic 3 and the third is harmonic
  // 2. The columns of levels follow the same order.
  static constexpr std::size_t harm[9] = {1, 3, 2, 4, 6, 8, 10, 12, 16};
  const std::uint32_t R = std::min<std::uint32_t>(sel(p[0]), 7), R2 = std::min<std::uint32_t>(sel(p[1]), 7);
  for (int j = 0; j < 9; ++j) {
    // Drawbars run from 0 to 8, so dividing by 8 makes a full bar 1. A bar going from 8 to 4
    // stands at 0.75 halfway.
    const float a = (float(levels[R][j]) + x * float(levels[R2][j] - levels[R][j])) / 8;
    amp_phase(out, harm[j], count, a, 0.4f * float(j));
  }
  // The click is fourteen weak partials, every third harmonic from 20 to 59, at a level that does
  // not depend on x.
  for (std::size_t h = 20; h <= 59; h += 3) amp_phase(out, h, count, 0.03f * p[2], float(h));
}

// Gathers hashed partials under a bell-shaped window whose centre moves in a straight line from
// harmonic a to b. The width is at least 0.5, so the division by w is defined.
void band(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  const float a = std::max(p[0], 1.0f), b = std::max(p[1], 1.0f);
  const float z = a + x * (b - a), w = std::max(p[2], 0.5f);
  const std::uint32_t S = sel(p[3]);
  for (std::uint32_t n = 1; n <= 1023; ++n) {
    const float d = (float(n) - z) / w;
    const float G = std::exp(-d * d);
    // Partials more than about three widths from the centre are skipped. With a centre of 3 and a
    // width of 4, nothing above harmonic 15 is added.
    if (G > 1e-4f && n < count)
      amp_phase(
          out, n, count,
          G * (0.4f + 0.6f * tables::unit_hash(n * 0xDAA66D2Bu - S * 0x61C88647u)) / std::pow(float(n), p[4]),
          kTwoPi * tables::unit_hash(n * 0x9E3779B9u - S * 0x2E4874F7u));
  }
}

// The growl's fold: one cycle rebuilt from `s`, normalised, driven by `drive` (growing with
// x) through the four-fold shaper, and its spectrum below bin 700 written to `out`.
void growl_fold(const tables::Spectrum& s, float drive, float x, Bins out) {
  std::vector<float> cycle = tables::cycle_from_spectrum(s, 1023);
  // Starting just above zero keeps the later division defined when the cycle is silent.
  float peak = 1e-9f;
  for (float v : cycle) peak = std::max(peak, std::abs(v));
  // The drive never switches off completely: with a setting of 1.5, D runs from 1.6 at x = 0 to
  // 3.1 at x = 1.
  const float D = drive * (x + 0.4f) + 1;
  std::vector<std::complex<float>> buf(tables::kCycle);
  // Adding 0.15 · drive shifts the wave off centre before folding, so its upper and lower halves
  // fold differently. buf must be at least as long as cycle.
  for (std::size_t i = 0; i < cycle.size(); ++i)
    buf[i] = {tables::fold4(cycle[i] / peak * D + 0.15f * drive), 0.0f};
  tables::fft(buf, false);
  // Assigns the bins, clearing those from 700 up, so anything meant to survive has to be added
  // after this call.
  for (std::size_t n = 1; n <= 1023 && n < out.size(); ++n)
    out[n] = n < 700 ? buf[n] / 1024.0f : std::complex<float>();
}

// Places two resonance peaks, centred on harmonics l and h, on a saw spectrum and folds the
// result. The variant only chooses how the two centres travel with x.
void growl(const std::array<float, 6>& p, Bins out, std::size_t count, float x) {
  float l = 0, h = 0;
  // Only the low three bits count, so variant 8 is variant 0 again.
  switch (sel(p[0]) & 7u) {
    case 0:
      // The peaks cross: l climbs from 3 to 25 while h drops from 28 to 8, meeting near x = 0.6.
      l = 22 * x + 3;
      h = 28 - 20 * x;
      break;
    case 1:
      l = 10 * std::sin(kPi * x) + 4;
      h = 14 + 30 * x;
      break;
    case 2:
      l = 18 * x * x + 6;
      h = 9 + 4 * std::sin(kTwoPi * x);
      break;
    case 3:
      l = 6 * x + 2;
      h = 40 - 30 * std::sqrt(x);
      break;
    case 4:
      // The lower peak swings twice during the sweep, the upper one falls from 38 to 2 and
      // returns.
      l = 5 + 3 * std::sin(4 * kPi * x);
      h = 20 + 18 * std::cos(kTwoPi * x);
      break;
    case 5:
      // Both peaks climb almost together, h starting half a harmonic above l and ending 1.5 above
      // it.
      l = 30 * x + 3;
      h = 3.5f + 31 * x;
      break;
    case 6:
      l = 12 - 9 * x;
      h = 16 + 26 * x;
      break;
    default: {
      const float s = std::sin(kPi * x);
      l = 2.5f + 14 * s * s;
      h = 6 + 30 * (1 - x);
    }
  }
  tables::Spectrum s(kTop);
  for (std::size_t n = 1; n <= 1023 && n < count; ++n) {
    const float nf = float(n);
    // Each peak widens with its centre, the constant 0.2 keeps harmonics between the peaks
    // present, and dividing by n gives the slope of a saw.
    tables::add_amp(s, n,
                    (2.2f * tables::lorentz(nf, l, 0.07f * l + 0.9f) + 0.2f +
                     1.7f * tables::lorentz(nf, h, 0.06f * h + 1.2f)) /
                        nf);
  }
  growl_fold(s, p[1], x, out);
  // The sub goes in after the fold because growl_fold overwrites the bins; it also stays clear of
  // the distortion that way.
  if (count >= 2) amp(out, 1, count, p[2]);
}

}  // namespace

// Each name is one that render accepts, and the letters a to f in the texts stand for p[0] to
// p[5].
const Generator GENERATORS[15] = {
    {"additive",
     "partials with moving envelopes. a = number of partials, b = tilt (1 = saw-like), c = pattern (0 all, 1 "
     "odd, 2 octaves, 3 primes, 4 thirds), d = motion (0 build up, 1 sliding window, 2 rotating emphasis, 3 "
     "odd-even swap, 4 each partial breathes on its own), e = seed"},
    {"fm",
     "operator stack. a = carrier ratio, b = modulator ratio, c = top index, d = second modulator ratio (0 = "
     "none), e = its index, f = feedback"},
    {"vocal",
     "sung vowel path over a rich source. a = path (0 a-e-i-o-u, 1 a-o-u, 2 i-e-a, 3 u-i-u, 4 o-a-e, 5 "
     "u-a-u, 6 i-e-a-o, 7 a-i, 8 o-i-o-a, 9 e-u-a-i-o), b = voice pitch Hz (80 bass ... 260 soprano), c = "
     "sharpness, d = tilt, e = breath 0-1"},
    {"sync",
     "synced oscillator sweep. a = shape (0 saw, 1 square, 2 sine, 3 triangle), b = start ratio, c = end "
     "ratio, d = softness 0-1"},
    {"fold",
     "wavefolding / shaping series. a = source (0 sine, 1 triangle, 2 saw), b = start drive, c = end drive, "
     "d = asymmetry, e = type (0 triangle fold, 1 sine fold, 2 soft clip, 3 wrap)"},
    {"pd", "phase distortion. a = type (0 knee, 1 resonant, 2 double knee), b = depth, c = resonance cycles"},
    {"morph",
     "between two spectra. a, b = sources (0 saw, 1 square, 2 triangle, 3 sine, 4 pulse, 5 bright saw, 6 "
     "soft saw, 7 scattered saw), c = mode (0 crossfade, 1 shift partials up, 2 smear, 3 stretch), d = "
     "depth"},
    {"comb",
     "comb / resonator sweep over a source. a = source, b = start spacing (harmonics), c = end spacing, d = "
     "sharpness"},
    {"crush",
     "bit and sample-rate reduction series. a = source, b = start bits, c = end bits, d = start steps per "
     "cycle, e = end steps"},
    {"walk", "random-walk spectrum, fixed seed. a = seed, b = partials, c = tilt, d = speed"},
    {"chip",
     "chiptune waves. a = type (0 duty steps, 1 stepped triangle, 2 pulse + octave, 3 shift-register "
     "patterns, 4 3-bit saw)"},
    {"metal",
     "bell / metal partial sets. a = seed, b = partials, c = lowest, d = highest harmonic, e = brightness "
     "growth"},
    {"organ",
     "drawbar morph. a, b = registrations 0-7 (flute, +octave, +fifth, jazz, full, hollow, gospel, theatre), "
     "c = key click 0-1"},
    {"band", "noise band. a = start centre (harmonic), b = end centre, c = width, d = seed, e = tilt"},
    {"growl", "bass growl: two moving formants on a saw, folded. a = variant 0-7, b = drive, c = sub level"},
};

// Each entry names a generator and gives its six parameters, with 0 in places that generator does
// not read. The second string is a category, not the generator: "Reese Spectrum" is filed under
// growl but made by morph. "Deep Sync", with {0, 2, 16, 0, 0, 0}, is a saw swept from ratio 2 to
// 16 with no softening.
const Recipe RECIPES[kRecipes] = {
    {"Soft Saw Stack",
     "analog",
     "64 partials (octaves only): building up one partial at a time as position rises",
     "additive",
     16,
     {64, 1.2f, 2, 0, 0, 0}},
    {"Triangle Saw", "analog", "triangle at 0 to saw at 1 by crossfade", "morph", 16, {2, 0, 0, 0, 0, 0}},
    {"Pulse Saw", "analog", "narrow pulse at 0 to saw at 1 by crossfade", "morph", 16, {4, 0, 0, 0, 0, 0}},
    {"Square Tri", "analog", "square at 0 to triangle at 1 by crossfade", "morph", 16, {1, 2, 0, 0, 0, 0}},
    {"Warm Clip",
     "analog",
     "sine through a soft clip, drive 1 to 9: clean to buzzing",
     "fold",
     32,
     {0, 1, 9, 0, 2, 0}},
    {"Diode Saw",
     "analog",
     "saw through a soft clip, drive 1 to 5, folded off-centre: clean to buzzing",
     "fold",
     32,
     {2, 1, 5, 0.5f, 2, 0}},
    {"Bright Saw",
     "analog",
     "soft saw at 0 to bright saw at 1 by crossfade",
     "morph",
     16,
     {6, 5, 0, 0, 0, 0}},
    {"Hollow Morph",
     "analog",
     "odd and even harmonics trade places: hollow to nasal and back",
     "additive",
     32,
     {80, 1, 0, 3, 0, 0}},
    {"Soft Sync Saw",
     "sync",
     "soft-edged synced saw, ratio 1 to 9: a sweeping sync lead",
     "sync",
     64,
     {0, 1, 9, 1, 0, 0}},
    {"Triangle Sync",
     "sync",
     "synced triangle, ratio 1 to 10: a sweeping sync lead",
     "sync",
     64,
     {3, 1, 10, 0.4f, 0, 0}},
    {"Deep Sync",
     "sync",
     "saw sync from ratio 2 to 16: tearing, aggressive lead sweep",
     "sync",
     64,
     {0, 2, 16, 0, 0, 0}},
    {"Square Sync Soft",
     "sync",
     "soft-edged synced square, ratio 1 to 7: a sweeping sync lead",
     "sync",
     64,
     {1, 1, 7, 0.7f, 0, 0}},
    {"Sine Sync Wide",
     "sync",
     "soft-edged synced sine, ratio 1 to 20: a sweeping sync lead",
     "sync",
     64,
     {2, 1, 20, 1, 0, 0}},
    {"Half Sync",
     "sync",
     "synced saw, ratio 1 to 2.5: a sweeping sync lead",
     "sync",
     32,
     {0, 1, 2.5f, 0, 0, 0}},
    {"Sync Formant",
     "sync",
     "soft-edged synced square, ratio 3 to 12: a sweeping sync lead",
     "sync",
     64,
     {1, 3, 12, 1, 0, 0}},
    {"Sine Fold",
     "digital",
     "sine through a sine fold, drive 1 to 9: clean to buzzing",
     "fold",
     64,
     {0, 1, 9, 0, 1, 0}},
    {"Triangle Wrap",
     "digital",
     "triangle through a wrap, drive 1 to 7: clean to buzzing",
     "fold",
     64,
     {1, 1, 7, 0, 3, 0}},
    {"Asym Fold",
     "digital",
     "sine folded off-centre: growing even harmonics, vocal honk",
     "fold",
     64,
     {0, 1, 6, 0.9f, 0, 0}},
    {"Saw Fold",
     "digital",
     "saw through a triangle fold, drive 1 to 8: clean to buzzing",
     "fold",
     64,
     {2, 1, 8, 0, 0, 0}},
    {"Phase Knee",
     "digital",
     "phase-distortion knee: sine bending into a bright saw-like edge",
     "pd",
     32,
     {0, 1, 0, 0, 0, 0}},
    {"Resonant PD",
     "digital",
     "phase-distortion resonance sweep: the windowed whistle of 80s digital synths",
     "pd",
     64,
     {1, 1, 14, 0, 0, 0}},
    {"Double Knee",
     "digital",
     "double knee: sine to a hollow, square-like pulse",
     "pd",
     32,
     {2, 1, 0, 0, 0, 0}},
    {"Crushed Saw",
     "digital",
     "saw crushed from 8 to 2 bits and 256 to 256 steps per cycle: clean to lo-fi",
     "crush",
     32,
     {0, 8, 2, 256, 256, 0}},
    {"Downsampled Sine",
     "digital",
     "sine held at fewer and fewer points per cycle: 64 steps to 4",
     "crush",
     32,
     {3, 12, 12, 64, 4, 0}},
    {"Lofi Triangle",
     "digital",
     "triangle crushed from 6 to 2 bits and 48 to 8 steps per cycle: clean to lo-fi",
     "crush",
     32,
     {2, 6, 2, 48, 8, 0}},
    {"Crushed Square",
     "digital",
     "sine crushed from 5 to 1.5 bits and 32 to 6 steps per cycle: clean to lo-fi",
     "crush",
     16,
     {3, 5, 1.5f, 32, 6, 0}},
    {"Partial Shift",
     "digital",
     "a saw whose partials slide up the series: detuned-bell shimmer from a harmonic wave",
     "morph",
     64,
     {0, 3, 1, 1, 0, 0}},
    {"Stretch",
     "digital",
     "square at 0 to bright saw at 1 by stretched spectrum",
     "morph",
     32,
     {1, 5, 3, 1, 0, 0}},
    {"Window Sweep",
     "spectral",
     "48 partials (every harmonic): a window sliding up the series as position rises",
     "additive",
     64,
     {48, 0.3f, 0, 1, 0, 0}},
    {"Rotating Partials",
     "spectral",
     "64 partials (every harmonic): emphasis rotating through the series as position rises",
     "additive",
     64,
     {64, 0.9f, 0, 2, 0, 0}},
    {"Prime Partials",
     "spectral",
     "60 partials (prime harmonics): building up one partial at a time as position rises",
     "additive",
     32,
     {60, 0.8f, 3, 0, 0, 0}},
    {"Breathing Partials",
     "spectral",
     "each of 32 partials swells and fades on its own",
     "additive",
     64,
     {32, 0.9f, 0, 4, 3, 0}},
    {"Odd Window",
     "spectral",
     "60 partials (odd harmonics): a window sliding up the series as position rises",
     "additive",
     64,
     {60, 0.4f, 1, 1, 0, 0}},
    {"Thirds Build",
     "spectral",
     "48 partials (thirds and fourths): building up one partial at a time as position rises",
     "additive",
     32,
     {48, 0.7f, 4, 0, 0, 0}},
    {"Shimmer Partials",
     "spectral",
     "200 partials (every harmonic): each partial swelling on its own as position rises",
     "additive",
     64,
     {200, 0.6f, 0, 4, 9, 0}},
    {"Smear",
     "spectral",
     "saw at 0 to scattered saw at 1 by smeared spectrum",
     "morph",
     32,
     {0, 7, 2, 1, 0, 0}},
    {"Square Smear",
     "spectral",
     "square at 0 to scattered saw at 1 by smeared spectrum",
     "morph",
     32,
     {1, 7, 2, 1.5f, 0, 0}},
    {"Comb Sweep",
     "spectral",
     "saw through a comb whose teeth close in: flanger frozen in the wave",
     "comb",
     64,
     {0, 24, 3, 2, 0, 0}},
    {"Sharp Comb",
     "spectral",
     "bright saw through a comb whose spacing moves from 40 to 4 harmonics",
     "comb",
     64,
     {5, 40, 4, 8, 0, 0}},
    {"Hollow Comb",
     "spectral",
     "square through a comb whose spacing moves from 6 to 30 harmonics",
     "comb",
     64,
     {1, 6, 30, 1.5f, 0, 0}},
    {"Octave Window",
     "spectral",
     "128 partials (octaves only): a window sliding up the series as position rises",
     "additive",
     32,
     {128, 0.2f, 2, 1, 0, 0}},
    {"Drift A",
     "evolving",
     "slow random walk through 24 warm partials: a pad that never sits still",
     "walk",
     64,
     {1, 24, 1.3f, 1, 0, 0}},
    {"Drift B",
     "evolving",
     "slow random walk through 60 partials: an evolving pad source that never repeats",
     "walk",
     64,
     {7, 60, 1, 1.6f, 0, 0}},
    {"Drift C",
     "evolving",
     "slow random walk through 12 partials: an evolving pad source that never repeats",
     "walk",
     64,
     {13, 12, 1.5f, 0.8f, 0, 0}},
    {"Glass Drift",
     "evolving",
     "slow random walk through 120 partials: an evolving pad source that never repeats",
     "walk",
     64,
     {21, 120, 0.6f, 2, 0, 0}},
    {"Slow Tide",
     "evolving",
     "24 partials (every harmonic): emphasis rotating through the series as position rises",
     "additive",
     64,
     {24, 1.4f, 0, 2, 0, 0}},
    {"Aurora",
     "evolving",
     "noise band gliding from harmonic 4 to 60: airy, pitched hiss that moves with position",
     "band",
     64,
     {4, 60, 14, 5, 0.3f, 0}},
    {"Halo",
     "evolving",
     "96 partials (octaves only): each partial swelling on its own as position rises",
     "additive",
     64,
     {96, 0.5f, 2, 4, 5, 0}},
    {"Morning",
     "evolving",
     "soft saw at 0 to scattered saw at 1 by crossfade",
     "morph",
     64,
     {6, 7, 0, 0, 0, 0}},
    {"Deep Drift",
     "evolving",
     "slow random walk through 40 partials: an evolving pad source that never repeats",
     "walk",
     64,
     {33, 40, 1.8f, 0.5f, 0, 0}},
    {"Cloud Comb",
     "evolving",
     "scattered saw through a comb whose spacing moves from 9 to 31 harmonics",
     "comb",
     64,
     {7, 9, 31, 1.2f, 0, 0}},
    {"Bass Vowels",
     "vocal",
     "sung a-e-i-o-u at 82 Hz: vowels that move with position",
     "vocal",
     64,
     {0, 82, 10, 0.5f, 0, 0}},
    {"Alto Vowels",
     "vocal",
     "sung a-e-i-o-u at 220 Hz: vowels that move with position",
     "vocal",
     64,
     {0, 220, 7, 0.9f, 0, 0}},
    {"Ah Oh Oo",
     "vocal",
     "sung a-o-u at 130 Hz: vowels that move with position",
     "vocal",
     48,
     {1, 130, 9, 0.7f, 0, 0}},
    {"Ee Eh Ah",
     "vocal",
     "sung i-e-a at 150 Hz: vowels that move with position",
     "vocal",
     48,
     {2, 150, 9, 0.6f, 0, 0}},
    {"Yoy", "vocal", "u-i-u: the yoy of a talking bass", "vocal", 64, {3, 90, 14, 0.4f, 0, 0}},
    {"Wow",
     "vocal",
     "sung u-a-u at 100 Hz: vowels that move with position",
     "vocal",
     64,
     {5, 100, 12, 0.5f, 0, 0}},
    {"Yeah",
     "vocal",
     "sung i-e-a-o at 110 Hz: vowels that move with position",
     "vocal",
     64,
     {6, 110, 16, 0.45f, 0, 0}},
    {"Breath Choir",
     "vocal",
     "sung a-i at 190 Hz: vowels that move with position",
     "vocal",
     48,
     {7, 190, 5, 1, 0.8f, 0}},
    {"Oh Ee Oh Ah",
     "vocal",
     "sung o-i-o-a at 120 Hz: vowels that move with position",
     "vocal",
     64,
     {8, 120, 11, 0.55f, 0, 0}},
    {"Vowel Scramble",
     "vocal",
     "sung e-u-a-i-o at 105 Hz: vowels that move with position",
     "vocal",
     64,
     {9, 105, 13, 0.5f, 0, 0}},
    {"Soprano",
     "vocal",
     "sung o-a-e at 300 Hz: vowels that move with position",
     "vocal",
     48,
     {4, 300, 8, 0.8f, 0.1f, 0}},
    {"Whisper Vowels",
     "vocal",
     "sung a-e-i-o-u at 140 Hz: vowels that move with position",
     "vocal",
     48,
     {0, 140, 4, 0.3f, 1, 0}},
    {"FM 1:3 Stack",
     "fm",
     "FM carrier 1, modulator 1: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {1, 1, 5, 3, 1.5f, 0}},
    {"FM 4:1",
     "fm",
     "FM carrier 1, modulator 4: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {1, 4, 7, 0, 0, 0}},
    {"FM 5:1",
     "fm",
     "FM carrier 1, modulator 5: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {1, 5, 6, 0, 0, 0}},
    {"FM 3:2",
     "fm",
     "FM carrier 3, modulator 2: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {3, 2, 6, 0, 0, 0}},
    {"FM Brass",
     "fm",
     "FM carrier 1, modulator 1: sine at 0 growing bright and metallic with position",
     "fm",
     32,
     {1, 1, 4, 0, 0, 0.8f}},
    {"FM Clang",
     "fm",
     "FM carrier 3, modulator 7: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {3, 7, 4, 11, 1.2f, 0}},
    {"FM Sub Buzz",
     "fm",
     "FM carrier 4, modulator 1: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {4, 1, 9, 0, 0, 0}},
    {"FM Inner Sweep",
     "fm",
     "fixed 1:2 with the inner modulator sweeping: motion inside a steady tone",
     "fm",
     64,
     {1, 2, -2.5f, 5, 3, 0}},
    {"FM Feedback Saw",
     "fm",
     "FM carrier 1, modulator 1: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {1, 1, 1.5f, 0, 0, 1.6f}},
    {"FM Glass",
     "fm",
     "FM carrier 1, modulator 9: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {1, 9, 3, 0, 0, 0}},
    {"FM Wood",
     "fm",
     "FM carrier 2, modulator 7: sine at 0 growing bright and metallic with position",
     "fm",
     32,
     {2, 7, 1.6f, 0, 0, 0}},
    {"FM Roar",
     "fm",
     "FM carrier 1, modulator 2: sine at 0 growing bright and metallic with position",
     "fm",
     64,
     {1, 2, 6, 3, 2.5f, 0.6f}},
    {"Growl A",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {0, 1.5f, 0.3f, 0, 0, 0}},
    {"Growl B",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {1, 2, 0.3f, 0, 0, 0}},
    {"Growl C",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {2, 2.5f, 0.3f, 0, 0, 0}},
    {"Growl D",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {3, 1.2f, 0.4f, 0, 0, 0}},
    {"Growl E",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {4, 2.2f, 0.3f, 0, 0, 0}},
    {"Growl F",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {5, 3, 0.3f, 0, 0, 0}},
    {"Growl G",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {6, 1.8f, 0.4f, 0, 0, 0}},
    {"Growl H",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {7, 2.6f, 0.3f, 0, 0, 0}},
    {"Sub Growl",
     "growl",
     "gentle fold with a strong fundamental: growl that keeps its sub",
     "growl",
     32,
     {0, 0.6f, 0.9f, 0, 0, 0}},
    {"Shred",
     "growl",
     "two moving formants on a folded saw: talking, growling bass",
     "growl",
     64,
     {5, 5, 0.2f, 0, 0, 0}},
    {"Reese Spectrum",
     "growl",
     "saw at 0 to scattered saw at 1 by smeared spectrum",
     "morph",
     32,
     {0, 7, 2, 0.4f, 0, 0}},
    {"Hard Sub",
     "growl",
     "sine through a soft clip, drive 1 to 14: clean to buzzing",
     "fold",
     32,
     {0, 1, 14, 0, 2, 0}},
    {"Bronze",
     "metallic",
     "12 inharmonic-sounding partials between harmonics 2 and 40: struck metal that brightens with position",
     "metal",
     32,
     {3, 12, 2, 40, 2, 0}},
    {"Chime",
     "metallic",
     "9 inharmonic-sounding partials between harmonics 6 and 90: struck metal that brightens with position",
     "metal",
     32,
     {9, 9, 6, 90, 1.5f, 0}},
    {"Gong",
     "metallic",
     "30 inharmonic-sounding partials between harmonics 2 and 60: struck metal that brightens with position",
     "metal",
     48,
     {17, 30, 2, 60, 3, 0}},
    {"Cymbal Wash",
     "metallic",
     "60 partials high in the series: cymbal wash when played high",
     "metal",
     48,
     {23, 60, 20, 600, 2, 0}},
    {"Anvil",
     "metallic",
     "7 inharmonic-sounding partials between harmonics 3 and 30: struck metal that brightens with position",
     "metal",
     32,
     {31, 7, 3, 30, 1, 0}},
    {"Tin",
     "metallic",
     "20 inharmonic-sounding partials between harmonics 12 and 200: struck metal that brightens with "
     "position",
     "metal",
     32,
     {41, 20, 12, 200, 2.5f, 0}},
    {"Singing Bowl",
     "metallic",
     "4 inharmonic-sounding partials between harmonics 2 and 14: struck metal that brightens with position",
     "metal",
     32,
     {55, 4, 2, 14, 0.5f, 0}},
    {"Steel Plate",
     "metallic",
     "45 inharmonic-sounding partials between harmonics 2 and 300: struck metal that brightens with position",
     "metal",
     48,
     {63, 45, 2, 300, 4, 0}},
    {"Flute to Full", "organ", "drawbars from flute to full", "organ", 16, {0, 4, 0, 0, 0, 0}},
    {"Jazz Organ",
     "organ",
     "first three drawbars into the classic jazz registration with click",
     "organ",
     16,
     {2, 3, 0.6f, 0, 0, 0}},
    {"Hollow Organ", "organ", "drawbars from flute and octave to hollow", "organ", 16, {1, 5, 0, 0, 0, 0}},
    {"Gospel Organ",
     "organ",
     "drawbars from gospel to full with key click",
     "organ",
     16,
     {6, 4, 0.3f, 0, 0, 0}},
    {"Theatre Organ", "organ", "drawbars from full to theatre", "organ", 16, {4, 7, 0, 0, 0, 0}},
    {"Low Band",
     "noise",
     "noise band gliding from harmonic 3 to 30: airy, pitched hiss that moves with position",
     "band",
     48,
     {3, 30, 4, 2, 0, 0}},
    {"High Band",
     "noise",
     "noise band from the mids to the very top: hiss sweep",
     "band",
     48,
     {40, 400, 40, 8, 0, 0}},
    {"Wide Hiss",
     "noise",
     "noise band gliding from harmonic 150 to 300: airy, pitched hiss that moves with position",
     "band",
     32,
     {150, 300, 120, 4, 0.2f, 0}},
    {"Rumble",
     "noise",
     "noise band gliding from harmonic 2 to 10: airy, pitched hiss that moves with position",
     "band",
     32,
     {2, 10, 6, 6, 0.5f, 0}},
    {"Duty Steps",
     "chiptune",
     "pulse duty 50, 25, 12.5, 6.25 %: the four console pulse widths",
     "chip",
     16,
     {0, 0, 0, 0, 0, 0}},
    {"Stepped Triangle",
     "chiptune",
     "stepped triangle, coarser with position",
     "chip",
     16,
     {1, 0, 0, 0, 0, 0}},
    {"Octave Pulse", "chiptune", "square with an octave pulse growing in", "chip", 32, {2, 0, 0, 0, 0, 0}},
    {"Shift Register",
     "chiptune",
     "shift-register patterns: noisy chiptune textures",
     "chip",
     16,
     {3, 0, 0, 0, 0, 0}},
};

// Adds one of the stock waves as harmonics; an unknown source number gives the plain saw. Bin 0 is
// never touched.
void base_wave(std::uint32_t source, std::span<std::complex<float>> out, std::size_t count) {
  const std::size_t top = std::min({count, std::size_t(1024), out.size()});
  for (std::size_t n = 1; n < top; ++n) {
    const float nf = float(n);
    switch (source) {
      case 1:
        if (n % 2) amp(out, n, top, 1 / nf);
        break;
      case 2:
        // Odd harmonics fall as 1/n² with alternating sign: plus for 1, minus for 3, plus for 5.
        // Without the alternation the partials would not line up into a triangle.
        if (n % 2) amp(out, n, top, ((n - 1) / 2 % 2 ? -1.0f : 1.0f) / (nf * nf));
        break;
      case 3:
        if (n == 1) amp(out, 1, top, 1);
        break;
      case 4:
        // A pulse 12 % of the cycle wide. The phase term moves it so that it starts at t = 0
        // instead of being centred there.
        amp_phase(out, n, top, 2 * std::sin(0.12f * kPi * nf) / nf, kPi / 2 - 0.12f * kPi * nf);
        break;
      case 5:
        // The exponent sets the brightness: at harmonic 100 this one leaves 1/25, where the plain
        // saw has 1/100.
        amp(out, n, top, 1 / std::pow(nf, 0.7f));
        break;
      case 6:
        amp(out, n, top, 1 / std::pow(nf, 1.6f));
        break;
      case 7:
        // The same levels as the saw with hashed phases, so the partials no longer line up into
        // one sharp edge.
        amp_phase(out, n, top, 1 / nf,
                  kTwoPi * tables::unit_hash(0x7C3C1176u + std::uint32_t(n - 1) * 0x28B7BD67u));
        break;
      default:
        amp(out, n, top, 1 / nf);
    }
  }
}

// Renders one frame of the named generator at position x into out. An unknown name returns false
// and leaves out as it was.
bool render(std::string_view kind, const std::array<float, 6>& p, std::span<std::complex<float>> out,
            std::size_t count, float x) {
  count = std::min(count, out.size());
  if (kind == "additive") {
    additive(p, out, count, x);
  } else if (kind == "fm") {
    fm(p, out, count, x);
  } else if (kind == "vocal") {
    vocal(p, out, count, x);
  } else if (kind == "sync") {
    const float b = std::max(p[1], 1.0f), c = std::max(p[2], 1.0f);
    // The ratio moves in a straight line between the two settings, each at least 1, so the synced
    // wave completes at least one period per cycle.
    const float r = b + x * (c - b), v = clamp01(p[3]);
    const std::uint32_t shape = sel(p[0]);
    time_kind(out, count, [&](std::size_t, float t, float th) {
      // The inner phase restarts with each cycle whatever r is; that forced restart is what makes
      // the sync sound.
      const float u = frac(t * r);
      float w = 1 - 2 * u;
      if (shape == 1)
        w = u < 0.5f ? 1.0f : -1.0f;
      else if (shape == 2)
        w = std::sin(kTwoPi * u);
      else if (shape == 3)
        w = 1 - 4 * std::abs(u - 0.5f);
      // A ramp over the last 1/24 of the cycle brings the wave to zero before the restart: at t =
      // 0.99 the factor is 0.24. Softness v blends it toward a raised-cosine window that is zero
      // at both ends.
      const float edge = std::min(24 * (1 - t), 1.0f);
      return w * (edge + (0.5f - 0.5f * std::cos(th) - edge) * v);
    });
  } else if (kind == "fold") {
    const float r = std::max(p[1] + x * (p[2] - p[1]), 0.05f);
    const std::uint32_t src = sel(p[0]), type = sel(p[4]);
    time_kind(out, count, [&](std::size_t, float t, float th) {
      // The off-centre shift grows with x, so the first frame is symmetric whatever the asymmetry.
      const float g = source_shape(src, t, th) * r + p[3] * x;
      switch (type) {
        case 1:
          // Rises to 1 at g = 1 and then turns back: g = 2 gives 0 and g = 3 gives -1.
          return std::sin(g * kPi / 2);
        case 2:
          return std::tanh(g);
        case 3: {
          // Values leaving the range from -1 to 1 re-enter at the other side: 1.5 becomes -0.5.
          // Truncation leaves a negative u negative, so 1 is added: -1.5 gives u = -0.25, then
          // 0.75, then 0.5.
          float u = 0.5f * g + 0.5f;
          u -= std::trunc(u);
          if (u < 0) u += 1;
          return 2 * u - 1;
        }
        default:
          return tables::fold4(g);
      }
    });
  } else if (kind == "pd") {
    const float m = x * clamp01(p[1]);
    const std::uint32_t type = sel(p[0]);
    time_kind(out, count, [&](std::size_t, float t, float th) {
      // A faster sine under a decay that reaches zero at the end of the cycle, so a fractional
      // number of periods does not click at the wrap. With p[2] = 14 and full depth it makes 15
      // periods. The quiet fundamental fades out as m grows.
      if (type == 1)
        return std::sin(th * (1 + m * std::max(p[2], 1.0f))) * std::pow(1 - t, 1 + 2 * m) +
               0.3f * (1 - m) * std::sin(th);
      if (type == 2) {
        // The cycle is treated as two halves, each with its own knee at k. At m = 0 the phase is
        // even and the result a plain cosine; k stops at 0.04, so dividing by it stays defined.
        const float k = 0.5f - 0.46f * m, v = 2 * t, u = frac(v);
        const float ph = (u < k ? 0.5f * u / k : 0.5f + 0.5f * (u - k) / (1 - k)) + std::floor(v);
        return std::cos(kPi * ph);
      }
      // The first half of the phase is squeezed into the time before k and the second half
      // stretched over the rest. As k goes from 0.5 to 0.02 the peak moves to the start of the
      // cycle, leaving a sharp rise and a long fall.
      const float k = 0.5f - 0.48f * m;
      const float ph = t < k ? 0.5f * t / k : 0.5f + 0.5f * (t - k) / (1 - k);
      return -std::cos(kTwoPi * ph);
    });
  } else if (kind == "morph") {
    morph(p, out, x);
  } else if (kind == "comb") {
    // The base wave must be in place first, since the comb only scales the bins.
    base_wave(sel(p[0]), out, count);
    const float b = std::max(p[1], 1.5f), c = std::max(p[2], 1.5f);
    const float P = b + x * (c - b), q = std::max(p[3], 0.2f);
    // Harmonics at multiples of P pass at 1.08 and those halfway between drop to 0.08: with P =
    // 24, 24 is kept and 12 nearly removed. A larger q narrows the teeth.
    for (std::size_t n = 1; n <= 1023 && n < out.size(); ++n)
      out[n] *= std::pow(0.5f + 0.5f * std::cos(kTwoPi * float(n) / P), q) + 0.08f;
  } else if (kind == "crush") {
    const float bits = std::clamp(p[1] + x * (p[2] - p[1]), 1.0f, 12.0f);
    const float S = std::max(p[3] + x * (p[4] - p[3]), 2.0f);
    // Q is the number of steps on each side of zero, and it may be fractional: 2 bits give Q = 2,
    // so the levels are -1, -0.5, 0, 0.5 and 1.
    const float Q = std::pow(2.0f, bits) / 2;
    const std::uint32_t shape = sel(p[0]);
    time_kind(out, count, [&](std::size_t, float t, float) {
      // Holds the wave at the middle of each step. With S = 4 a sine is read at 0.125, 0.375 and
      // so on, giving ±0.707; reading at the step starts would give 0, 1, 0, -1.
      const float u = std::floor(t * S) / S + 0.5f / S;
      float w = std::sin(kTwoPi * u);
      if (shape == 0)
        w = 1 - 2 * u;
      else if (shape == 1)
        w = u < 0.5f ? 1.0f : -1.0f;
      else if (shape == 2)
        w = 1 - 4 * std::abs(u - 0.5f);
      return std::round(w * Q) / Q;
    });
  } else if (kind == "walk") {
    walk(p, out, count, x);
  } else if (kind == "chip") {
    const std::uint32_t type = sel(p[0]);
    time_kind(out, count, [&](std::size_t, float t, float) {
      switch (type) {
        case 1: {
          // The level spacing coarsens from 1/8 to 1/2 over the sweep. The quarter-cycle offset
          // makes the triangle start at zero and rise.
          const float steps = std::round(16 - 12 * x), half = steps / 2;
          return std::round((1 - 4 * std::abs(frac(t + 0.25f) - 0.5f)) * half) / half;
        }
        case 2: {
          auto pw = [](float v, float w) { return frac(v) < w ? 1.0f : -1.0f; };
          // The square gives way to a pulse an octave up that also narrows from half to a quarter
          // width. A second octave joins only past x = 0.5 and reaches 0.125.
          return (1 - 0.6f * x) * pw(t, 0.5f) + 0.6f * x * pw(2 * t, 0.5f - 0.25f * x) +
                 0.25f * std::max(x - 0.5f, 0.0f) * pw(4 * t, 0.5f);
        }
        case 3: {
          // R runs from 3 to 8 and picks both the pattern and its length of 2^R steps, capped at
          // 64. With R = 3 the eight-step pattern repeats eight times in the cycle.
          const std::uint32_t R = std::uint32_t(std::trunc(5 * x)) + 3;
          const std::uint32_t k =
              (std::uint32_t(std::trunc(64 * t)) & ((1u << std::min<std::uint32_t>(R, 6)) - 1)) + 1;
          // The start value depends on R and lies between 47188 and 52073; it must not be zero, or
          // the register would stay at zero.
          std::uint32_t r = 977 * R + 44257;
          // The register is rerun from its start value for each sample because nothing is kept
          // between calls; step k needs k - 1 shifts.
          for (std::uint32_t i = 1; i < k; ++i) r = (r >> 1) ^ ((r & 1u) * 0xB400u);
          return (r & 2u) ? 0.8f : -0.8f;
        }
        case 4: {
          // The level spacing widens from 1/4 to 1/2 as x grows.
          const float E = 4 - 2 * x;
          return std::round((1 - 2 * t) * E) / E;
        }
        default: {
          static constexpr float D[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
          const float y = 3 * x;
          // Capped at 2 so that D[k + 1] exists; x = 1 then gives k = 2 and w = 1, which is the
          // last width.
          const int k = std::min(int(y), 2);
          const float w = y - float(k);
          // Cubing w keeps the width near D[k] for most of a segment and moves it late, so the
          // sweep sounds like steps. At x = 0.5, k is 1 and w is 0.5, giving a width of 0.234
          // instead of 0.1875.
          return t < D[k] + w * w * w * (D[k + 1] - D[k]) ? 1.0f : -1.0f;
        }
      }
    });
  } else if (kind == "metal") {
    metal(p, out, count, x);
  } else if (kind == "organ") {
    organ(p, out, count, x);
  } else if (kind == "band") {
    band(p, out, count, x);
  } else if (kind == "growl") {
    growl(p, out, count, x);
  } else {
    return false;
  }
  return true;
}

// Returns the bins of each frame in order of position, or nothing when the generator name is
// unknown.
std::optional<std::vector<std::vector<std::complex<float>>>> recipe_spectra(
    std::string_view kind, const std::array<float, 6>& params, std::size_t frames) {
  std::vector<std::vector<std::complex<float>>> out;
  // A request for 0 frames still gives one, and a request for 64 gives 32.
  const std::size_t F = frames <= 1 ? 1 : std::min<std::size_t>(frames, 32);
  for (std::size_t i = 0; i < F; ++i) {
    // A new zeroed spectrum for each frame, since generators that add would otherwise pile one
    // frame on another.
    std::vector<std::complex<float>> s(kTop);
    // Dividing by F - 1 makes the last frame land exactly on x = 1; a single frame takes x = 0 and
    // avoids 0 / 0.
    const float x = F == 1 ? 0.0f : float(i) / float(F - 1);
    // The name is the same for each frame, so a failure shows on the first one and no partial
    // result is lost.
    if (!render(kind, params, s, kTop, x)) return std::nullopt;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace dsp::tide::recipes
