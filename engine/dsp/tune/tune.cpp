/*
 * Corrects the pitch of a stereo voice by cutting it into grains about one period wide and laying
 * them down again at a new spacing. process writes each sample into ring buffers and feeds the
 * detector, whose period lets acquire and track place marks one period apart on the input.
 * schedule plans one grain at a time, asking correct for the shift, and emit ties the grain to a
 * mark. render then sums the active grains and crossfades them with the delayed dry signal. These
 * all share the sample clock t_. After prepare, set_params must run again, since the latency in
 * samples and the detector range depend on the rate.
 */
#include "engine/dsp/tune/tune.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace dsp::tune {

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

// Rises from 0 to 1 with flat ends, and f(x) + f(1 - x) = 1, so complementary fades add up to
// exactly one. The input must already be within 0 to 1.
float tn_smoothstep(float x) noexcept { return x * x * (3.0f - 2.0f * x); }

float tn_param(const ParamMap& params, std::string_view name, float fallback) noexcept {
  return static_cast<float>(param_or(params, name, fallback));
}

// The second modulo handles negative notes: -1 gives 11, where a plain % would give -1 and a bad
// index.
int tn_pitch_class(int note) noexcept { return ((note % 12) + 12) % 12; }

float tn_median3(float a, float b, float c) noexcept {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

// Builds 257 rows of eight windowed-sinc weights, one row per 1/256 sample, where tap 3 is the
// whole sample and tap 4 the next. Dividing by the row sum makes each row pass a constant level
// unchanged. The closing prepare leaves the object usable before a host sets its own rate.
Tune::Tune() : traces_(4, 0), interp_(257 * 8) {
  for (std::size_t p = 0; p <= 256; ++p) {
    const float f = static_cast<float>(p) / 256.0f;
    float sum = 0;
    for (int k = 0; k < 8; ++k) {
      const float x = static_cast<float>(k) - 3.0f - f;
      const float sinc = std::fabs(x) < 1e-6f
                             ? 1.0f
                             : std::sin(std::numbers::pi_v<float> * x) / (std::numbers::pi_v<float> * x);
      const float u = std::clamp(x / 4.0f, -1.0f, 1.0f);
      const float window = 0.42f + 0.5f * std::cos(std::numbers::pi_v<float> * u) +
                           0.08f * std::cos(2.0f * std::numbers::pi_v<float> * u);
      interp_[p * 8 + static_cast<std::size_t>(k)] = sinc * window;
      sum += sinc * window;
    }
    for (int k = 0; k < 8; ++k) interp_[p * 8 + static_cast<std::size_t>(k)] /= sum;
  }
  for (std::size_t i = 0; i < 3; ++i) traces_.traces[i].reset = -std::numeric_limits<float>::infinity();
  mask_ = mask_of(0, 0, {});
  prepare(48000.0f, 1024);
}

void Tune::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  sr_ = sample_rate;
  // The ring holds about 0.3 s: the power of two at or above its whole samples, never fewer
  // than 8192.
  const auto span = static_cast<std::uint64_t>(std::trunc(double(sample_rate) * 0.3));
  // The length must be a power of two because indices are masked with n - 1. At 48000 Hz, 14400
  // samples become 16384; at 96000 Hz, 28800 become 32768.
  const std::uint64_t n = std::max<std::uint64_t>(8192, std::bit_ceil(std::max<std::uint64_t>(span, 1)));
  ring_l_.assign(n, 0.0f);
  ring_r_.assign(n, 0.0f);
  ring_m_.assign(n, 0.0f);
  mask_n_ = n - 1;
  // This puts the detector back to its default lag range, whatever voice was chosen before. reset
  // comes last since it derives the clock from the new ring length.
  detector_.prepare(sample_rate);
  traces_.set_sample_rate(sample_rate);
  reset();
}

// Turns the named values into the units used per grain: semitones, ratios and linear gain. A
// missing name takes its fallback. With hard_tune on, speed, humanize, vibrato and amount are
// overridden, but the other settings still apply.
void Tune::set_params(const ParamMap& params) noexcept {
  const bool hard = switch_on(param_or(params, "hard_tune", 0));
  int key = rounded(param_or(params, "key", 0), 0, 11);
  int scale = rounded(param_or(params, "scale", 0), 0, k_custom_scale);
  const auto follow = params.find("follow_project");
  const auto pkey = params.find("_pkey");
  // The project's key wins only when following is on or unset and a key of 0 or more is supplied;
  // otherwise the device's own key and scale stand. A project key without a scale means chromatic,
  // and the limit of 12 keeps the custom scale out of reach from here.
  if ((follow == params.end() || switch_on(follow->second)) && pkey != params.end() && pkey->second >= 0) {
    key = std::min(static_cast<int>(pkey->second), 11);
    const auto pscale = params.find("_pscale");
    scale = pscale == params.end() ? 2 : std::clamp(static_cast<int>(pscale->second), 0, 12);
  }
  mask_ = mask_of(key, scale, params);
  speed_ms_ = hard ? 0.0f : std::max(tn_param(params, "speed_ms", 20), 0.0f);
  humanize_ = hard ? 0.0f : std::clamp(tn_param(params, "humanize", 0.3f), 0.0f, 1.0f);
  vibrato_keep_ = hard ? 0.0f : std::clamp(tn_param(params, "vibrato", 1), 0.0f, 1.0f);
  amount_ = hard ? 1.0f : std::clamp(tn_param(params, "amount", 1), 0.0f, 1.0f);
  vib_depth_ = std::max(tn_param(params, "vib_depth", 0), 0.0f);
  vib_rate_hz_ = tn_param(params, "vib_rate_hz", 5.5f);
  vib_delay_ms_ = tn_param(params, "vib_delay_ms", 350);
  tolerance_st_ = std::max(tn_param(params, "tolerance", 0), 0.0f) * 0.01f;
  transpose_st_ = tn_param(params, "transpose", 0) + tn_param(params, "fine", 0) * 0.01f;
  const float reference = std::clamp(tn_param(params, "reference_hz", 440), 400.0f, 480.0f);
  // The grid is moved instead of the voice. A reference of 442 Hz gives about +0.079 semitones,
  // which correct subtracts before it looks for a target, so that targets stay whole numbers.
  grid_offset_st_ = 12.0f * std::log2(reference / 440.0f) + tn_param(params, "detune", 0) * 0.01f;
  formant_ratio_ = std::exp2(std::clamp(tn_param(params, "formant", 0), -12.0f, 12.0f) / 12.0f);
  mix_ = std::clamp(tn_param(params, "mix", 1), 0.0f, 1.0f);
  out_gain_ = std::pow(10.0f, tn_param(params, "output_db", 0) / 20.0f);
  range_low_ = tn_param(params, "range_low", 24);
  range_high_ = tn_param(params, "range_high", 108);
  formant_follow_ = switch_on(param_or(params, "formant_follow", 0));
  midi_target_ = switch_on(param_or(params, "midi_target", 0));

  const int voice = rounded(param_or(params, "voice", 1), 0, 3);
  const VoiceRange& range = VOICE_RANGES[static_cast<std::size_t>(voice)];
  detector_.set_range(range.low_hz, range.high_hz);
  const bool mix_mode = switch_on(param_or(params, "mode", 0));
  const auto latency =
      mix_mode ? static_cast<std::uint32_t>(std::round(range.lookahead_ms * 0.001f * sr_)) : std::uint32_t{0};
  // Compared first, so that moving an unrelated knob doesn't interrupt the sound.
  if (latency != latency_) {
    latency_ = latency;
    // The dry path moves to the new delay at once; grains planned for the old one would
    // read the wrong place, so rendering starts over.
    cut_rendering();
  }
  traces_.tap->set_bin(5, static_cast<float>(latency_));
}

// Returns to the pure dry signal at once, without a fade. The rings and the detector are kept, so
// a voice still locked gets new marks at the detector's next analysis.
void Tune::cut_rendering() noexcept {
  marks_active_ = false;
  for (Grain& g : grains_) g.active = false;
  running_ = pending_ = false;
  fade_state_ = 0;
}

// Clears audio and tracking, but leaves parameters, latency and held MIDI notes as they are. The
// smoothed mix and gain jump to their targets so that a restart has no ramp.
void Tune::reset() noexcept {
  std::fill(ring_l_.begin(), ring_l_.end(), 0.0f);
  std::fill(ring_r_.begin(), ring_r_.end(), 0.0f);
  std::fill(ring_m_.begin(), ring_m_.end(), 0.0f);
  detector_.reset();
  // Far enough from zero that every look-back index stays positive.
  t_ = 4 * (mask_n_ + 1);
  mark_count_ = 0;
  last_mark_ = 0;
  mark_period_ = mark_drift_ = 0;
  expected_period_ = 100;
  next_search_at_ = 0;
  miss_count_ = reacquire_count_ = 0;
  has_target_ = false;
  target_ = 0;
  sung_note_ = target_note_ = total_shift_ = 0;
  shift_smooth_ = note_time_ = pitch_smooth_ = dev_centre_ = dev_vib_ = vib_phase_ = 0;
  in_tolerance_ = false;
  // NaN marks the history as empty, and correct then fills all three places with the first pitch
  // it sees.
  median_.fill(k_nan);
  cut_rendering();
  analysis_period_ = synthesis_period_ = 100;
  last_center_ = last_offset_ = 0;
  mix_smooth_ = mix_;
  gain_smooth_ = out_gain_;
  out_peak_ = 0;
}

// The channel is ignored, and the whole block's events are applied before its first sample.
void Tune::apply_midi(std::span<const MidiEvent> events) noexcept {
  for (const MidiEvent& e : events) {
    const std::uint8_t status = e.data[0] & 0xF0;
    const std::uint8_t note = e.data[1] & 0x7F;
    if (status == 0x90 && e.data[2] > 0) {
      // The per-note flag absorbs repeated note-ons, so the counters stay balanced. Holding 60 and
      // 72 makes the count for C 2, and C remains a target until both are released.
      if (!held_[note]) {
        held_[note] = true;
        ++held_pc_[note % 12];
        ++held_count_;
      }
    } else if (status == 0x80 || status == 0x90) {
      if (held_[note]) {
        held_[note] = false;
        --held_pc_[note % 12];
        --held_count_;
      }
    } else if (status == 0xB0 && (e.data[1] == 120 || e.data[1] == 123)) {
      held_.fill(false);
      held_pc_.fill(0);
      held_count_ = 0;
    }
  }
}

// Finds how far before or after pos the waveform repeats, by comparing the period that ends there
// with shifted copies. False means that the samples needed ahead haven't arrived yet, and out is
// then untouched. A weak match still returns true, so callers must check corr.
bool Tune::match(double pos_in, int direction, float period, Match& out) const noexcept {
  const auto pos = static_cast<std::int64_t>(std::round(pos_in));
  const auto whole = static_cast<std::int64_t>(std::round(period));
  const std::int64_t len = std::clamp<std::int64_t>(whole, 16, 1200);
  // Long periods are thinned to at most 128 points: 240 samples use every second one, giving 120
  // points.
  const std::int64_t stride = (len + 127) / 128;
  const std::int64_t points = len / stride;
  // The search covers about 8 % either way. A period of 240 gives a reach of 22, hence 45
  // candidate lags from 218 to 262.
  const auto reach = static_cast<std::int64_t>(std::ceil(0.08f * period)) + 2;
  const auto now = static_cast<std::int64_t>(t_);
  if (direction > 0 && now < pos + reach + whole) return false;
  std::array<float, 128> ref{};
  double er = 0;
  for (std::int64_t i = 0; i < points; ++i) {
    ref[static_cast<std::size_t>(i)] = mono_at(pos - 1 - i * stride);
    er += double(ref[static_cast<std::size_t>(i)]) * ref[static_cast<std::size_t>(i)];
  }
  // Every candidate lag is scored; the best one and its two neighbours give the parabola.
  // Only the best is kept, so a long period at a high rate tries its whole reach.
  const auto score = [&](std::int64_t q) noexcept {
    const std::int64_t lag = whole - reach + q;
    double cross = 0, ec = 0;
    for (std::int64_t i = 0; i < points; ++i) {
      const float c = mono_at(pos + direction * lag - 1 - i * stride);
      cross += double(ref[static_cast<std::size_t>(i)]) * c;
      ec += double(c) * c;
    }
    return static_cast<float>(2.0 * cross / (er + ec + 1e-12));
  };
  const std::int64_t candidates = 2 * reach + 1;
  std::int64_t best = 0;
  float best_score = score(0);
  for (std::int64_t q = 1; q < candidates; ++q) {
    const float s = score(q);
    if (s > best_score) best = q, best_score = s;
  }
  float delta = 0;
  // A best lag at the edge of the search lacks a neighbour on one side, so it stays a whole
  // number.
  if (best >= 1 && best <= candidates - 2) {
    const float a = score(best - 1), b = best_score, c = score(best + 1);
    const float curve = a + c - 2 * b;
    if (std::fabs(curve) > 1e-9f) delta = std::clamp((a - c) * 0.5f / curve, -0.5f, 0.5f);
  }
  out.lag = static_cast<float>(whole - reach + best) + delta;
  out.corr = best_score;
  return true;
}

// Keeps the newest 64 marks. Positions must be pushed in rising order, because lookup walks back
// from the newest one.
void Tune::push_mark(double pos, float period) noexcept {
  marks_[mark_count_ & 63] = {pos, period};
  ++mark_count_;
}

// Starts a fresh chain of marks at the highest sample of the last period, so that grains are
// centred on a peak of the wave.
void Tune::acquire(float period) noexcept {
  const auto now = static_cast<std::int64_t>(t_);
  std::int64_t peak_at = now - static_cast<std::int64_t>(std::round(period));
  float peak = mono_at(peak_at);
  for (std::int64_t i = peak_at + 1; i <= now; ++i) {
    if (mono_at(i) > peak) {
      peak = mono_at(i);
      peak_at = i;
    }
  }
  const auto c = static_cast<double>(peak_at);
  mark_count_ = 0;
  bool traced = false;
  if (latency_ > 0) {
    // Trace the voice back through the look-ahead so that the first grains start on marks.
    std::array<Mark, 24> found{};
    std::size_t count = 0;
    // With a latency of 960 samples and a period of 240 this allows 6 steps back. The trace ends
    // early where the voice no longer resembles itself.
    const auto tries = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::ceil(static_cast<float>(latency_) / period)) + 2, 24);
    double m = c;
    float l = period;
    for (std::int64_t i = 0; i < tries; ++i) {
      Match back{};
      if (!match(m, -1, l, back) || back.corr <= 0.6f) break;
      l = back.lag;
      found[count++] = {m, l};
      m -= l;
    }
    if (count > 0) {
      // The trace ran from new to old, so the earliest position goes in first and the rest follow
      // in reverse.
      push_mark(m, l);
      for (std::size_t i = count; i-- > 0;) push_mark(found[i].pos, found[i].period);
      traced = true;
    }
  }
  if (!traced) push_mark(c, period);
  last_mark_ = c;
  marks_active_ = true;
  mark_period_ = period;
  mark_drift_ = 0;
  miss_count_ = reacquire_count_ = 0;
  expected_period_ = std::max(period, 8.0f);
  // This is the first moment at which match can see its whole search range ahead. For a period of
  // 240 it waits 240 + 20 + 3 samples, one more than match requires. If the reach in match
  // changes, this sum has to follow, here and in track.
  next_search_at_ = static_cast<std::uint64_t>(std::max(
      std::round(c) + std::round(expected_period_) + std::ceil(0.08f * expected_period_) + 3.0, 0.0));
}

// Adds the next mark one period after the last, following the waveform itself and not the coarser
// detector.
void Tune::track() noexcept {
  Match ahead{};
  if (!match(last_mark_, +1, expected_period_, ahead)) {
    next_search_at_ = t_ + 1;
    return;
  }
  float p = ahead.lag;
  if (ahead.corr >= 0.7f) {
    miss_count_ = 0;
  } else {
    // Up to two poor matches in a row are bridged with the expected period. The third drops the
    // marks, and process acquires new ones if the detector is still locked.
    if (++miss_count_ > 2) {
      marks_active_ = false;
      return;
    }
    p = expected_period_;
  }
  mark_drift_ = 0.5f * mark_drift_ + 0.5f * (p - mark_period_);
  mark_period_ = p;
  last_mark_ += p;
  push_mark(last_mark_, p);
  // Half the smoothed drift is projected forward, limited to 3 %. If the period goes from 236 to
  // 240 with no earlier drift, the drift becomes 2 and the next expected period 241.
  expected_period_ = std::max(p + std::clamp(0.5f * mark_drift_, -0.03f * p, 0.03f * p), 8.0f);
  next_search_at_ = static_cast<std::uint64_t>(std::max(
      std::round(last_mark_) + std::round(expected_period_) + std::ceil(0.08f * expected_period_) + 3.0,
      0.0));
}

Tune::Mark Tune::lookup(double q) const noexcept {
  if (mark_count_ == 0) return {q, expected_period_};
  if (q < last_mark_) {
    const std::uint64_t kept = std::min<std::uint64_t>(mark_count_, 64);
    for (std::uint64_t i = 0; i < kept; ++i) {
      const Mark& m = marks_[(mark_count_ - 1 - i) & 63];
      if (m.pos <= q) return m;
    }
    const Mark& oldest = marks_[(mark_count_ - kept) & 63];
    const double po = std::max(oldest.period, 8.0f);
    return {oldest.pos - std::trunc((oldest.pos - q) / po) * po, static_cast<float>(po)};
  }
  // Past the newest mark, positions are extrapolated by whole periods, at most 12. With the last
  // mark at 1000 and a period of 100, asking for 1250 gives 1200.
  const double k = std::min(std::trunc((q - last_mark_) / expected_period_), 12.0);
  if (k >= 1) return {last_mark_ + k * expected_period_, expected_period_};
  return {last_mark_, mark_period_};
}

// Runs once per grain, not per sample, and returns the shift in semitones, the pitch ratio rho and
// the formant ratio phi. Its filters therefore take their coefficients from the time between
// grains.
void Tune::correct(float period, float& shift, float& rho, float& phi) noexcept {
  const float sung = 12.0f * std::log2((sr_ / period) / 440.0f) + 69.0f;
  const float g = sung - grid_offset_st_;
  if (std::isnan(median_[0])) {
    median_.fill(g);
  } else {
    median_ = {median_[1], median_[2], g};
  }
  // The median of three ignores a single stray pitch when choosing the target, while the
  // correction itself uses the unfiltered g.
  const float med = tn_median3(median_[0], median_[1], median_[2]);
  const bool steered = midi_target_ && held_count_ > 0;
  const auto allowed = [&](int note) {
    const auto pc = static_cast<std::size_t>(tn_pitch_class(note));
    return steered ? held_pc_[pc] != 0 : mask_[pc] != 0;
  };
  const int k0 = static_cast<int>(std::round(med));
  bool found = false;
  int best = k0;
  // Eleven semitones either way contain all twelve pitch classes, so found is false only when no
  // note is allowed. On a tie the lower note wins.
  for (int k = k0 - 11; k <= k0 + 11; ++k) {
    if (!allowed(k)) continue;
    if (!found || std::fabs(static_cast<float>(k) - med) < std::fabs(static_cast<float>(best) - med))
      best = k;
    found = true;
  }
  bool change = false;
  if (has_target_) {
    // A new target must be closer by more than 0.15 semitones. Between 60 and 62 the switch up
    // comes above 61.075, not at 61, which prevents flutter between two notes.
    change = !allowed(target_) ||
             std::fabs(med - static_cast<float>(target_)) > std::fabs(med - static_cast<float>(best)) + 0.15f;
    if (!found) change = true;
  } else {
    change = found;
  }
  if (change) {
    has_target_ = found;
    target_ = best;
    // A new target counts as a new note, so the timers and averages below restart with it.
    note_time_ = 0;
    pitch_smooth_ = g;
    dev_centre_ = g - static_cast<float>(target_);
    dev_vib_ = 0;
    in_tolerance_ = false;
  }
  const float dt = synthesis_period_ / sr_;
  note_time_ += dt;
  pitch_smooth_ += (1.0f - std::exp(-dt / 0.15f)) * (g - pitch_smooth_);
  // No target, a bypassed note or a pitch outside the range (with half a semitone of margin) means
  // no correction. The goal is then 0, so an existing shift glides out at the retune speed, while
  // transpose and added vibrato still apply.
  const bool pass = !has_target_ ||
                    (!steered && mask_[static_cast<std::size_t>(tn_pitch_class(target_))] == 2) ||
                    sung < range_low_ - 0.5f || sung > range_high_ + 0.5f;
  const float dev = std::fabs(static_cast<float>(target_) - pitch_smooth_);
  // Leaving the tolerance zone needs a larger error than entering it: with 20 cents, correction
  // stops at 0.20 semitones and resumes above 0.33.
  const float threshold = in_tolerance_ ? 1.5f * tolerance_st_ + 0.03f : tolerance_st_;
  in_tolerance_ = dev <= threshold && tolerance_st_ > 0;
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  const float off = g - static_cast<float>(target_);
  // The slow average follows where the note sits, and the faster one keeps the movement around it,
  // which is the singer's vibrato.
  dev_centre_ += (1.0f - std::exp(-two_pi * 2.5f * dt)) * (off - dev_centre_);
  dev_vib_ += (1.0f - std::exp(-two_pi * 10.0f * dt)) * ((off - dev_centre_) - dev_vib_);
  float goal = 0;
  if (!pass && !in_tolerance_) {
    // Vibrato is only recognised from 60 ms into the note and fully so at 210 ms, so the glide
    // into a note isn't mistaken for it.
    const float v = std::clamp(tn_smoothstep(std::clamp((note_time_ - 0.06f) / 0.15f, 0.0f, 1.0f)) * dev_vib_,
                               -1.0f, 1.0f);
    // Pitch 60.3 on target 60 with a vibrato part of 0.1, all of it kept, gives a goal of -0.2:
    // the offset goes and the vibrato stays.
    goal = amount_ * (static_cast<float>(target_) + v * vibrato_keep_ - g);
  }
  // The time constant in milliseconds grows between 120 and 520 ms into the note. Speed 20 with
  // humanize 0.3 ends at 110 ms. Below 0.5 ms the shift follows the goal directly.
  const float tau =
      speed_ms_ + tn_smoothstep(std::clamp((note_time_ - 0.12f) / 0.4f, 0.0f, 1.0f)) * humanize_ * 300.0f;
  if (tau >= 0.5f) {
    shift_smooth_ += (1.0f - std::exp(-dt * 1000.0f / tau)) * (goal - shift_smooth_);
  } else {
    shift_smooth_ = goal;
  }
  // Snapping to exact zero ends the slow decay, so that an uncorrected voice can return to the
  // plain path in schedule.
  if (std::fabs(shift_smooth_) < 0.0002f && goal == 0) shift_smooth_ = 0;
  vib_phase_ += dt * vib_rate_hz_;
  vib_phase_ -= std::floor(vib_phase_);
  float added = 0;
  if (vib_depth_ > 0) {
    added = std::sin(two_pi * vib_phase_) * vib_depth_ * 0.01f *
            tn_smoothstep(std::clamp((note_time_ * 1000.0f - vib_delay_ms_) / 300.0f, 0.0f, 1.0f));
  }
  sung_note_ = sung;
  // Zero stands for "no target" in the traces and meters.
  target_note_ = pass ? 0.0f : static_cast<float>(target_) + grid_offset_st_;
  shift = shift_smooth_ + added + transpose_st_;
  total_shift_ = shift;
  rho = std::clamp(std::exp2(shift / 12.0f), 0.45f, 2.3f);
  phi = std::clamp(formant_follow_ ? formant_ratio_ * rho : formant_ratio_, 0.5f, 2.0f);
}

// Turns the pending plan into an active grain. If every slot is busy, the one after the last used
// is overwritten.
void Tune::emit() noexcept {
  std::size_t slot = grains_.size();
  for (std::size_t i = 0; i < grains_.size(); ++i) {
    if (!grains_[i].active) {
      slot = i;
      break;
    }
  }
  if (slot == grains_.size()) slot = (last_slot_ + 1) % grains_.size();
  const double lat = latency_;
  double offset = lat;
  if (!pending_aligned_) {
    const double q =
        pending_center_ -
        (lat + (pending_plain_ ? 0.0 : 4.0) + pending_width_ * std::fabs(pending_ratio_ - 1.0f) * 1.1) +
        0.001;
    // A grain at pending_center_ that reads this far back has its middle exactly on the mark.
    // Reusing or skipping marks here is what lets the output spacing differ from the input's.
    offset = std::max(pending_center_ - lookup(q).pos, lat);
  }
  // The right width is provisional: schedule changes it to match the next grain's left side.
  grains_[slot] = {pending_center_, offset, pending_width_, pending_width_, pending_ratio_,
                   pending_gain_,   true};
  last_slot_ = slot;
  last_center_ = pending_center_;
  last_offset_ = offset;
  pending_ = false;
}

// Called for each sample, but plans only when the centre of the last grain has been reached. It
// has three states: waiting to start, holding a pending grain, and planning the next one.
void Tune::schedule() noexcept {
  const auto now = static_cast<double>(t_);
  const double lat = latency_;
  if (!running_) {
    // A restart waits until a running fade back to dry has finished.
    if (!marks_active_ || fade_state_ != 0) return;
    const double p = expected_period_;
    // The first grain is centred on a mark at least one period ahead in output time, which leaves
    // room for the fade.
    const double a = now + p - lat;
    Mark m = lookup(a + p);
    while (m.pos < a) m.pos += std::max(m.period, 8.0f);
    has_target_ = false;
    shift_smooth_ = note_time_ = 0;
    in_tolerance_ = false;
    median_.fill(k_nan);
    analysis_period_ = synthesis_period_ = m.period;
    std::size_t slot = 0;
    while (slot < grains_.size() && grains_[slot].active) ++slot;
    if (slot == grains_.size()) slot = (last_slot_ + 1) % grains_.size();
    const double center = m.pos + lat;
    const auto left = static_cast<float>(std::max(center - now, 1.0));
    // This grain reads with the same delay as the dry signal and rises over the same stretch as
    // the dry falls, so the two sum to the unchanged voice and the change-over is inaudible.
    grains_[slot] = {center, lat, left, m.period, 1.0f, 1.0f, true};
    last_slot_ = slot;
    last_center_ = center;
    last_offset_ = lat;
    // The fade states are 0 for dry only, 1 for grains only, 2 for dry falling and 3 for dry
    // rising.
    fade_state_ = 2;
    fade_start_ = now;
    fade_length_ = left;
    running_ = true;
    pending_ = false;
    return;
  }
  if (pending_) {
    if (now >= pending_center_ - pending_width_) emit();
    return;
  }
  if (now < last_center_) return;
  Grain& last = grains_[last_slot_];
  if (!marks_active_) {
    const float tail = std::max(analysis_period_, 8.0f);
    last.right = tail;
    // The dry signal rises exactly as the last grain falls.
    fade_state_ = 3;
    fade_start_ = last_center_;
    fade_length_ = tail;
    running_ = false;
    return;
  }
  const double a = last_center_ - last_offset_;
  const float pa = analysis_period_;
  Mark m = lookup(a + 1.5 * pa);
  // The next mark should lie between half and one and a half periods on. If lookup finds nothing
  // there, one plain period is assumed, so the input position keeps moving.
  if (m.pos <= a + 0.5 * pa) {
    m.pos = a + pa;
    m.period = pa;
  }
  const float p = std::max(m.period, 8.0f);
  float shift = 0, rho = 1, phi = 1;
  correct(p, shift, rho, phi);
  // With neither pitch nor formant to change, grains can be spaced as in the input and drift back
  // to the dry timing.
  const bool plain = std::fabs(shift) < 0.0005f && std::fabs(phi - 1.0f) < 1e-6f;
  double next = 0;
  float width = 0;
  bool aligned = false;
  if (plain) {
    const double drift = last_offset_ - lat;
    double step = 0;
    if (std::fabs(drift) < 0.5) {
      // Once the offset is within half a sample of the latency, the grain is placed exactly on the
      // latency and reads whole samples, so the voice passes without interpolation.
      step = m.pos + lat - last_center_;
      aligned = true;
    } else if (drift <= 0.5 * p) {
      // A slightly shorter step lets the marks catch up. With a period of 240 and a drift of 60
      // samples, each grain recovers 0.84, so about 70 grains close the gap.
      step = p - std::min(drift, 0.0035 * p);
    } else {
      // The offset creeps back toward the latency by at most 0.35 % of a period per grain.
      step = p + std::min(std::max(p - drift, 0.0), 0.0035 * p) + 0.001;
    }
    step = std::max(step, 8.0);
    width = static_cast<float>(step);
    next = last_center_ + step;
  } else {
    // Raising the pitch packs grains closer: a period of 240 at a ratio of 1.122 gives a spacing
    // of about 214. A formant ratio above 1 also narrows the grains, to keep about one period of
    // input in each half.
    const float ps = std::max(p / rho, 8.0f);
    next = last_center_ + ps;
    width = std::max(std::min(ps, p / phi), 6.0f);
  }
  // The last grain falls over the same width as the next one rises, so where width equals spacing
  // the two windows add up to one.
  last.right = width;
  analysis_period_ = p;
  synthesis_period_ = static_cast<float>(next - last_center_);
  pending_center_ = next;
  pending_width_ = width;
  pending_ratio_ = phi;
  // Narrow grains leave gaps, and this makes up for the lost power. A spacing of 240 with a width
  // of 120 gives a gain of about 1.41.
  pending_gain_ = std::sqrt(synthesis_period_ / width);
  pending_aligned_ = aligned;
  pending_plain_ = plain;
  pending_ = true;
  if (next - width <= now) emit();
}

void Tune::render(float& out_l, float& out_r) noexcept {
  const auto now = static_cast<double>(t_);
  // The dry signal is delayed by the latency too, so that it lines up with the grains at any mix
  // setting.
  const std::uint64_t dry_at = (t_ - latency_) & mask_n_;
  const float dry_l = ring_l_[dry_at], dry_r = ring_r_[dry_at];
  float wet_l = 0, wet_r = 0;
  bool any = false;
  for (Grain& g : grains_) {
    if (!g.active) continue;
    const double d = now - g.center;
    if (d >= g.right) {
      g.active = false;
      continue;
    }
    const double u = d < 0 ? -d / g.left : d / g.right;
    if (u >= 1) continue;
    // The reading position is the mark plus ratio times the distance from the centre. The limit at
    // now keeps it off samples not yet written.
    const double p = std::min(now - g.offset + (g.ratio - 1.0) * d, now);
    const double base = std::floor(p);
    const auto i0 = static_cast<std::uint64_t>(base);
    const double f = p - base;
    const auto q = static_cast<int>(f * 256.0 + 0.5);
    float xl = 0, xr = 0;
    // Near a whole position the sample is copied unchanged, which keeps unshifted grains exact.
    if (q == 0) {
      xl = ring_l_[i0 & mask_n_];
      xr = ring_r_[i0 & mask_n_];
    } else if (q >= 256) {
      xl = ring_l_[(i0 + 1) & mask_n_];
      xr = ring_r_[(i0 + 1) & mask_n_];
    } else if (t_ < i0 + 4) {
      const auto ff = static_cast<float>(f);
      xl = ring_l_[i0 & mask_n_] + (ring_l_[(i0 + 1) & mask_n_] - ring_l_[i0 & mask_n_]) * ff;
      xr = ring_r_[i0 & mask_n_] + (ring_r_[(i0 + 1) & mask_n_] - ring_r_[i0 & mask_n_]) * ff;
    } else {
      const float* row = interp_.data() + static_cast<std::size_t>(q) * 8;
      for (std::uint64_t k = 0; k < 8; ++k) {
        const std::uint64_t at = (i0 - 3 + k) & mask_n_;
        xl += row[k] * ring_l_[at];
        xr += row[k] * ring_r_[at];
      }
    }
    const float w = g.gain * (1.0f - tn_smoothstep(static_cast<float>(u)));
    wet_l += w * xl;
    wet_r += w * xr;
    any = true;
  }
  float e = 1;
  if (fade_state_ == 1) {
    e = 0;
  } else if (fade_state_ == 2 || fade_state_ == 3) {
    const double x = (now - fade_start_) / std::max(fade_length_, 1e-9);
    if (x >= 1) {
      fade_state_ = fade_state_ == 2 ? 1 : 0;
      e = fade_state_ == 1 ? 0.0f : 1.0f;
    } else {
      const float s = tn_smoothstep(static_cast<float>(std::max(x, 0.0)));
      e = fade_state_ == 2 ? 1.0f - s : s;
    }
  }
  float l = dry_l, r = dry_r;
  // With no grain sounding and the dry at full level, the mix is skipped and the input passes as
  // it is.
  if (any || e < 1) {
    // At 0.004 per sample the knobs settle with a time constant of about 250 samples, roughly 5 ms
    // at 48000 Hz.
    mix_smooth_ += (mix_ - mix_smooth_) * 0.004f;
    l = dry_l + ((wet_l + dry_l * e) - dry_l) * mix_smooth_;
    r = dry_r + ((wet_r + dry_r * e) - dry_r) * mix_smooth_;
  }
  gain_smooth_ += (out_gain_ - gain_smooth_) * 0.004f;
  if (std::fabs(out_gain_ - gain_smooth_) < 1e-6f) gain_smooth_ = out_gain_;
  out_l = l * gain_smooth_;
  out_r = r * gain_smooth_;
}

// Works in place. Each input sample is stored in the rings before render overwrites it, and t_
// advances last, so every step sees the same moment. Both channels share one set of marks and
// grains, which keeps the stereo image together.
void Tune::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  apply_midi(ctx.events);
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t at = t_ & mask_n_;
    const float mono = (left[i] + right[i]) * 0.5f;
    ring_l_[at] = left[i];
    ring_r_[at] = right[i];
    ring_m_[at] = mono;
    if (detector_.push(mono)) {
      if (!detector_.locked()) {
        marks_active_ = false;
      } else {
        // The detector counts in decimated samples, while marks and grains use input samples.
        const float period = detector_.period() * static_cast<float>(detector_.decimation());
        if (!marks_active_) {
          // A disagreement above 0.3 octaves, a factor of about 1.23, must occur four times
          // without an agreeing reading in between before the marks are rebuilt. This corrects
          // marks that have settled on a wrong octave.
          acquire(period);
        } else if (std::fabs(std::log2(mark_period_ / period)) > 0.3f) {
          if (++reacquire_count_ >= 4) acquire(period);
        } else {
          reacquire_count_ = 0;
        }
      }
    }
    // The order matters: a mark found now can already be used by schedule, and a grain emitted
    // there is heard in the same sample's render.
    if (marks_active_ && t_ >= next_search_at_) track();
    schedule();
    render(left[i], right[i]);
    out_peak_ = std::max({out_peak_, std::fabs(left[i]), std::fabs(right[i])});
    traces_.push(0, running_ ? sung_note_ : 0.0f);
    traces_.push(1, running_ ? sung_note_ + total_shift_ : 0.0f);
    traces_.push(2, running_ ? target_note_ : 0.0f);
    traces_.push(3, std::fabs(mono));
    ++t_;
  }
  tap::FxTap& tap = *traces_.tap;
  const bool shown = running_ && sung_note_ > 0;
  tap.set_bin(0, shown ? sung_note_ : 0.0f);
  tap.set_bin(1, shown ? target_note_ : 0.0f);
  tap.set_bin(2, shown && target_note_ > 0 ? (sung_note_ - target_note_) * 100.0f : 0.0f);
  tap.set_bin(3, shown ? 1.0f : 0.0f);
  tap.set_bin(4, out_peak_);
  tap.set_bin(5, static_cast<float>(latency_));
  tap.set_bin(6, shown ? shift_smooth_ * 100.0f : 0.0f);
  tap.set_bin(7, shown ? sung_note_ + total_shift_ : 0.0f);
  // One bit per pitch class, with C as bit 0: held C and E give 1 + 16 = 17. Twelve bits fit
  // exactly in a float.
  unsigned held = 0;
  for (unsigned pc = 0; pc < 12; ++pc) {
    if (held_pc_[pc] > 0) held |= 1u << pc;
  }
  tap.set_bin(8, static_cast<float>(held));
  tap.set_bin(9, detector_.clarity());
}

}  // namespace dsp::tune
