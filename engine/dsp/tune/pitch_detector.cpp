/*
 * Measures the pitch period of a voice sample by sample, with a lock that keeps single bad
 * readings from reaching the caller. push filters and decimates the input into a circular history
 * and starts analyse once per hop. analyse compares the newest window with earlier ones, picks a
 * lag and passes it through the jump and lock rules, while unvoiced handles the readings that
 * fail. prepare must run before push, and set_range after prepare, because prepare puts the
 * default lag range back. The period is in decimated samples and may be fractional.
 */
#include "engine/dsp/tune/pitch_detector.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/dot.h"

namespace dsp::tune {

namespace {
// Stops at 255 instead of wrapping, because a run that wrapped to 0 would look like one that had
// just begun.
std::uint8_t pd_saturating_inc(std::uint8_t v) { return v == 255 ? v : static_cast<std::uint8_t>(v + 1); }
}  // namespace

// The decimation is a whole number, so the detector rate is only near 12 kHz: 48000 Hz gives 4 and
// 12000 Hz, 44100 Hz gives 4 and 11025 Hz. The low-pass runs at the input rate before decimation,
// the high-pass at the reduced rate after it. At 12000 Hz the default limits become lags 16 to
// 134.
void PitchDetector::prepare(float sample_rate) noexcept {
  decimation_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(sample_rate / 12000.0f)), 1);
  det_rate_ = sample_rate / static_cast<float>(decimation_);
  anti_alias_.set(BiquadKind::LowPass, sample_rate, 2600.0f, 0.707f, 0.0f);
  dc_block_.set(BiquadKind::HighPass, det_rate_, 45.0f, 0.707f, 0.0f);
  reset();
  min_lag_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::floor(det_rate_ / 720.0f)), 3);
  max_lag_ = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(det_rate_ / 90.0f)), k_max_lag);
}

// A high pitch has a short lag, so highest_hz sets the lower limit and lowest_hz the upper one.
// Rounding outward keeps both ends inside the search: 60 to 1200 Hz at 12000 Hz gives 10 to 200.
// The upper cap also bounds how much of the scratch arrays analyse can use.
void PitchDetector::set_range(float lowest_hz, float highest_hz) noexcept {
  min_lag_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::floor(det_rate_ / highest_hz)), 3);
  max_lag_ = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(det_rate_ / lowest_hz)), k_max_lag);
}

// Clears signal and tracking state but keeps the rate, the decimation and the lag range.
void PitchDetector::reset() noexcept {
  history_.fill(0.0f);
  anti_alias_.clear();
  dc_block_.clear();
  acc_ = 0;
  acc_count_ = 0;
  period_ = clarity_ = peak_power_ = last_period_ = jump_period_ = 0;
  jump_count_ = 0;
  locked_ = false;
  voiced_run_ = unvoiced_run_ = 0;
  written_ = since_analysis_ = 0;
}

bool PitchDetector::push(float x) noexcept {
  // A tiny constant keeps the low-pass state from decaying into denormal numbers, which are slow
  // on many processors. The high-pass would remove a constant, so it gets a tiny value of
  // alternating sign instead.
  x += 1e-15f;
  acc_ += anti_alias_.step(x);
  if (++acc_count_ < decimation_) return false;
  const float z = dc_block_.step(acc_ / static_cast<float>(decimation_) - dither_);
  dither_ = -dither_;
  acc_ = 0;
  acc_count_ = 0;
  // The history length is a power of two, so the mask stays correct even when the 32-bit counter
  // wraps.
  history_[written_ & (k_history - 1)] = z;
  ++written_;
  ++since_analysis_;
  // At 12000 Hz this is 48 samples while searching and 24 once locked. It is worked out for each
  // decimated sample, so a change of lock takes effect at once.
  const auto hop =
      std::max<std::uint32_t>(static_cast<std::uint32_t>(det_rate_ * (locked_ ? 0.002f : 0.004f)), 1);
  if (since_analysis_ < hop) return false;
  since_analysis_ = 0;
  analyse();
  return true;
}

// Callers pass true when there was no usable peak, and false when a peak was measured but was too
// weak, so that its clarity stays readable. The run length before the increment tells a first
// dropout from a second.
void PitchDetector::unvoiced(bool clear_clarity) noexcept {
  if (clear_clarity) clarity_ = 0;
  const std::uint8_t before = unvoiced_run_;
  unvoiced_run_ = pd_saturating_inc(unvoiced_run_);
  voiced_run_ = 0;
  last_period_ = 0;
  if (locked_) {
    // One analysis of grace: a locked voice keeps its period through a single dropout.
    if (before > 0) {
      locked_ = false;
      period_ = 0;
    }
  } else {
    period_ = 0;
  }
}

// The score for a lag is twice the cross product of the two windows over the sum of their
// energies, so it is near 1 for a perfect repeat whatever the level.
void PitchDetector::analyse() noexcept {
  const bool tracking = period_ > 0 && locked_;
  std::uint32_t lo = min_lag_, hi = max_lag_, w = std::max<std::uint32_t>(max_lag_, 48);
  if (tracking) {
    // While tracking, the search still spans half and double the period, so an octave change stays
    // visible. A period of 60 searches lags of about 27 to 132 with a window of 75 samples.
    lo = std::max(min_lag_, static_cast<std::uint32_t>(0.45f * period_));
    hi = std::min(max_lag_, static_cast<std::uint32_t>(std::ceil(2.2f * period_)));
    const auto span = static_cast<std::uint32_t>(1.25f * period_);
    w = span < 48 ? 48 : std::min(span, std::max<std::uint32_t>(max_lag_, 48));
  }
  const std::uint32_t first = std::max<std::uint32_t>(lo > 0 ? lo - 1 : 0, 2);
  // With last at most 260 and w at most 258, count is at most 518, which fits the 528 entries of
  // scratch_. Raising k_max_lag means resizing scratch_ and nsdf_ and moving this limit.
  const std::uint32_t last = std::min<std::uint32_t>(std::max(first + 3, hi + 1), 260);
  const std::uint32_t count = w + last;
  // The newest `count` samples, oldest first.
  for (std::uint32_t i = 0; i < count; ++i) {
    scratch_[i] = history_[(written_ - count + i) & (k_history - 1)];
  }
  const float* s = scratch_.data();
  const double e0 = dot(s + last, s + last, w);
  const float power = static_cast<float>(e0 / w);
  // The loudness reference decays by 2 % per analysis. A frame must exceed an absolute floor of
  // about -66 dB and lie within about 36 dB of the reference, so the quiet tail after a loud note
  // counts as unvoiced.
  peak_power_ = std::max(power, peak_power_ * 0.98f);
  if (!(power > 2.5e-7f && power > peak_power_ * 2.5e-4f)) {
    unvoiced(true);
    return;
  }
  // Energy of the lagged window s[last - tau … last - tau + w - 1], carried from lag to lag.
  double et = 0;
  for (std::uint32_t k = 0; k < w; ++k) et += double(s[last - first + k]) * s[last - first + k];
  // The cross products first, four lags at a time, then each over the energies.
  std::uint32_t tau = first;
  for (; tau + 3 <= last; tau += 4) {
    const float* lagged[4] = {s + last - tau, s + last - tau - 1, s + last - tau - 2, s + last - tau - 3};
    dot4(s + last, lagged, w, &nsdf_[tau]);
  }
  for (; tau <= last; ++tau) nsdf_[tau] = dot(s + last, s + last - tau, w);
  for (tau = first; tau <= last; ++tau) {
    if (tau > first) {
      const float enter = s[last - tau];
      const float leave = s[last - tau + w];
      // Going one lag further back adds one older sample and drops the newest one of the window.
      // The floor at zero stops rounding errors from making the energy negative.
      et = std::max(et + double(enter) * enter - double(leave) * leave, 0.0);
    }
    nsdf_[tau] = static_cast<float>(2.0 * double(nsdf_[tau]) / (e0 + et + 1e-12));
  }
  // Only local peaks count, and the two end lags serve just as neighbours. With no peak at all,
  // top stays -1 and the frame is unvoiced.
  float top = -1;
  for (std::uint32_t j = first + 1; j < last; ++j) {
    if (nsdf_[j - 1] < nsdf_[j] && nsdf_[j] >= nsdf_[j + 1]) top = std::max(top, nsdf_[j]);
  }
  if (top <= 0.2f) {
    unvoiced(true);
    return;
  }
  float key_lag = 0, key_value = 0;
  float near_lag = 0, near_value = 0, near_ratio = 1e9f;
  bool have_key = false, have_near = false;
  for (std::uint32_t j = first + 1; j < last; ++j) {
    const float a = nsdf_[j - 1], b = nsdf_[j], c = nsdf_[j + 1];
    if (!(a < b && b >= c)) continue;
    const float curve = a - 2 * b + c;
    // A parabola through three scores gives a fractional lag. Scores 0.8, 0.9 and 0.88 give a
    // curve of -0.12, a delta of 0.33 and a peak value of about 0.907. A nearly flat top keeps the
    // whole lag.
    const float delta = std::fabs(curve) <= 1e-9f ? 0.0f : std::clamp((a - c) * 0.5f / curve, -0.5f, 0.5f);
    const float value = b - 0.25f * (a - c) * delta;
    const float lag = static_cast<float>(j) + delta;
    // A periodic signal also peaks at multiples of its period, so the first peak close to the top
    // wins, not the highest. With 0.93 at lag 60 and 0.95 at lag 120 the limit is 0.855, and 60 is
    // taken.
    if (!have_key && b >= 0.9f * top) {
      key_lag = lag;
      key_value = value;
      have_key = true;
    }
    // While tracking, the peak nearest the previous period is preferred if it lies within 20 % of
    // it, even when the key peak lies elsewhere.
    if (tracking && b >= 0.85f * top) {
      const float ratio = std::fabs(lag / period_ - 1.0f);
      if (ratio < 0.2f && ratio < near_ratio) {
        near_ratio = ratio;
        near_lag = lag;
        near_value = value;
        have_near = true;
      }
    }
  }
  float lag = key_lag, value = key_value;
  if (have_near) {
    lag = near_lag;
    value = near_value;
    jump_count_ = 0;
  } else if (tracking) {
    // An octave jump must repeat before it is believed.
    if (jump_count_ > 0 && std::fabs(key_lag / jump_period_ - 1.0f) < 0.08f) {
      const std::uint8_t before = jump_count_;
      jump_count_ = pd_saturating_inc(jump_count_);
      lag = (before >= 2 && before <= 254) ? key_lag : period_;
    } else {
      jump_period_ = key_lag;
      jump_count_ = 1;
      lag = period_;
    }
  }
  clarity_ = value;
  // Locking on needs a clarity of 0.8 but staying locked only 0.55, so a voice hovering around one
  // value doesn't switch on and off.
  const bool voiced = lag > 0 && clarity_ >= (locked_ ? 0.55f : 0.8f);
  if (!voiced) {
    unvoiced(false);
    return;
  }
  // Before the lock, a reading that differs by 10 % or more restarts the run at 1. Readings of 60,
  // 62 and 61 lock on the third. The period is published meanwhile, so callers must check
  // locked().
  if (!locked_ && (last_period_ <= 0 || std::fabs(lag / last_period_ - 1.0f) >= 0.1f)) {
    last_period_ = lag;
    voiced_run_ = 1;
    unvoiced_run_ = 0;
    period_ = lag;
    return;
  }
  last_period_ = lag;
  voiced_run_ = pd_saturating_inc(voiced_run_);
  unvoiced_run_ = 0;
  if (!locked_ && voiced_run_ >= 3) {
    locked_ = true;
    jump_count_ = 0;
  }
  period_ = lag;
}

}  // namespace dsp::tune
