#include "engine/dsp/videz/synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "engine/dsp/flush.h"
#include "engine/dsp/videz/quad.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::videz::synth {
namespace {

using voice::sat;

// The smoothed parameters, by slot.
enum Smooth : std::size_t {
  s_cut,
  s_res,
  s_mix1,
  s_mix2,
  s_mix3,
  s_sub,
  s_noise,
  s_feedback,
  s_drive,
  s_out_drive,
  s_shape1,
  s_shape2,
  s_shape3,
  s_env,
  s_gain,
  s_delay_wet,
  s_delay_fb,
  s_spring_wet,
  s_bass,
  s_count
};
static_assert(s_count == 19);

constexpr std::size_t kChunk = 16;  // output samples per pass of the render stages

// Above about -3 dBFS the output eases into full scale instead of clipping.
inline float ceiling(float y) noexcept {
  const float a = std::abs(y);
  if (!(a > 0.708f)) return y;
  return std::copysign(0.708f + sat((a - 0.708f) / 0.292f) * 0.292f, y);
}

inline int choice(float v) noexcept { return int(std::lround(std::max(v, 0.0f))); }

// What one unit of a modulation slot adds to each destination (1 pitch and 2 osc 2 pitch in
// semitones, 3 cutoff in octaves, 4 resonance, 5 wave, 6 pulse width, 8 drive; 7 amp scales).
constexpr float kModScale[9] = {0, 24, 24, 5, 1, 1, 0.45f, 0, 1};

}  // namespace

float Videz::Glide::step() noexcept {
  if (exponential) {
    if (pitch != target) {
      pitch = target + (pitch - target) * coef;
      if (std::abs(pitch - target) < 1e-4f) pitch = target;
    }
  } else if (left > 0) {
    --left;
    pitch = target + (start - target) * (float(left) / float(std::max<std::int64_t>(total, 1)));
  } else {
    pitch = target;
  }
  return pitch;
}

Videz::Videz() : traces_(0, 1) {
  const auto rows = specs();
  for (std::size_t r = 0; r < kRows; ++r) values_[r] = float(rows[r].default_value);
  for (std::size_t i = 0; i < 2; ++i) lfos_[i].rng = i == 0 ? 7 : 19;
  constexpr std::uint32_t kDriftSeeds[4] = {11, 23, 37, 53};
  for (std::size_t i = 0; i < 4; ++i) drift_[i].rng = kDriftSeeds[i];
  smooth_d_ = float(1 - std::exp(-1 / (0.003 * rate_)));
  snap();
}

void Videz::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate > 0 ? sample_rate : 48000;
  smooth_d_ = float(1 - std::exp(-1 / (0.003 * double(rate_))));
  delay_.prepare(rate_);
  spring_.prepare(rate_);
  traces_.set_sample_rate(rate_);
  reset();
}

void Videz::set_params(const ParamMap& params) noexcept {
  const auto rows = specs();
  for (std::size_t r = 0; r < kRows; ++r)
    values_[r] = float(stored(r, param_or(params, rows[r].name, rows[r].default_value)));
  if (!smoothing_ready_) {
    smoothing_ready_ = true;
    snap();
  }
}

bool Videz::set_param_real(std::uint32_t r, double value) noexcept {
  if (r < kRows && std::isfinite(value)) values_[r] = float(stored(r, value));
  return true;
}

void Videz::smoothing_targets() noexcept {
  smooth_[s_cut].target = std::log2(std::max(p(row::cutoff), 10.0f) / voice::kMiddleC);
  smooth_[s_res].target = p(row::resonance);
  smooth_[s_mix1].target = p(row::mix_osc1);
  smooth_[s_mix2].target = p(row::mix_osc2);
  smooth_[s_mix3].target = p(row::mix_osc3);
  smooth_[s_sub].target = p(row::mix_sub);
  smooth_[s_noise].target = p(row::mix_noise);
  smooth_[s_feedback].target = p(row::feedback);
  smooth_[s_drive].target = p(row::drive);
  smooth_[s_out_drive].target = p(row::out_drive);
  for (std::size_t k = 0; k < 3; ++k) smooth_[s_shape1 + k].target = p(row::osc + row::osc_stride * k + 1);
  smooth_[s_env].target = p(row::env_amount);
  smooth_[s_gain].target = std::pow(10.0f, p(row::level_db) / 20);
  smooth_[s_delay_wet].target = on(row::delay_on) ? p(row::delay_mix) : 0.0f;
  smooth_[s_delay_fb].target = p(row::delay_feedback);
  smooth_[s_spring_wet].target = on(row::spring_on) ? p(row::spring_mix) : 0.0f;
  smooth_[s_bass].target = p(row::bass_comp);
}

void Videz::snap() noexcept {
  smoothing_targets();
  for (mod::Smoothed& s : smooth_) s.snap();
}

void Videz::clear_audio() noexcept {
  ladder_.clear();
  dec_a_.clear();
  dec_b_.clear();
  delay_.clear();
  spring_.clear();
}

void Videz::reset() noexcept {
  clear_audio();
  fenv_.clear();
  aenv_.clear();
  gen_.stop();
  held_n_ = 0;
  bend_ = wheel_ = pressure_ = 0;
  had_note_ = false;
  silent_ = 0;
  sleeping_ = true;
  snap();
}

void Videz::load_generator() noexcept {
  seq::Settings& s = gen_.settings;
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t b = row::step + 5 * k;
    s.steps[k] = seq::Step{values_[b + 1] > 0.5f, values_[b + 2] > 0.5f, values_[b + 3] > 0.5f,
                           values_[b + 4] > 0.5f, std::int8_t(std::lround(values_[b]))};
  }
  s.arp_on = on(row::arp_on);
  s.seq_on = on(row::seq_on);
  s.arp_latch = on(row::arp_latch);
  s.seq_latch = on(row::seq_latch);
  s.mode = std::uint8_t(std::clamp(choice(p(row::arp_mode)), 0, 4));
  s.octaves = std::uint32_t(std::max(choice(p(row::arp_octaves)), 1));
  const int rate = std::clamp(choice(p(s.seq_on ? row::seq_rate : row::arp_rate)), 0, 6);
  s.step_beats = kStepBeats[rate];
  s.length = std::uint32_t(std::clamp(choice(p(row::seq_length)), 1, 16));
  s.gate = p(s.seq_on ? row::seq_gate : row::arp_gate);
  s.swing = p(s.seq_on ? row::seq_swing : row::arp_swing);
}

void Videz::hold(std::uint8_t note, std::uint8_t velocity) noexcept {
  unhold(note);
  if (held_n_ == held_.size()) {
    for (std::uint32_t i = 1; i < held_n_; ++i) held_[i - 1] = held_[i];
    --held_n_;
  }
  held_[held_n_++] = {note, velocity};
}

void Videz::unhold(std::uint8_t note) noexcept {
  for (std::uint32_t i = 0; i < held_n_; ++i) {
    if (held_[i].note != note) continue;
    for (std::uint32_t j = i + 1; j < held_n_; ++j) held_[j - 1] = held_[j];
    --held_n_;
    return;
  }
}

bool Videz::holds_other(std::uint8_t note) const noexcept {
  for (std::uint32_t i = 0; i < held_n_; ++i)
    if (held_[i].note != note) return true;
  return false;
}

void Videz::release_all() noexcept {
  fenv_.release_now();
  aenv_.release_now();
}

void Videz::wake() noexcept {
  sleeping_ = false;
  silent_ = 0;
}

void Videz::retrigger() noexcept {
  fenv_.trigger();
  aenv_.trigger();
  for (std::size_t i = 0; i < 2; ++i)
    if (on(row::lfo + 4 * i + 3)) lfos_[i].phase = 0;
}

void Videz::choose(bool glide) noexcept {
  if (held_n_ == 0) return;
  float notes[2];
  if (on(row::voicing) && held_n_ >= 2) {
    const float a = held_[held_n_ - 1].note, b = held_[held_n_ - 2].note;
    notes[0] = std::min(a, b);
    notes[1] = std::max(a, b);
  } else {
    float n = held_[held_n_ - 1].note;
    const int priority = choice(p(row::priority));
    for (std::uint32_t i = 0; i < held_n_; ++i) {
      if (priority == 1) n = std::min(n, float(held_[i].note));
      if (priority == 2) n = std::max(n, float(held_[i].note));
    }
    notes[0] = notes[1] = n;
  }
  chosen_ = notes[0];
  const float ms = glide_override_ > 0 ? glide_override_ : p(row::glide_ms);
  const bool slide = glide && ms > 0 && had_note_;
  const bool exponential = choice(p(row::glide_curve)) == 1;
  for (std::size_t v = 0; v < 2; ++v) {
    Glide& g = glides_[v];
    g.target = notes[v];
    if (slide) {
      const double n = std::max(double(ms) * 0.001 * rate_, 1.0);
      g.exponential = exponential;
      g.coef = float(std::exp(-4.60517 / n));
      g.start = g.pitch;
      g.total = g.left = std::llround(n);
    } else {
      g.pitch = g.target;
      g.exponential = true;
      g.coef = 0;
      g.left = 0;
    }
  }
  had_note_ = true;
}

void Videz::play_key(std::uint8_t note, std::uint8_t velocity) noexcept {
  const bool other = holds_other(note);
  hold(note, velocity);
  velocity_ = float(velocity) / 127;
  accent_ = 0;
  glide_override_ = 0;
  choose(p(row::glide_ms) > 0 && (choice(p(row::glide_mode)) == 0 || other));
  if (!(other && choice(p(row::env_trigger)) == 1 && aenv_.stage != mod::Envelope::idle)) retrigger();
  wake();
}

void Videz::release_key(std::uint8_t note) noexcept {
  unhold(note);
  if (held_n_ == 0) {
    release_all();
  } else {
    glide_override_ = 0;
    choose(p(row::glide_ms) > 0);
  }
}

void Videz::handle_gen(const seq::Event& e) noexcept {
  if (e.kind == seq::EventKind::note_off) {
    release_key(e.note);
    return;
  }
  const bool legato = e.kind == seq::EventKind::legato_on;
  const bool other = holds_other(e.note);
  if (legato) held_n_ = 0;
  hold(e.note, e.velocity);
  velocity_ = float(e.velocity) / 127;
  accent_ = e.accent ? 1.0f : 0.0f;
  bool glide;
  if (e.glide) {
    glide = true;
    glide_override_ = p(row::glide_ms) < 1 ? 70.0f : 0.0f;
  } else {
    glide_override_ = 0;
    glide = p(row::glide_ms) > 0 && (legato || choice(p(row::glide_mode)) == 0 || other);
  }
  choose(glide);
  const bool sounding = aenv_.stage != mod::Envelope::idle;
  const bool keep = sounding && (legato || (other && choice(p(row::env_trigger)) == 1));
  if (!keep) retrigger();
  wake();
}

void Videz::handle_midi(const MidiEvent& e, std::int64_t time, bool playing) noexcept {
  const std::uint8_t status = e.data[0] & 0xF0;
  const std::uint8_t d1 = e.data[1] & 0x7F, d2 = e.data[2] & 0x7F;
  if (status == 0x90 && d2 > 0) {
    ++presses_;
    last_note_ = d1;
    if (gen_.section_on()) {
      gen_.add_key(d1, d2, double(time), playing);
      wake();
    } else {
      play_key(d1, d2);
    }
  } else if (status == 0x80 || status == 0x90) {
    if (gen_.section_on()) {
      if (const auto stop = gen_.key_off(d1)) release_key(*stop);
    } else {
      release_key(d1);
    }
  } else if (status == 0xB0) {
    if (d1 == 1) wheel_ = float(d2) / 127;
    if (d1 == 120 || d1 == 123) {
      gen_.stop();
      held_n_ = 0;
      release_all();
    }
  } else if (status == 0xD0) {
    pressure_ = float(d1) / 127;
  } else if (status == 0xE0) {
    bend_ = float((int(d2) * 128 + int(d1)) - 8192) / 8192.0f;
  }
}

void Videz::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const auto started = std::chrono::steady_clock::now();
  DenormalGuard guard;
  const std::size_t n = std::min(left.size(), right.size());
  peak_block_ = 0;

  load_generator();
  const bool section = gen_.section_on();
  if (section_was_on_ && !section) {
    gen_.stop();
    held_n_ = 0;
    release_all();
  }
  section_was_on_ = section;

  const double bpm = std::max(ctx.bpm, 1.0);
  gen_.set_step_samples(gen_.settings.step_beats * 60 / bpm * rate_);
  const double r = gen_.step_samples();
  const bool playing = ctx.playing;
  const double position = double(ctx.position);
  if (playing != was_playing_ && gen_.running()) {
    if (playing) {
      gen_.align_to_grid(position);
    } else {
      gen_.restart_at(free_clock_);
    }
  }
  was_playing_ = playing;
  std::int64_t seg_start = 0, seg_next = seq::Gen::kNever;
  if (playing && ctx.tempo_map != nullptr && ctx.tempo_map->sig_segments().size() >= 2) {
    const auto& segs = ctx.tempo_map->sig_segments();
    const double beat = ctx.tempo_map->sec_to_beat(position / rate_) + 1e-9;
    const auto it = std::upper_bound(segs.begin(), segs.end(), beat,
                                     [](double b, const tempo::SigSeg& s) { return b < s.beat; });
    const std::size_t i = it == segs.begin() ? 0 : std::size_t(it - segs.begin()) - 1;
    const auto step_at = [&](double seg_beat) {
      return std::int64_t(std::llround((ctx.tempo_map->beat_to_sec(seg_beat) * rate_ - gen_.origin()) / r));
    };
    seg_start = step_at(segs[i].beat);
    if (i + 1 < segs.size()) seg_next = step_at(segs[i + 1].beat);
  }
  gen_.set_segments(seg_start, seg_next);

  const double base = playing ? position : free_clock_;
  std::size_t cursor = 0;
  const auto drain = [&](std::size_t upto) {
    const std::int64_t until = std::int64_t(base) + std::int64_t(upto);
    while (const auto ev = gen_.pop_due(until)) {
      const std::int64_t at = ev->time - std::int64_t(base);
      const std::size_t off =
          std::size_t(std::clamp<std::int64_t>(at, std::int64_t(cursor), std::int64_t(n)));
      render(left.data() + cursor, right.data() + cursor, off - cursor, bpm);
      cursor = off;
      handle_gen(*ev);
    }
  };
  for (const MidiEvent& e : ctx.events) {
    const std::size_t at = std::clamp<std::size_t>(e.offset, cursor, n);
    drain(at);
    render(left.data() + cursor, right.data() + cursor, at - cursor, bpm);
    cursor = at;
    handle_midi(e, std::int64_t(base) + std::int64_t(at), playing);
  }
  drain(n);
  render(left.data() + cursor, right.data() + cursor, n - cursor, bpm);
  if (!playing) free_clock_ += double(n);

  tap::FxTap& t = *traces_.tap;
  if (!sleeping_) {
    tap::Ring& ring = t.ring(0);
    for (std::size_t i = 0; i < n; ++i) ring.write((left[i] + right[i]) * 0.5f);
  }
  t.set_bin(1, std::max(t.bin(1), peak_block_));
  t.set_bin(2, aenv_.level);
  t.set_bin(3, fenv_.level);
  t.set_bin(4, cutoff_hz_);
  t.set_bin(5, float(gen_.running() ? gen_.current_step() : -1));
  t.set_bin(6, float(presses_));
  t.set_bin(7, float(last_note_));
  t.set_bin(8, held_n_ > 0 ? 1.0f : 0.0f);
  t.set_bin(9, glides_[0].pitch);
  t.set_bin(10, glides_[1].pitch);
  t.set_bin(11, lfos_[0].out);
  t.set_bin(12, lfos_[1].out);
  t.set_bin(13, osc3_value_);
  t.set_bin(14, sleeping_ ? 1.0f : 0.0f);
  t.set_bin(15, held_n_ == 0 ? 0.0f : (on(row::voicing) && held_n_ >= 2 ? 2.0f : 1.0f));
  t.set_bin(16, gen_.running() ? 1.0f : 0.0f);
  t.set_bin(17, res_shown_);
  t.set_bin(18, drive_shown_);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double load = elapsed / (double(std::max<std::size_t>(n, 1)) / rate_);
  load_ += 0.05f * (float(load) - load_);
  t.set_bin(0, load_);
}

// The steps of render, each always inlined into it.

// The settings of a block, read once.
struct Videz::Block {
  struct Slot {
    int src, dst;
    float gain;  // the amount, times the mod wheel when the slot follows it
  };
  int wave[3], oct[3];
  float semi[3], fine[3];
  bool sync, low3, track3, sub_sine, pink;
  float sub_shift;
  int slope;
  float keytrack, fvel, tune_off, bend_st, age;
  double lfo_inc[2];
  int lfo_shape[2];
  Slot slots[6];
  int active;
  bool uses_osc3, uses_noise;
  float modwheel;
  bool delay_on, spring_on;
  float delay_target, tone_coef, spring_decay, spring_tone;
  float keysrc, env_scale, amp_vel, rate4, inv_rate4;
  bool smoothing;  // a smoothed value still moves
};

// One output sample's control values.
struct Videz::Control {
  float dt1, dt2, dt3, dts, inv1, inv2, inv3, invs;
  voice::Blend b1, b2, b3;
  float pre, amp, k, cut, env, m1, m2, m3, ms, mn, pfb, bass, odk, odg, odn;
  float gain, delay_wet, delay_fb, spring_wet;
};

// What the costly conversions were last computed from, and what came of them; kept from one
// chunk to the next.
struct Videz::Seen {
  // The last pitch exponents and drive, with what was computed from them.
  Control pitch{};
  quad::F4 pitch_seen = quad::splat(std::numeric_limits<float>::quiet_NaN());
  bool sub_seen = false;
  float drive_seen = -1, pre_seen = 1, pre_root_seen = 1;
  // The last filter inputs (cutoff octaves, k, bass compensation) and their coefficients.
  float filter_seen[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  voice::Ladder::Coefs coefs_seen;
};

// The smoothing targets and envelope times of the block, then the settings its stages read.
[[gnu::always_inline]] inline Videz::Block Videz::block_settings(double bpm) noexcept {
  Block bl;
  smoothing_targets();
  const float rate4 = 4 * rate_;
  const std::size_t fe = row::fenv, ae = row::aenv;
  fenv_.configure(p(fe), p(fe + 1), p(fe + 2), p(fe + 3), on(fe + 4), rate4);
  aenv_.configure(p(ae), p(ae + 1), p(ae + 2), p(ae + 3), on(ae + 4), rate4);

  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t b = row::osc + row::osc_stride * k;
    bl.wave[k] = std::clamp(choice(p(b)), 0, k == 2 ? 5 : 6);
    bl.oct[k] = std::clamp(choice(p(b + 2)), 0, 4) - 2;
    bl.semi[k] = p(b + 3);
    bl.fine[k] = p(b + 4) / 100;
  }
  bl.sync = on(row::osc2_sync);
  bl.low3 = on(row::osc3_lfo);
  bl.track3 = on(row::osc3_keytrack);
  bl.sub_shift = choice(p(row::sub_octave)) == 1 ? 24.0f : 12.0f;
  bl.sub_sine = choice(p(row::sub_wave)) == 1;
  bl.pink = choice(p(row::noise_type)) == 1;
  bl.slope = std::clamp(choice(p(row::slope)), 0, 3);
  constexpr float kTrack[4] = {0, 1.0f / 3, 2.0f / 3, 1};
  bl.keytrack = kTrack[std::clamp(choice(p(row::keytrack)), 0, 3)];
  bl.fvel = p(row::filter_velocity);
  const float fenv_vel = p(fe + 5), aenv_vel = p(ae + 5);
  bl.tune_off = p(row::transpose) + p(row::tune) / 100;
  bl.bend_st = p(row::bend_range) * bend_;
  bl.age = p(row::age);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t b = row::lfo + 4 * i;
    bl.lfo_shape[i] = std::clamp(choice(p(b)), 0, 6);
    const int s = std::clamp(choice(p(b + 2)), 0, 13);
    const double hz = s > 0 ? bpm / 60 / kSyncBeats[s] : double(p(b + 1));
    bl.lfo_inc[i] = hz / rate_;
  }
  bl.active = 0;
  bl.uses_osc3 = bl.uses_noise = false;
  bl.modwheel = std::min(p(row::modwheel) + wheel_, 1.0f);
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t b = row::mod + 4 * i;
    const int src = std::clamp(choice(p(b)), 0, 10), dst = std::clamp(choice(p(b + 1)), 0, 8);
    const float amount = p(b + 2);
    if (src > 0 && dst > 0 && amount != 0)
      bl.slots[bl.active++] = {src, dst, amount * (on(b + 3) ? bl.modwheel : 1.0f)};
    bl.uses_osc3 = bl.uses_osc3 || (src == 3 && dst > 0 && amount != 0);
    bl.uses_noise = bl.uses_noise || (src == 6 && dst > 0 && amount != 0);
  }
  bl.delay_on = on(row::delay_on);
  bl.spring_on = on(row::spring_on);
  const int dsync = std::clamp(choice(p(row::delay_sync)), 0, 13);
  bl.delay_target = float(
      (dsync > 0 ? std::min(60 / bpm * kSyncBeats[dsync], 2.0) : double(p(row::delay_ms)) * 0.001) * rate_);
  bl.tone_coef = float(1 - std::exp(-2 * std::numbers::pi * double(p(row::delay_tone)) / double(rate_)));
  bl.spring_decay = p(row::spring_decay);
  bl.spring_tone = p(row::spring_tone);
  bl.keysrc = std::clamp((chosen_ - 60) / 24, -1.0f, 1.0f);
  bl.env_scale = fenv_vel * velocity_ + (1 - fenv_vel) + accent_ * 0.45f;
  bl.amp_vel = aenv_vel * velocity_ + 1 - aenv_vel;
  bl.rate4 = rate4;
  bl.inv_rate4 = 1 / rate4;
  bool smoothing = false;
  for (const mod::Smoothed& s : smooth_) {
    // A float one-pole with a 3 ms step stalls up to about 2e-5 short of its target (the
    // step rounds away), so settling is judged at 1e-4: the snap that ends it is inaudible.
    const float tolerance = 1e-4f * std::max(1.0f, std::abs(s.target));
    smoothing =
        smoothing || std::abs(s.target - s.value) > tolerance || std::abs(s.target - s.stage) > tolerance;
  }
  if (!smoothing) {
    for (mod::Smoothed& s : smooth_) s.snap();
  }
  bl.smoothing = smoothing;
  return bl;
}

// The modulation of one output sample: the glides' pitches and the matrix's sums by
// destination.
struct Videz::Mods {
  float v1, v2;
  float pitch, osc2, cut, res, wave, pwm, drive, amp;
};

// One output sample's modulators: smoothing, drift, LFOs, glides and osc 3's value, then the
// modulation matrix over them. `last` marks the block's last sample, which always forms osc
// 3's value.
[[gnu::always_inline]] inline Videz::Mods Videz::modulation_step(const Block& bl, bool last) noexcept {
  // Settled values stay put: the per-sample steps only run while a target moves.
  if (bl.smoothing) {
    for (mod::Smoothed& s : smooth_) s.step(smooth_d_);
  }
  if (++drift_tick_ >= 32) {
    drift_tick_ = 0;
    for (mod::Drift& d : drift_) d.tick(rate_);
  }
  const float l1 = lfos_[0].step(bl.lfo_inc[0], bl.lfo_shape[0]);
  const float l2 = lfos_[1].step(bl.lfo_inc[1], bl.lfo_shape[1]);
  const float v1 = glides_[0].step();
  const float v2 = glides_[1].step();
  if (bl.uses_osc3 || last)
    osc3_value_ = voice::naive(voice::blend_of(bl.wave[2], smooth_[s_shape3].value, 0), osc_[2].phase);

  // The additive destinations by number (1 pitch … 8 drive; 7, amp, multiplies instead).
  float sums[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, amp_mod = 1;
  // The noise source steps every output sample, read or not, so a slot that comes on later
  // hears the same values whatever the other slots did; its value is only formed when read.
  float noise = 0;
  if (bl.uses_noise) {
    noise = mod::next_random(noise_mod_);
  } else {
    mod::next_state(noise_mod_);
  }
  const int active = bl.active;
  if (active > 0) {
    const float sources[11] = {0,     l1,        l2,        osc3_value_, fenv_.level, aenv_.level,
                               noise, velocity_, bl.keysrc, bl.modwheel, pressure_};
    for (int k = 0; k < active; ++k) {
      const Block::Slot& s = bl.slots[k];
      const float v = s.gain * sources[s.src];
      if (s.dst == 7) {
        amp_mod *= std::max(1 + v, 0.0f);
      } else {
        sums[s.dst] += kModScale[s.dst] * v;
      }
    }
  }
  return {v1, v2, sums[1], sums[2], sums[3], sums[4], sums[5], sums[6], sums[8], amp_mod};
}

// One output sample's pitch increments and their inverses into c, then osc 3's four phases
// for the source stage (from `phase3`).
[[gnu::always_inline]] inline void Videz::pitch_step(const Block& bl, Seen& seen, const Mods& md, Control& c,
                                                     float* phase3) noexcept {
  const auto& oct = bl.oct;
  const auto& semi = bl.semi;
  const auto& fine = bl.fine;
  const bool low3 = bl.low3, track3 = bl.track3;
  const float tune_off = bl.tune_off, bend_st = bl.bend_st, age = bl.age;
  Control& pitch = seen.pitch;
  const float base1 = md.v1 + tune_off + bend_st + md.pitch;
  const float n1 = base1 + float(oct[0] * 12) + semi[0] + fine[0] + age * drift_[0].s2 * 0.09f;
  const float n2 = md.v2 + tune_off + bend_st + md.pitch + md.osc2 + float(oct[1] * 12) + semi[1] + fine[1] +
                   age * drift_[1].s2 * 0.09f;
  // The four pitch exponentials side by side.
  const float n3 =
      (track3 ? base1 : 60 + tune_off) + float(oct[2] * 12) + semi[2] + fine[2] + age * drift_[2].s2 * 0.09f;
  // (note − 69) / 12 for osc 1, osc 2, the sub and osc 3 in one division.
  quad::F4 x = quad::F4{n1 - 69, n2 - 69, n1 - bl.sub_shift - 69, n3 - 69} / 12;
  if (low3) x[3] = (track3 ? (md.v1 - 60) / 12 : 0.0f) + float(oct[2]) * 1.4f + semi[2] / 12 + fine[2] / 12;
  const bool sub_on = smooth_[s_sub].value != 0;
  // The increments and their inverses change only when a pitch does (glide, bend,
  // pitch modulation, drift every 32 samples): otherwise the last sample's serve.
  if (!quad::same(x, seen.pitch_seen) || sub_on != seen.sub_seen) {
    seen.pitch_seen = x;
    seen.sub_seen = sub_on;
    const quad::F4 e = quad::exp2_fast(x);
    quad::F4 dt = quad::min(440.0f * e * bl.inv_rate4, quad::splat(0.45f));
    if (!sub_on) dt[2] = 0;
    if (low3) dt[3] = 2 * e[3] * bl.inv_rate4;
    const quad::F4 inv = dt > 0 ? 1 / dt : quad::F4{};
    Control& p = pitch;
    p.dt1 = dt[0];
    p.dt2 = dt[1];
    p.dts = dt[2];
    p.dt3 = dt[3];
    p.inv1 = inv[0];
    p.inv2 = inv[1];
    p.invs = inv[2];
    p.inv3 = inv[3];
  }
  c.dt1 = pitch.dt1;
  c.dt2 = pitch.dt2;
  c.dt3 = pitch.dt3;
  c.dts = pitch.dts;
  c.inv1 = pitch.inv1;
  c.inv2 = pitch.inv2;
  c.inv3 = pitch.inv3;
  c.invs = pitch.invs;
  // Osc 3 is the one oscillator the modulation reads, so its phase advances here, a
  // sample ahead of the others; the source stage reads the phases kept for it.
  const float adv3 = std::min(c.dt3, low3 ? 1.0f : 0.45f);
  for (std::size_t j = 0; j < 4; ++j) {
    float w3 = 0;
    phase3[j] = osc_[2].phase;
    osc_[2].advance(adv3, w3);
  }
}

// One output sample's levels into c: wave blends, drive, resonance and cutoff, envelope and
// amp amounts, mixer levels, output drive, gains and the effects' amounts.
[[gnu::always_inline]] inline void Videz::level_step(const Block& bl, Seen& seen, const Mods& md,
                                                     Control& c) noexcept {
  const auto& wave = bl.wave;
  c.b1 = voice::blend_of(wave[0], std::clamp(smooth_[s_shape1].value + md.wave, 0.0f, 1.0f), md.pwm);
  c.b2 = voice::blend_of(wave[1], std::clamp(smooth_[s_shape2].value + md.wave, 0.0f, 1.0f), md.pwm);
  c.b3 = voice::blend_of(wave[2], std::clamp(smooth_[s_shape3].value + md.wave, 0.0f, 1.0f), md.pwm);
  const float drive_amt = std::clamp(smooth_[s_drive].value + md.drive, 0.0f, 1.0f);
  if (drive_amt != seen.drive_seen) {
    seen.drive_seen = drive_amt;
    seen.pre_seen = 0.5f * voice::exp2_fast(2.9f * drive_amt);
    seen.pre_root_seen = 1 / std::sqrt(seen.pre_seen);
  }
  c.pre = seen.pre_seen;
  const float res_amt = std::clamp(smooth_[s_res].value + md.res, 0.0f, 1.0f);
  c.k = 4.5f * res_amt;
  c.cut = smooth_[s_cut].value + md.cut + bl.fvel * (velocity_ - 0.5f) * 2 +
          (md.v1 + bl.tune_off - 60) * bl.keytrack / 12 + bl.age * drift_[3].s2 * 0.12f;
  c.env = bl.env_scale * smooth_[s_env].value * 6;
  c.amp = md.amp * bl.amp_vel * 4.5f * seen.pre_root_seen;
  // The mixer levels carry the 0.45 mix gain and the drive, so a source sample is one
  // weighted sum away from the saturator's input.
  const float gain = 0.45f * c.pre;
  c.m1 = smooth_[s_mix1].value * gain;
  c.m2 = smooth_[s_mix2].value * gain;
  c.m3 = smooth_[s_mix3].value * gain;
  c.ms = smooth_[s_sub].value * gain;
  c.mn = smooth_[s_noise].value * gain;
  c.pfb = 2.2f * smooth_[s_feedback].value * smooth_[s_feedback].value * c.pre;
  c.bass = smooth_[s_bass].value;
  const float od = smooth_[s_out_drive].value;
  c.odk = 1;
  c.odg = 0;
  c.odn = 1;
  if (od > 1e-5f) {
    c.odk = 1 + 7 * od * od;
    c.odg = std::min(8 * od, 1.0f);
    // The pow only reruns while the smoothed drive moves.
    if (od != od_seen_) {
      od_seen_ = od;
      odn_seen_ = std::pow(c.odk, -0.6f);
    }
    c.odn = odn_seen_;
  }
  c.gain = smooth_[s_gain].value;
  c.delay_wet = smooth_[s_delay_wet].value;
  c.delay_fb = smooth_[s_delay_fb].value;
  c.spring_wet = smooth_[s_spring_wet].value;
  res_shown_ = res_amt;
  drive_shown_ = drive_amt;
}

// Control values and envelopes per output sample: the modulators and the matrix, the pitch
// increments and osc 3's phases, then the levels.
[[gnu::always_inline]] inline void Videz::control_stage(const Block& bl, Seen& seen, Control* ctl,
                                                        float* phase3, float* fl, float* al, std::size_t from,
                                                        std::size_t m, std::size_t n) noexcept {
  for (std::size_t i = 0; i < m; ++i) {
    Control& c = ctl[i];
    const Mods md = modulation_step(bl, from + i + 1 == n);
    pitch_step(bl, seen, md, c, phase3 + 4 * i);
    level_step(bl, seen, md, c);
    // The envelopes step here, after the matrix has read their levels as sources, so the
    // next sample's matrix sees them as they are after this sample's steps.
    fenv_.step4(fl + 4 * i);
    aenv_.step4(al + 4 * i);
  }
}

// Sources: oscillators with hard sync, sub and noise, mixed and driven; the four
// oversampled samples side by side, except around a hard-sync reset.
[[gnu::always_inline]] inline void Videz::source_stage(const Block& bl, const Control* ctl,
                                                       const float* phase3, float* src,
                                                       std::size_t m) noexcept {
  const bool sync = bl.sync, sub_sine = bl.sub_sine, pink = bl.pink;
  for (std::size_t i = 0; i < m; ++i) {
    const Control& c = ctl[i];
    const bool run1 = c.m1 != 0 || sync, run2 = c.m2 != 0 || sync;
    quad::F4 o1{}, o2{};
    if (!osc_[1].sync_pending && (!sync || osc_[0].phase + 4 * c.dt1 < 1)) {
      if (run1) o1 = quad::band_limited(c.b1, quad::phases(osc_[0].phase, c.dt1), c.dt1, c.inv1);
      if (run2) o2 = quad::band_limited(c.b2, quad::phases(osc_[1].phase, c.dt2), c.dt2, c.inv2);
      for (voice::Osc* o : {&osc_[0], &osc_[1]}) {
        const float dt = o == &osc_[0] ? c.dt1 : c.dt2;
        const float q = o->phase + 4 * dt;
        o->phase = q - float(std::int32_t(q));
      }
    } else {
      for (std::size_t j = 0; j < 4; ++j) {
        o1[j] = run1 ? osc_[0].sample(c.b1, c.dt1, c.inv1) : 0.0f;
        o2[j] = run2 ? osc_[1].sample(c.b2, c.dt2, c.inv2) : 0.0f;
        osc_[0].sync_pending = osc_[1].sync_pending = false;
        float w = 0, w2 = 0;
        const bool wrapped = osc_[0].advance(c.dt1, w);
        osc_[1].advance(c.dt2, w2);
        if (sync && wrapped) {
          const voice::Blend& b2 = c.b2;
          const float before = voice::naive(b2, voice::wrap_down(osc_[1].phase - w * c.dt2));
          osc_[1].phase = w * c.dt2;
          const float at0 = -b2.saw + b2.pulse * (1 - (2 * b2.duty - 1)) - b2.tri;
          if (std::abs(at0 - before) > 1e-6f) {
            osc_[1].sync_pending = true;
            osc_[1].jump = at0 - before;
            osc_[1].fraction = w;
          }
        }
      }
    }
    quad::F4 mix = c.m1 * o1 + c.m2 * o2;
    if (c.m3 != 0) {
      quad::F4 p3;
      std::memcpy(&p3, phase3 + 4 * i, sizeof p3);
      mix += c.m3 * quad::band_limited(c.b3, p3, c.dt3, c.inv3);
    }
    const quad::F4 sp = quad::phases(sub_phase_, c.dts);
    if (c.ms != 0) {
      const quad::F4 sub = sub_sine ? quad::sin_cycle(sp)
                                    : (sp < 0.5f ? quad::splat(1.0f) : quad::splat(-1.0f)) +
                                          2 * quad::blep(sp, c.dts, c.invs) -
                                          2 * quad::blep(quad::wrap_up(sp + 0.5f), c.dts, c.invs);
      mix += c.ms * sub;
    }
    const float sq = sub_phase_ + 4 * c.dts;
    sub_phase_ = sq - float(std::int32_t(sq));
    // The noise and its pink filter step every oversampled sample, heard or not, so a mixer
    // level that comes up from 0 hears the same noise whenever it was down before.
    const quad::F4 wn = quad::random(noise_);
    if (c.mn != 0 || pink) {
      quad::F4 noise = 0.7f * wn;
      if (pink) {
        for (std::size_t j = 0; j < 4; ++j) {
          pink_[0] = 0.99765f * pink_[0] + 0.099046f * wn[j];
          pink_[1] = 0.963f * pink_[1] + 0.2965164f * wn[j];
          pink_[2] = 0.57f * pink_[2] + 1.0526913f * wn[j];
          noise[j] = (pink_[0] + pink_[1] + pink_[2] + 0.1848f * wn[j]) * 0.25f * 2.2f;
        }
      }
      if (c.mn != 0) mix += c.mn * noise;
    }
    std::memcpy(src + 4 * i, &mix, sizeof mix);
  }
}

// The ladder's coefficients per oversampled sample: the cutoff follows the filter envelope's
// level after each of its steps.
[[gnu::always_inline]] inline void Videz::filter_stage(const Block& bl, Seen& seen, const Control* ctl,
                                                       const float* fl, voice::Ladder::Coefs* lc,
                                                       std::size_t m) noexcept {
  const float rate4 = bl.rate4;
  const int slope = bl.slope;
  float(&filter_seen)[3] = seen.filter_seen;
  voice::Ladder::Coefs& coefs_seen = seen.coefs_seen;
  for (std::size_t i = 0; i < m; ++i) {
    const Control& c = ctl[i];
    quad::F4 env;
    std::memcpy(&env, fl + 4 * i, sizeof env);
    const quad::F4 oct = c.cut + c.env * env;
    // A cutoff, resonance and bass compensation that stand still (no envelope, LFO or
    // drift moving them) keep the last sample's coefficients.
    if (quad::same(oct, quad::splat(filter_seen[0])) && c.k == filter_seen[1] && c.bass == filter_seen[2]) {
      for (std::size_t j = 0; j < 4; ++j) lc[4 * i + j] = coefs_seen;
      continue;
    }
    float octs[4];
    std::memcpy(octs, &oct, sizeof octs);
    cutoff_hz_ = voice::Ladder::prepare(lc + 4 * i, octs, c.k, c.bass, rate4, slope);
    filter_seen[0] = oct[3];
    filter_seen[1] = c.k;
    filter_seen[2] = c.bass;
    coefs_seen = lc[4 * i + 3];
  }
}

// Amplifier and output drive, the four oversampled samples side by side, then the
// decimators over the chunk.
[[gnu::always_inline]] inline void Videz::amp_stage(const Control* ctl, const float* al, float* taps,
                                                    float* dec, std::size_t m) noexcept {
  for (std::size_t i = 0; i < m; ++i) {
    const Control& c = ctl[i];
    quad::F4 amp_env, tap4;
    std::memcpy(&amp_env, al + 4 * i, sizeof amp_env);
    std::memcpy(&tap4, taps + 4 * i, sizeof tap4);
    quad::F4 out = c.amp * amp_env * tap4;
    if (c.odg != 0) out += c.odg * (quad::sat(out * c.odk) * c.odn - out);
    std::memcpy(taps + 4 * i, &out, sizeof out);
  }
  float half[2 * kChunk];
  static_assert(2 * kChunk <= fx::HalfBand::kMaxPairs);
  dec_a_.run(taps, 2 * m, half);
  dec_b_.run(half, m, dec);
}

// The effects over the chunk (tape delay and spring, each run whole where it is on for every
// sample), then the output gain and ceiling into the block.
[[gnu::always_inline]] inline void Videz::effects_stage(const Block& bl, const Control* ctl, const float* dec,
                                                        float* left, float* right, std::size_t from,
                                                        std::size_t m, float& peak) noexcept {
  const bool delay_on = bl.delay_on, spring_on = bl.spring_on;
  const float delay_target = bl.delay_target, tone_coef = bl.tone_coef;
  const float spring_decay = bl.spring_decay, spring_tone = bl.spring_tone;
  float l[kChunk], r[kChunk], wet[kChunk], dwet[kChunk], dfb[kChunk];
  bool spring_all = true, delay_all = true, delay_any = false;
  for (std::size_t i = 0; i < m; ++i) {
    const Control& c = ctl[i];
    dwet[i] = c.delay_wet;
    dfb[i] = c.delay_fb;
    const bool d = delay_on || c.delay_wet > 1e-4f;
    delay_all = delay_all && d;
    delay_any = delay_any || d;
    wet[i] = c.spring_wet;
    spring_all = spring_all && (spring_on || c.spring_wet > 1e-4f);
  }
  static_assert(kChunk <= fx::TapeDelay::kMaxRun);
  if (delay_all) {
    delay_.run(dec, m, delay_target, dwet, dfb, tone_coef, l, r);
  } else {
    for (std::size_t i = 0; i < m; ++i) {
      l[i] = r[i] = dec[i];
      if (delay_any && (delay_on || dwet[i] > 1e-4f))
        delay_.step(dec[i], delay_target, dwet[i], dfb[i], tone_coef, l[i], r[i]);
    }
  }
  if (spring_all) {
    spring_.run(l, r, m, wet, spring_decay, spring_tone);
  } else {
    for (std::size_t i = 0; i < m; ++i)
      if (spring_on || wet[i] > 1e-4f) spring_.step(l[i], r[i], wet[i], spring_decay, spring_tone);
  }
  for (std::size_t i = 0; i < m; ++i) {
    const float gain = ctl[i].gain;
    const float lo = ceiling(l[i] * gain), ro = ceiling(r[i] * gain);
    left[from + i] = lo;
    right[from + i] = ro;
    peak = std::max(peak, std::max(std::abs(lo), std::abs(ro)));
  }
}

void Videz::render(float* left, float* right, std::size_t n, double bpm) noexcept {
  if (n == 0) return;
  if (sleeping_) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  const Block bl = block_settings(bpm);
  float peak = 0;

  // The stretch runs in chunks of up to kChunk output samples, each in stages: control values
  // and envelopes per output sample; the sources four oversampled samples at a time; the
  // ladder coefficients four oversampled samples at a time; the saturator chain with the
  // decimators; then the effects. Only the chain is serial from one oversampled sample to the
  // next, and it is kept as short as the maths allows; the other stages are loops of
  // independent samples that vectorise.
  Control ctl[kChunk];
  float phase3[4 * kChunk], src[4 * kChunk], fl[4 * kChunk], al[4 * kChunk];
  voice::Ladder::Coefs lc[4 * kChunk];
  float dec[kChunk];
  Seen seen;

  for (std::size_t from = 0; from < n; from += kChunk) {
    const std::size_t m = std::min(kChunk, n - from);
    control_stage(bl, seen, ctl, phase3, fl, al, from, m, n);
    source_stage(bl, ctl, phase3, src, m);
    filter_stage(bl, seen, ctl, fl, lc, m);
    // The serial part: feedback saturator, mixer saturator and the ladder's input saturator
    // per oversampled sample.
    float feedback[kChunk], taps[4 * kChunk];
    for (std::size_t i = 0; i < m; ++i) feedback[i] = ctl[i].pfb;
    ladder_.run(lc, feedback, src, taps, m);

    amp_stage(ctl, al, taps, dec, m);
    effects_stage(bl, ctl, dec, left, right, from, m, peak);
  }
  peak_block_ = std::max(peak_block_, peak);

  const bool tails = bl.delay_on || bl.spring_on || smooth_[s_delay_wet].value > 1e-4f ||
                     smooth_[s_spring_wet].value > 1e-4f;
  if (aenv_.stage == mod::Envelope::idle && peak < 1e-5f && held_n_ == 0 && !gen_.running()) {
    silent_ += std::int64_t(n);
  } else {
    silent_ = 0;
  }
  if (double(silent_) > (tails ? 4.0 : 0.05) * rate_) {
    sleeping_ = true;
    clear_audio();
  }
}

}  // namespace dsp::videz::synth
