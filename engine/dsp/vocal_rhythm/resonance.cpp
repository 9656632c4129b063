/*
 * Runs an overlap-add spectral processor that turns bins standing out from their surroundings into
 * smoothed gain cuts. process collects input in the last quarter of the frame while it plays the
 * hop finished before; when the frame is full, analyse transforms it, has update_cuts work out the
 * cuts, applies them and shifts the buffers on. prepare sizes the vectors and makes the plans, so
 * the constructor calls it before set_params, which changes values and per-bin tables but no
 * sizes. Powers and cuts persist from frame to frame; the other spectral vectors are scratch space
 * or fixed tables.
 */
#include "engine/dsp/vocal_rhythm/resonance.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"

namespace dsp::vocal_rhythm::resonance {

namespace {

constexpr std::size_t k_rs_rings[] = {8192, 8192, 8192};

float rs_smoothstep(float x) noexcept { return x * x * (3.0f - 2.0f * x); }

float rs_coef(float ms, float frame_rate) noexcept {
  return 1.0f - std::exp(-1.0f / (std::max(ms, 0.1f) * 0.001f * frame_rate));
}

}  // namespace

std::array<std::pair<std::uint16_t, std::uint16_t>, 128> display_bands(float half_rate, std::size_t n,
                                                                       float sample_rate, std::size_t bins) {
  (void)bins;
  std::array<std::pair<std::uint16_t, std::uint16_t>, 128> out{};
  const double top = static_cast<double>(n / 2);
  const double span = half_rate / 20.0;
  for (std::size_t b = 0; b < out.size(); ++b) {
    const double bd = static_cast<double>(b);
    // Band b covers half a step to either side of its centre, held inside 0 to 127 so the outer
    // bands end exactly at 20 Hz and half_rate. With n = 1024 at 48 kHz, band 0 is bin 0 alone and
    // band 127 runs from bin 498 to 512.
    const double f_lo = 20.0 * std::pow(span, std::max(bd - 0.5, 0.0) / 127.0);
    const double f_hi = 20.0 * std::pow(span, std::min(bd + 0.5, 127.0) / 127.0);
    const double first = std::min(std::round(f_lo * static_cast<double>(n) / sample_rate), top);
    // Low bands are narrower than a bin, so rounding can put several of them on the same bin.
    // Holding last at or above first leaves at least one bin in every band.
    const double last =
        std::min(std::max(std::round(f_hi * static_cast<double>(n) / sample_rate), first), top);
    out[b] = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
  }
  return out;
}

Resonance::Resonance() : tap_(std::make_shared<tap::FxTap>(tap::make_rings(k_rs_rings))) {
  prepare(48000.0f, 1024);
  set_params(spec_defaults(tables::resonance_params));
}

Resonance::~Resonance() { release_plans(); }

// Clears the pointers after freeing, so prepare can call it again and the destructor can follow
// without freeing twice.
void Resonance::release_plans() noexcept {
  if (forward_ != nullptr) fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
  if (inverse_ != nullptr) fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
  if (frame_ != nullptr) fftwf_free(frame_);
  forward_ = inverse_ = nullptr;
  frame_ = nullptr;
}

void Resonance::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  sr_ = sample_rate;
  n_ = sample_rate <= 60000.0f ? 1024 : 2048;
  hop_ = n_ / 4;
  bins_ = n_ / 2 + 1;
  release_plans();
  thread_safe_fft_planner();
  frame_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(n_));
  if (frame_ == nullptr) throw std::bad_alloc();
  auto* cx = reinterpret_cast<fftwf_complex*>(frame_);
  // Both plans work in place on frame_ and are tied to its address, so a new frame_ needs new
  // plans. Planning may overwrite the array, which does no harm because analyse fills all of it
  // before each forward transform.
  forward_ = fftwf_plan_dft_1d(static_cast<int>(n_), cx, cx, FFTW_FORWARD, fft_plan_flags());
  inverse_ = fftwf_plan_dft_1d(static_cast<int>(n_), cx, cx, FFTW_BACKWARD, fft_plan_flags());
  if (forward_ == nullptr || inverse_ == nullptr) throw std::bad_alloc();
  window_.resize(n_);
  for (std::size_t i = 0; i < n_; ++i) {
    // Divides by n_ rather than n_ - 1: this periodic Hann window, squared and overlapped at a
    // quarter frame, sums to a constant 1.5, which analyse divides out.
    window_[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                        static_cast<float>(n_));
  }
  for (std::vector<float>* v : {&in_l_, &in_r_, &out_l_, &out_r_, &ola_l_, &ola_r_}) v->assign(n_, 0.0f);
  for (std::vector<float>* v : {&level_, &peak_, &smooth_, &raw_, &spread_, &cut_a_, &cut_b_})
    v->assign(bins_, 0.0f);
  // The floor of 1e-24 (-240 dB) keeps log10 in update_cuts finite for silent bins.
  power_a_.assign(bins_, 1e-24f);
  power_b_.assign(bins_, 1e-24f);
  focus_.assign(bins_, 1.0f);
  // One entry longer than the spectrum, so the sum over bins a to b is prefix_[b + 1] - prefix_[a]
  // even when b is the last bin.
  prefix_.assign(bins_ + 1, 0.0);
  notch_.assign(bins_, 1);
  smooth_width_.resize(bins_);
  for (std::size_t k = 0; k < bins_; ++k) {
    // The half-width of the averaging grows with the bin number: bin 100 averages 41 bins to
    // either side, bins up to 12 use the minimum of 4. The cap of 400 is reached only with the
    // 2048 frame, from bin 966 on.
    const auto h = static_cast<std::size_t>(0.41421354 * static_cast<double>(k));
    smooth_width_[k] = static_cast<std::uint16_t>(std::min<std::size_t>(std::max<std::size_t>(h, 4), 400));
  }
  bands_ = display_bands(sr_ / 2, n_, sr_, bins_);
  tap_->set_sample_rate(sr_);
  tap_->set_rate(sr_ / static_cast<float>(hop_));
  tap_->set_bin(1, sr_ / 2);
  tap_->set_bin(2, static_cast<float>(n_));
  gain_coef_ = 1.0f - std::exp(-1.0f / std::max(0.02f * sr_, 1.0f));
  // These three need the new rate and sizes, and reset places pos_ by n_ and hop_, so they come
  // after the buffers are sized.
  coefficients();
  rebuild_shape();
  reset();
}

void Resonance::coefficients() noexcept {
  const float frame_rate = sr_ / static_cast<float>(std::max<std::size_t>(hop_, 1));
  attack_coef_ = rs_coef(attack_ms_, frame_rate);
  release_coef_ = rs_coef(release_ms_, frame_rate);
  spectrum_coef_ = 1.0f - std::exp(-1.0f / (0.04f * frame_rate));
}

void Resonance::set_params(const ParamMap& params) noexcept {
  const auto get = [&](std::string_view name, double fallback) {
    return static_cast<float>(param_or(params, name, fallback));
  };
  const float sharpness = std::clamp(get("sharpness", 0.6), 0.0f, 1.0f);
  const float low = std::clamp(get("low_hz", 200), 20.0f, 20000.0f);
  const float high = std::clamp(get("high_hz", 16000), 20.0f, 20000.0f);
  // The focus and notch tables cost a logarithm or two per bin, so they are rebuilt only when one
  // of their three inputs moves. A new setting that feeds rebuild_shape has to join this test.
  const bool shape = std::fabs(sharpness - sharpness_) > 0.000001f || std::fabs(low - focus_low_) > 0.001f ||
                     std::fabs(high - focus_high_) > 0.001f;
  sharpness_ = sharpness;
  focus_low_ = low;
  focus_high_ = high;
  depth_ = std::clamp(get("depth_db", 6), 0.0f, 30.0f);
  // Selectivity 0 to 1 becomes a threshold of 1 to 9 dB; 0.5 gives 5 dB.
  threshold_ = 1.0f + 8.0f * std::clamp(get("selectivity", 0.5), 0.0f, 1.0f);
  stereo_ = fx::read_choice(params, "stereo", 0, 0, 3);
  delta_ = get("delta", 0) > 0.5f;
  mix_ = std::clamp(get("mix", 1), 0.0f, 1.0f);
  out_gain_ = std::pow(10.0f, get("output_db", 0) / 20.0f);
  attack_ms_ = get("attack_ms", 5);
  release_ms_ = get("release_ms", 120);
  coefficients();
  if (shape) rebuild_shape();
}

void Resonance::rebuild_shape() noexcept {
  // The notch half-width is a fixed fraction of the bin number, so it stays about constant in
  // octaves until the limits of 1 and 160 bins. At bin 100, sharpness 0 gives 25 bins, 0.6 gives
  // 10 and 1 gives 1.
  const float q = std::exp2((1.0f - sharpness_) * 0.3f + 0.02f) - 1.0f;
  // Ordering the edges here lets low_hz and high_hz arrive swapped.
  const float lo = std::min(focus_low_, focus_high_);
  const float hi = std::max(focus_low_, focus_high_);
  // A third of an octave: the weight falls from 1 at the focus edges to 0 this far outside.
  const float c = 0.23104908f;
  for (std::size_t k = 0; k < bins_; ++k) {
    // Bin 0 would be log(0), so it is treated as 1 Hz.
    const float f = std::max(static_cast<float>(k) * sr_ / static_cast<float>(n_), 1.0f);
    const float u = std::clamp(1.0f - std::log(f / hi) / c, 0.0f, 1.0f);
    const float d = std::clamp(1.0f + std::log(f / lo) / c, 0.0f, 1.0f);
    focus_[k] = std::min(rs_smoothstep(u), rs_smoothstep(d));
    const float width = std::round(q * static_cast<float>(k));
    notch_[k] = static_cast<std::uint16_t>(std::clamp(width, 1.0f, 160.0f));
  }
}

void Resonance::reset() noexcept {
  for (std::vector<float>* v : {&in_l_, &in_r_, &out_l_, &out_r_, &ola_l_, &ola_r_, &cut_a_, &cut_b_}) {
    std::fill(v->begin(), v->end(), 0.0f);
  }
  std::fill(power_a_.begin(), power_a_.end(), 1e-24f);
  std::fill(power_b_.begin(), power_b_.end(), 1e-24f);
  // New input goes into the last hop of the frame; the three quarters before it hold earlier
  // input, or zeros after a reset.
  pos_ = n_ - hop_;
  // Starts at the target gain, so playback after a reset does not ramp.
  gain_smooth_ = out_gain_;
}

// Turns one channel's smoothed power into its cuts in dB, moving cut from its previous values. The
// steps are a local peak envelope, two smoothings of it, the excess over the threshold, the
// spreading into notches and the attack or release. The scratch vectors are overwritten, so two
// channels must be handled one after the other.
void Resonance::update_cuts(const std::vector<float>& power, std::vector<float>& cut) noexcept {
  const std::size_t top = bins_ - 1;
  for (std::size_t k = 0; k <= top; ++k) level_[k] = 10.0f * std::log10(power[k]);
  const auto wide = static_cast<std::size_t>(std::round(190.0f * static_cast<float>(n_) / sr_));
  for (std::size_t k = 0; k <= top; ++k) {
    // The envelope reaches at least 190 Hz (4 bins at 48 kHz), or k / 24 bins where that is more,
    // as at bin 240 with 10. It bridges the gaps between nearby partials.
    const std::size_t w = std::max({wide, k / 24, std::size_t{2}});
    const std::size_t a = k > w ? k - w : 0, b = std::min(k + w, top);
    peak_[k] = *std::max_element(level_.begin() + static_cast<std::ptrdiff_t>(a),
                                 level_.begin() + static_cast<std::ptrdiff_t>(b) + 1);
  }
  // Two means over each bin's smoothing width, from running sums.
  const auto mean_of = [&](const std::vector<float>& x, std::vector<float>& out, auto&& value) {
    prefix_[0] = 0;
    for (std::size_t k = 0; k <= top; ++k) prefix_[k + 1] = prefix_[k] + value(x, k);
    for (std::size_t k = 0; k <= top; ++k) {
      const std::size_t h = smooth_width_[k];
      const std::size_t a = k > h ? k - h : 0, b = std::min(k + h, top);
      out[k] = static_cast<float>((prefix_[b + 1] - prefix_[a]) / static_cast<double>(b - a + 1));
    }
  };
  // The second mean reads smooth_ while it writes raw_, so the first has to be complete. Limiting
  // the peaks against it stops a strong resonance from lifting its own reference and hiding
  // itself.
  mean_of(peak_, smooth_, [](const std::vector<float>& x, std::size_t k) { return double(x[k]); });
  // Peaks count at most 3 dB above the first smoothing.
  mean_of(peak_, raw_, [this](const std::vector<float>& x, std::size_t k) {
    return double(std::min(x[k], smooth_[k] + 3.0f));
  });
  for (std::size_t k = 0; k <= top; ++k) {
    const float excess = level_[k] - raw_[k] - threshold_;
    // Two dB of cut per dB of excess, up to depth_, then weighted by focus. A level 7 dB over the
    // threshold asks for 14 dB, is held to 6 at the default depth, and becomes 3 where focus_ is
    // 0.5. raw_ can be reused in place because each bin reads only its own entry.
    raw_[k] = excess > 0 ? std::min(2.0f * excess, depth_) * focus_[k] : 0.0f;
  }
  std::fill(spread_.begin(), spread_.end(), 0.0f);
  for (std::size_t k = 0; k <= top; ++k) {
    if (raw_[k] <= 0.01f) continue;
    const std::size_t h = notch_[k];
    const std::size_t a = k > h ? k - h : 0, b = std::min(k + h, top);
    for (std::size_t i = a; i <= b; ++i) {
      const float r = static_cast<float>(i > k ? i - k : k - i) / static_cast<float>(h + 1);
      // With h = 3 the weights at distances 0 to 3 are 1, 0.94, 0.75 and 0.44. Taking the maximum
      // rather than the sum keeps overlapping notches from adding up beyond depth_.
      spread_[i] = std::max(spread_[i], raw_[k] * (1.0f - r * r));
    }
  }
  for (std::size_t k = 0; k <= top; ++k) {
    float target = spread_[k];
    if (k > 0 && k < top) {
      // Smooths the joins between notches but keeps at least 90 % of the cut at a peak. A lone 6
      // dB notch with h = 1 has neighbours of 4.5 dB; the average would give 5.25, so 5.4 is used.
      target =
          std::max(0.25f * spread_[k - 1] + 0.5f * spread_[k] + 0.25f * spread_[k + 1], 0.9f * spread_[k]);
    }
    const float coef = target > cut[k] ? attack_coef_ : release_coef_;
    cut[k] += (target - cut[k]) * coef;
    // Ends the release at exactly 0 instead of letting it creep down for ever.
    if (cut[k] < 0.0001f) cut[k] = 0;
  }
}

void Resonance::analyse() noexcept {
  const bool linked = stereo_ == 0;
  for (std::size_t i = 0; i < n_; ++i) {
    const float a = linked ? in_l_[i] : (in_l_[i] + in_r_[i]) * 0.5f;
    const float b = linked ? in_r_[i] : (in_l_[i] - in_r_[i]) * 0.5f;
    frame_[i] = {a * window_[i], b * window_[i]};
  }
  fftwf_execute(static_cast<fftwf_plan>(forward_));
  // Both channels ride one complex transform: A in the real part, B in the imaginary part.
  for (std::size_t k = 0; k < bins_; ++k) {
    // The mirror bin of k; the remainder maps bin 0 to itself instead of to n_, one past the end.
    const std::size_t m = (n_ - k) % n_;
    const std::complex<float> z = frame_[k], zm = std::conj(frame_[m]);
    const std::complex<float> xa = (z + zm) * 0.5f;
    const std::complex<float> xb = (z - zm) * std::complex<float>(0.0f, -0.5f);
    const float pa = std::norm(xa), pb = std::norm(xb);
    // Linked channels share the mean of both powers, so one set of cuts serves both and the stereo
    // image does not shift.
    const float ta = linked ? (pa + pb) * 0.5f : pa;
    const float tb = linked ? (pa + pb) * 0.5f : pb;
    power_a_[k] = std::max(power_a_[k] + (ta - power_a_[k]) * spectrum_coef_, 1e-24f);
    power_b_[k] = std::max(power_b_[k] + (tb - power_b_[k]) * spectrum_coef_, 1e-24f);
  }
  switch (stereo_) {
    case 0:
      update_cuts(power_a_, cut_a_);
      std::copy(cut_a_.begin(), cut_a_.end(), cut_b_.begin());
      break;
    case 1:
      update_cuts(power_a_, cut_a_);
      update_cuts(power_b_, cut_b_);
      break;
    case 2:
      update_cuts(power_a_, cut_a_);
      // The untouched channel gets cuts of 0, so its gain is 1, or 0 when delta_ is on.
      std::fill(cut_b_.begin(), cut_b_.end(), 0.0f);
      break;
    default:
      std::fill(cut_a_.begin(), cut_a_.end(), 0.0f);
      update_cuts(power_b_, cut_b_);
      break;
  }
  float largest = 0;
  for (std::size_t k = 0; k < bins_; ++k) {
    const std::size_t m = (n_ - k) % n_;
    const std::complex<float> z = frame_[k], zm = std::conj(frame_[m]);
    std::complex<float> xa = (z + zm) * 0.5f;
    std::complex<float> xb = (z - zm) * std::complex<float>(0.0f, -0.5f);
    // Mix blends the gains rather than the signals, so no dry delay line is needed: a 6 dB cut at
    // mix 0.5 gives about 0.75. Delta then takes the remainder, 0.25, so the two outputs add up to
    // the input.
    float ga = 1.0f - mix_ * (1.0f - std::pow(10.0f, -cut_a_[k] / 20.0f));
    float gb = 1.0f - mix_ * (1.0f - std::pow(10.0f, -cut_b_[k] / 20.0f));
    if (delta_) {
      ga = 1.0f - ga;
      gb = 1.0f - gb;
    }
    xa *= ga;
    xb *= gb;
    const std::complex<float> j(0.0f, 1.0f);
    frame_[k] = xa + j * xb;
    // Writing the mirror bin restores the half the loop does not visit, keeping A real and B
    // imaginary after the inverse. It is safe in place because both bins were read first and no
    // later k reads them; bins 0 and n_ / 2 are their own mirrors.
    if (m != k) frame_[m] = std::conj(xa) + j * std::conj(xb);
    largest = std::max({largest, cut_a_[k], cut_b_[k]});
  }
  fftwf_execute(static_cast<fftwf_plan>(inverse_));
  // FFTW's inverse is unscaled, hence n_; 1.5 is the overlapped sum of the squared window.
  const float norm = 1.0f / (1.5f * static_cast<float>(n_));
  for (std::size_t i = 0; i < n_; ++i) {
    const float s = window_[i] * norm;
    const float a = s * frame_[i].real(), b = s * frame_[i].imag();
    if (linked) {
      ola_l_[i] += a;
      ola_r_[i] += b;
    } else {
      ola_l_[i] += a + b;
      ola_r_[i] += a - b;
    }
  }
  // The first hop has now received all four overlapping frames and can be played. It must be
  // copied out before the shift overwrites it.
  std::copy_n(ola_l_.begin(), hop_, out_l_.begin());
  std::copy_n(ola_r_.begin(), hop_, out_r_.begin());
  for (std::vector<float>* v : {&ola_l_, &ola_r_, &in_l_, &in_r_}) {
    std::copy(v->begin() + static_cast<std::ptrdiff_t>(hop_), v->end(), v->begin());
  }
  // The freed tail must be zero because the next frame adds to it. The input tail needs no
  // clearing, as process overwrites it before the next analysis.
  std::fill(ola_l_.end() - static_cast<std::ptrdiff_t>(hop_), ola_l_.end(), 0.0f);
  std::fill(ola_r_.end() - static_cast<std::ptrdiff_t>(hop_), ola_r_.end(), 0.0f);
  for (const auto& [first, last] : bands_) {
    float band = 0;
    for (std::size_t k = first; k <= last && k < bins_; ++k) band = std::max({band, cut_a_[k], cut_b_[k]});
    tap_->ring(2).write(band);
  }
  tap_->set_bin(0, largest);
  tap_->set_bin(3, 1.0f);
}

void Resonance::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t lead = n_ - hop_;
  for (std::size_t i = 0; i < n; ++i) {
    // The spans are overwritten below, so the input is kept for the frame and ring 0. Ring 0 is
    // undelayed and therefore runs n_ samples ahead of ring 1.
    const float in_l = left[i], in_r = right[i];
    in_l_[pos_] = in_l;
    in_r_[pos_] = in_r;
    if (std::fabs(out_gain_ - gain_smooth_) >= 1e-7f) {
      gain_smooth_ += (out_gain_ - gain_smooth_) * gain_coef_;
    } else {
      gain_smooth_ = out_gain_;
    }
    left[i] = gain_smooth_ * out_l_[pos_ - lead];
    right[i] = gain_smooth_ * out_r_[pos_ - lead];
    tap_->ring(0).write((in_l + in_r) * 0.5f);
    tap_->ring(1).write((left[i] + right[i]) * 0.5f);
    // Frames follow the sample count, not the block size, so a block may contain several analyses
    // or none.
    if (++pos_ == n_) {
      analyse();
      pos_ = lead;
    }
  }
}

}  // namespace dsp::vocal_rhythm::resonance
