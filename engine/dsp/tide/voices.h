#pragma once
// One playing note of the Tide synthesizer, and the block of values every voice reads.
// The device owns a fixed pool of voices and calls start, slide and render on the audio
// thread; nothing here allocates or locks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/tide/filters.h"
#include "engine/dsp/tide/modulation.h"
#include "engine/dsp/tide/oscillators.h"
#include "engine/dsp/tide/parameters.h"

namespace dsp::tide::synth {

// What the device shares with every voice call (read-only for the voice).
struct Shared {
  std::array<voice::ModSlot, kModSlots> slots{};
  std::size_t slot_count = 0;
  std::array<voice::LfoSpec, 4> lfo_specs{};
  std::array<float, 16> chan_bend{}, chan_pressure{}, chan_slide{};
  std::array<float, 4> lfo_values{}, macros{};
  std::array<std::shared_ptr<const tables::Table>, 3> osc_tables;
  std::shared_ptr<const tables::Table> sub_table;
  float sample_rate = 48000, bpm = 120;
  std::array<float, kRows> values{}, positions{}, smoothed{};
  float bend = 0, modwheel = 0, pressure = 0, chaos = 0, follower = 0;
  std::array<bool, 4> env_in_use{}, lfo_in_use{}, warp_modulator{};
};

}  // namespace dsp::tide::synth

namespace dsp::tide::voice {

// Per row: the knob curve (value = lo..hi along the curve kind at a position 0..1).
struct RowCurve {
  float lo = 0, hi = 1;
  Curve kind = Curve::Linear;
  float at(float pos) const noexcept;
};
const std::array<RowCurve, kRows>& curves() noexcept;

using synth::Shared;

class Voice {
 public:
  enum State : std::uint8_t { Free, Held, Released, Stolen };

  // Engine thread: the filters' buffers for the rate.
  void prepare(float sample_rate);

  void start(const Shared& sh, std::uint8_t note, std::uint8_t channel, std::uint64_t serial,
             std::uint32_t seed, float velocity, float from_pitch) noexcept;
  void slide(const Shared& sh, std::uint8_t note, bool retrigger, std::uint64_t serial,
             float velocity) noexcept;
  // Renders min(left.size(), 64) samples, adding into left/right and into `dry` (L then R).
  void render(const Shared& sh, std::span<float> left, std::span<float> right,
              std::array<std::array<float, kMaxChunk>, 2>& dry) noexcept;
  // The render call in steps, for a device that runs the filters of two voices side by side:
  // render_sources (false: nothing to render), filter_job(0), between_filters, filter_job(1),
  // render_output. A job's filter is null when that filter is off.
  using FilterJob = filter::Filter::Job;
  bool render_sources(const Shared& sh, std::size_t frames) noexcept;
  FilterJob filter_job(const Shared& sh, std::size_t k) noexcept;
  void between_filters(const Shared& sh) noexcept;
  void render_output(const Shared& sh, float* left, float* right,
                     std::array<std::array<float, kMaxChunk>, 2>& dry) noexcept;
  void release() noexcept;
  void steal() noexcept { state_ = Stolen; }
  void clear() noexcept;

  std::uint8_t state() const noexcept { return state_; }
  std::uint8_t note() const noexcept { return note_; }
  std::uint64_t serial() const noexcept { return serial_; }
  float loudness() const noexcept { return envs_[0].level * fade_; }
  float current_pitch() const noexcept { return current_pitch_; }
  const std::array<float, kSources>& sources() const noexcept { return sources_; }

 private:
  float effective(const Shared& sh, std::size_t row) const noexcept {
    const float o = mod_offsets_[row];
    return o == 0 ? sh.smoothed[row] : modulated(sh, row, o);
  }
  float modulated(const Shared& sh, std::size_t row, float offset) const noexcept;
  EnvSpec env_params(const Shared& sh, std::size_t k) const noexcept;
  filter::FilterParams filter_params(const Shared& sh, std::size_t k) const noexcept;
  void restart_lfo(const Shared& sh, std::size_t k) noexcept;
  using Buses = std::array<std::array<float, kMaxChunk>, 8>;  // (L, R) x filter1, filter2, direct, dry
  void add_route(Buses& buses, std::uint32_t route, const float* l, const float* r, float gl0, float gr0,
                 float gl1, float gr1, std::size_t n) noexcept;
  // The steps of render_sources, in order (see the source file).
  using Mods = std::array<std::array<float, kMaxChunk>, 4>;  // the modulators' plain readings
  void render_modulators(const Shared& sh, const float (&freq)[4], Mods& mods, std::size_t n) noexcept;
  void render_oscillators(const Shared& sh, const float (&freq)[4], const Mods& mods, float* scratch_l,
                          float* scratch_r, std::size_t n) noexcept;
  void render_sub(const Shared& sh, std::uint32_t inc, float* scratch, std::size_t n) noexcept;
  void render_noise(const Shared& sh, float* scratch_l, float* scratch_r, std::size_t n) noexcept;

  std::array<filter::Filter, 2> filters_;
  Buses buses_;  // the mixing buses of the chunk being rendered
  std::size_t chunk_ = 0;
  std::uint32_t routed_ = 0;  // bit b: something was added into bus b this chunk
  std::uint64_t serial_ = 0;
  std::array<Env, 4> envs_{};
  std::array<Lfo, 4> lfos_{};
  float sub_gain_l_ = 0, sub_gain_r_ = 0;
  std::uint32_t noise_rng_[2] = {1, 1};
  float pink_[2][3] = {};
  float brown_[2] = {};
  float digital_hold_[2] = {};
  float tone_[2] = {};
  float noise_gain_l_ = 0, noise_gain_r_ = 0;
  LevelMemo sub_level_, sub_mod_level_;
  HzMemo sub_hz_;
  PanMemo sub_pan_, noise_pan_;
  std::array<std::uint16_t, kModSlots> mod_rows_{};
  std::size_t mod_row_count_ = 0;
  std::array<OscState, 3> oscs_{};
  float velocity_ = 0;
  float current_pitch_ = 60, target_pitch_ = 60, glide_rate_ = 0;
  float random_ = 0;
  std::uint32_t rng_ = 1;
  std::uint32_t sub_phase_ = 0, sub_inc_ = 0;
  float noise_phase_ = 0;
  std::array<float, kRows> mod_offsets_{};
  std::array<float, kSources> sources_{};
  float last_gain_ = 0;
  float fade_ = 1;
  bool fresh_ = true;
  std::uint8_t state_ = Free;
  std::uint8_t note_ = 0;
  std::uint8_t channel_ = 0;
};

}  // namespace dsp::tide::voice
