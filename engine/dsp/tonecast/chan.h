#pragma once
// One channel of the amp: input trim, tight high-pass, mid push, up to three oversampled
// gain stages with sag, soft clip, DC blocker and clean low end, then a NAM network when the
// rig has one, the tone stack, the cabinet response and the output level. Owned by one
// device; `configure`, `process_sample` and `tick` allocate nothing and lock nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"

namespace tonecast {
namespace nam {
class Network;
}
enum class Instrument : std::uint8_t;
struct Voicing;
namespace neural::infer {
class Rt;
}
}  // namespace tonecast

namespace tonecast::rig {

// The values a channel is configured with, computed by the device from knobs and rig.
struct Settings {
  float input = 1;  // linear input factor
  float gain_db = 0;
  float tight_hz = 0;
  float push_db = 0;
  float sag = 0;
  float low_clean = 0;
  float bass = 0;
  float mid = 0;
  float treble = 0;
  float presence = 0;
  float cab_blend = 1;
  float out = 1;    // linear output factor
  float drive = 1;  // linear factor into a network that replaces the stages

  bool operator==(const Settings&) const = default;
};

class Chan {
 public:
  explicit Chan(float rate = 48000);
  ~Chan();
  Chan(Chan&&) noexcept;
  Chan& operator=(Chan&&) noexcept;

  // Engine side: room for responses of up to `taps` samples, so later swaps need no memory.
  void reserve_response(std::size_t taps);
  // Takes the response into the reserved room (audio thread; `ir` no longer than the room)
  // and clears the convolution history.
  void set_response(std::span<const float> ir) noexcept;
  // Engine side: the network this channel plays in place of the stages, with the copy of its
  // settled state that resets go back to.
  // `rest` is the network's output for silence (`tonecast::nam::Net::rest`), taken off what it plays.
  void set_network(std::unique_ptr<tonecast::nam::Network> net,
                   std::unique_ptr<tonecast::nam::Network> settled, float rest);
  // Engine side: a learned amp, the whole amp or a correction on the stages (its `solo`).
  void set_learned(std::unique_ptr<neural::infer::Rt> net);
  bool has_network() const noexcept { return nam_ != nullptr || net_ != nullptr; }

  // Designs the sections; nothing when settings and instrument are those of the last call.
  void configure(const Settings& s, const Voicing& v, Instrument instrument) noexcept;
  // Forgets the last configuration, so the next configure designs everything.
  void forget() noexcept { last_.reset(); }

  float process_sample(float x, const Settings& s, const Voicing& v) noexcept;
  // A block in place, the same samples as process_sample one by one, with a network run over
  // the whole block at once. `input`, `cab_blend` and `out` move in a straight line from the
  // values of `from` (before the first sample) to those of `s` (at the last).
  void run(float* buf, std::size_t n, const Settings& from, const Settings& s, const Voicing& v) noexcept;
  // The amp alone: no network, tone stack, cabinet or level.
  float tick(float x, const Settings& s, const Voicing& v) noexcept;
  // tick over a run of samples, the same samples as the calls one by one, with each stage run
  // over the whole run at once (the oversampler's chains side by side in vector lanes).
  // `in` and `out` may be the same buffer; n at most k_tick_run.
  static constexpr std::size_t k_tick_run = 512;
  void tick_run(const float* in, float* out, std::size_t n, const Settings& s, const Voicing& v) noexcept;

  // Clears every filter, oversampler, coupling, envelope, DC and convolution state and puts a
  // network back to its settled state. Coefficients and response stay.
  void clear() noexcept;
  // Takes over the running state of `from` (leaving mono processing).
  void copy_state(const Chan& from) noexcept;
  // Flushes sections whose state has died away, once per block.
  void settle() noexcept;

  float rate() const noexcept { return rate_; }
  float drive_peak() const noexcept { return drive_peak_; }
  void clear_drive_peak() noexcept { drive_peak_ = 0; }
  float sag_gain() const noexcept { return sag_gain_; }
  std::size_t response_length() const noexcept { return n_; }

 private:
  float amp(float x, const Settings& s, const Voicing& v) noexcept;
  // The learned amp on one sample: `u` the trimmed input, `a` the stages' output.
  float learned(float u, float a, const Settings& s) noexcept;
  float cabinet(float a, float blend) noexcept;

  float rate_ = 48000;
  std::unique_ptr<tonecast::nam::Network> nam_;
  std::unique_ptr<tonecast::nam::Network> nam_settled_;
  float nam_rest_ = 0;
  std::unique_ptr<neural::infer::Rt> net_;
  std::vector<float> response_;
  std::vector<float> history_;
  std::size_t n_ = 1;
  std::size_t pos_ = 0;
  dsp::color::Oversampler over_;
  float hp1_ = 0, lp1_ = 0, hp2_ = 0, lp2_ = 0;
  dsp::Biquad bass_, mid_, treble_, presence_;
  dsp::Biquad tight_, push_, low_;
  float env_ = 0;
  float dc_x1_ = 0, dc_y1_ = 0;
  std::array<float, 3> g_{1, 1, 1};
  float a_hp_ = 0, a_lp_ = 0, a_att_ = 0, a_rel_ = 0;
  float drive_peak_ = 0;
  float sag_gain_ = 1;
  struct Last {
    Settings settings;
    Instrument instrument;
  };
  std::optional<Last> last_;
};

}  // namespace tonecast::rig
