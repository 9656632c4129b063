#pragma once
// Chop, the vocal chop instrument ("chop", and "salvage", which plays a crate record the same
// way): up to 48 cuts of one source recording on pads from C2 and a key range that plays the
// selected cut as a melody; 16 voices with gate, one-shot and loop play, stutter, glide and
// mono legato; then filter with tempo-synced wobble, drive, crush, an inner chain (multiband
// squash, compressor, ping-pong delay, reverb) and a soft-clipped output stage.
//
// Threads: the Processor contract. A source that is not decoded yet is loaded by a background
// thread and handed over through a small cell that the audio thread reads with one lock-free
// load (it never waits). The audio path allocates nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/chop/source.h"
#include "engine/dsp/processor.h"

namespace dsp::chop::engine {

inline constexpr std::size_t k_max_cuts = 48;
inline constexpr std::size_t k_voices = 16;
inline constexpr std::size_t k_scratch = 4096;

// Rows of the parameter table, in table order.
enum Row : std::size_t {
  level_db,
  keymap,
  split,
  slice,
  pitch_lock,
  root,
  transpose,
  play,
  attack_ms,
  release_ms,
  glide_ms,
  mono,
  stutter,
  reverse,
  velocity,
  filter,
  cutoff,
  resonance,
  wobble,
  wobble_rate,
  drive,
  crush,
  squash,
  comp,
  delay,
  delay_sync,
  delay_feedback,
  reverb,
  reverb_size,
  width,
  k_rows
};

// One playable cut. Positions are source frames; while the source's rate is unknown they hold
// -1 - seconds (always negative) until the source arrives.
struct CutSlot {
  bool has_pitch = false;
  float pitch = 0;
  double start = 0, end = 0;
  float gain = 1;
  float tune = 0;
  bool reverse = false;
};

struct Voice {
  std::size_t cut = 0;
  double pos = 0, speed = 1, target = 1;
  float pan_l = 1, pan_r = 1;
  std::uint64_t age = 0;
  double stutter_left = 0;
  float env = 0, vel_gain = 0, fade = 1, peak = 0;
  std::uint8_t note = 0;
  std::uint8_t state = 0;  // 0 free, 1 on, 2 released
  bool held = false;
};

// What a note plays: the cut, the pitch offset in semitones, and whether it was a pad.
struct Resolved {
  std::size_t cut = 0;
  double offset = 0;
  bool pad = false;
};

// The cell a loader thread publishes a decoded source into. `wanted` is the device's current
// path: a loader started for an earlier state finds another path there and publishes
// nothing, so it can neither play nor push aside the source of the newer state. A source is
// published once per state (the first loader for the wanted path): `source` is written under
// the lock before `ready` points at it, and stays until the next state clears both, so the
// audio thread takes it with one lock-free load and a reference count.
struct SourceCell {
  std::mutex lock;
  SourceRef source;
  std::atomic<const SourceRef::element_type*> ready{nullptr};
  std::string wanted;
};

class Chop final : public Processor {
 public:
  Chop();
  ~Chop() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void set_state(std::optional<std::string_view> state) override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  // A voice sounding: does not say. Otherwise the inner chain's devices that are on, their
  // gaps added (a repeat of the delay may go on through the reverb's pre-delay).
  float longest_silent_gap() const noexcept override;
  void set_offline(bool offline) noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tap_; }

  // The 30 values in table order (after clamping): stores them and hands the inner devices
  // the maps that depend on what changed.
  void apply_params(const std::array<double, k_rows>& values) noexcept;
  std::optional<Resolved> resolve_note(std::uint8_t note) const noexcept;
  std::size_t steal_voice() const noexcept;

  // For tests and the panel: what the device holds now.
  std::size_t cuts_in_use() const noexcept { return cut_count_; }
  const CutSlot& cut(std::size_t i) const noexcept { return cuts_[i]; }
  std::size_t selected() const noexcept { return selected_; }
  bool holds_source() const noexcept { return held_ != nullptr; }
  const Voice& voice(std::size_t i) const noexcept { return voices_[i]; }

 private:
  void take_published() noexcept;
  void hold(SourceRef source) noexcept;
  void handle(const MidiEvent& event, double bpm) noexcept;
  void note_on(std::uint8_t note, std::uint8_t vel, double bpm) noexcept;
  void note_off(std::uint8_t note) noexcept;
  double stutter_period(double bpm) const noexcept;
  double target_speed(double offset) const noexcept;
  bool backwards(std::size_t cut) const noexcept;
  void render(std::size_t from, std::size_t to, double bpm) noexcept;
  void chain(std::size_t frames, const BlockCtx& ctx, std::uint64_t position) noexcept;

  std::unique_ptr<Processor> ott_, comp_, delay_, reverb_;
  ParamBuf ott_map_, comp_map_, delay_map_, reverb_map_;
  std::vector<float> scratch_l_, scratch_r_;
  std::array<CutSlot, k_max_cuts> cuts_{};
  std::size_t cut_count_ = 0;
  std::array<Voice, k_voices> voices_{};
  std::array<std::uint8_t, k_voices> stack_{};
  std::size_t stack_size_ = 0;
  std::array<double, k_rows> p_{};
  std::size_t selected_ = 0;
  double last_slice_ = -1;
  std::uint64_t counter_ = 0;

  std::optional<std::string> path_;
  SourceRef held_;
  std::shared_ptr<SourceCell> cell_;
  std::shared_ptr<tap::FxTap> tap_;

  float rate_ = 48000;
  float level_target_, level_, makeup_ = 1;
  std::array<float, 4> svf_{};  // s1, s2 of the left channel, then of the right
  double wobble_phase_ = 0;
  float crush_count_ = 0, crush_l_ = 0, crush_r_ = 0, peak_ = 0;
  bool first_apply_ = true;
  bool offline_ = false;
};

}  // namespace dsp::chop::engine
