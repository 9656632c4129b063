/*
 * Describes cabinets and microphones as short lists of second-order filters, reads them as dB
 * curves, and turns such curves into impulse responses that a signal can be run through. A curve
 * starts in filters_db, which evaluates the transfer functions directly and adds their dB values;
 * curve_of and mic_curve sample that over the frequency grid. min_phase makes samples from a curve
 * and convolve applies them to a whole signal. Both use FFTW and share one mutex, held while plans
 * are made or destroyed. The chain functions at the end choose the filter set and add cabinet and
 * microphone together.
 */
#include "engine/dsp/tonecast/cab.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

#include "engine/dsp/fft.h"
#include "engine/dsp/tonecast/chain.h"
#include "engine/dsp/tonecast/rig.h"

namespace tonecast::cab {
namespace {

// Values of CabFilter::kind as cab_design switches on them. A number outside these five reaches
// its default branch and becomes a band-pass.
constexpr std::uint8_t k_lp = 0, k_hp = 1, k_peak = 2, k_ls = 3, k_hs = 4;

constexpr CabFilter k_starter_guitar[] = {{85, 0.9f, k_hp, 0},        {115, 1.2f, k_peak, 3},
                                          {420, 1.0f, k_peak, -3.5f}, {2700, 1.3f, k_peak, 4},
                                          {5200, 0.8f, k_lp, 0},      {6000, 0.6f, k_lp, 0}};
constexpr CabFilter k_starter_bass[] = {{38, 0.8f, k_hp, 0},     {75, 1.0f, k_peak, 2.5f},
                                        {350, 0.8f, k_peak, -3}, {1800, 1.0f, k_peak, 2},
                                        {3800, 0.7f, k_lp, 0},   {5000, 0.7f, k_lp, 0}};

constexpr CabFilter k_1x12[] = {
    {110, 0.7f, k_hp, 0},    {160, 1.4f, k_peak, 1.5f}, {500, 1.0f, k_peak, -2}, {2400, 1.2f, k_peak, 3.5f},
    {4200, 2.0f, k_peak, 2}, {6200, 0.8f, k_lp, 0},     {7000, 0.6f, k_lp, 0}};
constexpr CabFilter k_2x12[] = {{95, 0.75f, k_hp, 0},    {130, 1.2f, k_peak, 2}, {450, 1.0f, k_peak, -2.5f},
                                {2600, 1.2f, k_peak, 3}, {5600, 0.8f, k_lp, 0},  {6500, 0.6f, k_lp, 0}};
constexpr CabFilter k_4x12[] = {{78, 1.0f, k_hp, 0},     {110, 1.4f, k_peak, 4.5f}, {420, 0.9f, k_peak, -4},
                                {2800, 1.4f, k_peak, 4}, {3900, 3.0f, k_peak, -2},  {5000, 0.8f, k_lp, 0},
                                {5600, 0.6f, k_lp, 0}};
constexpr CabFilter k_4x10[] = {
    {42, 0.8f, k_hp, 0},     {80, 1.0f, k_peak, 2}, {380, 0.8f, k_peak, -2.5f}, {1700, 1.0f, k_peak, 2.5f},
    {3500, 1.5f, k_peak, 2}, {4800, 0.7f, k_lp, 0}, {6000, 0.7f, k_lp, 0}};
constexpr CabFilter k_8x10[] = {{36, 0.9f, k_hp, 0},        {65, 1.0f, k_peak, 3.5f}, {330, 0.8f, k_peak, -3},
                                {1500, 1.0f, k_peak, 1.5f}, {3200, 0.7f, k_lp, 0},    {4200, 0.7f, k_lp, 0}};

// CabModel::curve uses a row's position in the CABS table of chain.cpp as the index here, so both
// tables must list the same cabinets in the same order.
const std::span<const CabFilter> k_models[] = {k_1x12, k_2x12, k_4x12, k_4x10, k_8x10};

constexpr CabFilter k_mic_dynamic[] = {{5000, 1.1f, k_peak, 3}, {120, 0.7f, k_ls, -1}};
constexpr CabFilter k_mic_condenser[] = {{6000, 0.7f, k_hs, 2}, {900, 0.8f, k_peak, -0.8f}};
constexpr CabFilter k_mic_ribbon[] = {{2500, 0.6f, k_hs, -4}, {150, 0.7f, k_ls, 1.5f}};

// FFTW's planner is not thread-safe; plans are made under this lock, executed outside it.
std::mutex& plan_mutex() {
  static std::mutex m;
  return m;
}

// 0 and 1 both give 1, 1000 gives 1024, and a power of two gives itself.
std::size_t pow2_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The cookbook section of Biquad::set, designed in double precision: the curves are read in
// tenths of a dB, and near-DC corners at the 96 kHz design rate lose that much in floats.
struct CabCoeffs {
  // Already divided by a0, so the denominator's leading coefficient is an implied 1, as filters_db
  // assumes.
  double b0, b1, b2, a1, a2;
};

CabCoeffs cab_design(const CabFilter& f) {
  const double rate = 96000;
  // The upper limit, 47040 Hz, stays below half the design rate, so sin(w) and with it alpha
  // remain positive; the floor on q below prevents a division by zero.
  const double freq = std::min(std::max(double(f.freq), 10.0), 0.49 * rate);
  const double w = 2 * std::numbers::pi * freq / rate;
  const double c = std::cos(w), s = std::sin(w);
  const double alpha = s / (2 * std::max(double(f.q), 0.05));
  // The square root of the linear gain, hence 40 rather than 20. A peak reaches a squared at its
  // centre: +4 dB gives a = 1.259, and 1.259 squared is 1.585, which is 4 dB.
  const double a = std::pow(10.0, double(f.gain_db) / 40);
  // Used by the two shelves alone.
  const double k = 2 * std::sqrt(a) * alpha;
  double b0, b1, b2, a0, a1, a2;
  switch (f.kind) {
    case k_lp:
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case k_hp:
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
    case k_peak:
      b0 = 1 + alpha * a, b1 = -2 * c, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * c,
      a2 = 1 - alpha / a;
      break;
    case k_ls:
      b0 = a * ((a + 1) - (a - 1) * c + k), b1 = 2 * a * ((a - 1) - (a + 1) * c),
      b2 = a * ((a + 1) - (a - 1) * c - k);
      a0 = (a + 1) + (a - 1) * c + k, a1 = -2 * ((a - 1) + (a + 1) * c), a2 = (a + 1) + (a - 1) * c - k;
      break;
    case k_hs:
      b0 = a * ((a + 1) + (a - 1) * c + k), b1 = -2 * a * ((a - 1) + (a + 1) * c),
      b2 = a * ((a + 1) + (a - 1) * c - k);
      a0 = (a + 1) - (a - 1) * c + k, a1 = 2 * ((a - 1) - (a + 1) * c), a2 = (a + 1) - (a - 1) * c - k;
      break;
    default:
      b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

float filters_db(std::span<const CabFilter> filters, float freq) {
  // The rate here must equal the one in cab_design, or each filter would be read at a shifted
  // frequency.
  const double w = 2.0 * std::numbers::pi * double(freq) / 96000.0;
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
  // Negative zero is the exact identity of float addition, so the first term is taken over
  // unchanged, sign included. An empty filter set returns it, which compares equal to 0 dB.
  float sum = -0.0f;
  for (const CabFilter& f : filters) {
    const CabCoeffs b = cab_design(f);
    const std::complex<double> num = b.b0 + b.b1 * z1 + b.b2 * z2;
    const std::complex<double> den = 1.0 + b.a1 * z1 + b.a2 * z2;
    // std::norm is the squared magnitude, so the factor before the logarithm is 10, not 20. The
    // floor of 1e-30 limits one filter to -300 dB, where a zero of the response would otherwise
    // give minus infinity.
    const double ratio = std::norm(num) / std::max(std::norm(den), 1e-30);
    sum += static_cast<float>(10.0 * std::log10(std::max(ratio, 1e-30)));
  }
  return sum;
}

std::span<const CabFilter> starter_cab(Instrument instrument) noexcept {
  if (instrument == Instrument::bass) return k_starter_bass;
  return k_starter_guitar;
}

std::span<const CabFilter> model_filters(std::size_t index) noexcept {
  // An index past the table gives an empty set, which filters_db reads as a flat 0 dB.
  return index < std::size(k_models) ? k_models[index] : std::span<const CabFilter>{};
}

// The limits apply to the summed response, so one filter's boost can still cancel another's cut
// before anything is clipped.
std::vector<float> curve_of(std::span<const CabFilter> filters, float lo, float hi) {
  std::vector<float> curve(k_curve_points);
  for (std::size_t i = 0; i < k_curve_points; ++i)
    curve[i] = std::clamp(filters_db(filters, curve_freq(i)), lo, hi);
  return curve;
}

std::size_t cab_taps(Instrument instrument, double rate) noexcept {
  // Rounding matters here: 48000 Hz times 0.021333333 is just under 1024, and truncation would
  // give 1023. Bass at the same rate gets 2048, and very low rates still get 64 taps.
  const double seconds = instrument == Instrument::bass ? 0.042666666 : 0.021333333;
  return static_cast<std::size_t>(std::max(std::round(rate * seconds), 64.0));
}

namespace {

// The curve (at least two points) as a natural-log magnitude spectrum of `size` bins at
// `rate`, mirrored above size / 2: bin k holds (ln 10 · dB / 20, 0), the dB read off the curve
// at the bin's frequency and clamped to -80 … +30.
void log_spectrum(std::span<const float> curve, float rate, fftw_complex* buf, std::size_t size) {
  const std::size_t m = curve.size();
  for (std::size_t k = 0; k < size; ++k) {
    // With size 8192, bin 8191 reads the same frequency as bin 1. This symmetry makes the inverse
    // transform real, which min_phase relies on when it drops the imaginary part.
    const std::size_t kk = k <= size / 2 ? k : size - k;
    const float f = static_cast<float>(kk) * rate / static_cast<float>(size);
    // Position on the curve at six points per octave from 25 Hz: 50 Hz gives 6 and 100 Hz gives
    // 12. Raising f to 10 Hz keeps the logarithm finite at bin 0; frequencies outside the grid
    // take the end point's value.
    const float p = std::clamp(6.0f * std::log2(std::max(f, 10.0f) / 25.0f), 0.0f, float(m - 1));
    // Stopping at m - 2 keeps j + 1 inside the curve. On a 60-point curve p = 59 gives j = 58 and
    // t = 1, which is exactly the last point.
    const std::size_t j = std::min<std::size_t>(static_cast<std::size_t>(std::floor(p)), m - 2);
    const float t = p - float(j);
    const float db = std::clamp(curve[j] * (1 - t) + curve[j + 1] * t, -80.0f, 30.0f);
    buf[k][0] = std::numbers::ln10 * double(db) / 20.0;
    buf[k][1] = 0;
  }
}

}  // namespace

// Works through the cepstrum: the inverse transform of the log magnitude is folded on to positive
// time, the forward transform then yields log magnitude and minimum phase together, and the
// exponential of that is the spectrum whose inverse is the response.
std::vector<float> min_phase(std::span<const float> curve, std::size_t n, float rate) {
  std::vector<float> out(n, 0.0f);
  // Interpolation needs two points; with fewer the result is n zeros, which is silence and not a
  // pass-through.
  if (n == 0 || curve.size() < 2) return out;
  // At least eight times the wanted length, so that little of the cepstrum wraps round in time.
  // 1024 taps use 8192 bins and 2048 taps use 16384.
  const std::size_t size = std::max<std::size_t>(8192, pow2_at_least(8 * n));
  fftw_complex* buf = fftw_alloc_complex(size);
  fftw_plan forward, inverse;
  {
    std::lock_guard lock(plan_mutex());
    forward = fftw_plan_dft_1d(int(size), buf, buf, FFTW_FORWARD, dsp::fft_plan_flags());
    inverse = fftw_plan_dft_1d(int(size), buf, buf, FFTW_BACKWARD, dsp::fft_plan_flags());
  }
  // Must follow the planning, because FFTW may overwrite the arrays while it makes a plan.
  log_spectrum(curve, rate, buf, size);
  fftw_execute(inverse);
  // FFTW's transforms are unscaled, so each inverse needs this factor once.
  const double inv = 1.0 / double(size);
  for (std::size_t k = 0; k < size; ++k) {
    double re = buf[k][0] * inv;
    // Bin 0 and bin size / 2 are their own mirror images and keep their weight. With size 8192,
    // bins 1 to 4095 are doubled to take over from 4097 to 8191, which are zeroed.
    if (k > 0 && k < size / 2) re *= 2;
    if (k > size / 2) re = 0;
    buf[k][0] = re;
    buf[k][1] = 0;
  }
  fftw_execute(forward);
  for (std::size_t k = 0; k < size; ++k) {
    const std::complex<double> e = std::exp(std::complex<double>(buf[k][0], buf[k][1]));
    buf[k][0] = e.real();
    buf[k][1] = e.imag();
  }
  fftw_execute(inverse);
  // A half cosine over the last quarter avoids a step at the cut. For n = 1024 the factor is 1 at
  // sample 768, 0.5 at 896 and almost 0 at 1023; fewer than four samples get no fade.
  const std::size_t quarter = n / 4;
  for (std::size_t i = 0; i < n; ++i) {
    double fade = 1;
    if (quarter > 0 && i >= n - quarter)
      fade = (1 + std::cos(std::numbers::pi * double(i + quarter - n) / double(quarter))) / 2;
    out[i] = static_cast<float>(buf[i][0] * inv * fade);
  }
  {
    std::lock_guard lock(plan_mutex());
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
  }
  fftw_free(buf);
  return out;
}

// Overlap-add: the signal is cut into blocks, each is multiplied with the response's spectrum, and
// the overlapping results are summed.
std::vector<float> convolve(std::span<const float> x, std::span<const float> h) {
  if (h.empty()) return {x.begin(), x.end()};
  if (x.empty()) return {};
  // The transform is twice the block, and the block at least twice the response, so the product
  // never wraps round. 2048 taps give blocks of 4096, whose result of 6143 samples fits in 8192.
  const std::size_t block = std::max<std::size_t>(4096, pow2_at_least(2 * h.size()));
  const std::size_t size = 2 * block;
  fftwf_complex* hf = fftwf_alloc_complex(size);
  fftwf_complex* buf = fftwf_alloc_complex(size);
  fftwf_plan fwd_h, fwd, inv;
  {
    std::lock_guard lock(plan_mutex());
    fwd_h = fftwf_plan_dft_1d(int(size), hf, hf, FFTW_FORWARD, dsp::fft_plan_flags());
    fwd = fftwf_plan_dft_1d(int(size), buf, buf, FFTW_FORWARD, dsp::fft_plan_flags());
    inv = fftwf_plan_dft_1d(int(size), buf, buf, FFTW_BACKWARD, dsp::fft_plan_flags());
  }
  for (std::size_t k = 0; k < size; ++k) {
    hf[k][0] = k < h.size() ? h[k] : 0.0f;
    hf[k][1] = 0;
  }
  fftwf_execute(fwd_h);
  // The extra `size` samples let the last block add its full transform without a bounds check; the
  // resize after the loop cuts them off along with the tail.
  std::vector<float> out(x.size() + size, 0.0f);
  const float scale = 1.0f / float(size);
  for (std::size_t start = 0; start < x.size(); start += block) {
    for (std::size_t k = 0; k < size; ++k) {
      buf[k][0] = k < block && start + k < x.size() ? x[start + k] : 0.0f;
      buf[k][1] = 0;
    }
    fftwf_execute(fwd);
    for (std::size_t k = 0; k < size; ++k) {
      const std::complex<float> a(buf[k][0], buf[k][1]), b(hf[k][0], hf[k][1]);
      const std::complex<float> y = a * b;
      buf[k][0] = y.real();
      buf[k][1] = y.imag();
    }
    fftwf_execute(inv);
    for (std::size_t k = 0; k < size; ++k) out[start + k] += buf[k][0] * scale;
  }
  out.resize(x.size());
  {
    std::lock_guard lock(plan_mutex());
    fftwf_destroy_plan(fwd_h);
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
  }
  fftwf_free(hf);
  fftwf_free(buf);
  return out;
}

}  // namespace tonecast::cab

namespace tonecast::chain {

std::vector<float> CabModel::curve() const {
  const auto all = cabs();
  // The index comes from the row's own address, so this works only on rows of the table itself,
  // not on a copied CabModel.
  const auto index = static_cast<std::size_t>(this - all.data());
  return cab::curve_of(cab::model_filters(index), -60.0f, 12.0f);
}

std::vector<float> mic_curve(std::string_view mic, bool bass, double pos, double dist) {
  using cab::CabFilter;
  pos = std::clamp(pos, 0.0, 1.0);
  dist = std::clamp(dist, 1.0, 30.0);
  // Runs from 1 at distance 1 to 0 at distance 30, steepest close to the cabinet: halfway, at
  // 15.5, it is already down to 0.35.
  const double d = std::pow((30.0 - dist) / 29.0, 1.5);
  // Names are compared exactly, without norm_key, and one that matches neither test below keeps
  // the dynamic set.
  std::span<const CabFilter> mic_set = cab::k_mic_dynamic;
  if (mic == "condenser") mic_set = cab::k_mic_condenser;
  if (mic == "ribbon") mic_set = cab::k_mic_ribbon;
  // Moving pos from 0 to 1 darkens the sound: both filters are flat at 0, and at 1 the shelf
  // reaches -9 dB and the peak -2.5 dB.
  const CabFilter position[] = {{bass ? 1500.0f : 2200.0f, 0.6f, cab::k_hs, float(-9 * pos)},
                                {4000.0f, 1.2f, cab::k_peak, float(-2.5 * pos)}};
  // The bass lift of a close microphone: +3.5 dB at distance 1, falling to -2.5 dB at distance 30.
  const CabFilter distance[] = {{bass ? 120.0f : 200.0f, 0.7f, cab::k_ls, float(6 * d - 2.5)}};
  std::vector<float> curve(k_curve_points);
  for (std::size_t i = 0; i < k_curve_points; ++i) {
    const float f = curve_freq(i);
    curve[i] = cab::filters_db(mic_set, f) + cab::filters_db(position, f) + cab::filters_db(distance, f);
  }
  return curve;
}

namespace {

// A cabinet's curve with a microphone's added point by point, each sum clamped to -60 … +12 dB.
std::vector<float> sum_curves(std::vector<float> curve, const std::vector<float>& mic) {
  // `mic` is indexed by the cabinet curve's length, so it must be at least as long; both callers'
  // curves have k_curve_points entries.
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = std::clamp(curve[i] + mic[i], -60.0f, 12.0f);
  return curve;
}

}  // namespace

std::vector<float> Chain::cab_db(std::span<const float> own) const {
  const CabModel* model = cab ? cab_model(*cab) : nullptr;
  // With no cabinet named, or a name not in the table, `own` is returned as it is, without
  // microphone or clamping.
  if (model == nullptr) return {own.begin(), own.end()};
  return sum_curves(model->curve(), mic_curve(mic, model->bass, mic_pos, mic_dist));
}

}  // namespace tonecast::chain
