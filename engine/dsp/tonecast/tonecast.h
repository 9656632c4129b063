#pragma once
// The amp-rig device: plays a rig (rig.h) per block as pedals, two amp channels (or the two
// channels of a NAM capture's player, at the capture's own rate behind a rate bridge), then
// rack units, with an A/B switch to the captured target section and a metering tap.
//
// Threads: `prepare`, `set_state` and `set_params` run on the engine thread and may build
// (set_params allocates nothing); `process`, `set_param_real`, `reset` and `latency` run on
// the audio thread and allocate nothing, lock nothing. A rig change that needs new parts is
// built in `set_state` and swapped in by `process` behind a 6 ms fade out and in; what the
// swap replaces is freed by the next `set_state`.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tonecast/chan.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/units.h"

namespace tonecast::neural::infer {
class Bridge;
}

namespace tonecast::rig {

struct TargetAudio;
class Targets;
using neural::infer::Bridge;

// The player of a NAM capture: two channels at the capture's rate, each with its own copy of
// the network and the cabinet response, and a bridge per channel when the rates differ.
struct LearnedRt {
  std::array<Chan, 2> chans;
  std::array<std::unique_ptr<Bridge>, 2> bridges;
  float rate = 48000;

  LearnedRt();
  ~LearnedRt();
  // None when the rig has no capture or its network does not build.
  static std::unique_ptr<LearnedRt> make(const Rig& rig, float device_rate, std::uint32_t max_block);
  std::uint32_t latency() const noexcept;
};

// What a rig needs at a rate and block size, built off the audio thread.
struct Built {
  Rig rig;
  std::vector<float> ir;
  chain::Running running;
  std::shared_ptr<const TargetAudio> target;
  std::unique_ptr<LearnedRt> learned;

  Built();
  ~Built();
  Built(Built&&) noexcept;
  Built& operator=(Built&&) noexcept;
  // The rig's target comes from `targets` (none: no target to play).
  static std::unique_ptr<Built> make(const Rig& rig, std::uint32_t max_block, float rate,
                                     const Targets* targets);
};

// The device's settings from its ten knobs (in table order) and the rig.
Settings apply_params(const std::array<float, 10>& params, const Rig& rig);

class Tonecast final : public dsp::Processor {
 public:
  Tonecast();
  ~Tonecast() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const dsp::ParamMap& params) noexcept override;
  void set_state(std::optional<std::string_view> state) override;
  bool set_param_real(std::uint32_t row, double value) noexcept override;
  void process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override;
  std::shared_ptr<dsp::tap::FxTap> tap() noexcept override { return traces_.tap; }
  // Takes the session's target sections (a TargetsOffer), where rigs find what they A/B with.
  bool install_prebuilt(const dsp::Prebuilt& value) override;

  // For tests and the panels: the rig in play, whether a build waits for its swap, the fade.
  const Rig& rig() const noexcept { return rig_; }
  bool swap_pending() const noexcept { return pending_ != nullptr; }
  float gate() const noexcept { return gate_; }
  bool mono() const noexcept { return was_mono_; }
  bool has_player() const noexcept { return learned_ != nullptr; }

 private:
  void apply() noexcept;
  void install(Built& b) noexcept;
  void smooth(std::size_t n) noexcept;
  void run_channel(int side, float* buf, std::size_t n, const Settings& from, float gate_start) noexcept;
  void play_target(std::span<float> left, std::span<float> right) noexcept;

  std::array<Chan, 2> chans_;
  Rig rig_;
  std::unique_ptr<Built> pending_;
  std::unique_ptr<Built> spent_;
  chain::Running running_;
  dsp::tap::Traces traces_;
  std::optional<std::string> last_state_;
  const Voicing* voicing_;
  std::unique_ptr<LearnedRt> learned_;
  std::uint32_t max_block_ = 4096;
  std::array<float, 10> params_{};
  std::uint64_t mono_run_ = 0;
  std::shared_ptr<const Targets> targets_;
  std::shared_ptr<const TargetAudio> target_;
  std::uint64_t ab_pos_ = 0;
  float rate_ = 48000;
  float gate_ = 1;
  Settings now_, want_;
  float ab_want_ = 0, ab_mix_ = 0, level_ms_ = 0;
  bool snap_ = true, was_mono_ = false, was_playing_ = false;
  // No block has gone through since prepare: a rig given now is the device's first and is
  // installed at once, without the swap fade (which would open every export with the
  // starting rig fading out and the real one fading in).
  bool unplayed_ = true;
  float input_peak_ = 0;
};

}  // namespace tonecast::rig
