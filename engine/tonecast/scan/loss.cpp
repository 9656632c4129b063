/*
 * Measures how far one signal lies from another in dB per band and returns the gradient with
 * respect to the samples. For each resolution, the loss runs forward on output and target, picks
 * frames by the target's power, fills a derivative per power bin and passes it to backward. That
 * last step reads the spectrum forward left in the same record, so the two calls must pair up on
 * one record. The transforms are const and hold no scratch space; whatever changes lives in the
 * caller's work records, so one loss can serve several workers at once.
 */
#include "engine/tonecast/scan/loss.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/fft.h"

namespace tonecast::neural::loss {
namespace {

// Halves go up, which for the non-negative values passed here equals rounding away from zero; a
// negative value would not survive the unsigned cast.
std::size_t loss_round(double x) { return std::size_t(std::floor(x + 0.5)); }

// The spectrum record's transform frame, grown to hold n values.
std::complex<float>* frame_of(Spec& spec, std::size_t n) {
  // Growing replaces the buffer and drops its contents, so both transforms write all n values
  // before they run. A larger frame left from another size is reused as it is.
  if (!spec.frame || spec.frame->size() < n) spec.frame = std::make_unique<dsp::FftBuffer>(n);
  return spec.frame->data();
}

}  // namespace

// With n = 2048 at 48 kHz a bin is 23.4375 Hz wide, so the first band from 80 to 160 Hz gives
// round(3.41) = 3 and round(6.83) = 7, that is bins 3 to 6.
OctaveBins octave_bins(std::size_t n, float bin_width, bool low) {
  const float base = low ? 40.0f : 80.0f;
  OctaveBins out{};
  for (std::size_t j = 0; j < 6; ++j)
    out[j] = {loss_round(base * float(1 << j) / bin_width),
              std::min(loss_round(base * float(2 << j) / bin_width), n / 2)};
  return out;
}

std::vector<std::size_t> active_chunks(std::span<const float> values, std::size_t chunk, double divisor,
                                       double threshold) {
  std::vector<std::size_t> out;
  if (chunk == 0) return out;
  for (std::size_t t = 0; t < values.size() / chunk; ++t) {
    double s = 0;
    for (std::size_t k = 0; k < chunk; ++k) s += values[t * chunk + k];
    // The comparison is strict, and a NaN sum fails it, so such a chunk is left out.
    if (s / divisor > threshold) out.push_back(t);
  }
  return out;
}

// These members are defined here because destroying or replacing the unique_ptr needs the complete
// FftBuffer type, which the header only declares.
Spec::Spec() = default;
Spec::~Spec() = default;
Spec::Spec(Spec&&) noexcept = default;
Spec& Spec::operator=(Spec&&) noexcept = default;

Stft::Stft(std::size_t n, std::size_t hop, bool low, float rate)
    : n_(n),
      hop_(hop),
      forward_(std::make_shared<const dsp::FftPlan>(n, false)),
      inverse_(std::make_shared<const dsp::FftPlan>(n, true)) {
  window_.resize(n);
  // A periodic Hann window (divided by n, not n - 1); its squares sum to 3n/8, which is where the
  // 0.375 in the loss's norm comes from.
  for (std::size_t i = 0; i < n; ++i) window_[i] = 0.5f - 0.5f * std::cos(6.2831855f * float(i) / float(n));
  const float b = rate / float(n);
  bands_ = band_filters(b, n);
  // An empty band stays empty; the others keep clear of the DC bin.
  const OctaveBins bins = octave_bins(n, b, low);
  // Small transforms need this adjustment: with n = 64 at 48 kHz a bin is 750 Hz, so 80 to 160 Hz
  // rounds to (0, 0) and stays empty, while 320 to 640 Hz rounds to (0, 1) and becomes (1, 2).
  for (std::size_t j = 0; j < 6; ++j) {
    const auto [h, l] = bins[j];
    octaves_[j] = h >= l ? std::pair<std::size_t, std::size_t>{0, 0}
                         : std::pair<std::size_t, std::size_t>{std::max<std::size_t>(h, 1),
                                                               std::max<std::size_t>(l, 2)};
  }
}

Stft::~Stft() = default;
Stft::Stft(Stft&&) noexcept = default;

void Stft::forward(std::span<const float> x, Spec& spec) const {
  const std::size_t n = n_, bins = n / 2 + 1;
  spec.bins = bins;
  // Samples after the last whole frame are ignored: 2000 samples with n = 1024 and hop 256 give
  // 976 / 256 + 1 = 4 frames and leave 208 samples unread. A signal shorter than n gives no
  // frames.
  spec.frames = x.size() >= n ? (x.size() - n) / hop_ + 1 : 0;
  spec.spectrum.resize(spec.frames * bins);
  spec.power.resize(spec.frames * bins);
  if (spec.frames == 0) return;
  std::complex<float>* c = frame_of(spec, n);
  for (std::size_t t = 0; t < spec.frames; ++t) {
    for (std::size_t i = 0; i < n; ++i) c[i] = {x[t * hop_ + i] * window_[i], 0.0f};
    forward_->run(c);
    for (std::size_t k = 0; k < bins; ++k) {
      spec.spectrum[t * bins + k] = c[k];
      spec.power[t * bins + k] = c[k].real() * c[k].real() + c[k].imag() * c[k].imag();
    }
  }
}

void Stft::backward(Spec& spec, std::span<const float> dP, std::span<float> dx) const {
  const std::size_t n = n_, bins = spec.bins;
  if (spec.frames == 0) return;
  std::complex<float>* e = frame_of(spec, n);
  for (std::size_t t = 0; t < spec.frames; ++t) {
    const float* row = dP.data() + t * bins;
    // Frames without any gradient, such as those the loss skipped as quiet, cost no inverse
    // transform.
    if (std::all_of(row, row + bins, [](float v) { return v == 0.0f; })) continue;
    // For P = |X|² the sample gradient is 2 · window · Re(Σ dP · X · e^(+iωt)). The sum runs over
    // the bins the loss saw, 0 to n / 2, so the upper half is zeroed and not mirrored. The result
    // is exact for an inverse that does not divide by n.
    for (std::size_t k = 0; k < n; ++k)
      e[k] = k < bins ? spec.spectrum[t * bins + k] * row[k] : std::complex<float>{};
    inverse_->run(e);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = t * hop_ + i;
      if (at < dx.size()) dx[at] += 2 * window_[i] * e[i].real();
    }
  }
}

float band_level(const BandFilter& band, const float* power) {
  if (band.empty()) return -120.0f;
  double p = 0;
  // The 1e-12 in the logarithm puts a silent band at -120 dB, the same value an empty band gets.
  for (const BandTap& t : band) p += double(t.weight) * power[t.bin];
  return k_db * float(std::log(p + 1e-12));
}

float BandLoss::eval_offset(std::span<const float> output, std::span<const float> target,
                            const float* offsets, BandWork& work, std::span<float> dy, float threshold,
                            float weight, float* offset_grad) const {
  const double R = double(resolutions.size());
  const std::size_t NB = hi - lo + 1;
  const bool want = !dy.empty() || offset_grad != nullptr;
  double total = 0;
  std::vector<float> d(NB), pw(NB);
  std::vector<std::uint8_t> clamped(NB);
  for (const Stft& st : resolutions) {
    st.forward(output, work.out);
    st.forward(target, work.target);
    const std::size_t frames = std::min(work.out.frames, work.target.frames), bins = work.out.bins;
    // Sized for the output's own frame count, not the shared one, because backward walks every
    // output frame; frames not compared keep zero.
    work.dpower.assign(work.out.frames * bins, 0.0f);
    // The frames loud enough to count: 2 × their power sum / norm above the threshold (the
    // halved divisor gives the same quotient bit for bit).
    const double norm = 0.375 * double(st.n()) * double(st.n());
    const std::vector<std::size_t> active = active_chunks(
        std::span<const float>(work.target.power).first(frames * bins), bins, norm / 2, threshold);
    // A resolution with no active frame adds nothing, yet it still counts in R, so the average is
    // not rescaled.
    if (active.empty()) continue;
    const double Q = double(active.size());
    for (std::size_t t : active) {
      const float* pt = work.target.power.data() + t * bins;
      const float* po = work.out.power.data() + t * bins;
      // The floor follows the target's loudest band in this frame. If that is -20 dB, the floor is
      // -70 dB, and a target band at -90 against an output band at -100 gives a difference of 0.
      float floor_db = -200.0f;
      for (std::size_t b = lo; b <= hi; ++b) floor_db = std::max(floor_db, band_level(st.bands()[b], pt));
      floor_db -= 50.0f;
      double sq = 0;
      for (std::size_t b = lo; b <= hi; ++b) {
        const float tb = band_level(st.bands()[b], pt);
        const float yb = band_level(st.bands()[b], po) + (offsets ? offsets[b] : 0.0f);
        clamped[b - lo] = yb <= floor_db;
        d[b - lo] = std::max(yb, floor_db) - std::max(tb, floor_db);
        sq += double(d[b - lo]) * d[b - lo];
      }
      // Roughly quadratic for small differences and linear for large ones: with smooth = 0.5, a
      // difference of 1.2 dB in every band gives sqrt(0.25 + 1.44) - 0.5 = 0.8. A positive smooth
      // also keeps root from being zero in the division below.
      const double root = std::sqrt(double(smooth) * smooth + sq / double(NB));
      total += (root - smooth) / (R * Q);
      if (!want) continue;
      for (std::size_t b = lo; b <= hi; ++b) {
        // Below the floor the output's level has no effect on the loss, so its gradient is zero.
        if (clamped[b - lo]) continue;
        // The derivative with respect to the band's dB level. An offset is added straight to that
        // level, so its gradient is g itself; the power bins need the further factor of the
        // logarithm.
        const double g = double(weight) / (R * Q) * d[b - lo] / (double(NB) * root);
        if (offset_grad) offset_grad[b] += float(g);
        double p = 0;
        for (const BandTap& tp : st.bands()[b]) p += double(tp.weight) * po[tp.bin];
        for (const BandTap& tp : st.bands()[b])
          work.dpower[t * bins + tp.bin] += float(g * k_db * tp.weight / (p + 1e-12));
      }
    }
    if (!dy.empty()) st.backward(work.out, work.dpower, dy);
  }
  return float(total);
}

}  // namespace tonecast::neural::loss
