#include "engine/dsp/color/retro.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/fast_trig.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/quad_biquad.h"
#include "engine/dsp/vector_math.h"
#include "engine/dsp/xorshift.h"

namespace dsp::color::retro {

namespace {

constexpr float kRoomSeconds[4] = {0.0137f, 0.0193f, 0.0239f, 0.0291f};

double frac(double x) noexcept { return x - std::floor(x); }

}  // namespace

Retro::Retro() : traces_(3, 1) {
  traces_.traces[0].reset = -std::numeric_limits<float>::infinity();  // pitch: the latest value
  for (Smoother* s : {&noise_, &wobble_, &distort_, &digital_, &space_, &magnetic_, &mix_, &output_, &bits_,
                      &rate_hz_, &gate_, &tone_})
    s->coef = 0.001f;
}

float Retro::draw() noexcept {
  random_ = xorshift(random_);
  return bipolar(random_);
}

void Retro::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  const std::size_t n = std::bit_ceil(std::max<std::size_t>(static_cast<std::size_t>(0.02f * rate_), 4));
  for (auto& line : lines_) line.assign(n, 0.0f);
  mask_ = n - 1;
  pos_ = 0;
  for (std::size_t k = 0; k < rooms_.size(); ++k) {
    rooms_[k].line.assign(std::max<std::size_t>(static_cast<std::size_t>(kRoomSeconds[k] * rate_), 1), 0.0f);
    rooms_[k].pos = 0;
  }
  centre_ = static_cast<std::uint32_t>(std::lround(0.006f * rate_));
  prev_delay_ = static_cast<float>(centre_);
  for (Channel& c : ch_) {
    c.surface.set(BiquadKind::BandPass, rate_, 2500.0f, 0.5f, 0.0f);
    c.rumble.set(BiquadKind::LowPass, rate_, 28.0f, 0.707f, 0.0f);
    c.hiss_hp.set(BiquadKind::HighPass, rate_, 1800.0f, 0.6f, 0.0f);
    c.hiss_shelf.set(BiquadKind::HighShelf, rate_, 7000.0f, 0.6f, 4.0f);
  }
  os_.set(2, rate_);
  for (Smoother* s :
       {&noise_, &wobble_, &distort_, &digital_, &space_, &magnetic_, &mix_, &output_, &bits_, &rate_hz_})
    s->set_time(0.025f, rate_);
  gate_.set_time(0.06f, rate_);
  tone_.set_time(0.025f, rate_ * 0.03125f);
  tone_designed_ = magnetic_designed_ = false;
  design_tone(tone_.current);
  design_magnetic(magnetic_.current);
  traces_.set_sample_rate(rate_);
}

void Retro::set_params(const ParamMap& params) noexcept {
  const float m = std::clamp(fx::read(params, "magnitude", 1.0f), 0.0f, 1.0f);
  const std::pair<Smoother*, std::pair<const char*, float>> modules[] = {
      {&noise_, {"noise", 0.15f}},    {&wobble_, {"wobble", 0.2f}}, {&distort_, {"distort", 0.15f}},
      {&digital_, {"digital", 0.0f}}, {&space_, {"space", 0.1f}},   {&magnetic_, {"magnetic", 0.2f}}};
  for (const auto& [s, key] : modules)
    s->set_target(std::clamp(fx::read(params, key.first, key.second), 0.0f, 1.0f) * m);
  noise_type_ = static_cast<std::uint8_t>(fx::read_choice(params, "noise_type", 0, 0, 3));
  wobble_rate_ = std::clamp(fx::read(params, "wobble_rate_hz", 0.6f), 0.05f, 8.0f);
  bits_.set_target(std::clamp(fx::read(params, "bits", 10.0f), 2.0f, 24.0f));
  rate_hz_.set_target(dsp::fmaxf(fx::read(params, "rate_hz", 12000.0f), 100.0f));
  mix_.set_target(std::clamp(fx::read(params, "mix", 1.0f), 0.0f, 1.0f));
  output_.set_target(fx::db_to_gain(fx::read(params, "output_db", 0.0f)));
  tone_.set_target(std::clamp(fx::read(params, "tone", -0.15f), -1.0f, 1.0f));
}

void Retro::design_tone(float tone) noexcept {
  designed_tone_ = tone;
  tone_designed_ = true;
  const float lp = tone < 0.0f ? 20000.0f * std::pow(0.08f, -tone) : 20000.0f;
  const float hp = tone < 0.0f ? 10.0f : 10.0f * std::pow(60.0f, tone);
  tone_lp_.set(BiquadKind::LowPass, rate_, lp, 0.707f, 0.0f);
  tone_hp_.set(BiquadKind::HighPass, rate_, hp, 0.707f, 0.0f);
  tone_lp_on_ = tone < -0.01f;
  tone_hp_on_ = tone > 0.01f;
}

MagneticDesign magnetic_design(float magnetic) noexcept {
  MagneticDesign d;
  d.bump_db = 4.0f * magnetic;
  d.top_hz = 20000.0f * std::pow(0.45f, magnetic);
  return d;
}

void Retro::design_magnetic(float magnetic) noexcept {
  designed_magnetic_ = magnetic;
  magnetic_designed_ = true;
  const MagneticDesign d = magnetic_design(magnetic);
  bump_.set(BiquadKind::Peak, rate_, d.bump_hz, d.bump_q, d.bump_db);
  top_loss_.set(BiquadKind::LowPass, rate_, d.top_hz, d.top_q, 0.0f);
}

// The steps of one sample in process's first pass, each always inlined into it.

// 1. Noise, only while the transport runs (the gate fades it over 60 ms), into nz.
[[gnu::always_inline]] inline void Retro::noise_step(float noise, float gate, QuadBiquad& crackle,
                                                     float (&nz)[2]) noexcept {
  if (noise > 0.0001f && gate > 0.0001f) {
    const float level = noise * gate;
    if (noise_type_ == 0) {  // vinyl crackle: clicks over surface noise and rumble
      if (draw_unit() < (14.0f * noise + 1.5f) / rate_) {
        const float u2 = draw_unit();
        click_ = 0.5f * u2 * u2 * u2 + 0.08f;
        if (!(draw() > 0.0f)) click_ = -click_;
        click_gain_[0] = 0.6f + 0.4f * draw_unit();
        click_gain_[1] = 0.6f + 0.4f * draw_unit();
      }
      const float c = click_ * (0.7f + 0.3f * draw());
      click_ *= 0.86f;
      // Surface and rumble of both channels as the four lanes of one section step, the
      // draws taken in the order the channels always took them.
      const float sl = 0.03f * draw() + 1e-20f;
      const float rl = 0.25f * draw() + 1e-20f;
      const float sr = 0.03f * draw() + 1e-20f;
      const float rr = 0.25f * draw() + 1e-20f;
      const Frame v = crackle.step(Frame{sl, sr, rl, rr});
      for (int k = 0; k < 2; ++k) nz[k] = level * (click_gain_[k] * c + v[k] + v[2 + k]);
    } else if (noise_type_ == 1) {  // tape hiss
      for (int k = 0; k < 2; ++k) {
        const float r = draw() + 1e-20f;
        nz[k] = 0.035f * level * ch_[k].hiss_shelf.step(ch_[k].hiss_hp.step(r));
      }
    } else {  // mains hum and its odd-heavy harmonics
      hum_phase_ = frac(hum_phase_ + (noise_type_ == 2 ? 50.0 : 60.0) / rate_);
      const auto p = static_cast<float>(hum_phase_);
      const float h = 0.6f * fast_sin_turns(p) + 0.3f * fast_sin_turns(2.0f * p) +
                      0.18f * fast_sin_turns(3.0f * p) + 0.08f * fast_sin_turns(5.0f * p) +
                      0.04f * fast_sin_turns(7.0f * p);
      nz[0] = nz[1] = 0.04f * level * h;
    }
  }
}

// 2. Wobble: wow, flutter and a drift held 0.4 .. 1.2 wow periods per target. Returns the
// delay of the wobble line, with the pitch its change gives.
[[gnu::always_inline]] inline float Retro::wobble_step(float wobble, float drift_coef, float centre,
                                                       float per_ms, float& pitch) noexcept {
  wow_phase_ = frac(wow_phase_ + wobble_rate_ / rate_);
  flutter_phase_ = frac(flutter_phase_ + 6.3 / rate_);
  if (drift_countdown_ == 0) {
    drift_target_ = draw();
    const float u = draw_unit();
    const float hold = std::floor(rate_ * (0.4f + 0.8f * u) / dsp::fmaxf(wobble_rate_, 0.2f)) - 1.0f;
    drift_countdown_ = hold > 0.0f ? static_cast<std::uint32_t>(hold) : 0u;
  } else {
    --drift_countdown_;
  }
  drift1_ += (drift_target_ - drift1_) * drift_coef;
  drift2_ += (drift1_ - drift2_) * drift_coef;
  const float delay = centre + wobble *
                                   (drift2_ + 2.6f * fast_sin_turns(static_cast<float>(wow_phase_)) +
                                    0.1f * fast_sin_turns(static_cast<float>(flutter_phase_))) *
                                   per_ms;
  pitch = (delay - prev_delay_) * static_cast<float>(-1200.0 / std::numbers::ln2);
  prev_delay_ = delay;
  return delay;
}

// 6a. Dropouts of the magnetic module: returns the dropout gain.
[[gnu::always_inline]] inline float Retro::dropout_step(float magnetic, float dropout_coef) noexcept {
  if (magnetic > 0.0001f) {
    if (dropout_left_ > 0) {
      --dropout_left_;
    } else {
      dropout_target_ = 1.0f;
      if (draw_unit() < 0.7f * magnetic / rate_) {
        dropout_left_ = static_cast<std::uint32_t>((0.03f + 0.12f * draw_unit()) * rate_);
        dropout_target_ = 1.0f - magnetic * (0.3f + 0.6f * draw_unit());
      }
    }
  } else {
    dropout_target_ = 1.0f;
  }
  dropout_gain_ += (dropout_target_ - dropout_gain_) * dropout_coef;
  return dropout_gain_;
}

void Retro::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  if (lines_[0].empty()) return;
  const std::size_t n = std::min(left.size(), right.size());
  gate_.set_target(ctx.playing ? 1.0f : 0.0f);
  const float drift_coef = 1.0f - std::exp(-1.0f / (0.35f * rate_));
  const float dropout_coef = 1.0f - std::exp(-1.0f / (0.015f * rate_));
  const float room_beta = std::exp(-2.0f * std::numbers::pi_v<float> * 2600.0f / rate_);
  const float per_ms = 0.001f * rate_;
  const auto centre = static_cast<float>(centre_);
  tap::Ring& ring = traces_.tap->ring(3);
  // A block without frames leaves the latest deviation as it was.
  float pitch = pitch_;
  float peak_noise = 0.0f, peak_in = 0.0f, peak_out = 0.0f;
  // The crackle's surface and rumble sections, both channels, in the lanes of one.
  QuadBiquad crackle = QuadBiquad::of(ch_[0].surface, ch_[1].surface, ch_[0].rumble, ch_[1].rumble);

  // Each chunk in two passes. The first steps everything that does not depend on the audio
  // (glides, generated noise, the wobble's delay, dropouts), drawing random numbers in the
  // same order as ever; the second runs the audio through the modules one after another,
  // both channels in the lanes of each section, with sections in locals for the chunk.
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const float tone = tone_.next();
    if (!tone_designed_ || std::fabs(tone - designed_tone_) > 0.0001f) design_tone(tone);
    if (!magnetic_designed_ || std::fabs(magnetic_.current - designed_magnetic_) > 0.0001f)
      design_magnetic(magnetic_.current);
    const std::size_t len = std::min(kChunk, n - chunk);
    std::array<float, kChunk> distort, digital, space, magnetic, mix, output, bits, hold_rate, delay, dropout;
    std::array<float, kChunk> noise_glide, wobble_glide, gate_glide;
    std::array<Frame, kChunk> noise_in;
    std::array<float, kChunk> pitch_trace, noise_trace, dropout_trace;
    // The glides first, each on its own (a settled one fills its run with one value).
    noise_.fill(noise_glide.data(), len);
    wobble_.fill(wobble_glide.data(), len);
    distort_.fill(distort.data(), len);
    digital_.fill(digital.data(), len);
    space_.fill(space.data(), len);
    magnetic_.fill(magnetic.data(), len);
    mix_.fill(mix.data(), len);
    output_.fill(output.data(), len);
    bits_.fill(bits.data(), len);
    rate_hz_.fill(hold_rate.data(), len);
    gate_.fill(gate_glide.data(), len);

    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float noise = noise_glide[j];
      const float wobble = wobble_glide[j];
      const float gate = gate_glide[j];
      peak_in = dsp::fmaxf(peak_in, dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i])));

      // The generated noise (1), the wobble's delay (2) and the magnetic dropouts (6a).
      float nz[2] = {0.0f, 0.0f};
      noise_step(noise, gate, crackle, nz);
      noise_in[j] = frame(nz[0], nz[1]);
      delay[j] = wobble_step(wobble, drift_coef, centre, per_ms, pitch);
      dropout[j] = dropout_step(magnetic[j], dropout_coef);

      pitch_trace[j] = pitch;
      noise_trace[j] = std::fabs(nz[0]);
      dropout_trace[j] = 1.0f - dropout_gain_;
      peak_noise = dsp::fmaxf(peak_noise, std::fabs(nz[0]));
    }

    traces_.push_run(0, pitch_trace.data(), len);
    traces_.push_run(1, noise_trace.data(), len);
    traces_.push_run(2, dropout_trace.data(), len);

    // The wobble line (with the noise) and the aligned dry signal.
    Block w, dry;
    wobble_line(left.data() + chunk, right.data() + chunk, len, delay, noise_in, w, dry);
    // 3. Distort at twice the rate.
    distort_chunk(w, distort, len);
    // 4. Digital: sample-and-hold at rate_hz, quantised to `bits`.
    digital_chunk(w, digital, bits, hold_rate, len);
    // 5. Space: four damped lines mixed by a Hadamard matrix.
    space_chunk(w, space, len, room_beta);
    // 6b. Magnetic: tape saturation, head bump and top loss.
    magnetic_chunk(w, magnetic, len);
    // Dropout gain, tone, mix and output.
    output_chunk(left.data() + chunk, right.data() + chunk, len, w, dry, dropout, mix, output, ring,
                 peak_out);
  }
  crackle.store(ch_[0].surface, ch_[1].surface, ch_[0].rumble, ch_[1].rumble);
  for (Channel& c : ch_) {
    for (Biquad* b : {&c.hiss_hp, &c.hiss_shelf, &c.surface, &c.rumble}) b->settle();
  }
  for (StereoBiquad* b : {&bump_, &top_loss_, &tone_lp_, &tone_hp_}) b->settle();
  pitch_ = pitch;
  traces_.tap->set_bin(0, pitch);
  traces_.tap->set_bin(1, dropout_gain_);
  traces_.tap->set_bin(2, peak_noise);
  traces_.tap->set_bin(3, peak_in);
  traces_.tap->set_bin(4, peak_out);
}

void Retro::wobble_line(const float* left, const float* right, std::size_t len, const Samples& delay,
                        const Block& noise_in, Block& w, Block& dry) noexcept {
  for (std::size_t j = 0; j < len; ++j) {
    const float x[2] = {left[j], right[j]};
    float wl[2], dl[2];
    // The read position is the same on both lines (delay stays within 2 .. N - 3: the
    // wobble swings at most 3.7 ms around the 6 ms centre).
    const float p = static_cast<float>(pos_ + mask_ + 1) - delay[j];
    const auto at = static_cast<std::size_t>(p);
    const float t = p - static_cast<float>(at);
    const std::size_t im = (at - 1) & mask_, i0 = at & mask_, i1 = (at + 1) & mask_, i2 = (at + 2) & mask_;
    const std::size_t back = (pos_ + mask_ + 1 - centre_) & mask_;
    for (int k = 0; k < 2; ++k) {
      float* line = lines_[k].data();
      line[pos_] = x[k] + noise_in[j][k];
      const float xm = line[im], x0 = line[i0], x1 = line[i1], x2 = line[i2];
      wl[k] = x0 + t * (0.5f * (x1 - xm) + t * ((xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) +
                                                t * (0.5f * (x2 - xm) + 1.5f * (x0 - x1))));
      lines_[2 + k][pos_] = x[k];
      dl[k] = lines_[2 + k][back];
    }
    pos_ = (pos_ + 1) & mask_;
    w[j] = frame(wl[0], wl[1]);
    dry[j] = frame(dl[0], dl[1]);
  }
}

// Distort at twice the rate, stage by stage over the chunk (up, curve, down) so that each
// stage's work overlaps from sample to sample; a sample where the module is off skips every
// stage, as the oversampler's state does not move for it.
void Retro::distort_chunk(Block& w, const Samples& distort, std::size_t len) noexcept {
  StereoOversampler os = os_;
  std::array<Frame, 2 * kChunk> sub;
  std::array<float, kChunk> drive_k, drive_mix;
  bool all_on = true;
  for (std::size_t j = 0; j < len; ++j) {
    const float d = distort[j];
    if (!(d > 0.0001f)) {
      all_on = false;
      continue;
    }
    drive_k[j] = 1.0f + 12.0f * d * d;
    // The make-up follows the gliding level; recomputed only when it moved.
    if (d != distort_for_) {
      distort_for_ = d;
      distort_makeup_ = std::pow(drive_k[j], -0.75f);
    }
    drive_mix[j] = d * distort_makeup_;
  }
  // With the module on throughout (the usual case) the chains run over the whole chunk at
  // once; otherwise sample by sample, skipping the samples where it is off.
  if (all_on) {
    os.upsample_block(w.data(), len, sub.data());
  } else {
    for (std::size_t j = 0; j < len; ++j) {
      if (!(distort[j] > 0.0001f)) continue;
      sub[2 * j] = os.upsample(0, w[j]);
      sub[2 * j + 1] = os.upsample(1, w[j]);
    }
  }
  // Both sub-samples of a host sample in one vector (the channels of the first in lanes 0
  // and 1, of the second in 2 and 3), so one tanh serves the pair; the chains read only
  // lanes 0 and 1 of a sub-sample, and lanes 2 and 3 go back repeating them.
  for (std::size_t j = 0; j < len; ++j) {
    const float d = distort[j];
    if (!(d > 0.0001f)) continue;
    Frame both = __builtin_shufflevector(sub[2 * j], sub[2 * j + 1], 0, 1, 4, 5);
    both = (1.0f - d) * both + drive_mix[j] * vec::tanh(drive_k[j] * both);
    sub[2 * j] = __builtin_shufflevector(both, both, 0, 1, 0, 1);
    sub[2 * j + 1] = __builtin_shufflevector(both, both, 2, 3, 2, 3);
  }
  if (all_on) {
    os.downsample_block(sub.data(), 2 * len);
    for (std::size_t j = 0; j < len; ++j) w[j] = sub[2 * j];
  } else {
    for (std::size_t j = 0; j < len; ++j) {
      if (!(distort[j] > 0.0001f)) continue;
      w[j] = os.downsample(sub[2 * j]);
      (void)os.downsample(sub[2 * j + 1]);
    }
  }
  os_ = os;
}

// Sample-and-hold at rate_hz, quantised to `bits`.
void Retro::digital_chunk(Block& w, const Samples& digital, const Samples& bits, const Samples& hold_rate,
                          std::size_t len) noexcept {
  for (std::size_t j = 0; j < len; ++j) {
    if (!(digital[j] > 0.0001f)) continue;
    hold_phase_ += hold_rate[j] / rate_;
    if (hold_phase_ >= 1.0f) {
      hold_phase_ -= std::floor(hold_phase_);
      const float q = std::exp2(bits[j] - 1.0f);
      for (int k = 0; k < 2; ++k) held_[k] = std::round(q * w[j][k]) / q;
    }
    w[j] += digital[j] * (frame(held_[0], held_[1]) - w[j]);
  }
}

// Four damped lines mixed by a Hadamard matrix.
void Retro::space_chunk(Block& w, const Samples& space, std::size_t len, float room_beta) noexcept {
  for (std::size_t j = 0; j < len; ++j) {
    const float sp = space[j];
    if (!(sp > 0.0001f)) continue;
    const float r0 = rooms_[0].line[rooms_[0].pos];
    const float r1 = rooms_[1].line[rooms_[1].pos];
    const float r2 = rooms_[2].line[rooms_[2].pos];
    const float r3 = rooms_[3].line[rooms_[3].pos];
    const float h[4] = {(r0 + r1 + r2 + r3) / 2.0f, (r0 - r1 + r2 - r3) / 2.0f, (r0 + r1 - r2 - r3) / 2.0f,
                        (r0 - r1 - r2 + r3) / 2.0f};
    const float feed = (w[j][0] + w[j][1]) / 4.0f;
    for (std::size_t k = 0; k < 4; ++k) {
      Room& room = rooms_[k];
      room.state = (1.0f - room_beta) * h[k] + room_beta * room.state + 1e-20f;
      room.line[room.pos] = feed + 0.62f * room.state;
      if (++room.pos == room.line.size()) room.pos = 0;
    }
    w[j] = frame((1.0f - 0.3f * sp) * w[j][0] + sp * (r0 + 0.7f * r2),
                 (1.0f - 0.3f * sp) * w[j][1] + sp * (r1 + 0.7f * r3));
  }
}

// Tape saturation (every sample's curve first), head bump and top loss.
void Retro::magnetic_chunk(Block& w, const Samples& magnetic, std::size_t len) noexcept {
  const Frame tiny = splat(1e-20f);
  std::array<float, kChunk> mag_drive, mag_makeup, mag_amount;
  bool mag_all_on = true;
  for (std::size_t j = 0; j < len; ++j) {
    const float m = magnetic[j];
    if (!(m > 0.0001f)) {
      mag_all_on = false;
      continue;
    }
    mag_drive[j] = 1.0f + 3.0f * m;
    if (m != magnetic_for_) {
      magnetic_for_ = m;
      magnetic_makeup_ = std::pow(mag_drive[j], -0.8f);
    }
    mag_makeup[j] = magnetic_makeup_;
    mag_amount[j] = dsp::fminf(m, 1.0f);
  }
  const auto tape = [](Frame x, Frame drive, Frame makeup, Frame amount) noexcept {
    const Frame y = drive * x;
    return x + amount * (makeup * vec::tanh(y + 0.05f * y * y / (1.0f + y * y)) - x);
  };
  std::size_t mag_from = 0;
  if (mag_all_on) {
    // Two samples a vector (lanes 0, 1 and 2, 3), each lane the arithmetic of one.
    for (; mag_from + 2 <= len; mag_from += 2) {
      const std::size_t j = mag_from;
      const Frame x = __builtin_shufflevector(w[j], w[j + 1], 0, 1, 4, 5);
      const Frame y = tape(x, Frame{mag_drive[j], mag_drive[j], mag_drive[j + 1], mag_drive[j + 1]},
                           Frame{mag_makeup[j], mag_makeup[j], mag_makeup[j + 1], mag_makeup[j + 1]},
                           Frame{mag_amount[j], mag_amount[j], mag_amount[j + 1], mag_amount[j + 1]});
      w[j] = __builtin_shufflevector(y, y, 0, 1, 0, 1);
      w[j + 1] = __builtin_shufflevector(y, y, 2, 3, 2, 3);
    }
  }
  for (std::size_t j = mag_from; j < len; ++j) {
    if (!(magnetic[j] > 0.0001f)) continue;
    w[j] = tape(w[j], splat(mag_drive[j]), splat(mag_makeup[j]), splat(mag_amount[j]));
  }
  StereoBiquad bump = bump_, top_loss = top_loss_;
  for (std::size_t j = 0; j < len; ++j) {
    if (magnetic[j] > 0.0001f) w[j] = top_loss.step(bump.step(w[j] + tiny));
  }
  bump_ = bump;
  top_loss_ = top_loss;
}

// Dropout gain, tone, mix and output level into the outputs and the tap's ring.
void Retro::output_chunk(float* left, float* right, std::size_t len, const Block& w, const Block& dry,
                         const Samples& dropout, const Samples& mix, const Samples& output, tap::Ring& ring,
                         float& peak_out) noexcept {
  const Frame tiny = splat(1e-20f);
  StereoBiquad tone_lp = tone_lp_, tone_hp = tone_hp_;
  std::array<float, kChunk> mono;
  // The bias keeps the tone sections out of denormals; with both off the wet path stays exact.
  const bool tone_on = tone_lp_on_ || tone_hp_on_;
  for (std::size_t j = 0; j < len; ++j) {
    Frame v = w[j] * dropout[j];
    if (tone_on) v += tiny;
    if (tone_lp_on_) v = tone_lp.step(v);
    if (tone_hp_on_) v = tone_hp.step(v);
    const Frame out = output[j] * ((1.0f - mix[j]) * dry[j] + mix[j] * v);
    left[j] = out[0];
    right[j] = out[1];
    mono[j] = 0.5f * (out[0] + out[1]);
    peak_out = dsp::fmaxf(peak_out, frame_peak(out));
  }
  tone_lp_ = tone_lp;
  tone_hp_ = tone_hp;
  ring.write(std::span<const float>(mono.data(), len));
}

void Retro::reset() noexcept {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
  for (Room& room : rooms_) {
    std::fill(room.line.begin(), room.line.end(), 0.0f);
    room.state = 0.0f;
  }
  for (Channel& c : ch_) {
    for (Biquad* b : {&c.hiss_hp, &c.hiss_shelf, &c.surface, &c.rumble}) b->clear();
  }
  for (StereoBiquad* b : {&bump_, &top_loss_, &tone_lp_, &tone_hp_}) b->clear();
  os_.clear();
  held_ = {};
  click_ = 0.0f;
  dropout_gain_ = dropout_target_ = 1.0f;
  dropout_left_ = 0;
  pitch_ = 0.0f;
}

}  // namespace dsp::color::retro
