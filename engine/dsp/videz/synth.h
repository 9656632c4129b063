#pragma once
// Videz as a device (registry type "videz"): one analog-style voice playing one note (mono)
// or two (duo) through one ladder, at four times the sample rate, with the pattern generator
// in front and the tape delay and spring behind. It sleeps in silence.
//
// Threads: prepare and set_params run on the engine thread (prepare allocates the delay and
// spring lines); process, set_param_real and reset run on the audio thread and allocate,
// lock and throw nothing. The metering tap is the only object shared with other threads.
//
// Tap bins: 0 load, 1 output peak (raised only), 2 amp envelope, 3 filter envelope, 4 cutoff
// Hz, 5 pattern step (-1 stopped), 6 key presses, 7 last note, 8 keys held, 9 and 10 voice
// pitches, 11 and 12 LFO outputs, 13 osc 3 source, 14 sleeping, 15 sounding voices,
// 16 generator running, 17 resonance, 18 drive.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/videz/fx.h"
#include "engine/dsp/videz/ladder.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/modulation.h"
#include "engine/dsp/videz/seq.h"
#include "engine/dsp/videz/voice.h"

namespace dsp::videz::synth {

class Videz final : public Processor {
 public:
  Videz();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  bool set_param_real(std::uint32_t row, double value) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return 24; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  struct Glide {
    float pitch = 60, target = 60, start = 60;
    std::int64_t left = 0, total = 0;
    float coef = 0;
    bool exponential = true;
    float step() noexcept;
  };
  struct Held {
    std::uint8_t note, velocity;
  };

  float p(std::size_t r) const noexcept { return values_[r]; }
  bool on(std::size_t r) const noexcept { return values_[r] > 0.5f; }
  void load_generator() noexcept;
  void smoothing_targets() noexcept;
  void snap() noexcept;
  void handle_midi(const MidiEvent& e, std::int64_t time, bool playing) noexcept;
  void handle_gen(const seq::Event& e) noexcept;
  void play_key(std::uint8_t note, std::uint8_t velocity) noexcept;
  void release_key(std::uint8_t note) noexcept;
  void choose(bool glide) noexcept;
  void retrigger() noexcept;
  void release_all() noexcept;
  void wake() noexcept;
  void hold(std::uint8_t note, std::uint8_t velocity) noexcept;
  void unhold(std::uint8_t note) noexcept;
  // Whether a key other than `note` is held (a re-pressed key is no other key).
  bool holds_other(std::uint8_t note) const noexcept;
  void render(float* left, float* right, std::size_t n, double bpm) noexcept;
  // The steps of render, always inlined into it.
  struct Block;    // the block's settings, read once
  struct Control;  // one output sample's control values
  struct Seen;     // the last inputs of the costly conversions and their results
  Block block_settings(double bpm) noexcept;
  struct Mods;  // one output sample's modulation
  Mods modulation_step(const Block& bl, bool last) noexcept;
  void pitch_step(const Block& bl, Seen& seen, const Mods& md, Control& c, float* phase3) noexcept;
  void level_step(const Block& bl, Seen& seen, const Mods& md, Control& c) noexcept;
  void control_stage(const Block& bl, Seen& seen, Control* ctl, float* phase3, float* fl, float* al,
                     std::size_t from, std::size_t m, std::size_t n) noexcept;
  void source_stage(const Block& bl, const Control* ctl, const float* phase3, float* src,
                    std::size_t m) noexcept;
  void filter_stage(const Block& bl, Seen& seen, const Control* ctl, const float* fl,
                    voice::Ladder::Coefs* lc, std::size_t m) noexcept;
  void amp_stage(const Control* ctl, const float* al, float* taps, float* dec, std::size_t m) noexcept;
  void effects_stage(const Block& bl, const Control* ctl, const float* dec, float* left, float* right,
                     std::size_t from, std::size_t m, float& peak) noexcept;
  void clear_audio() noexcept;

  std::array<float, kRows> values_{};
  float rate_ = 48000;
  seq::Gen gen_;
  double free_clock_ = 0;
  std::array<Held, 16> held_{};
  std::uint32_t held_n_ = 0;
  std::array<Glide, 2> glides_{};
  float chosen_ = 60, velocity_ = 0.8f, accent_ = 0, bend_ = 0, wheel_ = 0, pressure_ = 0;
  mod::Envelope fenv_, aenv_;
  std::array<mod::Lfo, 2> lfos_{};
  std::array<mod::Drift, 4> drift_{};
  std::uint32_t drift_tick_ = 0;
  std::uint32_t noise_mod_ = 195911405u;
  std::array<mod::Smoothed, 19> smooth_{};
  float smooth_d_ = 0;
  std::array<voice::Osc, 3> osc_{};
  float sub_phase_ = 0;
  std::uint32_t noise_ = 12648431u;
  float pink_[3] = {0, 0, 0};
  voice::Ladder ladder_;
  fx::HalfBand dec_a_, dec_b_;
  fx::TapeDelay delay_;
  fx::Spring spring_;
  bool had_note_ = false, was_playing_ = false, sleeping_ = true, smoothing_ready_ = false;
  bool section_was_on_ = false;
  std::int64_t silent_ = 0;
  float load_ = 0, peak_block_ = 0, osc3_value_ = 0, cutoff_hz_ = 0, res_shown_ = 0, drive_shown_ = 0;
  float od_seen_ = -1, odn_seen_ = 1;  // output drive and its makeup gain, cached
  float glide_override_ = 0;           // ms of a generator slide when the glide time is off
  std::uint8_t last_note_ = 60;
  std::uint32_t presses_ = 0;
  tap::Traces traces_;
};

}  // namespace dsp::videz::synth
