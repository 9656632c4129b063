#pragma once
// The retro colour box (registry type "retro"): six lo-fi modules, each off at 0, in signal
// order: generated noise (vinyl crackle, tape hiss or mains hum; only while the transport
// runs), wobble (wow, flutter and a random drift on a modulated delay line), distort (soft
// drive at twice the rate), digital (sample-and-hold with quantisation), space (a short dark
// four-line room) and magnetic (tape saturation, head bump, top loss, random dropouts), then
// a tone filter. The dry signal is delayed by the wobble line's 6 ms centre so `mix` blends
// aligned signals; that delay is the reported latency.
//
// Tap: traces 0 pitch deviation (cents, latest), 1 |left noise|, 2 dropout depth; raw ring 0
// the mono output; levels 0 pitch deviation, 1 dropout gain, 2 noise peak, 3 input peak, 4
// output peak. Threads as every Processor.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp {
struct QuadBiquad;
}  // namespace dsp

namespace dsp::color::retro {

// The magnetic module's two filters for an amount 0..1: the head bump (a peak) and the top
// loss (a low-pass). The panel draws their response from the same design. Any thread.
struct MagneticDesign {
  float bump_hz = 85.0f, bump_q = 1.1f, bump_db = 0.0f;
  float top_hz = 20000.0f, top_q = 0.6f;
};
MagneticDesign magnetic_design(float magnetic) noexcept;

class Retro final : public Processor {
 public:
  Retro();

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) noexcept override;
  void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::uint32_t latency() const noexcept override { return centre_; }
  std::shared_ptr<tap::FxTap> tap() noexcept override { return traces_.tap; }

 private:
  // The noise filters, one per channel (each steps on its own random draws).
  struct Channel {
    Biquad hiss_hp, hiss_shelf, surface, rumble;
  };
  struct Room {
    std::vector<float> line;
    std::size_t pos = 0;
    float state = 0.0f;
  };

  float draw() noexcept;                                         // uniform in [-1, 1)
  float draw_unit() noexcept { return (draw() + 1.0f) / 2.0f; }  // uniform in [0, 1)
  void design_tone(float tone) noexcept;
  void design_magnetic(float magnetic) noexcept;
  // The steps of a sample in process's first pass (always inlined into it).
  void noise_step(float noise, float gate, QuadBiquad& crackle, float (&nz)[2]) noexcept;
  float wobble_step(float wobble, float drift_coef, float centre, float per_ms, float& pitch) noexcept;
  float dropout_step(float magnetic, float dropout_coef) noexcept;

  // A block is processed in chunks: first the values that do not depend on the audio, then the
  // audio through the modules in signal order, both channels in the lanes of each step.
  static constexpr std::size_t kChunk = 32;
  using Samples = std::array<float, kChunk>;
  using Block = std::array<Frame, kChunk>;
  void wobble_line(const float* left, const float* right, std::size_t len, const Samples& delay,
                   const Block& noise_in, Block& w, Block& dry) noexcept;
  void distort_chunk(Block& w, const Samples& distort, std::size_t len) noexcept;
  void digital_chunk(Block& w, const Samples& digital, const Samples& bits, const Samples& hold_rate,
                     std::size_t len) noexcept;
  void space_chunk(Block& w, const Samples& space, std::size_t len, float room_beta) noexcept;
  void magnetic_chunk(Block& w, const Samples& magnetic, std::size_t len) noexcept;
  void output_chunk(float* left, float* right, std::size_t len, const Block& w, const Block& dry,
                    const Samples& dropout, const Samples& mix, const Samples& output, tap::Ring& ring,
                    float& peak_out) noexcept;

  tap::Traces traces_;
  // wobble left, wobble right, dry left, dry right; N a power of two
  std::array<std::vector<float>, 4> lines_;
  std::size_t mask_ = 0;
  std::size_t pos_ = 0;
  std::uint32_t centre_ = 288;
  float prev_delay_ = 288.0f;
  float pitch_ = 0.0f;  // the latest pitch deviation (cents), kept across blocks for the tap
  std::array<Room, 4> rooms_;
  Smoother noise_, wobble_, distort_, digital_, space_, magnetic_, mix_, output_, bits_, rate_hz_, gate_,
      tone_;
  std::uint8_t noise_type_ = 0;
  float wobble_rate_ = 0.6f;
  std::array<Channel, 2> ch_{};
  // The audio path's sections and oversampler, both channels in the lanes.
  StereoBiquad bump_, top_loss_, tone_lp_, tone_hp_;
  StereoOversampler os_;
  bool tone_lp_on_ = false;
  bool tone_hp_on_ = false;
  bool tone_designed_ = false;
  bool magnetic_designed_ = false;
  float designed_tone_ = 0.0f;
  float designed_magnetic_ = 0.0f;
  // digital
  float hold_phase_ = 0.0f;
  std::array<float, 2> held_{};
  // noise
  std::uint32_t random_ = 625341585u;
  float click_ = 0.0f;
  std::array<float, 2> click_gain_{};
  double hum_phase_ = 0.0;
  // wobble
  double wow_phase_ = 0.0;
  double flutter_phase_ = 0.0;
  float drift_target_ = 0.0f;
  std::uint32_t drift_countdown_ = 0;
  float drift1_ = 0.0f;
  float drift2_ = 0.0f;
  // dropouts
  float dropout_gain_ = 1.0f;
  float dropout_target_ = 1.0f;
  std::uint32_t dropout_left_ = 0;
  // Make-up gains of the drive stages and the levels they were computed for.
  float distort_for_ = -1.0f, distort_makeup_ = 1.0f;
  float magnetic_for_ = -1.0f, magnetic_makeup_ = 1.0f;
  float rate_ = 48000.0f;
};

}  // namespace dsp::color::retro
