#pragma once
// Breaker, the drum sampler device ("breaker"): plays the kit its state names, pad by MIDI
// note, with velocity layers (optionally crossfaded), round robins, up to 8 mics per sample,
// choke groups, per-pad shaping (envelope, filters, EQ, compressor, transient shaper, drive)
// and a kit bus (bus EQ, parallel and glue compression, room, drive, output level).
//
// Threads: the Processor contract. Kits load in the background (kit::request) and arrive
// through the device's Slot by pointer swap; the audio thread picks a new kit up at the start
// of a block, lets the old kit's voices fade over 8 ms, and never waits, locks or allocates.
// A kit that is still loading plays silence (tap value 4 says 0.5).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/params.h"
#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/classic/buscomp.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/more/transient.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/space/reverb.h"

namespace dsp::breaker::sampler {

// Per-note settings derived from a pad's 39 values.
struct PadSetup {
  double ratio = 1;  // playback speed from tune
  double start = 0;  // seconds skipped
  std::array<float, 10> eq{};
  std::array<float, 2> trans{};
  float level = 1;
  std::array<float, 2> pan_gains{1, 1};
  float attack = 0, hold = 0, decay = 0, release = 0;
  float lowpass = 20000, highpass = 20, damping = 1.414f, drive = 0, vel_sens = 0.75f;
  int32_t choke = -1;
  float room = 1;
  std::array<float, 5> comp{};
  uint8_t sat_type = 0, hit = 0;
  bool gated = false, reverse = false, mute = false, solo = false, eq_on = false, comp_on = false;

  static PadSetup from_params(const PadValues& v);
};

// One note's chain: EQ, compressor, transient shaper, drive.
struct PadStrip {
  builtin::Compressor comp;
  more::Transient transient;
  std::array<Biquad, 4> eq_left{}, eq_right{};
  std::array<float, 10> eq_now{};
  std::array<float, 2> trans_sent;
  color::Oversampler os_left, os_right;
  std::array<std::array<float, 2>, 2> dc{};  // per channel: last input, last output
  std::array<float, 5> comp_sent;
  bool eq_running = false;
  bool drive_ready = false;
  PadStrip();
};

struct Voice {
  std::array<float, 4> lp_state{}, hp_state{};
  float gain_a = 1, gain_b = 0;
  double pos = 0, step = 1, end = 0;
  uint64_t age = 0;
  uint16_t layer_a = 0, layer_b = 0, rr_a = 0, rr_b = 0;
  float vel_gain = 0;
  uint32_t delay = 0;
  float env = 0;
  uint32_t env_count = 0;
  float fade_gain = 1, fade_rate = 0;
  std::array<float, 2> gains{};
  float lp_g = 0, hp_g = 0;
  uint16_t pad = 0;
  uint8_t note = 0, layers = 1, stage = 0;
  bool active = false, old_kit = false;
  float peak = 0;  // largest amplitude in the current span, for the pad meter
};

class Breaker final : public Processor {
 public:
  static constexpr std::size_t kVoices = 80;
  static constexpr std::size_t kChunk = 8192;

  Breaker();
  ~Breaker() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void set_state(std::optional<std::string_view> state) override;
  bool retry_state() const noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  void set_offline(bool offline) noexcept override;
  // A voice sounding: does not say. Otherwise the room's gap while it runs, none without it.
  float longest_silent_gap() const noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override;

  // Waits up to `seconds` for the requested kit and puts it in the slot; false on a time-out
  // or a failed load. Engine side.
  bool wait_loaded(double seconds);
  // The kit-level values, output gain and bus devices from the view and the parameters.
  void apply_kit_params() noexcept;

  // For tests and panels: the kit the audio side plays (engine side, between blocks).
  const kit::Kit* current_kit() const noexcept { return kit_; }
  std::size_t active_voices() const noexcept;
  const Voice& voice(std::size_t i) const noexcept { return voices_[i]; }

 private:
  void request_kit();
  void map_mic_gains() noexcept;
  void swap_kit() noexcept;
  void handle(const MidiEvent& e) noexcept;
  void note_on(uint8_t note, uint8_t velocity) noexcept;
  // The steps of a hit: the other pads of its choke group fade, then the pad's oldest voices
  // and the quietest past the polyphony; a voice to play it, its velocity layers and round robins.
  void choke(uint8_t note, int group) noexcept;
  void limit_voices(uint8_t note) noexcept;
  std::size_t voice_for_hit() const noexcept;
  // A layer and, while crossfading, the neighbour and the two gains (count 2).
  struct LayerPick {
    std::size_t layer = 0, neighbour = 0;
    uint8_t count = 1;
    float gain_a = 1, gain_b = 0;
  };
  LayerPick pick_layers(const kit::Pad& pad, int vel) const noexcept;
  uint16_t pick_round_robin(const kit::Pad& pad, uint8_t note, std::size_t layer) noexcept;
  void note_off(uint8_t note) noexcept;
  void render_voices(float* left, float* right, std::size_t n, std::size_t offset) noexcept;
  float render_voice(Voice& v, std::size_t n) noexcept;
  float run_strip(uint8_t note, std::size_t n) noexcept;
  void run_bus(float* left, float* right, std::size_t n, const BlockCtx& ctx) noexcept;
  int pad_index(uint8_t note) const noexcept;
  int group_of(uint8_t note, int pad) const noexcept;
  float uniform() noexcept;
  void drop_previous() noexcept;

  // Kit bus.
  classic::BusComp glue_;
  space::Reverb room_;
  builtin::Compressor parallel_;
  std::array<Biquad, 4> bus_left_{}, bus_right_{};
  std::array<float, 4> bus_gain_{};
  color::Oversampler drive_left_, drive_right_;
  bool drive_ready_ = false;
  ParamBuf glue_params_, room_params_;

  std::vector<float> send_l_, send_r_, scratch_l_, scratch_r_, copy_l_, copy_r_;
  std::vector<float> src_l_, src_r_;            // one voice's mixed sources for a span
  std::vector<float> amp_, glide_l_, glide_r_;  // one voice's per-frame level and gains for a span
  std::vector<PadStrip> pad_strips_;
  std::array<Voice, kVoices> voices_{};
  std::array<PadSetup, 128> pad_setups_{};
  // Per-note values of the setups at the current rate, so voices compute no tan or exp.
  struct Rated {
    float lp_target = 0, hp_target = 0, decay = 1, release = 1;
    uint32_t attack_frames = 0, hold_frames = 0;
  };
  std::array<Rated, 128> rated_{};
  float lp_open_ = 0, hp_closed_ = 0, smooth_ = 0;
  void rate_setups() noexcept;
  std::array<std::array<uint16_t, 16>, 128> rr_counter_{}, rr_last_{};

  std::optional<std::string> saved_state_;
  uint64_t seen_generation_ = 0;
  std::optional<kit::LoadSpec> load_spec_;
  Base base_;
  kit::SlotRef slot_;
  // The slot's current and fading kits as of the last take (audio side; the slot owns them).
  const kit::Kit* kit_ = nullptr;
  const kit::Kit* previous_kit_ = nullptr;

  struct MicEntry {
    uint64_t hash = 0;
    float left = 1, right = 1;
  };
  std::array<MicEntry, 8> mic_table_{};
  std::size_t mic_count_ = 0;
  std::array<std::array<float, 2>, 8> mic_gains_{};

  uint64_t note_count_ = 0;
  std::array<float, kKitRows> kit_values_{};
  std::array<float, 128> pad_level_{}, pad_reduction_{};
  ParamMap params_;
  float sample_rate_ = 48000;
  uint32_t max_block_ = 1024;
  uint32_t random_ = 0x9E3779B9u;
  float out_gain_ = 1;
  uint64_t room_tail_ = 0;
  uint32_t hit_count_ = 0;
  bool any_solo_ = false, offline_ = false, raw_ = false, has_processed_ = false;
  std::shared_ptr<tap::FxTap> tap_;
  float glue_reduction_ = 0;
  float peak_l_ = 0, peak_r_ = 0;
};

}  // namespace dsp::breaker::sampler
