/*
 * Filters a stereo signal through up to 24 bands in series, in chunks of at most 16 samples.
 * design turns a band's settings into filter sections, run takes a sample through one of them, and
 * the same sections yield the response curve and the loudness estimate behind auto gain.
 * set_params stores targets, and process_chunk moves the current settings towards them once per
 * chunk while crossfades advance per sample. The order is prepare, set_params, process: prepare
 * clears initialised_, which makes the next set_params jump to its targets through reset.
 */
#include "engine/dsp/eq/eq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <type_traits>

#include "engine/dsp/param_tables.h"

namespace dsp::eq {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kButterworthQ = 0.7071067811865476;
// Settings, dynamic offsets and section designs move at most once per chunk, so this sets the
// control rate as well as the size of the stack buffers; a chunk passed to process_chunk must not
// be longer.
constexpr std::size_t kChunk = 16;
// from_params and the table rows address these fields by number, 0 for on up to 9 for bypass, so
// the order is fixed. The views cover string literals, whose terminating zero snprintf relies on
// below.
constexpr std::array<std::string_view, 10> kFields = {"on",    "type",  "freq",       "gain",      "q",
                                                      "slope", "place", "dyn_thresh", "dyn_range", "bypass"};

// The 240 band keys, built once without the heap so set_params can look them up on any thread.
struct Keys {
  // The longest key, "b24_dyn_thresh", takes 14 characters and its terminating zero, which fits in
  // 16.
  std::array<std::array<char, 16>, k_bands * 10> text{};
  std::array<std::uint8_t, k_bands * 10> len{};
  Keys() noexcept {
    for (int b = 0; b < k_bands; ++b) {
      for (int f = 0; f < 10; ++f) {
        auto& t = text[b * 10 + f];
        const int n = std::snprintf(t.data(), t.size(), "b%d_%s", b + 1, kFields[f].data());
        len[b * 10 + f] = static_cast<std::uint8_t>(n);
      }
    }
  }
  std::string_view at(int band, int field) const noexcept {
    return {text[band * 10 + field].data(), len[band * 10 + field]};
  }
};

const Keys& keys() noexcept {
  // Built on the first call and shared by all instances. The Eq constructor makes that call, so
  // the audio thread does not meet the one-time setup.
  static const Keys k;
  return k;
}

int round_clamp(double v, int lo, int hi) noexcept {
  const double r = std::round(v);
  // Written as a negation so that NaN also lands on lo. Both bounds are tested before the cast,
  // because converting a double outside int's range is undefined.
  if (!(r >= lo)) return lo;
  return r > hi ? hi : static_cast<int>(r);
}

void finish(Sec& s) noexcept {
  if (s.first_order) {
    s.a1 = s.a2 = s.a3 = 0;
    return;
  }
  // Solves the section's feedback loop ahead of time, so that run needs no division per sample. g
  // is the tangent-warped frequency and k the damping, 1/Q. These three depend on both, so a
  // section whose g or k changes must come through here again.
  s.a1 = 1.0 / (1.0 + s.g * (s.g + s.k));
  s.a2 = s.g * s.a1;
  s.a3 = s.g * s.a2;
}

Sec second(double g, double k, double m0, double m1, double m2) noexcept {
  Sec s{g, k, m0, m1, m2, 0, 0, 0, false};
  finish(s);
  return s;
}

// Two samples (left, right) in the lanes of one vector.
typedef double Pair __attribute__((vector_size(16)));

// One sample through one section (states s[0], s[1]); with V = Pair both lanes at once, through
// the same operations, so each lane equals the scalar result. The state's type alone picks V.
template <class V>
inline V run(const Sec& c, V* s, std::type_identity_t<V> x) noexcept {
  // One-pole form: k holds g / (1 + g) here instead of a damping, and the high-pass part is what
  // the low-pass leaves of the input.
  if (c.first_order) {
    const V v = (x - s[0]) * c.k;
    const V lp = s[0] + v;
    s[0] = lp + v;
    return c.m0 * (x - lp) + c.m2 * lp;
  }
  // Trapezoidal state-variable filter. bp and lp are the band-pass and low-pass outputs, and m0,
  // m1, m2 mix them with the input into the wanted shape; 1, -k, -1 for example gives the
  // high-pass. The states must be updated after both outputs are computed, since lp still needs
  // the old s[0].
  const V u = x - s[1];
  const V bp = c.a1 * s[0] + c.a2 * u;
  const V lp = s[1] + c.a2 * s[0] + c.a3 * u;
  s[0] = 2 * bp - s[0];
  s[1] = 2 * lp - s[1];
  return c.m0 * x + c.m1 * bp + c.m2 * lp;
}

// Within 5 Hz … 0.49 × rate; at a rate too low for that range (below about 10.2 Hz) the upper
// bound wins, where std::clamp's crossed bounds would be undefined.
double clamp_freq(double f, double rate) noexcept { return std::min(std::max(f, 5.0), 0.49 * rate); }

// Low-pass, high-pass or band-pass listening section of a band (detector and solo).
Sec listen_section(int type, double freq, double q, double rate, bool solo) noexcept {
  const double g = std::tan(kPi * clamp_freq(freq, rate) / rate);
  // A shelf is heard through the region it changes: low-pass for a low shelf, high-pass for a high
  // shelf or tilt. Solo also maps each cut to the side it lets through, while the detector takes a
  // band-pass around the frequency for cuts.
  const bool low = type == 1 || (solo && type == 4);
  const bool high = type == 2 || type == 7 || (solo && type == 3);
  if (low) return second(g, kSqrt2, 0, 0, 1);
  if (high) return second(g, kSqrt2, 1, -kSqrt2, -1);
  const double k = 1.0 / std::clamp(q, 0.5, 12.0);
  // Mixing the band-pass output by k brings its peak to exactly 1, so the level at the centre does
  // not depend on Q.
  return second(g, k, 0, k, 0);
}

}  // namespace

std::complex<double> Sec::response(double rate, double freq) const noexcept {
  // Held just under half the rate, where the tangent would run off to infinity.
  const double f = std::clamp(freq, 0.0, 0.4999 * rate);
  // Frequency relative to the section's own, on the warped axis: w is 1 at the design frequency,
  // so the formula gives the response of the digital filter itself, not of an analogue model.
  const double w = std::tan(kPi * f / rate) / g;
  const std::complex<double> jw(0, w);
  if (first_order) return (m0 * jw + m2) / (1.0 + jw);
  return m0 + (m1 * jw + m2) / (1.0 - w * w + std::complex<double>(0, k * w));
}

// Writes the band's sections to the front of secs and returns how many are valid; entries behind
// that are left as they were. Gain has no effect on cuts, notch and band-pass.
int design(const BandCfg& band, std::array<Sec, k_max_sections>& secs, double rate, double gain_db) noexcept {
  // Below about 10 Hz of sample rate no frequency fits between 5 Hz and 0.49 of the rate: the
  // band does nothing.
  if (!(0.49 * rate >= 5.0)) return 0;
  const double f = clamp_freq(band.freq, rate);
  const double g = std::tan(kPi * f / rate);
  // Half the gain in amplitude terms: +6 dB gives a = 1.41 and a * a = 2.0, the full boost. The
  // shelves and the tilt need both values.
  const double a = std::pow(10.0, std::clamp(gain_db, -60.0, 60.0) / 40.0);
  const double q = std::clamp(band.q, 0.05, 40.0);
  const int type = band.type.index;
  if (type == 3 || type == 4) {
    const double slope = snap_slope(band.slope);
    // Each order adds 6 dB per octave, so 18 gives order 3, one first-order and one second-order
    // section, and 48 gives order 8, four second-order ones.
    const int order = slope >= 96 ? 16 : static_cast<int>(slope / 6);
    const bool low_cut = type == 3;
    int n = 0;
    if (order % 2 == 1) {
      Sec s{g, g / (1 + g), low_cut ? 1.0 : 0.0, 0, low_cut ? 0.0 : 1.0, 0, 0, 0, true};
      secs[n++] = s;
    }
    for (int j = 0; j < order / 2 && n < k_max_sections; ++j) {
      // Butterworth dampings, one per pole pair: order 4 gives k = 0.765 and 1.848, which together
      // are flat up to the corner.
      double k = 2 * std::sin((2 * j + 1) * kPi / (2 * order));
      // Only the least damped pair follows the band's Q. At Q = 0.7071 the factor is 1 and the cut
      // stays Butterworth; at order 2 the expression reduces to 1 / q. A 6 dB slope has no pair,
      // so Q does nothing there.
      if (j == 0) k = 2 * std::sin(kPi / (2 * order)) * kButterworthQ / q;
      secs[n++] = low_cut ? second(g, k, 1, -k, -1) : second(g, k, 0, 0, 1);
    }
    return n;
  }
  const double k = 1.0 / q;
  switch (type) {
    case 0: {
      // Dividing by a as well makes boost and cut mirror images: +6 dB and -6 dB with the same Q
      // cancel. At the centre the band-pass output contributes a * a - 1, which with the input
      // adds up to a * a.
      const double kb = 1.0 / (q * a);
      secs[0] = second(g, kb, 1, kb * (a * a - 1), 0);
      break;
    }
    case 1:
      // Moving g by the square root of a puts half the gain at the band's frequency, so a 6 dB
      // shelf passes 3 dB there. At the bottom m0 + m2 = a * a, at the top only m0 = 1 remains.
      secs[0] = second(g / std::sqrt(a), k, 1, k * (a - 1), a * a - 1);
      break;
    case 2:
      secs[0] = second(g * std::sqrt(a), k, a * a, k * a * (1 - a), 1 - a * a);
      break;
    case 5:
      secs[0] = second(g, k, 1, -k, 0);
      break;
    case 6:
      secs[0] = second(g, k, 0, k, 0);
      break;
    default:  // tilt: the high shelf divided by A, -G/2 at the bottom and +G/2 at the top
      secs[0] = second(g * std::sqrt(a), k, a, k * (1 - a), (1 - a * a) / a);
      break;
  }
  return 1;
}

// t is tan(pi * f / rate) for the rate the sections were designed at, the same axis as in
// Sec::response. Squared magnitudes are multiplied and turned into dB once at the end; the floor
// keeps a notch's zero at -300 dB instead of minus infinity.
double BandCurve::db_t(double t) const noexcept {
  double p = 1;
  for (int i = 0; i < count; ++i) {
    const Sec& s = secs[i];
    const double w = t / s.g;
    const std::complex<double> jw(0, w);
    const std::complex<double> h =
        s.first_order ? (s.m0 * jw + s.m2) / (1.0 + jw)
                      : s.m0 + (s.m1 * jw + s.m2) / (1.0 - w * w + std::complex<double>(0, s.k * w));
    p *= std::norm(h);
  }
  return 10 * std::log10(std::max(p, 1e-30));
}

// Mean power of the bands' combined static curve over 40 points, evenly spaced in pitch from 40 Hz
// to 12 kHz. Dynamic offsets are not counted.
double curve_loudness_db(std::span<const BandCfg> bands, double rate, double scale) noexcept {
  std::array<double, 40> power;
  power.fill(1.0);
  std::array<Sec, k_max_sections> secs;
  for (const BandCfg& b : bands) {
    if (!b.on || b.bypass) continue;
    const int n = design(b, secs, rate, scale * b.gain);
    for (int i = 0; i < 40; ++i) {
      const double f = std::clamp(40.0 * std::pow(300.0, i / 39.0), 0.0, 0.4999 * rate);
      double p = 1;
      for (int s = 0; s < n; ++s) p *= std::norm(secs[s].response(rate, f));
      p = std::max(p, 1e-30);
      // A band outside stereo touches one of two channels, so half the power stays as it was: p =
      // 4 counts as 2.5.
      power[i] *= b.place.index == 0 ? p : 0.5 * p + 0.5;
    }
  }
  double mean = 0;
  for (double p : power) mean += p;
  return 10 * std::log10(std::max(mean / 40.0, 1e-12));
}

BandCfg BandCfg::from_params(const ParamMap& params, int i) noexcept {
  const Keys& k = keys();
  const auto row = [&](int field) -> const ParamSpec& { return tables::eq_params[4 + 10 * i + field]; };
  const auto get = [&](int field) { return param_or(params, k.at(i, field), row(field).default_value); };
  BandCfg b;
  b.on = get(0) > 0.5;
  // Type and place select branches and index tables, so they are forced into range here. Frequency
  // and Q pass unchanged, and design limits them when it uses them.
  b.type.index = round_clamp(get(1), 0, 7);
  b.freq = get(2);
  b.gain = get(3);
  b.q = get(4);
  b.slope = snap_slope(get(5));
  b.place.index = round_clamp(get(6), 0, 4);
  b.dyn_thresh = get(7);
  b.dyn_range = get(8);
  b.bypass = get(9) > 0.5;
  return b;
}

void Band::redesign(double rate, double scale) noexcept {
  const double g = effective_gain(scale);
  count = design(cur, secs, rate, g);
  // Remembers what the sections were designed for; glide_band compares against these three and
  // skips the design while nothing moved.
  d_freq = cur.freq;
  d_gain = g;
  d_q = cur.q;
  if (dynamic()) det_sec = listen_section(cur.type.index, cur.freq, cur.q, rate, false);
}

void Band::clear() noexcept {
  s1.fill(0);
  s2.fill(0);
  det.fill(0);
  env = offset = activity = 0;
}

namespace {
// Leaves out bypass because set_params has already folded it into on.
bool same(const BandCfg& a, const BandCfg& b) noexcept {
  return a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.slope == b.slope &&
         a.dyn_thresh == b.dyn_thresh && a.dyn_range == b.dyn_range && a.type.index == b.type.index &&
         a.place.index == b.place.index && a.on == b.on;
}

// One band of a single second-order section in the stereo queue below: run() spelled out with
// the coefficients, states and crossfade in locals.
struct QuickBand {
  double a1, a2, a3, m0, m1, m2, t, mix;
  Pair s0, s1;

  static bool fits(const Band& b) noexcept { return b.count == 1 && !b.secs[0].first_order; }
  QuickBand(const Band& b, double target) noexcept
      : a1(b.secs[0].a1),
        a2(b.secs[0].a2),
        a3(b.secs[0].a3),
        m0(b.secs[0].m0),
        m1(b.secs[0].m1),
        m2(b.secs[0].m2),
        t(target),
        mix(b.mix),
        s0{b.s1[0], b.s2[0]},
        s1{b.s1[1], b.s2[1]} {}
  void store(Band& b) const noexcept {
    b.s1[0] = s0[0];
    b.s2[0] = s0[1];
    b.s1[1] = s1[0];
    b.s2[1] = s1[1];
    b.mix = mix;
  }
  // Whether the crossfade has arrived: then its per-sample step leaves it where it is.
  bool settled() const noexcept { return mix == t; }
  template <bool Settled = false>
  inline Pair step(Pair x, double ramp) noexcept {
    // The min and max make the mix land exactly on its target. settled() and the tests for a mix
    // of 0 elsewhere depend on that exact value.
    if (!Settled) mix = t > mix ? std::min(mix + ramp, t) : std::max(mix - ramp, t);
    const Pair u = x - s1;
    const Pair bp = a1 * s0 + a2 * u;
    const Pair lp = s1 + a2 * s0 + a3 * u;
    s0 = 2 * bp - s0;
    s1 = 2 * lp - s1;
    const Pair y = m0 * x + m1 * bp + m2 * lp;
    // The filter runs on the full input whatever the mix is, so its states stay current during a
    // fade and only the blend changes.
    return x + mix * (y - x);
  }
};

// Consecutive stereo bands without dynamics over m samples in place: each band does what
// the general loop in process_chunk does for that case, with both channels in vector lanes.
// One or two bands at a time over the whole chunk, so that their coefficients and states stay
// in registers and two independent recursions overlap; every sample sees the same operations
// in the same order as one sample run through all the bands, so the output is the same.
void run_stereo(Band* const* bands, const double* mix_target, int count, double* l, double* r, std::size_t m,
                double ramp) noexcept {
  Pair c[kChunk];
  for (std::size_t i = 0; i < m; ++i) c[i] = Pair{l[i], r[i]};
  for (int k = 0; k < count;) {
    Band& b = *bands[k];
    if (QuickBand::fits(b) && k + 1 < count && QuickBand::fits(*bands[k + 1])) {
      QuickBand first(b, mix_target[k]);
      QuickBand second(*bands[k + 1], mix_target[k + 1]);
      if (first.settled() && second.settled()) {
        // Each sample passes the first band and then the second, which keeps the bands in series.
        for (std::size_t i = 0; i < m; ++i) c[i] = second.step<true>(first.step<true>(c[i], ramp), ramp);
      } else {
        for (std::size_t i = 0; i < m; ++i) c[i] = second.step(first.step(c[i], ramp), ramp);
      }
      first.store(b);
      second.store(*bands[k + 1]);
    } else if (QuickBand::fits(b)) {
      QuickBand only(b, mix_target[k]);
      if (only.settled()) {
        for (std::size_t i = 0; i < m; ++i) c[i] = only.step<true>(c[i], ramp);
      } else {
        for (std::size_t i = 0; i < m; ++i) c[i] = only.step(c[i], ramp);
      }
      only.store(b);
    } else {
      const double t = mix_target[k];
      double mix = b.mix;
      std::array<Pair, 2 * k_max_sections> st;
      for (int s = 0; s < 2 * b.count; ++s) st[s] = Pair{b.s1[s], b.s2[s]};
      for (std::size_t i = 0; i < m; ++i) {
        mix = t > mix ? std::min(mix + ramp, t) : std::max(mix - ramp, t);
        Pair y = c[i];
        for (int s = 0; s < b.count; ++s) y = run(b.secs[s], &st[2 * s], y);
        // The crossfade spans the whole cascade, from the band's input to the last section's
        // output, rather than each section by itself.
        c[i] = c[i] + mix * (y - c[i]);
      }
      for (int s = 0; s < 2 * b.count; ++s) {
        b.s1[s] = st[s][0];
        b.s2[s] = st[s][1];
      }
      b.mix = mix;
    }
    // Repeats the pairing test from above, which still gives the same answer since a band's
    // section count does not change in this loop.
    const int done = QuickBand::fits(b) && k + 1 < count && QuickBand::fits(*bands[k + 1]) ? 2 : 1;
    for (int d = 0; d < done; ++d) {
      Band& e = *bands[k + d];
      // Decaying states would otherwise reach denormal numbers, which many processors handle
      // slowly.
      for (double& v : e.s1) v = std::abs(v) < 1e-30 ? 0 : v;
      for (double& v : e.s2) v = std::abs(v) < 1e-30 ? 0 : v;
    }
    k += done;
  }
  for (std::size_t i = 0; i < m; ++i) {
    l[i] = c[i][0];
    r[i] = c[i][1];
  }
}
// A band's settings glide towards its target (frequency and Q geometrically, gain linearly,
// over 12 ms), and its dynamic offset follows the detector; a band not sounding takes its
// target at once. Its sections are designed again when what they depend on moved.
void glide_band(Band& b, bool active, double a_s, double a_act, double dm, double rate,
                double scale) noexcept {
  // Type, slope and place are not moved for a sounding band, as they cannot glide. process_chunk
  // sees the difference and fades the band out; once its mix is 0, the branch for inactive bands
  // takes over the whole target with empty states.
  const BandCfg& t = b.target;
  if (active) {
    const auto glide_geo = [&](double& cur, double tgt) {
      if (cur == tgt) return;  // arrived: the glide below would give tgt again
      if (cur <= 0 || tgt <= 0) {
        cur = tgt;
        return;
      }
      // Equal steps in pitch: at 48 kHz a 16-sample chunk has a_s = 0.973, so a move from 1000 to
      // 2000 Hz reaches about 1019 Hz after the first chunk.
      cur = tgt * std::pow(cur / tgt, a_s);
      // An exponential glide never arrives by itself, so it snaps within 0.01 percent. From then
      // on the band needs no new design.
      if (std::abs(std::log(cur / tgt)) < 0.0001) cur = tgt;
    };
    glide_geo(b.cur.freq, t.freq);
    glide_geo(b.cur.q, t.q);
    b.cur.gain = t.gain + a_s * (b.cur.gain - t.gain);
    if (std::abs(b.cur.gain - t.gain) < 0.001) b.cur.gain = t.gain;
    b.cur.dyn_thresh = t.dyn_thresh;
    b.cur.dyn_range = t.dyn_range;
    b.cur.on = t.on;
  } else if (!same(b.cur, t)) {
    b.cur = t;
    b.clear();
    b.redesign(rate, scale);
  }
  if (active) {
    if (b.dynamic()) {
      // Level over threshold in dB. The envelope is the one left by the preceding chunk, as the
      // detector runs later, in run_band.
      const double o = 20 * std::log10(std::max(b.env, 1e-9)) - b.cur.dyn_thresh;
      // Soft knee 6 dB wide: nothing up to 3 dB below the threshold, 0.75 at it, and 3 at 3 dB
      // above, where the curve meets the straight line.
      const double y = o <= -3 ? 0 : (o < 3 ? (o + 3) * (o + 3) / 12 : o);
      const double p = scale * b.cur.dyn_range;
      // Half the excess, limited by the range and carrying its sign: 10 dB over with a range of -6
      // gives -5, and 20 dB over stops at -6.
      const double x = std::copysign(std::min(0.5 * y, std::abs(p)), p);
      const double f = std::clamp(b.cur.freq, 20.0, 20000.0);
      double tau;
      // Times in milliseconds, longer for low bands. Moving away from zero takes 2 ms at 1 kHz and
      // 20 ms at 100 Hz; returning takes 80 and 300 ms, stretched up to threefold as activity, a
      // slow average of how much of the range is used, approaches 1.
      if (std::abs(x) > std::abs(b.offset)) {
        tau = std::clamp(2000.0 / f, 1.0, 40.0);
      } else {
        tau = std::clamp(30000.0 / f, 80.0, 400.0) * (1 + 2 * b.activity);
      }
      b.offset = x + (b.offset - x) * std::exp(-dm / (rate * tau / 1000));
      const double u = std::abs(p) > 1e-6 ? std::min(std::abs(b.offset / p), 1.0) : 0.0;
      b.activity += a_act * (u - b.activity);
    } else if (b.offset != 0) {
      // Once dynamics are off, the remaining offset fades over the same 12 ms as the gain instead
      // of dropping at once.
      b.offset *= a_s;
      if (std::abs(b.offset) < 0.001) b.offset = 0;
      b.activity = 0;
    }
    if (b.cur.freq != b.d_freq || b.effective_gain(scale) != b.d_gain || b.cur.q != b.d_q)
      b.redesign(rate, scale);
  }
}

// One band over m samples in place, in its placement (stereo, left, right, mid or side), its
// mix ramping towards mix_target; states that died away become exactly 0.
void run_band(Band& b, int place, bool dyn, double c_env, double mix_target, double* l, double* r,
              std::size_t m, double ramp) noexcept {
  const bool ms = place == 3 || place == 4;
  // Channel 1 is left or mid and channel 2 is right or side. The one that is not filtered passes
  // through unchanged.
  const bool run1 = place == 0 || place == 1 || place == 3;
  const bool run2 = place == 0 || place == 2 || place == 4;
  for (std::size_t i = 0; i < m; ++i) {
    b.mix = mix_target > b.mix ? std::min(b.mix + ramp, mix_target) : std::max(b.mix - ramp, mix_target);
    double c1 = l[i], c2 = r[i];
    if (ms) {
      c1 = (l[i] + r[i]) * 0.5;
      c2 = (l[i] - r[i]) * 0.5;
    }
    if (dyn) {
      double level;
      if (place == 0) {
        // The louder side drives both channels, so the stereo image does not shift. The detector
        // hears the band's input, before its own sections change it.
        level = std::max(std::abs(run(b.det_sec, &b.det[0], c1)), std::abs(run(b.det_sec, &b.det[2], c2)));
      } else {
        level = std::abs(run(b.det_sec, &b.det[0], run1 ? c1 : c2));
      }
      // Rises at once and falls exponentially, so a peak within the chunk still shows when the
      // offset is computed for the next one.
      b.env = level > b.env ? level : c_env * b.env;
    }
    if (run1) {
      double y = c1;
      for (int s = 0; s < b.count; ++s) y = run(b.secs[s], &b.s1[2 * s], y);
      c1 = c1 + b.mix * (y - c1);
    }
    if (run2) {
      double y = c2;
      for (int s = 0; s < b.count; ++s) y = run(b.secs[s], &b.s2[2 * s], y);
      c2 = c2 + b.mix * (y - c2);
    }
    if (ms) {
      // Undoes the halved sum and difference exactly: mid + side is left and mid - side is right.
      l[i] = c1 + c2;
      r[i] = c1 - c2;
    } else {
      l[i] = c1;
      r[i] = c2;
    }
  }
  for (double& v : b.s1) v = std::abs(v) < 1e-30 ? 0 : v;
  for (double& v : b.s2) v = std::abs(v) < 1e-30 ? 0 : v;
  for (double& v : b.det) v = std::abs(v) < 1e-30 ? 0 : v;
  if (b.env < 1e-30) b.env = 0;
}

}  // namespace

// Allocates the bands and the tap's two rings here; ring 0 later receives the input and ring 1 the
// output, both as mono.
Eq::Eq() : bands_(std::make_unique<Band[]>(k_bands)) {
  const std::size_t rings[] = {tap::kAudioRingLength, tap::kAudioRingLength};
  tap_ = std::make_shared<tap::FxTap>(tap::make_rings(rings));
  (void)keys();
}

Eq::~Eq() = default;

void Eq::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  tap_->set_sample_rate(sample_rate);
  tap_->set_rate(0);
  // Filter states are not cleared here but in the reset that the next set_params runs with the new
  // rate.
  initialised_ = false;
}

void Eq::set_params(const ParamMap& params) noexcept {
  std::array<BandCfg, k_bands> targets;
  for (int i = 0; i < k_bands; ++i) {
    BandCfg t = BandCfg::from_params(params, i);
    // A bypassed band becomes an off band, so bypassing fades like switching off.
    t.on = t.on && !t.bypass;
    t.bypass = false;
    bands_[i].target = t;
    targets[i] = t;
  }
  output_db_ = param_or(params, "output_db", 0);
  auto_gain_ = param_or(params, "auto_gain", 0) > 0.5;
  scale_target_ = std::clamp(param_or(params, "scale", 1), 0.0, 2.0);
  solo_target_ = round_clamp(param_or(params, "solo_band", 0), 0, k_bands);
  // Counters the estimated loudness: a curve 4 dB louder gives -4 dB. It uses the target scale,
  // not the gliding one, so the correction heads straight for its final value.
  auto_db_ = auto_gain_ ? -std::clamp(curve_loudness_db(targets, rate_, scale_target_), -18.0, 18.0) : 0.0;
  tap_->set_bin(24, static_cast<float>(auto_db_));
  if (!initialised_) {
    reset();
    initialised_ = true;
  }
}

// Jumps to the targets without glides or fades and clears the states, which makes it unsuitable as
// a response to an ordinary parameter change in running audio.
void Eq::reset() noexcept {
  scale_ = scale_target_;
  out_gain_ = std::pow(10.0, (output_db_ + auto_db_) / 20.0);
  solo_ = solo_target_;
  solo_mix_ = solo_ != 0 ? 1 : 0;
  solo_state_.fill(0);
  for (int i = 0; i < k_bands; ++i) {
    Band& b = bands_[i];
    b.cur = b.target;
    b.mix = b.target.on ? 1 : 0;
    b.clear();
    b.redesign(rate_, scale_);
  }
}

void Eq::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  // The shorter span decides; samples beyond it in the longer one stay untouched.
  const std::size_t n = std::min(left.size(), right.size());
  tap::Ring& in_ring = tap_->ring(0);
  tap::Ring& out_ring = tap_->ring(1);
  const double target = std::pow(10.0, (output_db_ + auto_db_) / 20.0);
  const double c_out = std::exp(-1.0 / (0.01 * rate_));
  for (std::size_t at = 0; at < n; at += kChunk) {
    const std::size_t m = std::min(kChunk, n - at);
    double l[kChunk], r[kChunk];
    float mono[kChunk];
    for (std::size_t i = 0; i < m; ++i) {
      mono[i] = (left[at + i] + right[at + i]) * 0.5f;
      l[i] = left[at + i];
      r[i] = right[at + i];
    }
    in_ring.write(std::span<const float>(mono, m));
    process_chunk(l, r, m);
    if (out_gain_ == target) {
      // Arrived: every step below would give the target again.
      for (std::size_t i = 0; i < m; ++i) {
        left[at + i] = static_cast<float>(l[i] * target);
        right[at + i] = static_cast<float>(r[i] * target);
        mono[i] = (left[at + i] + right[at + i]) * 0.5f;
      }
    } else {
      for (std::size_t i = 0; i < m; ++i) {
        // Per-sample glide with a 10 ms time constant, 480 samples at 48 kHz. The snap after it
        // lets later chunks take the constant-gain path above.
        out_gain_ = target + c_out * (out_gain_ - target);
        if (std::abs(out_gain_ - target) < 1e-6) out_gain_ = target;
        left[at + i] = static_cast<float>(l[i] * out_gain_);
        right[at + i] = static_cast<float>(r[i] * out_gain_);
        mono[i] = (left[at + i] + right[at + i]) * 0.5f;
      }
    }
    out_ring.write(std::span<const float>(mono, m));
  }
}

void Eq::process_chunk(double* l, double* r, std::size_t m) noexcept {
  double in_l[kChunk], in_r[kChunk];
  // The bands overwrite l and r in place, while solo needs the signal from before them.
  std::copy(l, l + m, in_l);
  std::copy(r, r + m, in_r);
  const double dm = static_cast<double>(m);
  if (std::abs(scale_ - scale_target_) < 0.0001) {
    scale_ = scale_target_;
  } else {
    scale_ = scale_target_ + (scale_ - scale_target_) * std::exp(-dm / (0.02 * rate_));
  }
  // The per-chunk glide factors depend on the chunk's length and the rate alone.
  if (dm != glide_len_ || rate_ != glide_rate_) {
    // A block of 100 samples runs as six chunks of 16 and one of 4, so the factors are worked out
    // again only when the length changes.
    glide_len_ = dm;
    glide_rate_ = rate_;
    glide_a_s_ = std::exp(-dm / (0.012 * rate_));
    glide_a_act_ = 1 - std::exp(-dm / rate_);
  }
  const double a_s = glide_a_s_;
  const double a_act = glide_a_act_;
  // Fades are linear and take 6 ms from end to end, 288 samples at 48 kHz.
  const double ramp = 1.0 / (0.006 * rate_);

  std::array<Band*, k_bands> queued;
  std::array<double, k_bands> queued_mix;
  int n_queued = 0;
  const auto flush_queue = [&]() noexcept {
    // Runs everything queued so far. It has to happen before a band that cannot be queued and once
    // after the loop, or the bands would sound out of order.
    if (n_queued > 0) run_stereo(queued.data(), queued_mix.data(), n_queued, l, r, m, ramp);
    n_queued = 0;
  };
  for (int bi = 0; bi < k_bands; ++bi) {
    Band& b = bands_[bi];
    const BandCfg& t = b.target;
    // An off band is skipped only after its fade has ended. When it comes on again, its on flag
    // differs from cur, so glide_band gives it cleared states and a fresh design.
    if (!t.on && b.mix == 0) continue;
    const bool active = b.mix > 0;
    glide_band(b, active, a_s, a_act, dm, rate_, scale_);
    const bool same_shape =
        b.cur.type.index == t.type.index && b.cur.slope == t.slope && b.cur.place.index == t.place.index;
    // A changed type, slope or place sends the mix to 0 even for a band that stays on. After the
    // swap at 0 the shapes match and it fades back in, so the new filter never cuts in abruptly.
    const double mix_target = same_shape && t.on ? 1.0 : 0.0;
    const double fc = std::clamp(b.cur.freq, 20.0, 20000.0);
    const int place = b.cur.place.index;
    const bool dyn = b.dynamic();
    // Envelope fall time of three periods of the band's frequency, within 4 to 100 ms: 30 ms at
    // 100 Hz, 4 ms at 1 kHz. Shorter times at low frequencies would follow the waveform itself.
    const double c_env = dyn ? std::exp(-1.0 / (rate_ * std::clamp(3.0 / fc, 0.004, 0.1))) : 0.0;
    if (place == 0 && !dyn) {
      // Stereo without dynamics: queued, and run with its neighbours of the same kind.
      for (double& v : b.det) v = std::abs(v) < 1e-30 ? 0 : v;
      if (b.env < 1e-30) b.env = 0;
      tap_->set_bin(static_cast<std::size_t>(bi), 0.0f);
      queued[n_queued] = &b;
      queued_mix[n_queued] = mix_target;
      ++n_queued;
      continue;
    }
    flush_queue();
    run_band(b, place, dyn, c_env, mix_target, l, r, m, ramp);
    tap_->set_bin(static_cast<std::size_t>(bi), dyn ? static_cast<float>(b.offset) : 0.0f);
  }
  flush_queue();

  // Going from one soloed band to another first fades the old one out. Only at a mix of 0 is the
  // new one taken over, with empty states.
  if (solo_target_ != solo_ && solo_mix_ == 0) {
    solo_ = solo_target_;
    solo_state_.fill(0);
  }
  if (solo_ != 0) {
    const BandCfg& t = bands_[solo_ - 1].target;
    // Numbers count from 1, with 0 for no solo. The section follows the target directly, so it
    // works for a band that is off too.
    solo_sec_ = listen_section(t.type.index, t.freq, t.q, rate_, true);
    const double goal = solo_target_ == solo_ ? 1.0 : 0.0;
    const int place = t.place.index;
    for (std::size_t i = 0; i < m; ++i) {
      solo_mix_ = goal > solo_mix_ ? std::min(solo_mix_ + ramp, goal) : std::max(solo_mix_ - ramp, goal);
      double sl = 0, sr = 0;
      switch (place) {
        case 1:
          // The other side keeps its 0, so soloing a left band silences the right.
          sl = run(solo_sec_, &solo_state_[0], in_l[i]);
          break;
        case 2:
          sr = run(solo_sec_, &solo_state_[2], in_r[i]);
          break;
        case 3:
          sl = sr = run(solo_sec_, &solo_state_[0], (in_l[i] + in_r[i]) * 0.5);
          break;
        case 4:
          sl = run(solo_sec_, &solo_state_[0], (in_l[i] - in_r[i]) * 0.5);
          // Side content is opposite in the two channels, so it is played back with its sign
          // turned on the right.
          sr = -sl;
          break;
        default:
          sl = run(solo_sec_, &solo_state_[0], in_l[i]);
          sr = run(solo_sec_, &solo_state_[2], in_r[i]);
          break;
      }
      // At a mix of 1 this replaces the equalised signal entirely; the output gain in process
      // still applies to it.
      l[i] += solo_mix_ * (sl - l[i]);
      r[i] += solo_mix_ * (sr - r[i]);
    }
    for (double& v : solo_state_) v = std::abs(v) < 1e-30 ? 0 : v;
  }
}

}  // namespace dsp::eq
