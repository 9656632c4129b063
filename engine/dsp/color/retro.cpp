#include "engine/dsp/color/retro.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/minmax.h"

namespace dsp::color::retro {

namespace {

constexpr std::size_t kChunk = 32;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kTwoPiF = 2.0f * std::numbers::pi_v<float>;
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
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return static_cast<float>(random_ >> 8) / 8388608.0f - 1.0f;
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
    c.os.set(2, rate_);
  }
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
  for (Channel& c : ch_) {
    c.tone_lp.set(BiquadKind::LowPass, rate_, lp, 0.707f, 0.0f);
    c.tone_hp.set(BiquadKind::HighPass, rate_, hp, 0.707f, 0.0f);
  }
  tone_lp_on_ = tone < -0.01f;
  tone_hp_on_ = tone > 0.01f;
}

void Retro::design_magnetic(float magnetic) noexcept {
  designed_magnetic_ = magnetic;
  magnetic_designed_ = true;
  for (Channel& c : ch_) {
    c.bump.set(BiquadKind::Peak, rate_, 85.0f, 1.1f, 4.0f * magnetic);
    c.top_loss.set(BiquadKind::LowPass, rate_, 20000.0f * std::pow(0.45f, magnetic), 0.6f, 0.0f);
  }
}

float Retro::read_cubic(const std::vector<float>& line, float delay) const noexcept {
  // delay stays within 2 .. N - 3 (the wobble swings at most 3.7 ms around the 6 ms centre).
  const float p = static_cast<float>(pos_ + mask_ + 1) - delay;
  const auto i = static_cast<std::size_t>(p);
  const float t = p - static_cast<float>(i);
  const float xm = line[(i - 1) & mask_];
  const float x0 = line[i & mask_];
  const float x1 = line[(i + 1) & mask_];
  const float x2 = line[(i + 2) & mask_];
  return x0 + t * (0.5f * (x1 - xm) + t * ((xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) +
                                           t * (0.5f * (x2 - xm) + 1.5f * (x0 - x1))));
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
  float* io[2] = {left.data(), right.data()};
  float pitch = 0.0f;
  float peak_noise = 0.0f, peak_in = 0.0f, peak_out = 0.0f;

  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const float tone = tone_.next();
    if (!tone_designed_ || std::fabs(tone - designed_tone_) > 0.0001f) design_tone(tone);
    if (!magnetic_designed_ || std::fabs(magnetic_.current - designed_magnetic_) > 0.0001f)
      design_magnetic(magnetic_.current);
    const std::size_t end = std::min(n, chunk + kChunk);
    for (std::size_t i = chunk; i < end; ++i) {
      const float noise = noise_.next();
      const float wobble = wobble_.next();
      const float distort = distort_.next();
      const float digital = digital_.next();
      const float space = space_.next();
      const float magnetic = magnetic_.next();
      const float mix = mix_.next();
      const float output = output_.next();
      const float bits = bits_.next();
      const float hold_rate = rate_hz_.next();
      const float gate = gate_.next();
      const float x[2] = {left[i], right[i]};
      peak_in = dsp::fmaxf(peak_in, dsp::fmaxf(std::fabs(x[0]), std::fabs(x[1])));

      // 1. Noise, only while the transport runs (the gate fades it over 60 ms).
      float nz[2] = {0.0f, 0.0f};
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
          for (int k = 0; k < 2; ++k) {
            const float surface = ch_[k].surface.step(0.03f * draw() + 1e-20f);
            const float rumble = ch_[k].rumble.step(0.25f * draw() + 1e-20f);
            nz[k] = level * (click_gain_[k] * c + surface + rumble);
          }
        } else if (noise_type_ == 1) {  // tape hiss
          for (int k = 0; k < 2; ++k) {
            const float r = draw() + 1e-20f;
            nz[k] = 0.035f * level * ch_[k].hiss_shelf.step(ch_[k].hiss_hp.step(r));
          }
        } else {  // mains hum and its odd-heavy harmonics
          hum_phase_ = frac(hum_phase_ + (noise_type_ == 2 ? 50.0 : 60.0) / rate_);
          const double th = kTwoPi * hum_phase_;
          const auto h =
              static_cast<float>(0.6 * std::sin(th) + 0.3 * std::sin(2 * th) + 0.18 * std::sin(3 * th) +
                                 0.08 * std::sin(5 * th) + 0.04 * std::sin(7 * th));
          nz[0] = nz[1] = 0.04f * level * h;
        }
      }

      // 2. Wobble: wow, flutter and a drift held 0.4 .. 1.2 wow periods per target.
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
                                       (drift2_ + 2.6f * std::sin(kTwoPiF * static_cast<float>(wow_phase_)) +
                                        0.1f * std::sin(kTwoPiF * static_cast<float>(flutter_phase_))) *
                                       per_ms;
      pitch = (delay - prev_delay_) * static_cast<float>(-1200.0 / std::numbers::ln2);
      prev_delay_ = delay;

      float w[2];
      float dry[2];
      for (int k = 0; k < 2; ++k) {
        lines_[k][pos_] = x[k] + nz[k];
        w[k] = read_cubic(lines_[k], delay);
        lines_[2 + k][pos_] = x[k];
        dry[k] = lines_[2 + k][(pos_ + mask_ + 1 - centre_) & mask_];
      }
      pos_ = (pos_ + 1) & mask_;

      // 3. Distort at twice the rate.
      if (distort > 0.0001f) {
        const float k_drive = 1.0f + 12.0f * distort * distort;
        // The make-up follows the gliding level; recomputed only when it moved.
        if (distort != distort_for_) {
          distort_for_ = distort;
          distort_makeup_ = std::pow(k_drive, -0.75f);
        }
        const float makeup = distort_makeup_;
        float kept[2] = {0.0f, 0.0f};
        for (std::uint64_t j = 0; j < 2; ++j) {
          float v[2];
          for (int k = 0; k < 2; ++k) v[k] = ch_[k].os.upsample(j, w[k]);
          for (int k = 0; k < 2; ++k) {
            const float shaped = (1.0f - distort) * v[k] + distort * makeup * fast_tanh(k_drive * v[k]);
            const float d = ch_[k].os.downsample(shaped);
            if (j == 0) kept[k] = d;
          }
        }
        w[0] = kept[0];
        w[1] = kept[1];
      }

      // 4. Digital: sample-and-hold at rate_hz, quantised to `bits`.
      if (digital > 0.0001f) {
        hold_phase_ += hold_rate / rate_;
        if (hold_phase_ >= 1.0f) {
          hold_phase_ -= std::floor(hold_phase_);
          const float q = std::exp2(bits - 1.0f);
          for (int k = 0; k < 2; ++k) held_[k] = std::round(q * w[k]) / q;
        }
        for (int k = 0; k < 2; ++k) w[k] += digital * (held_[k] - w[k]);
      }

      // 5. Space: four damped lines mixed by a Hadamard matrix.
      if (space > 0.0001f) {
        const float r0 = rooms_[0].line[rooms_[0].pos];
        const float r1 = rooms_[1].line[rooms_[1].pos];
        const float r2 = rooms_[2].line[rooms_[2].pos];
        const float r3 = rooms_[3].line[rooms_[3].pos];
        const float h[4] = {(r0 + r1 + r2 + r3) / 2.0f, (r0 - r1 + r2 - r3) / 2.0f,
                            (r0 + r1 - r2 - r3) / 2.0f, (r0 - r1 - r2 + r3) / 2.0f};
        const float feed = (w[0] + w[1]) / 4.0f;
        for (std::size_t k = 0; k < 4; ++k) {
          Room& room = rooms_[k];
          room.state = (1.0f - room_beta) * h[k] + room_beta * room.state + 1e-20f;
          room.line[room.pos] = feed + 0.62f * room.state;
          if (++room.pos == room.line.size()) room.pos = 0;
        }
        w[0] = (1.0f - 0.3f * space) * w[0] + space * (r0 + 0.7f * r2);
        w[1] = (1.0f - 0.3f * space) * w[1] + space * (r1 + 0.7f * r3);
      }

      // 6. Magnetic: dropouts, then tape saturation, head bump and top loss.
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
        const float k_drive = 1.0f + 3.0f * magnetic;
        if (magnetic != magnetic_for_) {
          magnetic_for_ = magnetic;
          magnetic_makeup_ = std::pow(k_drive, -0.8f);
        }
        const float makeup = magnetic_makeup_;
        for (int k = 0; k < 2; ++k) {
          const float y = k_drive * w[k];
          w[k] +=
              dsp::fminf(magnetic, 1.0f) * (makeup * fast_tanh(y + 0.05f * y * y / (1.0f + y * y)) - w[k]);
          w[k] = ch_[k].top_loss.step(ch_[k].bump.step(w[k] + 1e-20f));
        }
      } else {
        dropout_target_ = 1.0f;
      }
      dropout_gain_ += (dropout_target_ - dropout_gain_) * dropout_coef;

      for (int k = 0; k < 2; ++k) {
        float v = w[k] * dropout_gain_ + 1e-20f;
        if (tone_lp_on_) v = ch_[k].tone_lp.step(v);
        if (tone_hp_on_) v = ch_[k].tone_hp.step(v);
        io[k][i] = output * ((1.0f - mix) * dry[k] + mix * v);
      }
      traces_.push(0, pitch);
      traces_.push(1, std::fabs(nz[0]));
      traces_.push(2, 1.0f - dropout_gain_);
      ring.write(0.5f * (left[i] + right[i]));
      peak_noise = dsp::fmaxf(peak_noise, std::fabs(nz[0]));
      peak_out = dsp::fmaxf(peak_out, dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i])));
    }
  }
  for (Channel& c : ch_) {
    for (Biquad* b :
         {&c.hiss_hp, &c.hiss_shelf, &c.surface, &c.rumble, &c.bump, &c.top_loss, &c.tone_lp, &c.tone_hp})
      b->settle();
  }
  traces_.tap->set_bin(0, pitch);
  traces_.tap->set_bin(1, dropout_gain_);
  traces_.tap->set_bin(2, peak_noise);
  traces_.tap->set_bin(3, peak_in);
  traces_.tap->set_bin(4, peak_out);
}

void Retro::reset() noexcept {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
  for (Room& room : rooms_) {
    std::fill(room.line.begin(), room.line.end(), 0.0f);
    room.state = 0.0f;
  }
  for (Channel& c : ch_) {
    for (Biquad* b :
         {&c.hiss_hp, &c.hiss_shelf, &c.surface, &c.rumble, &c.bump, &c.top_loss, &c.tone_lp, &c.tone_hp})
      b->clear();
    c.os.clear();
  }
  held_ = {};
  click_ = 0.0f;
  dropout_gain_ = dropout_target_ = 1.0f;
  dropout_left_ = 0;
}

}  // namespace dsp::color::retro
