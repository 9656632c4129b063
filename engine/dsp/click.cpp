/*
 * Synthesises metronome clicks and adds them to whatever is already in the stereo buffers. Each
 * block, process searches for the first tick from the transport position, starts a voice when the
 * loop reaches that sample, then searches again from the sample after it. No tick is remembered
 * between blocks, so a jump of the transport needs no special handling. Two voices take turns and
 * carry their state across blocks, which lets a click ring out over a block edge or after the
 * transport stops.
 */
#include "engine/dsp/click.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::click {
namespace {

// The kind of tick chooses the pitch, while the length is shared by all three kinds.
struct SoundShape {
  float accent_hz;
  float beat_hz;
  float subdivision_hz;
  float length_s;
};

// Indexed by the numeric value of Sound, so the rows must keep the enum's order.
constexpr SoundShape kSounds[4] = {
    {1600, 1000, 1250, 0.03f},  // beep
    {2350, 1800, 1500, 0.06f},  // wood
    {4200, 3200, 2600, 0.02f},  // tick
    {760, 560, 480, 0.25f},     // bell
};

constexpr float kSubdivisionGain = 0.39810717f;  // 8 dB down
constexpr std::uint32_t kTickSeed = 625341585;

// A tick's sample from its time: the first whole sample at or after it (a micro-second of
// slack so that a tick computed a hair late does not slip a sample).
double sample_at(double seconds, double rate) { return std::max(std::ceil(seconds * rate - 0.000001), 0.0); }

// The int64 maximum becomes 2^63 as a double, which still fits the unsigned result; converting an
// unbounded double would be undefined.
std::uint64_t to_sample(double sample) {
  constexpr double kLast = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::uint64_t>(std::min(sample, kLast));
}

// Whole cycles are dropped in double precision before the sine, so the phase stays accurate late
// in a long click. At t = 0.00125 s and 1000 Hz, 1.25 cycles leave 0.25, the crest of the sine.
float partial(float t, float freq) {
  const double cycles = static_cast<double>(t) * static_cast<double>(freq);
  const float fraction = static_cast<float>(cycles - std::trunc(cycles));
  return std::sin(fraction * 6.2831855f);
}

}  // namespace

float Voice::render(float rate) noexcept {
  if (remaining == 0) return 0;
  const float t = static_cast<float>(elapsed) / rate;
  float v = 0;
  switch (sound) {
    case Sound::beep: {
      // Falls from 1 at the start to a squared gain of 0.25 halfway through.
      const float e = static_cast<float>(remaining) / static_cast<float>(length);
      v = e * e * partial(t, freq);
      break;
    }
    case Sound::wood:
      v = std::exp(-t / 0.009f) * (partial(t, freq) + 0.55f * partial(t, freq * 1.58f)) * 0.8f;
      break;
    case Sound::tick: {
      // The generator relies on unsigned wraparound. Its top 23 bits fit a float exactly and map
      // to -0.6 up to just under 0.6.
      seed = seed * 1664525u + 1013904223u;
      const float noise = (static_cast<float>(seed >> 9) / 8388608.0f * 2.0f - 1.0f) * 0.6f;
      const float burst = t < 0.0015f ? (1.0f - t / 0.0015f) * noise : 0.0f;
      v = burst + std::exp(-t / 0.0025f) * partial(t, freq);
      break;
    }
    case Sound::bell:
      v = std::exp(-t / 0.055f) * std::tanh((partial(t, freq) + 0.8f * partial(t, freq * 1.504f)) * 1.6f) *
          0.75f;
      break;
  }
  // The exponential sounds are cut off before they reach zero (the bell is still near 1% at 0.25
  // s), so the last 0.5 ms ramps down to avoid a snap: 24 samples at 48 kHz.
  const float fade = std::min(static_cast<float>(remaining) / (rate * 0.0005f), 1.0f);
  --remaining;
  ++elapsed;
  return fade * v * gain;
}

std::optional<Tick> next_tick(std::uint32_t subdivision, const BlockCtx& ctx, std::uint64_t from,
                              double rate) noexcept {
  const double from_sample = static_cast<double>(from);
  double t = from_sample / rate;
  if (ctx.tempo_map != nullptr) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      const tempo::TempoMap::Tick tick = ctx.tempo_map->next_tick(t, subdivision);
      const double sample = sample_at(tick.time, rate);
      if (sample >= from_sample) return Tick{to_sample(sample), static_cast<TickKind>(tick.kind)};
      // Restarts a microsecond past the rejected tick, so that the next query begins beyond it.
      t = tick.time + 0.000001;
    }
    return std::nullopt;
  }
  const double s = std::max<double>(subdivision, 1);
  // NaN is tested separately because std::max(NaN, 1.0) would return the NaN.
  const double bpm = std::isnan(ctx.bpm) ? 1.0 : std::max(ctx.bpm, 1.0);
  // The tempo counts quarter notes, the beat is the signature's denominator. At 120 bpm in 6/8
  // with subdivision 2, a tick lasts 0.5 * 4 / 8 / 2 = 0.125 s and a bar has 12: tick 12 is a bar,
  // 14 a beat, 15 a subdivision.
  const double interval = 60.0 / bpm * 4.0 / std::max<double>(ctx.sig_den, 1) / s;
  const double ticks_per_bar = std::max<double>(ctx.sig_num, 1) * s;
  double u = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The small subtraction keeps a time that rounding put just above a grid point from skipping
    // that tick.
    const double n = attempt == 0 ? std::max(std::ceil(t / interval - 0.0000001), 0.0)
                                  : std::max(std::ceil((u + 0.000001) / interval - 0.0000001), 0.0);
    u = interval * n;
    const double sample = sample_at(u, rate);
    if (sample >= from_sample) {
      TickKind kind = TickKind::subdivision;
      if (std::fmod(n, ticks_per_bar) == 0) {
        kind = TickKind::bar;
      } else if (std::fmod(n, s) == 0) {
        kind = TickKind::beat;
      }
      return Tick{to_sample(sample), kind};
    }
  }
  return std::nullopt;
}

Click::Click()
    : tap_(std::make_shared<tap::FxTap>(std::vector<tap::Ring>{})), level_(std::pow(10.0f, -6.0f / 20.0f)) {}

void Click::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = std::isnan(sample_rate) ? 1.0f : std::max(sample_rate, 1.0f);
}

void Click::set_params(const ParamMap& params) noexcept {
  // The clamp also keeps the later index into kSounds within its four rows.
  sound_ = static_cast<Sound>(std::clamp(std::round(param_or(params, "sound", 0)), 0.0, 3.0));
  accent_ = param_or(params, "accent", 1) >= 0.5;
  accent_db_ = static_cast<float>(std::clamp(param_or(params, "accent_db", 6), 0.0, 12.0));
  subdivision_ =
      static_cast<std::uint32_t>(std::clamp(std::round(param_or(params, "subdivision", 1)), 1.0, 4.0));
  const double level_db = std::clamp(param_or(params, "level_db", -6), -36.0, 6.0);
  level_ = static_cast<float>(std::pow(10.0, level_db / 20.0));
}

void Click::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t frames = std::min(left.size(), right.size());
  std::optional<Tick> tick;
  if (ctx.playing) tick = next_tick(subdivision_, ctx, ctx.position, rate_);
  for (std::size_t k = 0; k < frames; ++k) {
    // Equality is enough because next_tick never returns a sample before the one asked for. A tick
    // beyond this block is dropped and found again by a later one.
    if (tick && tick->sample == ctx.position + k) {
      start_click(tick->kind);
      // Without the + 1 the same tick would come back, and no later tick in the block would match.
      tick = next_tick(subdivision_, ctx, tick->sample + 1, rate_);
    }
    const float out = voices_[0].render(rate_) + voices_[1].render(rate_);
    left[k] += out;
    right[k] += out;
  }
}

void Click::start_click(TickKind kind) noexcept {
  const SoundShape& shape = kSounds[static_cast<std::size_t>(sound_)];
  float freq = shape.beat_hz;
  float gain = level_;
  if (kind == TickKind::bar && accent_) {
    freq = shape.accent_hz;
    // With the defaults, -6 dB of level and 6 dB of accent cancel to a gain of about 1.
    gain = level_ * std::pow(10.0f, accent_db_ / 20.0f);
  } else if (kind == TickKind::subdivision) {
    freq = shape.subdivision_hz;
    gain = level_ * kSubdivisionGain;
  }
  // The panel reads the kind and gain of the latest click from bins 0 and 1 of the tap.
  tap_->set_bin(0, static_cast<float>(kind));
  tap_->set_bin(1, gain);

  // Taking the slots in turn lets a new click overlap the previous one; a third click replaces the
  // older voice even if it is still sounding.
  Voice& voice = voices_[next_voice_];
  voice.remaining = voice.length = static_cast<std::uint32_t>(shape.length_s * rate_);
  voice.elapsed = 0;
  voice.gain = gain;
  voice.freq = freq;
  voice.sound = sound_;
  voice.seed = kTickSeed;
  next_voice_ = 1 - next_voice_;
}

float Click::longest_silent_gap() const noexcept {
  return voices_[0].remaining > 0 || voices_[1].remaining > 0 ? -1.0f : 0.0f;
}

void Click::reset() noexcept {
  voices_[0] = Voice{};
  voices_[1] = Voice{};
}

std::shared_ptr<tap::FxTap> Click::tap() noexcept { return tap_; }

}  // namespace dsp::click
