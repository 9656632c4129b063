#pragma once
// Vero (type "sampled"), the sampled-instrument device: plays one instrument folder loaded in
// the background, with keyswitched articulations, a generic or fretted playing profile, a
// 64-voice pool, a tilt equaliser, output blend and level. It never waits for a load on the
// audio thread: the loader hands finished instruments over through the device's Slot and the
// device switches to them at the start of its next block, fading the old voices out.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/dsp/processor.h"
#include "engine/dsp/sampled/load.h"
#include "engine/dsp/sampled/profile/fretted.h"
#include "engine/dsp/sampled/profile/generic.h"
#include "engine/dsp/sampled/voice.h"

namespace dsp::sampled::player {

inline constexpr std::size_t k_params = 12;
// Longest stretch rendered between events and parameter ramps.
inline constexpr std::size_t k_chunk = 4096;

class Sampler final : public Processor {
 public:
  Sampler();
  ~Sampler() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void set_state(std::optional<std::string_view> state) override;
  bool retry_state() const noexcept override;
  bool set_param_real(std::uint32_t row, double value) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  void set_offline(bool offline) noexcept override;
  std::shared_ptr<tap::FxTap> tap() noexcept override { return tap_; }
  // Audio thread. None while no voice sounds (no note held, every release and fade over);
  // while one does, it does not say.
  float longest_silent_gap() const noexcept override;

  // True when the wanted instrument is (or becomes within the time) ready, or none is wanted.
  // Not on the audio thread: may block.
  bool wait_loaded(double timeout_s);

  // The slot's wanted key (0: none).
  std::uint64_t wanted_key() const noexcept { return slot_->key.load(); }

 private:
  void derive() noexcept;
  void apply();
  void select_art() noexcept;
  void switch_instrument() noexcept;
  void handle(const MidiEvent& e) noexcept;
  void render_span(std::span<float> left, std::span<float> right) noexcept;
  void output_stage(std::span<float> left, std::span<float> right) noexcept;
  void publish(std::uint64_t end_position) noexcept;
  std::array<float, 2> gains_for(const load::Inst& inst, bool fading) const noexcept;

  std::optional<load::LoadSpec> spec_;
  std::optional<std::string> last_state_;
  bool has_last_state_ = false;
  std::shared_ptr<load::Slot> slot_;
  std::unique_ptr<voice::Voices> voices_;
  profile::generic::Generic generic_;
  profile::fretted::Fretted fretted_;
  std::shared_ptr<tap::FxTap> tap_;
  // The slot's current and fading instruments as of the last take (audio side).
  const load::Inst* inst_ = nullptr;
  const load::Inst* fading_ = nullptr;
  int profile_ = 0;
  std::uint64_t art_hash_ = 0;
  std::size_t art_ = 0;
  std::array<float, k_params> params_{};
  std::array<float, 2> tilt_{};
  std::uint64_t position_ = 0;
  std::array<float, 128> note_levels_{};
  profile::Params play_;
  float rate_ = 48000;
  float gain_ = 1;
  float tone_ = 0;
  float blend_ = 0;
  std::uint32_t rng_ = 0x2545F491u;
  std::uint32_t events_ = 0;
  bool offline_ = false;
  bool running_ = false;
};

// The hash articulation names are matched by: of the lower-cased name, never below 2.
std::uint64_t art_hash(std::string_view name);

}  // namespace dsp::sampled::player
