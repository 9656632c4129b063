#include "engine/dsp/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "engine/dsp/param_tables.h"

namespace dsp::synth {

namespace {

// Rows of the device's table, in table order.
constexpr std::size_t kParamCount = std::size(tables::synth_params);
enum : std::size_t { kWave, kAttack, kDecay, kSustain, kRelease, kCutoff, kResonance, kGain };
static_assert(kParamCount == 8);

// Polynomial band-limited step around the wrap of a phase t with increment dt.
inline float blep(float t, float dt) noexcept {
  if (t < dt) {
    const float x = 1.0f - t / dt;
    return -x * x;
  }
  if (t > 1.0f - dt) {
    const float x = 1.0f + (t - 1.0f) / dt;
    return x * x;
  }
  return 0.0f;
}

}  // namespace

Synth::Synth() : traces_(0, 1) {
  for (std::size_t i = 0; i < kParamCount; ++i) params_[i] = tables::synth_params[i].default_value;
  derive();
  settle_unset();
}

void Synth::settle_unset() noexcept {
  // Until its parameters arrive a synth plays at a gain of a quarter, and its idle voices'
  // filters pass the signal unchanged (a note designs its voice's low-pass as it starts).
  gain_ = 0.25f;
  for (Voice& v : voices_)
    if (v.stage == Stage::Idle) v.filter = Biquad{};
}

void Synth::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;  // renders in place, no buffers
  sample_rate_ = sample_rate;
  traces_.set_sample_rate(sample_rate);
  // The times and the filter design follow the new rate, whether parameters came before it
  // or not yet.
  derive();
  if (!params_given_) settle_unset();
}

void Synth::set_params(const ParamMap& params) noexcept {
  for (std::size_t i = 0; i < kParamCount; ++i) {
    const ParamSpec& row = tables::synth_params[i];
    const auto it = params.find(row.name);
    params_[i] = it == params.end() ? row.default_value : it->second;
  }
  params_given_ = true;
  derive();
}

void Synth::derive() noexcept {
  const double rate = sample_rate_;
  // Converting a float outside 0..255 to a byte is undefined; any value above the sine
  // plays the triangle anyway.
  const double wave = std::round(params_[kWave]);
  wave_ = wave >= 0.0 ? std::uint8_t(std::min(wave, 255.0)) : 0;
  attack_step_ = float(1.0 / std::max(params_[kAttack] * 0.001 * rate, 1.0));
  // Decay: time constant a quarter of the decay time. Release: 60 dB in the release time.
  decay_coef_ = float(std::exp(-1.0 / (rate * std::max(params_[kDecay] * 0.25, 0.01) * 0.001)));
  sustain_ = float(params_[kSustain]);
  release_coef_ = float(std::exp(-1.0 / (rate * std::max(params_[kRelease] / 6.9, 0.01) * 0.001)));
  gain_ = float(std::pow(10.0, params_[kGain] / 20.0));
  cutoff_ = float(params_[kCutoff]);
  q_ = float(params_[kResonance]);
  design_.set(BiquadKind::LowPass, sample_rate_, cutoff_, q_, 0.0f);
  for (Voice& v : voices_) {
    v.filter.b0 = design_.b0;
    v.filter.b1 = design_.b1;
    v.filter.b2 = design_.b2;
    v.filter.a1 = design_.a1;
    v.filter.a2 = design_.a2;
  }
}

float Synth::longest_silent_gap() const noexcept {
  for (const Voice& v : voices_)
    if (v.stage != Stage::Idle) return -1.0f;
  return 0.0f;
}

void Synth::reset() noexcept {
  for (Voice& v : voices_) {
    v.stage = Stage::Idle;
    v.level = 0.0f;
  }
}

void Synth::note_on(std::uint8_t note, std::uint8_t velocity) noexcept {
  ++counter_;
  Voice* target = nullptr;
  for (Voice& v : voices_) {
    if (v.stage == Stage::Idle) {
      target = &v;
      break;
    }
  }
  if (target == nullptr) {
    target = &voices_[0];
    for (Voice& v : voices_) {
      if (v.stage != Stage::Idle && v.stamp < target->stamp) target = &v;
    }
  }
  Voice& v = *target;
  v.note = note;
  v.velocity = float(velocity) / 127.0f;
  v.inc = float(440.0 * std::exp2((double(note) - 69.0) / 12.0) / double(sample_rate_));
  v.phase = 0.0f;
  v.level = 0.0f;
  v.stage = Stage::Attack;
  v.stamp = counter_;
  v.filter = design_;
  v.filter.clear();
}

void Synth::apply(const MidiEvent& event) noexcept {
  const std::uint8_t kind = event.data[0] & 0xF0;
  const std::uint8_t d1 = event.data[1];
  const std::uint8_t d2 = event.data[2];
  if (kind == 0x90 && d2 > 0) {
    note_on(d1, d2);
  } else if (kind == 0x80 || kind == 0x90) {
    for (Voice& v : voices_) {
      if (v.note == d1 &&
          (v.stage == Stage::Attack || v.stage == Stage::Decay || v.stage == Stage::Sustain)) {
        v.stage = Stage::Release;
      }
    }
  } else if (kind == 0xB0 && (d1 == 120 || d1 == 123)) {
    for (Voice& v : voices_) {
      if (v.stage != Stage::Idle) v.stage = Stage::Release;
    }
  } else if (kind == 0xE0) {
    const double value = double(d1 | (d2 << 7));
    // +-2 semitones over the full bend range.
    bend_ = float(std::exp2((value - 8192.0) / 8192.0 * 2.0 / 12.0));
  }
}

template <int Wave>
void Synth::render_voice(Voice& voice, float* out, std::size_t from, std::size_t to) const noexcept {
  // Work on locals: stores into `out` would otherwise force the voice to be reloaded from
  // memory every sample.
  Voice v = voice;
  const float dt = v.inc;
  const float step = bend_ * dt;
  const float amp = gain_ * v.velocity;
  const float b0 = v.filter.b0, b1 = v.filter.b1, b2 = v.filter.b2, a1 = v.filter.a1, a2 = v.filter.a2;
  float z1 = v.filter.s1, z2 = v.filter.s2;
  float p = v.phase;
  float level = v.level;
  Stage stage = v.stage;
  for (std::size_t i = from; i < to; ++i) {
    switch (stage) {
      case Stage::Attack:
        level += attack_step_;
        if (level >= 1.0f) {
          level = 1.0f;
          stage = Stage::Decay;
        }
        break;
      case Stage::Decay:
        level = sustain_ + decay_coef_ * (level - sustain_);
        if (std::fabs(level - sustain_) <= 0.001f) stage = Stage::Sustain;
        break;
      case Stage::Sustain:
        break;
      case Stage::Release:
        level *= release_coef_;
        if (level < 1e-4f) {
          stage = Stage::Idle;
          level = 0.0f;
        }
        break;
      case Stage::Idle:
        break;
    }
    if (stage == Stage::Idle) break;

    float x;
    if constexpr (Wave == 0) {
      x = 2.0f * p - 1.0f - blep(p, dt);
    } else if constexpr (Wave == 1) {
      float q = p + 0.5f;
      if (q >= 1.0f) q -= 1.0f;
      x = (p < 0.5f ? 1.0f : -1.0f) + blep(p, dt) - blep(q, dt);
    } else if constexpr (Wave == 2) {
      x = std::sin(2.0f * std::numbers::pi_v<float> * p);
    } else {
      x = 4.0f * std::fabs(p - 0.5f) - 1.0f;
    }
    p += step;
    // floor rather than minus 1: at a low sample rate a high note may step over a whole
    // cycle per sample, and the phase must stay in 0..1.
    if (p >= 1.0f) p -= std::floor(p);

    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    out[i] += amp * y * level;
  }
  voice.phase = p;
  voice.level = level;
  voice.stage = stage;
  voice.filter.s1 = z1;
  voice.filter.s2 = z2;
}

void Synth::render(float* out, std::size_t from, std::size_t to) noexcept {
  if (from >= to) return;
  for (Voice& v : voices_) {
    if (v.stage == Stage::Idle) continue;
    switch (wave_) {
      case 0:
        render_voice<0>(v, out, from, to);
        break;
      case 1:
        render_voice<1>(v, out, from, to);
        break;
      case 2:
        render_voice<2>(v, out, from, to);
        break;
      default:
        render_voice<3>(v, out, from, to);
        break;
    }
  }
}

void Synth::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  std::fill(left.begin(), left.end(), 0.0f);
  // Every voice adds the same to both channels: render the left and copy it.
  std::size_t pos = 0;
  for (const MidiEvent& event : ctx.events) {
    const std::size_t at = std::min<std::size_t>(event.offset, n);
    if (at > pos) {
      render(left.data(), pos, at);
      pos = at;
    }
    apply(event);
  }
  render(left.data(), pos, n);
  std::copy(left.begin(), left.begin() + std::ptrdiff_t(n), right.begin());
  std::fill(right.begin() + std::ptrdiff_t(n), right.end(), 0.0f);

  traces_.tap->ring(0).write(left);
  int active = 0;
  float loudest = 0.0f;
  for (const Voice& v : voices_) {
    if (v.stage == Stage::Idle) continue;
    ++active;
    loudest = std::max(loudest, v.level);
  }
  traces_.tap->set_bin(0, float(active));
  traces_.tap->set_bin(1, loudest);
}

}  // namespace dsp::synth
