/*
 * Plays kits of decoded samples from MIDI notes. set_state turns the saved text into per-note
 * setups, a mic table and a kit request; process takes up a newly published kit, then splits each
 * chunk at its events so that note_on and note_off take effect on their frame. Between events
 * render_voices sums the voices of one pad note into scratch buffers, runs that pad's strip over
 * the sum and adds it to the output and the room send, and run_bus finishes each chunk. Seconds,
 * Hz and decibels become per-frame factors in rate_setups, which has to run again whenever the
 * setups or the sample rate change. A replaced kit stays readable through previous_kit_ until its
 * voices have faded.
 */
#include "engine/dsp/breaker/sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/state.h"
#include "engine/dsp/constants.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/xorshift.h"

// Sections: PadSetup and PadStrip; construction, prepare, parameters and state; the kit swap
// and the block; note events and voice allocation; voice rendering; the pad chain; the bus.

namespace dsp::breaker::sampler {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float db_to_gain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Equal-power pan scaled so that the centre is unity: pan 0 gives an angle of a quarter pi and
// gains of 1 and 1, while pan -1 gives 1.414 and 0. The squares of the two gains add up to 2 at
// every position.
std::array<float, 2> pan_law(double pan) {
  const double a = (pan + 1.0) * 0.25 * 3.14159265358979323846;
  return {static_cast<float>(1.4142135 * std::cos(a)), static_cast<float>(1.4142135 * std::sin(a))};
}

uint8_t round_enum(double v, int hi) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::round(v)), 0, hi));
}

// A peaking band designed here (the shared section clamps Q differently).
void bell(Biquad& b, float rate, float freq, float q, float gain_db) {
  // Staying below half the rate keeps w under pi, so sin(w) and alpha stay positive. The gain at
  // the centre frequency is A squared, hence the division by 40: 6 dB gives A = 1.41 and a centre
  // gain of about 2. Only the five coefficients are written, so the filter's running state
  // survives.
  const float f = std::clamp(freq, 10.0f, 0.49f * rate);
  const float w = 2.0f * kPi * f / rate;
  const float alpha = std::sin(w) / (2.0f * std::max(q, 0.05f));
  const float A = std::pow(10.0f, gain_db / 40.0f);
  const float a0 = 1.0f + alpha / A;
  b.b0 = (1.0f + alpha * A) / a0;
  b.b1 = -2.0f * std::cos(w) / a0;
  b.b2 = (1.0f - alpha * A) / a0;
  b.a1 = b.b1;
  b.a2 = (1.0f - alpha / A) / a0;
}

// Replaces the whole filter, state included, so a band that comes back later does not resume from
// old state.
void pass(Biquad& b) { b = Biquad{}; }

// The kit bus bands: shelves and bells with the bus's own slopes.
void bus_band(Biquad& b, int kind, float rate, float freq, float slope, float g) {
  const float f = std::min(freq, 0.49f * rate);
  const float w = 2.0f * kPi * f / rate;
  const float alpha = std::sin(w) / slope;
  const float A = std::pow(10.0f, g / 40.0f);
  const float c = std::cos(w), sA = std::sqrt(A);
  // The kind is the band index run_bus passes: 0 is the low shelf, 3 the high shelf, anything
  // between a bell. Each shelf reaches a gain of A squared, which is g decibels, at its far end.
  if (kind == 0) {
    const float a0 = (A + 1) + (A - 1) * c + 2 * sA * alpha;
    b.b0 = A * ((A + 1) - (A - 1) * c + 2 * sA * alpha) / a0;
    b.b1 = 2 * A * ((A - 1) - (A + 1) * c) / a0;
    b.b2 = A * ((A + 1) - (A - 1) * c - 2 * sA * alpha) / a0;
    b.a1 = -2 * ((A - 1) + (A + 1) * c) / a0;
    b.a2 = ((A + 1) + (A - 1) * c - 2 * sA * alpha) / a0;
  } else if (kind == 3) {
    const float a0 = (A + 1) - (A - 1) * c + 2 * sA * alpha;
    b.b0 = A * ((A + 1) + (A - 1) * c + 2 * sA * alpha) / a0;
    b.b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0;
    b.b2 = A * ((A + 1) + (A - 1) * c - 2 * sA * alpha) / a0;
    b.a1 = 2 * ((A - 1) - (A + 1) * c) / a0;
    b.a2 = ((A + 1) - (A - 1) * c - 2 * sA * alpha) / a0;
  } else {
    const float a0 = 1 + alpha / A;
    b.b0 = (1 + alpha * A) / a0;
    b.b1 = -2 * c / a0;
    b.a1 = b.b1;
    b.b2 = (1 - alpha * A) / a0;
    b.a2 = (1 - alpha / A) / a0;
  }
}

// Largest magnitude over both channels, 0 for an empty span. A NaN loses each comparison and
// leaves the peak as it was.
float peak_of(const float* l, const float* r, std::size_t n) {
  float p = 0;
  for (std::size_t i = 0; i < n; ++i) p = std::max({p, std::fabs(l[i]), std::fabs(r[i])});
  return p;
}

// Zero-delay-feedback state-variable step; returns (band, low) for one channel.
struct Svf {
  // ic1 and ic2 are the integrator states carried to the next frame. They are updated last because
  // both outputs are computed from their old values. The added 1e-20 vanishes beside any audible
  // signal but stops the states from sinking into denormal numbers, which can be very slow to
  // compute with.
  static void step(float x, float g, float k, float& ic1, float& ic2, float& b, float& l) {
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1, a3 = g * a2;
    const float u = x - ic2;
    b = a1 * ic1 + a2 * u;
    l = ic2 + a2 * ic1 + a3 * u;
    ic1 = 2 * b - ic1 + 1e-20f;
    ic2 = 2 * l - ic2 + 1e-20f;
  }
};

// Indexed by note - 35, with 0 for no substitute. pad_index looks here only when the kit has no
// pad for the note itself.
constexpr uint8_t kGmNeighbour[25] = {36, 0, 0,  0, 0, 38, 0, 0, 41, 42, 0, 0, 45,
                                      0,  0, 48, 0, 0, 51, 0, 0, 0,  49, 0, 51};  // notes 35..59

// The steps of render_voice, inlined into it.

// One sample the voice reads, with its gains folded in.
struct Tap {
  // Borrowed from the kit the voice plays, so a Tap must not outlive the render call that gathered
  // it.
  const pcm::Pcm* pcm;
  float left, right;
  double rate, seconds;
};
using Taps = std::array<Tap, 16>;  // at most 2 round robins x 8 mics

// The samples of the voice's round robins (main and neighbour) through the unmuted mics;
// returns how many.
[[gnu::always_inline]] inline std::size_t gather_taps(const kit::Kit& k, const kit::Pad& pad, const Voice& v,
                                                      const std::array<std::array<float, 2>, 8>& mic_gains,
                                                      Taps& taps) noexcept {
  // Slot 0 is the main layer and slot 1 the crossfade neighbour. The stored layer and round-robin
  // indexes are checked against the pad again here, and a slot that does not fit stays null and is
  // skipped.
  const kit::Rr* rrs[2] = {nullptr, nullptr};
  float lg[2] = {v.gain_a, v.gain_b};
  if (v.layer_a < pad.layers.size() && v.rr_a < pad.layers[v.layer_a].rrs.size())
    rrs[0] = &pad.layers[v.layer_a].rrs[v.rr_a];
  if (v.layers == 2 && v.layer_b < pad.layers.size() && v.rr_b < pad.layers[v.layer_b].rrs.size())
    rrs[1] = &pad.layers[v.layer_b].rrs[v.rr_b];
  std::size_t tap_count = 0;
  // The cap of 8 matches the size of mic_gains and, with two round robins, keeps tap_count within
  // the 16 entries of Taps.
  const std::size_t mics = std::min<std::size_t>(k.mic_hashes.size(), 8);
  for (int r = 0; r < 2; ++r) {
    const kit::Rr* rr = rrs[r];
    if (rr == nullptr) continue;
    const float g = lg[r] * rr->gain;
    for (std::size_t j = 0; j < mics && j < rr->mics.size(); ++j) {
      const pcm::Pcm* pc = rr->mics[j].get();
      if (pc == nullptr) continue;
      const float mL = mic_gains[j][0], mR = mic_gains[j][1];
      if (mL == 0 && mR == 0) continue;  // a muted mic costs no reads
      taps[tap_count++] = {pc, g * mL, g * mR, static_cast<double>(pc->sample_rate), rr->seconds};
    }
  }
  return tap_count;
}

// The sources of m frames from position pos0 (seconds, `step` per frame), added tap by tap
// (independent frames, so the reads overlap).
[[gnu::always_inline]] inline void read_sources(const Taps& taps, std::size_t tap_count, bool reverse,
                                                double pos0, double step, std::size_t m, float* src_l,
                                                float* src_r) noexcept {
  const double rev = reverse ? 1.0 : 0.0;
  for (std::size_t q = 0; q < tap_count; ++q) {
    const Tap& tp = taps[q];
    const pcm::Pcm& pc = *tp.pcm;
    // Positions are kept in seconds and become frames of each sample here, so samples of different
    // rates stay aligned. A 44100 Hz sample played untuned at 48000 Hz advances 0.91875 frames per
    // output frame. In reverse the extra 1 makes the start land on the last frame: one second at
    // 48000 Hz begins at frame 47999 and counts down.
    const double base = (reverse ? tp.seconds - pos0 : pos0) * tp.rate - rev;
    const double dt = (reverse ? -step : step) * tp.rate;
    // Untuned forward playback at the sample's own rate on whole frames: contiguous runs.
    if (const double whole = std::round(base); !reverse && base >= 0 && std::fabs(base - whole) < 1e-6 &&
                                               std::fabs(dt - 1.0) * static_cast<double>(m + 1) < 1e-6) {
      // Both the start and the drift over the whole span lie within a millionth of a frame, so
      // output frame k is simply stored frame whole + k. A tuning of a single cent already drifts
      // about 0.0006 per frame and takes the interpolating path below.
      const auto at = static_cast<std::size_t>(whole);
      pc.add_run_pair(at, m, tp.left, tp.right, src_l, src_r);
      continue;
    }
    if (pc.channels == 2) {
      for (std::size_t k = 0; k < m; ++k) {
        // Computed from the span's start rather than summed up, so rounding errors do not pile up
        // and no frame depends on the one before.
        const double t = base + static_cast<double>(k) * dt;
        src_l[k] += pc.sample_at(0, t) * tp.left;
        src_r[k] += pc.sample_at(1, t) * tp.right;
      }
    } else {
      for (std::size_t k = 0; k < m; ++k) {
        const float x = pc.sample_at(0, base + static_cast<double>(k) * dt);
        src_l[k] += x * tp.left;
        src_r[k] += x * tp.right;
      }
    }
  }
}

// The voice's moving state while it is shaped, kept in render_voice's locals: the output
// stores could alias the voice's floats, which would make the compiler reload them every
// frame.
struct Shape {
  float env, fade_gain, lp_g, hp_g;
  uint32_t env_count;
  // 0 is attack, 1 hold, 2 decay and 3 release. env_count counts frames of the attack and then of
  // the hold, so it is set back to 0 when the attack is over.
  uint8_t stage;
  std::array<float, 2> gains;
  // Two integrators per channel: entries 0 and 1 belong to the left, 2 and 3 to the right.
  std::array<float, 4> lps, hps;
};

// What the filters glide to and where they rest.
struct FilterSpan {
  // The order of these fields matters: render_voice fills the struct from a plain brace list.
  float lp_target, hp_target, lp_open, hp_closed, damping;
  bool lp_wanted, hp_wanted;
};

// The filters, in place on the sources.
[[gnu::always_inline]] inline void filter_sources(Shape& sh, const FilterSpan& f, float* src_l, float* src_r,
                                                  std::size_t m) noexcept {
  float lp_g = sh.lp_g, hp_g = sh.hp_g;
  std::array<float, 4> lps = sh.lps, hps = sh.hps;
  const float lp_target = f.lp_target, hp_target = f.hp_target, damping = f.damping;
  // Whether each filter runs is decided once for the span: one that is still gliding to rest
  // at its start runs to the span's end, so a span never switches a filter off halfway.
  const bool lp_on = f.lp_wanted || lp_g < f.lp_open;
  // The comparison with the rest value keeps a filter running after its setting was opened up,
  // until the glide has brought it to where it is inaudible. Switching it off at once would click.
  const bool hp_on = f.hp_wanted || hp_g > f.hp_closed;
  // Both filters at rest: their factors stay where they are for the whole span.
  if (!lp_on && !hp_on) return;
  for (std::size_t k = 0; k < m; ++k) {
    float L = src_l[k], R = src_r[k];
    // Each frame covers 0.2 percent of the remaining distance, so about 63 percent is done after
    // 500 frames. Both factors glide as long as either filter runs.
    lp_g += (lp_target - lp_g) * 0.002f;
    hp_g += (hp_target - hp_g) * 0.002f;
    float b, l;
    if (hp_on) {
      Svf::step(L, hp_g, damping, hps[0], hps[1], b, l);
      // The highpass is what remains of the input once the damped band and the low output are
      // taken away.
      L = L - damping * b - l;
      Svf::step(R, hp_g, damping, hps[2], hps[3], b, l);
      R = R - damping * b - l;
    }
    if (lp_on) {
      Svf::step(L, lp_g, damping, lps[0], lps[1], b, l);
      L = l;
      Svf::step(R, lp_g, damping, lps[2], lps[3], b, l);
      R = l;
    }
    src_l[k] = L;
    src_r[k] = R;
  }
  sh.lp_g = lp_g;
  sh.hp_g = hp_g;
  sh.lps = lps;
  sh.hps = hps;
}

// How the envelope, the fade and the gain glide run over a span.
struct EnvelopeSpan {
  uint32_t attack_frames, hold_frames;
  // decay and release are factors per frame, where a decay of 1 means no decay at all. fade_rate
  // is subtracted per frame, and 0 means the voice is not being faded out.
  float decay, release, fade_rate, vel_gain, smooth;
  std::array<float, 2> target;
};

// The envelope and fade into amp[k]; the gains glide into glide_l/glide_r[k] only when they
// start away from their target (once there they stay). Returns the frames that sound: all m
// unless the voice ends inside the span, which clears `alive`.
[[gnu::always_inline]] inline std::size_t shape_levels(Shape& sh, const EnvelopeSpan& e, bool gliding,
                                                       float* amp, float* glide_l, float* glide_r,
                                                       std::size_t m, bool& alive) noexcept {
  float env = sh.env, fade_gain = sh.fade_gain;
  uint32_t env_count = sh.env_count;
  uint8_t stage = sh.stage;
  std::array<float, 2> gains = sh.gains;
  const uint32_t attack_frames = e.attack_frames, hold_frames = e.hold_frames;
  const float decay = e.decay, release = e.release, smooth = e.smooth;
  const float fade_rate = e.fade_rate, vel_gain = e.vel_gain;
  const std::array<float, 2> target = e.target;
  std::size_t done = m;  // frames whose position was passed
  for (std::size_t k = 0; k < m; ++k) {
    if (stage == 1 && !(fade_rate > 0) && !gliding && env_count >= hold_frames && !(decay < 1.0f)) {
      // Held with no decay (the sample's own tail): a constant level to the end of the span.
      env = 1;
      // Nothing in the state can change any more on this path, so one value serves the rest of the
      // span. env_count may stay as it is, since the hold is already over.
      const float a = env * fade_gain * vel_gain;
      std::fill(amp + k, amp + m, a);
      break;
    }
    if (stage == 2 && !(fade_rate > 0) && !gliding) {
      // The common tail: a plain exponential decay until it falls silent.
      for (; k < m; ++k) {
        env *= decay;
        amp[k] = env * fade_gain * vel_gain;
        // The voice ends 80 dB below full level. Its amp for this frame is already written, so the
        // frame counts as sounding and done is k + 1.
        if (env < 0.0001f) {
          alive = false;
          done = k + 1;
          break;
        }
      }
      break;
    }
    switch (stage) {
      case 0:
        // The ramp starts at 0 and reaches 1 on the frame after its last step: with 4 attack
        // frames the levels run 0, 0.25, 0.5, 0.75 and then 1.
        if (attack_frames == 0 || env_count >= attack_frames) {
          env = 1;
          env_count = 0;
          stage = 1;
        } else {
          env = static_cast<float>(env_count) / static_cast<float>(attack_frames);
          ++env_count;
        }
        break;
      case 1:
        env = 1;
        // The frame that finds the hold used up still plays at full level and only moves the stage
        // on; decay begins with the next frame.
        if (env_count < hold_frames)
          ++env_count;
        else if (decay < 1.0f) {
          stage = 2;
          env_count = 0;
        }
        break;
      case 2:
        env *= decay;
        break;
      default:
        // Release multiplies whatever level the envelope had, so a note let go during its attack
        // falls from there instead of jumping to full level first.
        env *= release;
        break;
    }
    if (fade_rate > 0) {
      fade_gain -= fade_rate;
      // Unlike the envelope's end, this leaves amp[k] unwritten, so frame k must not be mixed and
      // done stops at k.
      if (fade_gain <= 0) {
        alive = false;
        done = k;
        break;
      }
    }
    if (gliding) {
      // Snapping to the exact target matters because render_voice compares for equality to decide
      // whether the next span glides. After arrival the glide buffers are still filled to the end
      // of the span, since mix_into reads them for every sounding frame.
      if (gains != target) {
        gains[0] += (target[0] - gains[0]) * smooth;
        gains[1] += (target[1] - gains[1]) * smooth;
        // Within a millionth the glide has arrived; then it costs nothing per frame.
        if (std::fabs(gains[0] - target[0]) < 1e-6f && std::fabs(gains[1] - target[1]) < 1e-6f)
          gains = target;
      }
      glide_l[k] = gains[0];
      glide_r[k] = gains[1];
    }
    amp[k] = env * fade_gain * vel_gain;
    if (stage >= 2 && env < 0.0001f) {
      alive = false;
      done = k + 1;
      break;
    }
  }
  sh.env = env;
  sh.fade_gain = fade_gain;
  sh.env_count = env_count;
  sh.stage = stage;
  sh.gains = gains;
  return done;
}

// The shaped sources at their levels and gains into the output; returns the largest level.
[[gnu::always_inline]] inline float mix_into(const float* src_l, const float* src_r, const float* amp,
                                             const float* glide_l, const float* glide_r, bool gliding,
                                             std::array<float, 2> gains, std::size_t done, float* out_l,
                                             float* out_r) noexcept {
  if (gliding) {
    for (std::size_t k = 0; k < done; ++k) {
      out_l[k] += src_l[k] * amp[k] * glide_l[k];
      out_r[k] += src_r[k] * amp[k] * glide_r[k];
    }
  } else {
    const float g0 = gains[0], g1 = gains[1];
    for (std::size_t k = 0; k < done; ++k) {
      out_l[k] += src_l[k] * amp[k] * g0;
      out_r[k] += src_r[k] * amp[k] * g1;
    }
  }
  // This is the peak of the envelope, fade and velocity product alone, without sample content, pan
  // or level. render_voices multiplies the pad's level in for the meter.
  float peak = 0;
  for (std::size_t k = 0; k < done; ++k) peak = std::max(peak, amp[k]);
  return peak;
}

}  // namespace

// ---- PadSetup and PadStrip ----

PadSetup PadSetup::from_params(const PadValues& v) {
  PadSetup s;
  // Semitones and cents to a speed ratio: 12 semitones give 2, and -50 cents give about 0.972.
  s.ratio = std::pow(2.0, (v[pad::tune_st] + v[pad::cents] / 100.0) / 12.0);
  s.start = v[pad::start_ms] / 1000.0;
  // run_strip relies on this order: entries 1, 3, 6 and 9 are the gains, 0, 2, 5 and 8 the
  // frequencies, 4 and 7 the widths of the two bells.
  const std::size_t eq_rows[10] = {pad::eq_low_hz,  pad::eq_low_db,  pad::eq_mid1_hz, pad::eq_mid1_db,
                                   pad::eq_mid1_q,  pad::eq_mid2_hz, pad::eq_mid2_db, pad::eq_mid2_q,
                                   pad::eq_high_hz, pad::eq_high_db};
  for (std::size_t i = 0; i < 10; ++i) s.eq[i] = static_cast<float>(v[eq_rows[i]]);
  s.trans = {static_cast<float>(v[pad::trans_attack_db]), static_cast<float>(v[pad::trans_sustain_db])};
  s.level = db_to_gain(v[pad::level_db]);
  s.pan_gains = pan_law(v[pad::pan]);
  s.attack = static_cast<float>(v[pad::attack_ms] / 1000.0);
  s.hold = static_cast<float>(v[pad::hold_ms] / 1000.0);
  // The top of the range stands for no decay. Infinity is turned into a factor of exactly 1 by
  // rate_setups, which shape_levels recognises as holding.
  s.decay = v[pad::decay_ms] >= 9999.5 ? std::numeric_limits<float>::infinity()
                                       : static_cast<float>(v[pad::decay_ms] / 1000.0);
  s.release = static_cast<float>(v[pad::release_ms] / 1000.0);
  s.lowpass = static_cast<float>(v[pad::lowpass_hz]);
  s.highpass = static_cast<float>(v[pad::highpass_hz]);
  // Resonance 0 gives 1.414, a flat response without a peak, and resonance 1 gives 0.084. The
  // floor keeps the damping above zero, where the filter would ring without end.
  s.damping = static_cast<float>(std::max(1.414 - 1.33 * v[pad::resonance], 0.06));
  s.drive = static_cast<float>(v[pad::drive]);
  s.vel_sens = static_cast<float>(v[pad::vel_sens]);
  s.choke = static_cast<int32_t>(std::lround(v[pad::choke]));
  s.room = static_cast<float>(v[pad::room]);
  s.comp = {static_cast<float>(v[pad::comp_threshold_db]), static_cast<float>(v[pad::comp_ratio]),
            static_cast<float>(v[pad::comp_attack_ms]), static_cast<float>(v[pad::comp_release_ms]),
            static_cast<float>(v[pad::comp_makeup_db])};
  s.sat_type = round_enum(v[pad::sat_type], 3);
  s.hit = round_enum(v[pad::hit], 8);
  s.gated = v[pad::gated] > 0.5;
  s.reverse = v[pad::reverse] > 0.5;
  s.mute = v[pad::mute] > 0.5;
  s.solo = v[pad::solo] > 0.5;
  s.eq_on = std::fabs(v[pad::eq_low_db]) > 0.01 || std::fabs(v[pad::eq_mid1_db]) > 0.01 ||
            std::fabs(v[pad::eq_mid2_db]) > 0.01 || std::fabs(v[pad::eq_high_db]) > 0.01;
  s.comp_on = v[pad::comp_ratio] > 1.001;
  return s;
}

PadStrip::PadStrip() {
  // NaN compares unequal to everything, itself included, so the first comparison in set_state
  // always finds a difference and sends the parameters.
  trans_sent.fill(kNaN);
  comp_sent.fill(kNaN);
}

// ---- construction, prepare, parameters, state ----

Breaker::Breaker()
    : send_l_(kChunk),
      send_r_(kChunk),
      scratch_l_(kChunk),
      scratch_r_(kChunk),
      copy_l_(kChunk),
      copy_r_(kChunk),
      src_l_(kChunk),
      src_r_(kChunk),
      amp_(kChunk),
      glide_l_(kChunk),
      glide_r_(kChunk),
      pad_strips_(128),
      slot_(std::make_shared<kit::Slot>()) {
  const PadSetup defaults = PadSetup::from_params(pad_defaults());
  pad_setups_.fill(defaults);
  rate_setups();
  // No round robin has this index, so it means that nothing was played yet and the random pick has
  // nothing to avoid.
  for (auto& row : rr_last_) row.fill(0xFFFF);
  for (Voice& v : voices_) v = Voice{};
  for (auto& g : mic_gains_) g = {1, 1};
  const std::size_t rings[2] = {tap::kTraceRingLength, tap::kTraceRingLength};
  tap_ = std::make_shared<tap::FxTap>(tap::make_rings(rings));
  // The parallel compressor keeps these settings for good. Only the amount mixed back in run_bus
  // follows a kit parameter.
  parallel_.set_params(ParamBuf().fill({{"threshold_db", -34},
                                        {"ratio", 10},
                                        {"attack_ms", 0.8},
                                        {"release_ms", 90},
                                        {"knee_db", 6},
                                        {"makeup_db", 14},
                                        {"mix", 1.0}}));
  params_ = default_params("breaker");
  apply_kit_params();
}

Breaker::~Breaker() = default;

void Breaker::prepare(float sample_rate, std::uint32_t max_block) {
  const float old = sample_rate_;
  sample_rate_ = sample_rate;
  max_block_ = max_block;
  // process cuts the host's block into chunks, so no processor is ever handed more than kChunk
  // frames at once.
  glue_.prepare(sample_rate, std::min<uint32_t>(max_block, kChunk));
  parallel_.prepare(sample_rate, std::min<uint32_t>(max_block, kChunk));
  room_.prepare(sample_rate, std::min<uint32_t>(max_block, kChunk));
  for (PadStrip& s : pad_strips_) {
    s.comp.prepare(sample_rate, std::min<uint32_t>(max_block, kChunk));
    s.transient.prepare(sample_rate, std::min<uint32_t>(max_block, kChunk));
    // Clearing these flags makes run_strip set up its filters and oversamplers afresh for the new
    // rate on the next hit.
    s.eq_running = false;
    s.drive_ready = false;
  }
  drive_ready_ = false;
  rate_setups();
  tap_->set_sample_rate(sample_rate);
  apply_kit_params();
  slot_->kit.collect();  // kits the audio side let go of
  // The load request carries the sample rate, so a real change of rate needs a new request. The
  // tolerance ignores mere rounding.
  if (std::fabs(sample_rate - old) > 0.5f && load_spec_) request_kit();
}

void Breaker::rate_setups() noexcept {
  const float sr = sample_rate_;
  // The glide only approaches its target and would never quite arrive. Taking 0.999 of the open
  // value lets it cross the mark, after which filter_sources can leave the lowpass out.
  lp_open_ = 0.999f * std::tan(kPi * std::min(0.45f * sr, 19990.0f) / sr);
  // 64.40265 is 20.5 times pi, so this is the factor of a 20.5 Hz highpass. It has to agree with
  // the 20.5 that render_voice tests the setting against.
  hp_closed_ = std::tan(64.40265f / sr);
  smooth_ = 1.0f - std::exp(-1.0f / (0.004f * sr));
  for (std::size_t note = 0; note < 128; ++note) {
    const PadSetup& s = pad_setups_[note];
    Rated& r = rated_[note];
    r.lp_target = std::tan(kPi * std::min(s.lowpass, 0.45f * sr) / sr);
    r.hp_target = std::tan(kPi * std::min(s.highpass, 0.45f * sr) / sr);
    // The exponent makes the level fall to a thousandth, 60 dB, in the given time. A decay of 0.3
    // s therefore reaches the 80 dB cutoff in shape_levels after 0.4 s. The 5 ms floor keeps a
    // zero time from dividing by zero.
    r.decay = std::isinf(s.decay) ? 1.0f : std::exp(-6.9078f / (sr * std::max(s.decay, 0.005f)));
    r.release = std::exp(-6.9078f / (sr * std::max(s.release, 0.005f)));
    // Starting inside a sample can hit the middle of a wave, so such a pad gets at least 1 ms of
    // attack, about 48 frames at 48000 Hz, to avoid a click.
    const float shortest = s.start > 0 ? 0.001f : 0.0f;
    r.attack_frames = static_cast<uint32_t>(sr * std::max(s.attack, shortest));
    r.hold_frames = static_cast<uint32_t>(sr * s.hold);
  }
}

void Breaker::set_params(const ParamMap& params) noexcept {
  assign_params(params_, params);
  apply_kit_params();
}

void Breaker::apply_kit_params() noexcept {
  for (std::size_t i = 0; i < kKitRows; ++i) kit_values_[i] = static_cast<float>(base_.param(params_, i));
  const float level = kit_values_[kitp::level_db];
  // Until the first block there is nothing to ramp from, so the gain is set outright. Later
  // changes are ramped over a chunk in run_bus.
  if (!has_processed_) out_gain_ = db_to_gain(level);
  const double glue = kit_values_[kitp::glue];
  // More glue lowers the threshold and raises the makeup together: 0.5 gives -13 dB and 2.5 dB.
  // run_bus divides the same glue * 5 out of its meter reading, so the two places must change
  // together.
  glue_.set_params(glue_params_.fill({{"threshold_db", glue * -22 - 2},
                                      {"ratio", kit_values_[kitp::glue] > 0.6f ? 4.0 : 2.0},
                                      {"attack_ms", 10},
                                      {"auto_release", 1},
                                      {"makeup_db", glue * 5},
                                      {"mix", 1},
                                      {"sc_hpf_hz", 60}}));
  const double size = kit_values_[kitp::room_size];
  // The mix is fully wet because the room works on separate send buffers, and run_bus adds its
  // output to the dry signal.
  room_.set_params(room_params_.fill({{"algo", 3},
                                      {"size", size},
                                      {"decay_s", kit_values_[kitp::room_decay_s]},
                                      {"predelay_ms", size * 16 + 4},
                                      {"low_cut", 180},
                                      {"high_cut", 9000},
                                      {"damping", 0.45},
                                      {"mix", 1},
                                      {"width", 1},
                                      {"early", 0.55},
                                      {"mod_depth", 0.15}}));
}

// A kit that was not installed when the text came may have been installed since.
bool Breaker::retry_state() const noexcept {
  // True only while a saved state has no load spec and the set of installs has changed since
  // set_state last looked.
  return saved_state_ && !load_spec_ && library::install_generation() != seen_generation_;
}

void Breaker::set_state(std::optional<std::string_view> text) {
  slot_->kit.collect();  // kits the audio side let go of
  const uint64_t generation = library::install_generation();
  // The same text again is normally no work. It goes on only when its kit could not be resolved
  // before and something has been installed since.
  if (saved_state_ && text && *saved_state_ == *text) {
    if (load_spec_ || generation == seen_generation_) return;
  } else if (!saved_state_ && !text) {
    return;
  }
  seen_generation_ = generation;
  saved_state_ = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;

  const state::State st = state::State::parse(text);
  Base view;
  if (auto dir = resolve_dir(st))
    if (auto m = kit::manifest(*dir)) view = base(st, **m);
  view.raw = st.raw;
  raw_ = st.raw;
  any_solo_ = false;
  for (std::size_t note = 0; note < 128; ++note) {
    const PadSetup s =
        PadSetup::from_params(st.pad_over(static_cast<uint8_t>(note), view.pad(static_cast<uint8_t>(note))));
    pad_setups_[note] = s;
    any_solo_ = any_solo_ || s.solo;
    PadStrip& strip = pad_strips_[note];
    // Parameters go out only when they differ from the last ones sent, so setting one pad leaves
    // the running compressors of the others alone. While the compressor is off nothing is sent,
    // and comp_sent keeps the older values.
    if (s.comp_on && s.comp != strip.comp_sent) {
      strip.comp_sent = s.comp;
      strip.comp.set_params(ParamBuf().fill({{"threshold_db", s.comp[0]},
                                             {"ratio", s.comp[1]},
                                             {"attack_ms", s.comp[2]},
                                             {"release_ms", s.comp[3]},
                                             {"makeup_db", s.comp[4]},
                                             {"knee_db", 4.0},
                                             {"mix", 1.0}}));
    }
    if ((s.trans[0] != 0 || s.trans[1] != 0) && s.trans != strip.trans_sent) {
      strip.trans_sent = s.trans;
      strip.transient.set_params(ParamBuf().fill({{"attack_db", s.trans[0]}, {"sustain_db", s.trans[1]}}));
    }
  }
  // The per-frame factors derive from pad_setups_, so this must come after the loop that fills
  // them.
  rate_setups();
  // The mic table: the view's mics, then the user's, at most 8.
  std::vector<std::string> names;
  // The view's names come first, so when there are more than 8 mics it is the ones only the user's
  // state names that are cut off.
  for (const auto& [name, v] : view.mics) names.push_back(name);
  for (const auto& [name, v] : st.mics)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  mic_count_ = std::min<std::size_t>(names.size(), 8);
  for (std::size_t i = 0; i < mic_count_; ++i) {
    auto it = view.mics.find(names[i]);
    const MicValues m = st.mic_over(names[i], it == view.mics.end() ? MicValues{0, 0, 0} : it->second);
    const float gain = m[2] > 0.5 ? 0.0f : db_to_gain(m[0]);
    const auto pan = pan_law(m[1]);
    mic_table_[i] = {kit::name_hash(names[i]), gain * pan[0], gain * pan[1]};
  }
  map_mic_gains();
  // The view is moved only now, after its last lookup in the mic loop. apply_kit_params reads its
  // values through base_ and so has to follow.
  base_ = std::move(view);
  apply_kit_params();

  auto spec = spec_for(st, sample_rate_);
  if (!spec) {
    if (st.kit_id)
      library::ensure_download(*st.kit_id);
    else if (auto id = kit_id_of(st))
      library::ensure_download(*id);
    if (!load_spec_ && slot_->key.load(std::memory_order_acquire) != 0) return;
    load_spec_.reset();
    request_kit();
    return;
  }
  // A state that changes only pads, mics or mixing asks for the same kit. The request is then left
  // alone, and the kit that is loading or playing stays.
  if (load_spec_ && load_spec_->same_request(*spec) && slot_->key.load(std::memory_order_acquire) != 0)
    return;
  load_spec_ = std::move(spec);
  request_kit();
}

void Breaker::request_kit() {
  if (!load_spec_) {
    // Key 0 means that no kit is wanted; process and wait_loaded both read it that way.
    slot_->key.store(0, std::memory_order_release);
    slot_->kit.publish(nullptr);
    return;
  }
  load_spec_->sample_rate = sample_rate_;
  const uint64_t key = load_spec_->key();
  // The wanted key is stored before the request, because wait_loaded and the status in process
  // judge by it. If the kit is neither ready nor failed, nothing is published here and the present
  // kit goes on playing.
  slot_->key.store(key, std::memory_order_release);
  const kit::Status status = kit::request(*load_spec_, slot_);
  if (const auto* r = std::get_if<kit::Ready>(&status))
    slot_->kit.publish(r->kit);
  else if (std::holds_alternative<kit::Failed>(status))
    slot_->kit.publish(nullptr);
  if (offline_) wait_loaded(60);
}

bool Breaker::wait_loaded(double seconds) {
  const uint64_t key = slot_->key.load(std::memory_order_acquire);
  if (key == 0) return true;
  const kit::Status st = kit::wait(key, std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
  const auto* r = std::get_if<kit::Ready>(&st);
  if (r == nullptr) return false;
  // Another kit may have been asked for during the wait. Publishing only under an unchanged key
  // keeps the late one from replacing it.
  if (slot_->key.load(std::memory_order_acquire) == key) slot_->kit.publish(r->kit);
  return true;
}

void Breaker::set_offline(bool offline) noexcept {
  offline_ = offline;
  if (offline) wait_loaded(60);
}

std::shared_ptr<tap::FxTap> Breaker::tap() noexcept { return tap_; }

void Breaker::reset() noexcept {
  for (Voice& v : voices_) {
    v.active = false;
    v.lp_state.fill(0);
    v.hp_state.fill(0);
  }
  for (PadStrip& s : pad_strips_) {
    s.eq_running = false;
    s.drive_ready = false;
    s.comp.reset();
    s.transient.reset();
  }
  parallel_.reset();
  glue_.reset();
  drive_ready_ = false;
  // All voices were stopped above, so none reads the fading kit when it is let go.
  drop_previous();
  room_.reset();
  room_tail_ = 0;
  out_gain_ = db_to_gain(kit_values_[kitp::level_db]);
}

std::size_t Breaker::active_voices() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

float Breaker::longest_silent_gap() const noexcept {
  // A negative result means that voices are still sounding, so there is no silence to measure.
  if (active_voices() > 0) return -1.0f;
  // The room runs while it is up and until its tail has had time to ring out.
  const bool room = !raw_ && (kit_values_[kitp::room] > 0.0005f || room_tail_ != 0);
  return room ? room_.longest_silent_gap() : 0.0f;
}

void Breaker::map_mic_gains() noexcept {
  if (!kit_) return;
  const std::size_t n = std::min<std::size_t>(kit_->mic_hashes.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    // A mic that the table does not name plays at unity. Matching goes by name hash, since the
    // order of mics in the kit and in the table may differ.
    mic_gains_[i] = {1, 1};
    for (std::size_t e = 0; e < mic_count_; ++e)
      if (mic_table_[e].hash == kit_->mic_hashes[i]) {
        mic_gains_[i] = {mic_table_[e].left, mic_table_[e].right};
        break;
      }
  }
}

// ---- the kit swap and the block ----

void Breaker::swap_kit() noexcept {
  // Read before take(), which retires the kit that was fading. Afterwards there would be no
  // telling whether voices still depended on it.
  const kit::Kit* had_fading = previous_kit_;
  if (!slot_->kit.take()) return;
  // The kit that faded so far is retired by the take: its voices stop now.
  if (had_fading)
    for (Voice& v : voices_)
      if (v.active && v.old_kit) v.active = false;
  const float rate = 1.0f / std::max(0.008f * sample_rate_, 1.0f);
  for (Voice& v : voices_)
    if (v.active) {
      // Whatever still sounds now belongs to the outgoing kit and fades over 8 ms, 384 frames at
      // 48000 Hz. Taking the larger rate lets a voice that was already fading faster keep its
      // pace. The voices of the kit before that must be stopped first, as they carry the same
      // mark.
      v.old_kit = true;
      v.fade_rate = std::max(v.fade_rate, rate);
    }
  previous_kit_ = slot_->kit.fading();
  kit_ = slot_->kit.current();
  map_mic_gains();
}

void Breaker::drop_previous() noexcept {
  slot_->kit.drop_fading();  // the engine side frees it
  previous_kit_ = slot_->kit.fading();
}

void Breaker::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  has_processed_ = true;
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  swap_kit();
  const std::size_t frames = std::min(left.size(), right.size());
  std::size_t ev = 0;
  // The second condition lets an empty block through once, so that its events are still handled.
  for (std::size_t start = 0; start < frames || (start == 0 && frames == 0); start += kChunk) {
    const std::size_t n = std::min(kChunk, frames - start);
    const bool last = start + n >= frames;
    std::fill_n(send_l_.begin(), n, 0.0f);
    std::fill_n(send_r_.begin(), n, 0.0f);
    std::size_t at = 0;
    while (ev < ctx.events.size()) {
      const MidiEvent& e = ctx.events[ev];
      // The last chunk takes every remaining event, even one whose offset lies past the block, and
      // the clamp below places it at the end.
      if (!last && e.offset >= start + n) break;
      // An event 40 frames into the chunk makes the voices render 40 frames first, then takes
      // effect, and the rest is rendered after it. Events are expected in order of offset: one
      // that lies before the current place is handled at once, without going back.
      const std::size_t pos = std::clamp<std::size_t>(e.offset < start ? 0 : e.offset - start, 0, n);
      if (pos > at) {
        render_voices(left.data() + start + at, right.data() + start + at, pos - at, at);
        at = pos;
      }
      handle(e);
      ++ev;
    }
    if (n > at) render_voices(left.data() + start + at, right.data() + start + at, n - at, at);
    run_bus(left.data() + start, right.data() + start, n, ctx);
    if (frames == 0) break;
  }
  // Per note: the hit levels in the first ring, the pad compressors' gain reduction in the
  // second.
  tap_->ring(0).write(pad_level_);
  tap_->ring(1).write(pad_reduction_);
  pad_level_.fill(0);
  pad_reduction_.fill(0);
  tap_->set_bin(0, glue_reduction_);
  // The output peaks rise from what a reader left (it takes each by swapping it with 0).
  tap_->set_bin(1, std::max(tap_->bin(1), peak_l_));
  tap_->set_bin(2, std::max(tap_->bin(2), peak_r_));
  peak_l_ = peak_r_ = 0;
  tap_->set_bin(3, static_cast<float>(active_voices()));
  const uint64_t key = slot_->key.load(std::memory_order_acquire);
  // 1 when the playing kit is the wanted one, 0.5 while a wanted kit is not yet playing, 0 when
  // none is wanted.
  tap_->set_bin(4, kit_ && kit_->key == key && key != 0 ? 1.0f : key != 0 ? 0.5f : 0.0f);
}

// ---- note events and voice allocation ----

void Breaker::handle(const MidiEvent& e) noexcept {
  // The channel bits are dropped, so notes and controllers act alike on every MIDI channel. A
  // note-on with velocity 0 counts as a note-off.
  const uint8_t status = e.data[0] & 0xF0;
  if (status == 0x90 && e.data[2] > 0) {
    note_on(e.data[1], e.data[2]);
  } else if (status == 0x80 || status == 0x90) {
    note_off(e.data[1]);
  } else if (status == 0xB0 && e.data[1] == 120) {
    // All sound off fades each voice within 4 ms, whatever its pad's settings.
    for (Voice& v : voices_)
      if (v.active) v.fade_rate = std::max(v.fade_rate, 1.0f / (0.004f * sample_rate_));
  } else if (status == 0xB0 && e.data[1] == 123) {
    // All notes off acts like letting go of every key, so only gated pads enter their release and
    // the others ring out.
    for (Voice& v : voices_)
      if (v.active && pad_setups_[v.note].gated && v.stage != 3) v.stage = 3;
  }
}

int Breaker::pad_index(uint8_t note) const noexcept {
  if (!kit_) return -1;
  note &= 0x7F;
  int idx = kit_->note_pad[note];
  if (idx < 0 && note >= 35 && note <= 59 && kGmNeighbour[note - 35] != 0)
    idx = kit_->note_pad[kGmNeighbour[note - 35]];
  return idx;
}

int Breaker::group_of(uint8_t note, int pad) const noexcept {
  // A setting of -1 defers to the group stored in the kit. A result of 0 means no group, so the
  // kit's own group 0 is moved to 100 to remain a real one.
  const int32_t c = pad_setups_[note].choke;
  if (c == -1) {
    if (!kit_ || pad < 0 || static_cast<std::size_t>(pad) >= kit_->pads.size()) return 0;
    const auto& kc = kit_->pads[static_cast<std::size_t>(pad)].choke;
    if (!kc) return 0;
    return *kc == 0 ? 100 : static_cast<int>(*kc);
  }
  return c;
}

float Breaker::uniform() noexcept {
  // Humanising and random round robins draw from this one sequence, so turning one on changes what
  // the other gets.
  random_ = xorshift(random_);
  return unipolar(random_);
}

void Breaker::note_on(uint8_t in_note, uint8_t velocity) noexcept {
  const int pad_i = pad_index(in_note);
  if (pad_i < 0) return;
  const kit::Pad& pad = kit_->pads[static_cast<std::size_t>(pad_i)];
  if (pad.layers.empty()) return;
  // The pad's own note, not the one played, selects setup, strip and round robins. Two keys that
  // reach the same pad therefore share them, and note_off maps its note the same way.
  const uint8_t note = pad.note & 0x7F;
  const PadSetup& s = pad_setups_[note];
  uint32_t delay = 0;
  // The delay is a random part of the set time: 10 ms at 48000 Hz gives up to 480 frames. At
  // amount 1 the velocity below moves by up to 24 steps either way and is clamped to 1..127, so a
  // hit never turns into velocity 0.
  if (kit_values_[kitp::humanize_ms] > 0)
    delay = static_cast<uint32_t>(sample_rate_ * kit_values_[kitp::humanize_ms] * uniform() * 0.001f);
  int vel = velocity;
  if (kit_values_[kitp::humanize_vel] > 0)
    vel = static_cast<int>(
        std::round(vel + kit_values_[kitp::humanize_vel] * (2.0f * uniform() - 1.0f) * 24.0f));
  vel = std::clamp(vel, 1, 127);
  // Velocity layer, and the neighbour while crossfading. A layer without round robins (the
  // loader never builds one) has nothing to play: the hit is ignored.
  const auto& layers = pad.layers;
  const auto [L, nb, count, gain_a, gain_b] = pick_layers(pad, vel);
  if (layers[L].rrs.empty() || (count == 2 && layers[nb].rrs.empty())) return;

  // Choke: a hit cuts other pads of its group within 2.5 ms.
  if (const int group = group_of(note, pad_i); group != 0) choke(note, group);
  // At most 3 sounding voices per pad, and the polyphony.
  limit_voices(note);
  // Choking and limiting come first, so the search for a slot already sees the lower fade gains
  // only of voices faded earlier; neither step frees a slot by itself.
  const std::size_t rec = voice_for_hit();
  const uint16_t rr_a = pick_round_robin(pad, note, L);
  const uint16_t rr_b = count == 2 ? pick_round_robin(pad, note, nb) : 0;
  Voice& v = voices_[rec];
  // Velocity is measured against the top of its layer, because a softer layer is already a softer
  // recording. With full sensitivity, velocity 64 gives about 0.44 in a layer that ends at 127 but
  // 1 in a layer that ends at 64. Sensitivity 0 always gives 1.
  const float top = std::max<float>(layers[L].vel[1], 1.0f);
  v = Voice{};
  v.vel_gain = std::pow(std::min(static_cast<float>(vel) / top, 1.0f), 1.2f * s.vel_sens);
  double end = layers[L].rrs[rr_a].seconds;
  if (count == 2) end = std::max(end, layers[nb].rrs[rr_b].seconds);
  v.end = std::max(end, 0.0);
  v.age = ++note_count_;
  v.gain_a = gain_a;
  v.gain_b = gain_b;
  v.pos = s.start;
  v.step = s.ratio / sample_rate_;
  v.layer_a = static_cast<uint16_t>(L);
  v.layer_b = static_cast<uint16_t>(nb);
  v.rr_a = rr_a;
  v.rr_b = rr_b;
  v.delay = delay;
  v.fade_gain = 1;
  const bool silent = s.mute || (any_solo_ && !s.solo);
  // Gains and filter factors start at their targets. Only later changes of level, pan, mute or
  // solo glide, so the start of a hit is not softened.
  v.gains = silent ? std::array<float, 2>{0, 0}
                   : std::array<float, 2>{s.pan_gains[0] * s.level, s.pan_gains[1] * s.level};
  v.lp_g = rated_[note].lp_target;
  v.hp_g = rated_[note].hp_target;
  v.pad = static_cast<uint16_t>(pad_i);
  v.note = note;
  v.layers = count;
  v.active = true;
  // Wrapping well below 2 to the 24th keeps the count exact when it is stored as a float, so each
  // hit shows a new value.
  hit_count_ = (hit_count_ + 1) % 1000000;
  tap_->set_bin(5, note);
  tap_->set_bin(6, static_cast<float>(L));
  tap_->set_bin(7, rr_a);
  tap_->set_bin(8, static_cast<float>(hit_count_));
}

void Breaker::choke(uint8_t note, int group) noexcept {
  // 120 frames at 48000 Hz. Voices of the same note are left to limit_voices, and those of the old
  // kit are already fading and hold pad indexes of another kit.
  const float rate = 1.0f / std::max(0.0025f * sample_rate_, 1.0f);
  for (Voice& v : voices_)
    if (v.active && !v.old_kit && v.note != note && group_of(v.note, v.pad) == group)
      v.fade_rate = std::max(v.fade_rate, rate);
}

void Breaker::limit_voices(uint8_t note) noexcept {
  const float fade4 = 1.0f / std::max(0.004f * sample_rate_, 1.0f);
  // At most 3 sounding voices per pad: all but the two newest fade.
  {
    std::array<std::size_t, kVoices> same{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < kVoices; ++i)
      if (voices_[i].active && !voices_[i].old_kit && voices_[i].note == note && voices_[i].fade_rate == 0)
        same[count++] = i;
    if (count >= 3) {
      std::sort(same.begin(), same.begin() + static_cast<std::ptrdiff_t>(count),
                [&](std::size_t a, std::size_t b) {
                  return voices_[a].age != voices_[b].age ? voices_[a].age < voices_[b].age : a < b;
                });
      // The new hit will be the third voice. With ages 5, 8 and 9 sounding, only 5 fades.
      for (std::size_t k = 0; k + 2 < count; ++k)
        voices_[same[k]].fade_rate = std::max(voices_[same[k]].fade_rate, fade4);
    }
  }
  // Polyphony: the quietest sounding voice fades.
  {
    std::size_t sounding = 0;
    int quietest = -1;
    for (std::size_t i = 0; i < kVoices; ++i) {
      const Voice& v = voices_[i];
      if (!v.active || v.fade_rate > 0) continue;
      ++sounding;
      if (quietest < 0) {
        quietest = static_cast<int>(i);
        continue;
      }
      const Voice& q = voices_[static_cast<std::size_t>(quietest)];
      const float a = v.env * v.vel_gain, b = q.env * q.vel_gain;
      if (a < b || (a == b && v.age < q.age)) quietest = static_cast<int>(i);
    }
    // One voice makes room for the new one, on a tie the older. Voices given a fade in the step
    // above no longer count as sounding, so a hit does not pay twice.
    if (quietest >= 0 && sounding >= static_cast<std::size_t>(kit_values_[kitp::polyphony])) {
      Voice& q = voices_[static_cast<std::size_t>(quietest)];
      q.fade_rate = std::max(q.fade_rate, fade4);
    }
  }
}

std::size_t Breaker::voice_for_hit() const noexcept {
  std::size_t rec = kVoices;
  for (std::size_t i = 0; i < kVoices; ++i)
    if (!voices_[i].active) {
      rec = i;
      break;
    }
  // With every slot taken, the voice with the lowest envelope and fade is overwritten on the spot,
  // without a fade of its own.
  if (rec == kVoices) {
    rec = 0;
    for (std::size_t i = 1; i < kVoices; ++i)
      if (voices_[i].env * voices_[i].fade_gain < voices_[rec].env * voices_[rec].fade_gain) rec = i;
  }
  return rec;
}

Breaker::LayerPick Breaker::pick_layers(const kit::Pad& pad, int vel) const noexcept {
  const auto& layers = pad.layers;
  LayerPick pick;
  std::size_t& L = pick.layer;
  L = layers.size();
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].vel[0] <= vel && vel <= layers[i].vel[1]) {
      L = i;
      break;
    }
  // A velocity outside every range takes the first layer if it lies below that one, otherwise the
  // last. The caller has already turned away pads without layers, which front() could not handle.
  if (L == layers.size()) L = vel < layers.front().vel[0] ? 0 : layers.size() - 1;
  pick.neighbour = L;
  const float xf = kit_values_[kitp::layer_xfade];
  if (xf > 0.5f) {
    const float v = static_cast<float>(vel);
    float t = -1;
    if (L > 0 && v - (layers[L].vel[0] - 0.5f) < xf / 2) {
      pick.neighbour = L - 1;
      // The border lies half a step below the layer's first velocity. With a width of 8 and a
      // layer starting at 64, velocity 64 is 0.5 above the border, so t is 0.5625 and the gains
      // are 0.75 and 0.66. Their squares add up to 1, which keeps the loudness even across the
      // fade.
      t = std::clamp((v - (layers[L].vel[0] - 0.5f)) / xf + 0.5f, 0.0f, 1.0f);
    } else if (L + 1 < layers.size() && (layers[L].vel[1] + 0.5f) - v < xf / 2) {
      pick.neighbour = L + 1;
      t = std::clamp(((layers[L].vel[1] + 0.5f) - v) / xf + 0.5f, 0.0f, 1.0f);
    }
    if (t >= 0) {
      pick.count = 2;
      pick.gain_a = std::sqrt(t);
      pick.gain_b = std::sqrt(1 - t);
    }
  }
  return pick;
}

uint16_t Breaker::pick_round_robin(const kit::Pad& pad, uint8_t note, std::size_t layer) noexcept {
  const PadSetup& s = pad_setups_[note];
  const std::size_t n = pad.layers[layer].rrs.size();
  // Each note and layer has its own counter, except that layers from index 15 on share the last
  // one.
  uint16_t& counter = rr_counter_[note][std::min<std::size_t>(layer, 15)];
  uint16_t& lastp = rr_last_[note][std::min<std::size_t>(layer, 15)];
  uint16_t r = 0;
  if (n < 2) {
    r = 0;
  } else if (s.hit > 0) {
    r = static_cast<uint16_t>(std::min<std::size_t>(s.hit - 1u, n - 1));
  } else if (kit_values_[kitp::rr_mode] > 0.5f) {
    const std::size_t p = lastp;
    // Draws from the n - 1 round robins other than the last one by stepping over it. With 4 of
    // them and 1 played last, x = 0, 1, 2 becomes 0, 2, 3. The remainder guards against rounding
    // up to n - 1.
    const std::size_t x = static_cast<std::size_t>(uniform() * static_cast<float>(n - 1)) % (n - 1);
    r = static_cast<uint16_t>(x < std::min(p, n) ? x : std::min(x + 1, n - 1));
  } else {
    // The counter outlives a kit change and may lie beyond this layer's size, so it is wrapped
    // before use.
    r = static_cast<uint16_t>(counter % n);
    counter = r == n - 1 ? 0 : static_cast<uint16_t>(r + 1);
  }
  lastp = r;
  return r;
}

void Breaker::note_off(uint8_t in_note) noexcept {
  const int pad_i = pad_index(in_note);
  if (pad_i < 0) return;
  const uint8_t note = kit_->pads[static_cast<std::size_t>(pad_i)].note & 0x7F;
  if (!pad_setups_[note].gated) return;
  for (Voice& v : voices_)
    if (v.active && v.note == note && v.stage != 3) {
      v.stage = 3;
      v.env_count = 0;
    }
}

// ---- voice rendering ----

void Breaker::render_voices(float* left, float* right, std::size_t n, std::size_t offset) noexcept {
  const bool send = kit_values_[kitp::room] > 0.0005f && !raw_;
  std::array<bool, 128> done{};
  for (std::size_t i = 0; i < kVoices; ++i) {
    if (!voices_[i].active || done[voices_[i].note]) continue;
    const uint8_t note = voices_[i].note;
    // Voices of one note are summed and pass the strip together, so its filters and compressor run
    // once per span on the whole pad and not once per voice.
    done[note] = true;
    std::fill_n(scratch_l_.begin(), n, 0.0f);
    std::fill_n(scratch_r_.begin(), n, 0.0f);
    float amp = 0;
    for (std::size_t j = i; j < kVoices; ++j)
      if (voices_[j].active && voices_[j].note == note) amp = std::max(amp, render_voice(voices_[j], n));
    const float reduction = run_strip(note, n);
    pad_reduction_[note] = std::max(pad_reduction_[note], reduction);
    // amp holds no pad level yet, so it is multiplied in here, capped at 1.5 for the display.
    pad_level_[note] = std::max(pad_level_[note], amp * std::min(pad_setups_[note].level, 1.5f));
    for (std::size_t k = 0; k < n; ++k) {
      left[k] += scratch_l_[k];
      right[k] += scratch_r_[k];
    }
    const float share = pad_setups_[note].room;
    if (send && share > 0)
      for (std::size_t k = 0; k < n; ++k) {
        // The sends cover the whole chunk and need the offset, while left and right were already
        // moved on by the caller.
        send_l_[offset + k] += scratch_l_[k] * share;
        send_r_[offset + k] += scratch_r_[k] * share;
      }
  }
  if (previous_kit_ &&
      std::none_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active && v.old_kit; }))
    drop_previous();
}

float Breaker::render_voice(Voice& v, std::size_t n) noexcept {
  // A voice marked old keeps reading the kit it started on. Its pad index means nothing in the new
  // one.
  const kit::Kit* k = v.old_kit ? previous_kit_ : kit_;
  if (k == nullptr || v.pad >= k->pads.size()) {
    v.active = false;
    return 0;
  }
  const kit::Pad& pad = k->pads[v.pad];
  const PadSetup& s = pad_setups_[v.note];
  const bool silent = s.mute || (any_solo_ && !s.solo);
  const std::array<float, 2> target =
      silent ? std::array<float, 2>{0, 0}
             : std::array<float, 2>{s.pan_gains[0] * s.level, s.pan_gains[1] * s.level};
  const Rated& rt = rated_[v.note];
  Taps taps;
  const std::size_t tap_count = gather_taps(*k, pad, v, mic_gains_, taps);
  // Humanise delay: whole silent stretches are skipped.
  std::size_t first = 0;
  if (v.delay > 0) {
    // With a delay of 100 and spans of 64 frames, the first span is wholly silent and leaves 36,
    // so the voice starts at frame 36 of the second.
    first = std::min<std::size_t>(v.delay, n);
    v.delay -= static_cast<uint32_t>(first);
  }
  // Frames before the position passes the end; the sources of all of them are read tap by
  // tap first, then shaped frame by frame.
  std::size_t m = 0;
  if (first < n && v.pos < v.end) {
    // Rounding up counts each frame whose position still lies before the end: 10.2 steps left
    // means 11 frames, 0 to 10. The comparison is made in double first, so a huge count is never
    // converted to an integer.
    const double left = (v.end - v.pos) / v.step;
    m = left >= static_cast<double>(n - first) ? n - first : static_cast<std::size_t>(std::ceil(left));
  }
  // Also true when the position had already passed the end and m is 0, which stops the voice. A
  // voice still waiting out its delay is not ended.
  const bool ends = first < n && m < n - first;
  float* src_l = src_l_.data();
  float* src_r = src_r_.data();
  std::fill_n(src_l, m, 0.0f);
  std::fill_n(src_r, m, 0.0f);
  const double pos0 = v.pos;
  read_sources(taps, tap_count, s.reverse, pos0, v.step, m, src_l, src_r);
  // Shaping runs in three passes over the span, each doing per frame exactly the arithmetic
  // of one frame-by-frame loop (so the output is the same to the bit): the filters in place
  // on the sources, the envelope and gain glide into per-frame factors, then one
  // branch-free mix into the output. A voice that ends inside the span is dropped, so the
  // filters running past its last frame change nothing that is heard.
  Shape shape{v.env, v.fade_gain, v.lp_g, v.hp_g, v.env_count, v.stage, v.gains, v.lp_state, v.hp_state};
  // The last two entries of the braced list are separate comparisons, lowpass below 19990 and
  // highpass above 20.5, which say whether each filter is wanted.
  filter_sources(
      shape,
      {rt.lp_target, rt.hp_target, lp_open_, hp_closed_, s.damping, s.lowpass<19990.0f, s.highpass> 20.5f},
      src_l, src_r, m);
  float* amp = amp_.data();
  float* glide_l = glide_l_.data();
  float* glide_r = glide_r_.data();
  const bool gliding = shape.gains != target;
  bool alive = true;
  const std::size_t done = shape_levels(
      shape,
      {rt.attack_frames, rt.hold_frames, rt.decay, rt.release, v.fade_rate, v.vel_gain, smooth_, target},
      gliding, amp, glide_l, glide_r, m, alive);
  const float peak = mix_into(src_l, src_r, amp, glide_l, glide_r, gliding, shape.gains, done,
                              scratch_l_.data() + first, scratch_r_.data() + first);
  if (done > 0) v.pos = pos0 + static_cast<double>(done) * v.step;
  v.env = shape.env;
  v.fade_gain = shape.fade_gain;
  v.lp_g = shape.lp_g;
  v.hp_g = shape.hp_g;
  v.env_count = shape.env_count;
  v.stage = shape.stage;
  v.gains = shape.gains;
  v.lp_state = shape.lps;
  v.hp_state = shape.hps;
  if (!alive) v.active = false;
  if (ends) v.active = false;  // the position passed the end inside this span
  // Once both integrators of a channel have all but died away they are set to exactly zero, so
  // that silence does not leave tiny values circulating.
  for (std::size_t p = 0; p < 4; p += 2) {
    if (std::fabs(v.lp_state[p]) < 1e-18f && std::fabs(v.lp_state[p + 1]) < 1e-18f)
      v.lp_state[p] = v.lp_state[p + 1] = 0;
    if (std::fabs(v.hp_state[p]) < 1e-18f && std::fabs(v.hp_state[p + 1]) < 1e-18f)
      v.hp_state[p] = v.hp_state[p + 1] = 0;
  }
  return peak;
}

// ---- the pad chain ----

float Breaker::run_strip(uint8_t note, std::size_t n) noexcept {
  PadStrip& st = pad_strips_[note];
  const PadSetup& s = pad_setups_[note];
  float* l = scratch_l_.data();
  float* r = scratch_r_.data();
  // Raw kits skip the whole strip. Dropping the flags means that equaliser and drive start clean
  // should processing come back.
  if (raw_) {
    st.eq_running = false;
    st.drive_ready = false;
    return 0;
  }
  BlockCtx ctx;
  ctx.sample_rate = sample_rate_;
  if (s.eq_on || st.eq_running) {
    bool changed = false;
    if (!st.eq_running) {
      // The equaliser starts flat: frequencies and widths jump to their settings while the gains
      // begin at 0 and glide up, so switching it on does not click.
      st.eq_now = s.eq;
      for (int g : {1, 3, 6, 9}) st.eq_now[static_cast<std::size_t>(g)] = 0;
      for (std::size_t b = 0; b < 4; ++b) {
        st.eq_left[b].clear();
        st.eq_right[b].clear();
      }
      changed = true;
    }
    for (std::size_t i = 0; i < 10; ++i) {
      const float t = s.eq[i], now = st.eq_now[i];
      // Each call covers 35 percent of the distance left: a gain going to 6 dB passes 2.1 and then
      // 3.47. Once within a thousandth of the target it snaps, and from then on the coefficients
      // are not computed again.
      if (std::fabs(t - now) > 0.001f * std::max(std::fabs(t), 1.0f)) {
        st.eq_now[i] = now + 0.35f * (t - now);
        changed = true;
      } else if (now != t) {
        st.eq_now[i] = t;
        changed = true;
      }
    }
    if (changed) {
      const auto& e = st.eq_now;
      for (std::size_t b = 0; b < 4; ++b) {
        const float gain = e[b == 0 ? 1 : b == 1 ? 3 : b == 2 ? 6 : 9];
        Biquad& bl = st.eq_left[b];
        Biquad& br = st.eq_right[b];
        if (std::fabs(gain) < 0.005f) {
          pass(bl);
          pass(br);
          continue;
        }
        // The states of both sides are put back after the new coefficients are in, because copying
        // left to right would otherwise also hand the left channel's history to the right.
        const float s1 = bl.s1, s2 = bl.s2, t1 = br.s1, t2 = br.s2;
        if (b == 0)
          bl.set(BiquadKind::LowShelf, sample_rate_, e[0], 0.7f, gain);
        else if (b == 3)
          bl.set(BiquadKind::HighShelf, sample_rate_, e[8], 0.7f, gain);
        else if (b == 1)
          bell(bl, sample_rate_, e[2], e[4], gain);
        else
          bell(bl, sample_rate_, e[5], e[7], gain);
        br = bl;
        bl.s1 = s1;
        bl.s2 = s2;
        br.s1 = t1;
        br.s2 = t2;
      }
    }
    // After all gains are set to 0 the equaliser keeps running until they have glided down, so
    // switching it off is as smooth as switching it on.
    st.eq_running = s.eq_on || std::fabs(st.eq_now[1]) > 0.005f || std::fabs(st.eq_now[3]) > 0.005f ||
                    std::fabs(st.eq_now[6]) > 0.005f || std::fabs(st.eq_now[9]) > 0.005f;
    for (std::size_t b = 0; b < 4; ++b) {
      st.eq_left[b].process({l, n});
      st.eq_right[b].process({r, n});
      st.eq_left[b].settle();
      st.eq_right[b].settle();
    }
  }
  float reduction = 0;
  if (s.comp_on) {
    const float before = peak_of(l, r, n);
    st.comp.process({l, n}, {r, n}, ctx);
    const float after = peak_of(l, r, n);
    // The makeup gain is divided out, so the meter shows only what the compressor took away: equal
    // peaks before and after with 6 dB of makeup read as 6 dB. Near silence the ratio means
    // nothing and stays at 0.
    if (before > 1e-5f)
      reduction = std::max(20.0f * std::log10(std::max(before, 1e-9f)) -
                               20.0f * std::log10(std::max(after / db_to_gain(s.comp[4]), 1e-9f)),
                           0.0f);
  }
  if (s.trans[0] != 0 || s.trans[1] != 0) st.transient.process({l, n}, {r, n}, ctx);
  const float d = s.drive;
  if (d > 0.0005f) {
    // The oversamplers and the offset filter start empty whenever the drive comes on, so no
    // remains of an earlier hit leak in.
    if (!st.drive_ready) {
      st.os_left.set(2, sample_rate_);
      st.os_right.set(2, sample_rate_);
      st.os_left.clear();
      st.os_right.clear();
      st.dc = {};
      st.drive_ready = true;
    }
    const float k = 1 + 7 * d, norm = 1.0f / std::sqrt(k);
    const float R = 1.0f - 50.26548f / sample_rate_;
    color::Oversampler* os[2] = {&st.os_left, &st.os_right};
    float* ch[2] = {l, r};
    for (int c = 0; c < 2; ++c)
      for (std::size_t i = 0; i < n; ++i) {
        float out = 0;
        // Each input frame gives two inner samples. Both must go through downsample to keep its
        // history going, but only the first result is the output frame.
        for (std::uint64_t p = 0; p < 2; ++p) {
          const float u = os[c]->upsample(p, ch[c][i]);
          const float x = k * u;
          float w;
          switch (s.sat_type) {
            case 1:
              // The constant is tanh(0.25), so silence at the input stays at zero despite the
              // bias.
              w = std::tanh(x + 0.25f) - 0.2449187f;
              break;
            case 2:
              w = x >= 0 ? x / (1 + x) : x / (1 - 0.6f * x);
              break;
            case 3:
              w = std::clamp(x, -1.0f, 1.0f);
              break;
            default:
              w = std::tanh(x);
              break;
          }
          const float y = os[c]->downsample((1 - d) * u + d * w * norm);
          if (p == 0) out = y;
        }
        // Types 1 and 2 bend the two halves of a wave differently, which adds a constant offset;
        // for type 2, 1 becomes 0.5 but -1 becomes -0.625. This filter removes it. The symmetric
        // types need none.
        if (s.sat_type == 1 || s.sat_type == 2) {
          auto& dc = st.dc[static_cast<std::size_t>(c)];
          const float o = out - dc[0] + R * dc[1];
          dc[0] = out;
          dc[1] = o;
          out = o;
        }
        ch[c][i] = out;
      }
  } else {
    st.drive_ready = false;
  }
  return reduction;
}

// ---- the kit bus ----

void Breaker::run_bus(float* l, float* r, std::size_t n, const BlockCtx& ctx) noexcept {
  static constexpr float kFreq[4] = {90, 450, 3500, 10000};
  static constexpr float kSlope[4] = {1.4f, 1.8f, 1.6f, 1.4f};
  const std::size_t rows[4] = {kitp::bus_low_db, kitp::bus_mid_db, kitp::bus_presence_db, kitp::bus_air_db};
  bool any = false;
  for (std::size_t b = 0; b < 4; ++b) {
    const float t = raw_ ? 0 : kit_values_[rows[b]];
    // Testing the current gain as well keeps the bands running while they glide back to 0, as they
    // also do when the state turns raw.
    any = any || std::fabs(t) > 0.005f || std::fabs(bus_gain_[b]) > 0.005f;
  }
  if (any) {
    bool changed = false;
    for (std::size_t b = 0; b < 4; ++b) {
      const float t = raw_ ? 0 : kit_values_[rows[b]];
      float& g = bus_gain_[b];
      const float before = g;
      // The same 35 percent glide as in the pad strips, taken once per chunk.
      g = std::fabs(t - g) < 0.01f ? t : g + 0.35f * (t - g);
      changed = changed || g != before;
    }
    if (changed)
      for (std::size_t b = 0; b < 4; ++b) {
        if (std::fabs(bus_gain_[b]) < 0.005f) {
          pass(bus_left_[b]);
          pass(bus_right_[b]);
          continue;
        }
        const float s1 = bus_left_[b].s1, s2 = bus_left_[b].s2, t1 = bus_right_[b].s1, t2 = bus_right_[b].s2;
        bus_band(bus_left_[b], static_cast<int>(b), sample_rate_, kFreq[b], kSlope[b], bus_gain_[b]);
        bus_right_[b] = bus_left_[b];
        bus_left_[b].s1 = s1;
        bus_left_[b].s2 = s2;
        bus_right_[b].s1 = t1;
        bus_right_[b].s2 = t2;
      }
    for (std::size_t b = 0; b < 4; ++b) {
      bus_left_[b].process({l, n});
      bus_right_[b].process({r, n});
      bus_left_[b].settle();
      bus_right_[b].settle();
    }
  }
  glue_reduction_ = 0;
  if (!raw_) {
    const float p = kit_values_[kitp::parallel];
    if (p > 0.0005f) {
      // The compressor works on a copy, so the dry signal keeps its transients and the squeezed
      // one is added beneath it at up to half level.
      std::copy_n(l, n, copy_l_.begin());
      std::copy_n(r, n, copy_r_.begin());
      parallel_.process({copy_l_.data(), n}, {copy_r_.data(), n}, ctx);
      for (std::size_t i = 0; i < n; ++i) {
        l[i] += 0.5f * p * copy_l_[i];
        r[i] += 0.5f * p * copy_r_[i];
      }
    }
    const float glue = kit_values_[kitp::glue];
    if (glue > 0.001f) {
      const float before = peak_of(l, r, n);
      glue_.process({l, n}, {r, n}, ctx);
      const float after = peak_of(l, r, n);
      if (before > 1e-4f)
        glue_reduction_ =
            std::fabs(std::min(20.0f * std::log10(std::max(after / db_to_gain(glue * 5), 1e-9f)) -
                                   20.0f * std::log10(std::max(before, 1e-9f)),
                               0.0f));
    }
  }
  const float room = raw_ ? 0 : kit_values_[kitp::room];
  // Keeps the count from before this chunk, so the chunk in which it runs out is still processed.
  // While the room is up, the count is reloaded with six seconds, 288000 frames at 48000 Hz.
  // longest_silent_gap reads it too.
  const uint64_t tail = room_tail_;
  if (room > 0.0005f)
    room_tail_ = static_cast<uint64_t>(6 * sample_rate_);
  else
    room_tail_ = room_tail_ > n ? room_tail_ - n : 0;
  if (!raw_ && (room > 0.0005f || tail != 0)) {
    room_.process({send_l_.data(), n}, {send_r_.data(), n}, ctx);
    for (std::size_t i = 0; i < n; ++i) {
      l[i] += 0.8f * room * send_l_[i];
      r[i] += 0.8f * room * send_r_[i];
    }
  }
  const float d = raw_ ? 0 : kit_values_[kitp::bus_drive];
  if (d > 0.0005f) {
    if (!drive_ready_) {
      drive_left_.set(4, sample_rate_);
      drive_right_.set(4, sample_rate_);
      drive_left_.clear();
      drive_right_.clear();
      drive_ready_ = true;
    }
    // Dividing by k again leaves quiet signals at their level and bends only loud ones: at full
    // drive k is 4 and the output cannot exceed 0.25.
    const float k = 1 + 3 * d;
    color::Oversampler* os[2] = {&drive_left_, &drive_right_};
    float* ch[2] = {l, r};
    for (int c = 0; c < 2; ++c)
      for (std::size_t i = 0; i < n; ++i) {
        float out = 0;
        for (std::uint64_t p = 0; p < 4; ++p) {
          const float y = os[c]->downsample(std::tanh(k * os[c]->upsample(p, ch[c][i])) / k);
          if (p == 0) out = y;
        }
        ch[c][i] = out;
      }
  } else {
    drive_ready_ = false;
  }
  const float target = db_to_gain(kit_values_[kitp::level_db]);
  float pl = 0, pr = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A straight ramp that reaches the target exactly on the chunk's last frame, where i + 1
    // equals n, so level changes make no steps.
    const float g = out_gain_ + static_cast<float>(i + 1) * (target - out_gain_) / static_cast<float>(n);
    l[i] *= g;
    r[i] *= g;
    pl = std::max(pl, std::fabs(l[i]));
    pr = std::max(pr, std::fabs(r[i]));
  }
  // An empty chunk has ramped nothing, so the old gain is kept for the next one to start from.
  if (n > 0) out_gain_ = target;
  peak_l_ = std::max(peak_l_, pl);
  peak_r_ = std::max(peak_r_, pr);
}

}  // namespace dsp::breaker::sampler
