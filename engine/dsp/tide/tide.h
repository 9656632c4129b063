#pragma once
// The Tide wavetable synthesizer as a device (registry type "tide"): a pool of 40 voices of
// which up to 32 sound, rendered in control chunks of 16 to 64 frames (smoothing, shared
// LFOs, chaos, follower and modulation run once per chunk), then the dry bus, the mono-below
// stage and the output level with its soft clip above -3 dBFS.
//
// Threads: prepare, set_state and a set_params that changes a wavetable or another row the
// realtime path refuses run on the engine thread and may allocate or fetch wavetables;
// process, set_param_real, reset and any other set_params run on the audio thread and
// allocate nothing. The metering tap is the only object shared with other threads.
//
// Tap bins: 0 sounding voices, 1 and 2 left and right peak (raised only), 3 idle (1 or 0),
// 4 processing load, 5..27 the 23 modulation source values the panel shows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tide/rack_units.h"
#include "engine/dsp/tide/voices.h"

namespace dsp::tide::synth {

class Tide final : public Processor {
 public:
  static constexpr std::size_t kPool = 40;
  static constexpr std::size_t kBinVoices = 0, kBinPeakL = 1, kBinPeakR = 2, kBinIdle = 3, kBinLoad = 4,
                               kBinSources = 5;

  Tide();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void set_state(std::optional<std::string_view> state) override;
  bool set_param_real(std::uint32_t row, double value) noexcept override;
  bool takes_params_live(const ParamMap& from, const ParamMap& to) const noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // Idle: none. A note held or a voice sounding: does not say. Otherwise how long the rack's
  // tail may stay silent before the device goes idle (none while a frozen shimmer holds it).
  float longest_silent_gap() const noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  void rebuild_routing() noexcept;
  void handle(const MidiEvent& event) noexcept;
  void note_on(std::uint8_t note, float velocity, std::uint8_t channel) noexcept;
  void note_off(std::uint8_t note) noexcept;
  void restart_shared_lfos() noexcept;
  void refresh_lfo_specs() noexcept;
  void render_piece(float* left, float* right, std::size_t frames, std::uint64_t position,
                    const BlockCtx& ctx) noexcept;
  void chunk(float* left, float* right, std::size_t m, std::uint64_t position, const BlockCtx& ctx) noexcept;
  // The steps of a chunk, in the order it takes them.
  void smooth_parameters() noexcept;
  void step_controllers(float dt) noexcept;
  void step_shared_lfos(float dt, std::uint64_t position, const BlockCtx& ctx) noexcept;
  bool render_voices(float* left, float* right, std::size_t m,
                     std::array<std::array<float, voice::kMaxChunk>, 2>& dry) noexcept;
  void show_sources() noexcept;
  void modulate_device() noexcept;
  void mono_below(float* left, float* right, std::size_t m) noexcept;
  void snap() noexcept;
  // Seconds of silent output after which the device goes idle; negative: it does not.
  float idle_after() const noexcept;
  fx::Order current_order() const noexcept;
  std::uint8_t mode() const noexcept;

  fx::Rack rack_;
  tap::Traces traces_;
  Shared shared_;
  std::array<voice::Voice, kPool> voices_;
  std::array<voice::Voice::FilterJob, kPool> filter_jobs_;  // one filter pass of a chunk
  std::array<voice::ModSlot, kModSlots> device_slots_{};
  std::size_t device_slot_count_ = 0;
  std::array<voice::Lfo, 4> lfos_{};
  std::array<float, kRows> targets_{};
  std::array<bool, kRows> smoothed_rows_{};
  std::array<std::uint64_t, 3> table_keys_{};
  std::array<std::shared_ptr<const tables::Table>, 3> user_tables_;
  std::uint64_t user_fingerprint_ = 0;
  std::string last_state_;
  bool state_seen_ = false;

  std::array<bool, 128> sustained_{};
  struct Held {
    std::uint8_t note;
    float velocity;
  };
  std::array<Held, 32> note_stack_{};
  std::size_t note_stack_size_ = 0;
  std::uint64_t held_keys_ = 0, serial_ = 0;
  float last_note_ = 60;
  std::uint32_t rng_ = 0x2F6E2B1Du;
  float bend_raw_ = 0, modwheel_raw_ = 0, pressure_raw_ = 0;

  std::uint64_t chunk_ = 16, silent_samples_ = 0;
  float lorenz_[3] = {0.1f, 0.0f, 20.0f};
  float mono_hz_ = -1;
  float mono_b_[5] = {1, 0, 0, 0, 0};  // b0 b1 b2 a1 a2
  float mono_z_[2][2] = {};
  float note_hz_ = 220;
  std::array<float, fx::kRackRows> rack_values_{};
  std::uint32_t max_block_ = 1024;
  std::array<float, kSources> shown_sources_{};
  float out_gain_ = 0.5f;
  // The chunk's smoothing coefficients for its length dt, and the output gain for its level,
  // kept while those stay.
  float rates_dt_ = -1, rate_smooth_ = 0, rate_control_ = 0, rate_rise_ = 0, rate_fall_ = 0;
  float gain_db_ = 0, gain_ = 1;
  float load_ = 0;
  bool smoothing_ = false, routing_dirty_ = false, configured_ = false, pedal_ = false, idle_ = true;
};

}  // namespace dsp::tide::synth
