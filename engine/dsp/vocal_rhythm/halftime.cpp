/*
 * Records the input into a ring buffer and, sample by sample, blends an older spot of it over the
 * dry signal. process finds the window from the beat, asks voice_at where in the history to play,
 * fetches that spot with read_at and mixes in the outgoing voice that start_fade set up. Positions
 * are counts of samples written and become buffer slots only through mask_. prepare sizes the
 * history and ends in reset, so a new sample rate drops all recorded sound.
 */
#include "engine/dsp/vocal_rhythm/halftime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/dsp/builtin/conventions.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::vocal_rhythm::halftime {

namespace {

// Windows never take more of the history than this share, so every read of a window and of
// the slice before it stays inside the span that holds input.
constexpr double k_ht_history_share = 0.45;
// A slice is never shorter than this many samples.
constexpr double k_ht_min_slice = 16;
// Crossfades are never shorter than this many samples.
constexpr std::uint32_t k_ht_min_fade = 8;

}  // namespace

Halftime::Halftime() : traces_(2, 0) { prepare(48000.0f, 0); }

void Halftime::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  // Six seconds of history, a power of two so a count maps to its slot with a mask.
  const double want = std::trunc(6.0 * static_cast<double>(sample_rate));
  // At 48 kHz the 288000 samples wanted round up to 524288, nearly 11 seconds.
  const std::uint64_t n = std::bit_ceil(static_cast<std::uint64_t>(std::max(want, 1.0)));
  history_l_.assign(n, 0.0f);
  history_r_.assign(n, 0.0f);
  mask_ = n - 1;
  traces_.set_sample_rate(sample_rate);
  wet_coef_ = 1.0f - std::exp(-1.0f / std::max(0.005f * sample_rate, 1.0f));
  reset();
}

void Halftime::set_params(const ParamMap& params) noexcept {
  mode_ = fx::read_choice(params, "mode", 0, 0, 3);
  // The lower limit also keeps the divisions by length_beats_ in process and voice_at away from
  // zero.
  length_beats_ = std::clamp(param_or(params, "length_beats", 4.0), 0.25, 8.0);
  slice_beats_ = std::clamp(param_or(params, "slice_beats", 0.25), 0.0625, 2.0);
  active_ = fx::read_switch(params, "active", true);
  pattern_ = static_cast<std::uint32_t>(fx::read_choice(params, "pattern", 255, 0, 255));
  mix_ = std::clamp(fx::read(params, "mix", 1.0f), 0.0f, 1.0f);
  smooth_ms_ = std::clamp(fx::read(params, "smooth_ms", 4.0f), 1.0f, 20.0f);
}

void Halftime::reset() noexcept {
  std::fill(history_l_.begin(), history_l_.end(), 0.0f);
  std::fill(history_r_.begin(), history_r_.end(), 0.0f);
  // Starting two buffer lengths up keeps the unsigned written_ + 5 - size in read_at from wrapping
  // below zero; a multiple of the size still maps to slot 0.
  written_ = origin_ = 2 * static_cast<std::uint64_t>(history_l_.size());
  window_index_ = k_no_window;
  running_ = false;
  fade_left_ = 0;
  free_beat_ = 0;
  expected_pos_ = -1;
}

std::pair<float, float> Halftime::read_at(double position) const noexcept {
  const double lo = static_cast<double>(std::max(origin_, written_ + 5 - history_l_.size()));
  const double hi = static_cast<double>(written_);
  // NaN would pass through clamp unchanged and has no slot, so it reads the oldest sample.
  const double pos = std::isnan(position) ? lo : std::clamp(position, lo, hi);
  const double g = std::floor(pos);
  const float t = static_cast<float>(pos - g);
  auto at = [&](const std::vector<float>& h, double c) {
    return h[static_cast<std::uint64_t>(std::clamp(c, lo, hi)) & mask_];
  };
  if (t < 1e-6f) return {at(history_l_, g), at(history_r_, g)};
  auto cubic = [&](const std::vector<float>& h) {
    const float p0 = at(h, g - 1), p1 = at(h, g), p2 = at(h, g + 1), p3 = at(h, g + 2);
    return p1 + t * (0.5f * (p2 - p0) + t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 +
                                             t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
  };
  return {cubic(history_l_), cubic(history_r_)};
}

Halftime::Voice Halftime::voice_at(double e, double start, double len) const noexcept {
  // At 120 bpm and 48 kHz the default window is 96000 samples and its slice 6000. The cap at len
  // matters when slice_beats_ exceeds length_beats_.
  const double slice = std::min(std::max(len * slice_beats_ / length_beats_, k_ht_min_slice), len);
  switch (mode_) {
    case 1: {  // stutter: the window's first slice, over and over
      const double k = std::floor(e / slice);
      return {start + e - k * slice, 1.0, 1.0f, static_cast<std::int64_t>(k)};
    }
    case 2: {  // reverse: slice k plays slice k - 1 backwards
      // With slices of 6000, slice 1 runs from start + 5999 down to start; slice 0 reads the input
      // recorded just before the window.
      const double k = std::floor(e / slice);
      return {start + 2 * k * slice - e - 1, -1.0, 1.0f, static_cast<std::int64_t>(k)};
    }
    case 3: {  // tape stop: the speed falls from 1 to 0 over the window
      const double x = std::clamp(e / std::max(len, 1.0), 0.0, 1.0);
      const double speed = std::pow(1 - x, 1.5);
      // The integral of the speed curve, so position and speed agree: the tape comes to rest 0.4
      // of the way into the window while the gain fades it out.
      const double travelled = (1 - std::pow(1 - x, 2.5)) / 2.5;
      return {start + len * travelled, speed, std::min(static_cast<float>(std::sqrt(speed)), 1.0f), 0};
    }
    default:  // halftime: half speed, an octave down
      return {start + 0.5 * e, 0.5, 1.0f, 0};
  }
}

void Halftime::start_fade(const Voice& outgoing) noexcept {
  // Callers pass the voice of the previous sample, so one step on is where it would play now.
  fade_pos_ = outgoing.position + outgoing.step;
  fade_step_ = outgoing.step;
  fade_gain_ = outgoing.gain;
  const auto len = static_cast<std::uint32_t>(static_cast<double>(smooth_ms_) * 0.001 * rate_);
  fade_len_ = fade_left_ = std::max(len, k_ht_min_fade);
}

void Halftime::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const double rate = rate_;
  double beat = free_beat_;
  if (ctx.playing) {
    const double seconds = static_cast<double>(ctx.position) / rate;
    beat = ctx.tempo_map != nullptr ? ctx.tempo_map->sec_to_beat(seconds) : seconds * ctx.bpm / 60;
    if (expected_pos_ != -1) {
      if (static_cast<std::int64_t>(ctx.position) != expected_pos_) {
        window_index_ = k_no_window;  // a jump, a loop or a seek: a new window at once
      } else if (std::abs(beat - last_beat_) < 0.001) {
        // Keeps the running sum when the fresh beat differs only by rounding, so it cannot slip
        // back over a window edge and open that window again.
        beat = last_beat_;
      }
    }
  }
  expected_pos_ = static_cast<std::int64_t>(ctx.position + n);
  const double want = length_beats_ * 60.0 / std::max(ctx.bpm, 1.0) * rate;
  // About 235929 samples at 48 kHz, or 4.9 seconds: 8 beats at 60 bpm want 384000 and are cut.
  const double room = k_ht_history_share * static_cast<double>(mask_);
  capped_ = want > room;
  const double window = std::min(want, room);
  const double beat_step = ctx.bpm / 60.0 / rate;

  double phase = 0;
  std::int64_t index = 0;
  double play = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float l = left[i], r = right[i];
    // Stored before any read, because the play position can be written_ itself, as when a halftime
    // window opens.
    history_l_[written_ & mask_] = l;
    history_r_[written_ & mask_] = r;

    const double p = beat / length_beats_;
    // The nudge lets a beat sum a hair under a window edge count as the next window; p - u is then
    // slightly negative, hence the clamp on phase.
    const double u = std::floor(p + 1e-9);
    index = static_cast<std::int64_t>(u);
    phase = std::clamp(p - u, 0.0, 1.0);
    // The unsigned cast keeps windows before beat 0 in the pattern: index -1 tests bit 7.
    const bool hit = active_ && ((pattern_ >> (static_cast<std::uint64_t>(index) & 7)) & 1) != 0;
    if (index != window_index_) {
      const bool was_running = running_;
      if (was_running)
        start_fade(voice_at(static_cast<double>(written_) - window_start_ - 1, window_start_, window_len_));
      window_index_ = index;
      // Entering mid-window dates the start back: at phase 0.25 a 96000-sample window began 24000
      // samples ago, but never before the last reset.
      window_start_ = std::max(static_cast<double>(written_) - window * phase, static_cast<double>(origin_));
      // Held until another window opens, so a tempo change does not stretch the one that is
      // playing.
      window_len_ = window;
      slice_index_ = 0;
      running_ = true;
    }
    window_on_ = hit;

    const double e = static_cast<double>(written_) - window_start_;
    const Voice v = voice_at(e, window_start_, window_len_);
    if (v.slice != slice_index_) {
      start_fade(voice_at(e - 1, window_start_, window_len_));
      slice_index_ = v.slice;
    }
    play = v.position;

    auto [wl, wr] = read_at(v.position);
    wl *= v.gain;
    wr *= v.gain;
    if (fade_left_ > 0) {
      // Equal-power fade: theta falls from pi/2, so the outgoing voice starts at full gain and
      // both stand at 0.707 halfway.
      const double theta = static_cast<double>(fade_left_) / fade_len_ * (std::numbers::pi / 2);
      const auto [ol, orr] = read_at(fade_pos_);
      const float in = static_cast<float>(std::cos(theta)), out = static_cast<float>(std::sin(theta));
      wl = wl * in + ol * fade_gain_ * out;
      wr = wr * in + orr * fade_gain_ * out;
      fade_pos_ += fade_step_;
      --fade_left_;
    }

    const float target = window_on_ ? mix_ : 0.0f;
    // The glide alone would only approach its target; snapping ends it, and at exactly 0 the
    // output is the dry input.
    if (std::abs(target - wet_) < 1e-7f) {
      wet_ = target;
    } else {
      wet_ += (target - wet_) * wet_coef_;
    }
    const float lo = l + (wl - l) * wet_;
    const float ro = r + (wr - r) * wet_;
    left[i] = lo;
    right[i] = ro;
    traces_.push(0, std::max(std::abs(l), std::abs(r)));
    traces_.push(1, std::max(std::abs(lo), std::abs(ro)));

    ++written_;
    beat += beat_step;
  }

  if (n > 0) {
    tap::FxTap& t = *traces_.tap;
    t.set_bin(0, static_cast<float>(phase));
    t.set_bin(1, static_cast<float>((play - window_start_) / std::max(window_len_, 1.0)));
    t.set_bin(2, static_cast<float>(static_cast<std::uint64_t>(index) & 7));
    t.set_bin(3, wet_);
    t.set_bin(4, static_cast<float>(window_len_ / rate));
    t.set_bin(5, capped_ ? 1.0f : 0.0f);
  }
  // Only stopped blocks move the free-running beat, while last_beat_ is kept either way for the
  // next block's comparison.
  if (!ctx.playing) free_beat_ = beat;
  last_beat_ = beat;
}

}  // namespace dsp::vocal_rhythm::halftime
