#pragma once
// Current: the chord device in a track's MIDI effect slot. A single key (or pad) plays a
// voiced chord of the chord set in the set's key, struck together or strummed, humanised,
// latched or handed to the arpeggiator; keys outside the map pass through, snap into the key
// or are ignored; in scale-lock mode every note snaps into the key. Cues from the engine side
// play slots, chords and progressions without a key. The device makes no audio.
//
// Threads: built and given its state on the engine thread; process_midi on the audio thread
// allocates nothing and takes no lock (every list is a fixed array).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/dsp/current/link.h"
#include "engine/dsp/processor.h"
#include "engine/model/current_state.h"
#include "engine/theory/chord.h"
#include "engine/theory/voicing.h"

namespace proc {

// The playable set-up made off the audio thread.
struct Prebuilt : dsp::Prebuilt {
  std::array<theory::RtChord, 24> chords{};
  std::array<voicing::Style, 24> styles{};
  unsigned count = 0;
  double arp_rate = 0.25;
  double arp_gate = 0.6;
  std::uint8_t arp_pattern = 6;
  float accent = 0;
  float strum_ms = 0;
  float humanize_ms = 0;
  float humanize_vel = 0;
  std::uint16_t scale = 0;  // bit p: pitch class p is in the key
  voicing::VoiceCfg cfg;
  bool pads = false;
  bool scale_lock = false;
  bool latch = false;
  std::uint8_t tonic = 0;
  std::uint8_t base_note = 48;
  std::uint8_t outside = 1;
  std::uint8_t velocity = 0;
  std::uint8_t strum_dir = 0;
  std::uint8_t arp = 0;
  std::uint8_t arp_octaves = 1;
};

// Off the audio thread: it allocates.
Prebuilt build(const dsp::ParamMap& params, const current::State& state);
// The playing rows alone (base note to arpeggio pattern) into `into`; allocates nothing.
void read_playing(const dsp::ParamMap& params, Prebuilt& into) noexcept;

struct TapView {
  std::array<bool, 128> sounding{};
  std::array<bool, 128> held{};
  std::array<bool, 24> slots{};
};
TapView read_tap(const dsp::tap::FxTap& tap);

class Current : public dsp::Processor {
 public:
  static constexpr std::size_t k_holds = 192;
  static constexpr std::size_t k_pending = 384;
  static constexpr std::size_t k_steps = 32;
  static constexpr std::uint8_t k_no_slot = 255;

  Current();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const dsp::ParamMap& params) noexcept override;
  void set_state(std::optional<std::string_view> state) override;
  bool takes_params_live(const dsp::ParamMap& from, const dsp::ParamMap& to) const noexcept override;
  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void process_midi(std::uint32_t frames, const dsp::BlockCtx& ctx, std::span<const dsp::MidiEvent> live,
                    bool bypassed, std::vector<dsp::MidiEvent>& out) noexcept override;
  void reset() noexcept override;
  bool install_prebuilt(const dsp::Prebuilt& value) override;
  std::shared_ptr<dsp::tap::FxTap> tap() noexcept override { return tap_; }

  const std::shared_ptr<Link>& link() const noexcept { return link_; }
  const current::State& state() const noexcept { return state_; }
  // For renders away from the engine: the device's, its link's and its tap's rate at once.
  void set_sample_rate(float rate) noexcept;
  // Replaces the state (a state without a set plays the default set) and builds from `params`.
  void load(const dsp::ParamMap& params, const current::State& state);

 private:
  struct Hold {
    bool active = false;
    bool arp = false;
    bool latched = false;
    std::array<std::uint8_t, 12> notes{};
    std::uint8_t count = 0;
    std::uint8_t slot = k_no_slot;
  };
  struct Pending {
    std::uint64_t time = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint8_t hold = 255;
    bool on = false;
  };
  struct Step {
    theory::RtChord chord;
    float at = 0;
    float len = 0;
    std::uint8_t velocity = 100;
    bool started = false;
    bool ended = false;
  };

  void apply(const Prebuilt& p) noexcept;
  void emit(std::uint64_t t, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) noexcept;
  void note_on(std::uint64_t t, std::uint8_t note, int velocity) noexcept;
  void note_off(std::uint64_t t, std::uint8_t note) noexcept;
  void strike(std::size_t h, int velocity, std::uint64_t t, const theory::RtChord* chord,
              voicing::Style style, std::uint8_t slot) noexcept;
  void release(std::size_t h, std::uint64_t t, bool forced) noexcept;
  void advance(std::uint64_t until) noexcept;
  void handle(const dsp::MidiEvent& e, std::uint64_t t, bool bypassed) noexcept;
  void take_cue(const Cue& cue) noexcept;
  void stop_progression(std::uint64_t t) noexcept;
  bool arp_wanted() const noexcept;
  void start_arp(std::uint64_t until) noexcept;
  void arp_step(std::uint64_t s) noexcept;
  std::uint64_t arp_time(std::uint64_t step) const noexcept;
  void add_pending(const Pending& p) noexcept;
  float rng() noexcept;
  std::uint8_t snap(int note) const noexcept;
  void write_tap() noexcept;

  std::shared_ptr<dsp::tap::FxTap> tap_;
  std::shared_ptr<CueRing> cues_;
  std::shared_ptr<Link> link_;
  current::State state_;
  bool state_built_ = false;             // the chords come from state_ and the set-up rows below
  std::array<double, 11> setup_rows_{};  // the rows the chords were built from

  // The set-up in force.
  std::array<theory::RtChord, 24> chords_{};
  std::array<voicing::Style, 24> styles_{};
  Prebuilt set_;  // settings (its chord arrays unused)

  std::array<Hold, k_holds> holds_{};
  std::array<std::uint8_t, 128> sounding_{};
  std::array<Pending, k_pending> pending_{};
  std::size_t pending_count_ = 0;
  std::array<Step, k_steps> steps_{};
  std::size_t step_count_ = 0;

  std::uint64_t clock_ = 0;
  std::uint64_t song_pos_ = 0;
  bool playing_ = false;
  float sample_rate_ = 48000;
  voicing::Notes prev_;
  std::uint32_t rng_ = 2654435769u;
  std::uint32_t played_ = 0;
  int last_slot_ = -1;
  std::uint32_t dropped_ = 0;
  bool alternate_ = false;
  bool bypass_seen_ = false;
  bool latch_seen_ = false;

  // The arpeggiator and the progression.
  std::optional<std::uint64_t> arp_clock_;
  std::uint64_t arp_step_ = 0;
  std::uint64_t arp_anchor_ = 0;
  bool arp_synced_ = false;
  bool prog_playing_ = false;
  std::uint64_t prog_start_ = 0;
  double prog_tempo_ = 120;
  float bin_step_ = 0;
  float bin_root_ = 0;

  // The block being processed.
  std::uint64_t t0_ = 0;
  double tempo_ = 120;
  const tempo::TempoMap* map_ = nullptr;
  std::vector<dsp::MidiEvent>* out_ = nullptr;
};

}  // namespace proc
