#pragma once
// A learned amp as it plays: the stored record unpacked and checked, and its runtime for one
// channel (a dilated convolution network or a gated recurrent unit), every buffer sized once
// and warmed up on silence so that silence in gives silence out.
//
// Threads: `unpack` and `Rt::make` anywhere off the audio thread; `step`, `reset` and
// `copy_state` on the audio thread, where they allocate nothing and take no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/nam/amp_net.h"

namespace tonecast {
struct Learned;
}

namespace tonecast::neural {

struct Model {
  tonecast::neural::net::Arch arch{tonecast::neural::net::Kind::tcn, 1, 1, 1, {}};
  std::vector<float> in_gain;
  std::vector<float> weights;  // the network's, then the cabinet taps
  std::size_t cab_taps = 0;
  bool solo = false;

  // None when a size is out of range, the gains do not match the inputs, the weights do not
  // decode to exactly the network plus the cabinet, or a weight is not finite.
  static std::optional<Model> unpack(const Learned& learned);
  // The network's own weight count.
  std::size_t network_weights() const noexcept;
  // One little-endian 32-bit float from the start of each whole chunk of `stride` bytes;
  // none for a stride below 4.
  static std::optional<std::vector<float>> stored_floats(std::span<const std::uint8_t> bytes,
                                                         std::size_t stride);
  // The network's two input channels: the DI `p` times in_gain[0] and the second input `q`
  // times in_gain[1] (1 when there is a single gain), as long as `p`.
  std::array<std::vector<float>, 2> input_channels(std::span<const float> p, std::span<const float> q) const;
  // The same into `c0` and `c1`, sized to `p` in the storage they already hold.
  void input_channels(std::span<const float> p, std::span<const float> q, std::vector<float>& c0,
                      std::vector<float>& c1) const;

  bool gru() const noexcept { return arch.kind == tonecast::neural::net::Kind::gru; }
  // A model of an architecture: the network freshly drawn from `seed` (it outputs nothing
  // yet), then `cab` as the cabinet; input gains 6, 1, 1, ….
  static Model start(const tonecast::neural::net::Arch& arch, std::vector<float> cab, std::uint64_t seed);
  // Offline, as the device plays it: the network over `p` (the DI) and `q` (the second input;
  // a solo network sees only `q`), its rest output taken off, plus `q` unless solo; and that
  // followed by the cabinet taps, as long as the output of amp.
  std::vector<float> amp(std::span<const float> p, std::span<const float> q) const;
  std::vector<float> render(std::span<const float> p, std::span<const float> q) const;
  // The stored record: weights as unpadded base64 of little-endian floats.
  Learned pack() const;
  // Moves the output bias so that silence in gives silence out.
  void zero_rest();
};

namespace infer {

class Rt {
 public:
  static std::unique_ptr<Rt> make(const Model& model);
  ~Rt();

  // One sample: up to three input features (more inputs than given count as 0).
  float step(const float* features, std::size_t count) noexcept;
  // Back to the warmed-up state.
  void reset() noexcept;
  // Takes over the running state of a runtime of the same shape.
  void copy_state(const Rt& from) noexcept;
  bool solo() const noexcept { return solo_; }
  // The network's steady output for silence, which step() takes off.
  float rest() const noexcept { return dc_; }

 private:
  Rt() = default;
  float run(const float* features, std::size_t count) noexcept;

  struct Layer {
    std::vector<std::size_t> offsets;  // per tap, samples back from now
    std::vector<float> conv;           // [out][tap][in]
    std::vector<float> bias;
    std::vector<float> head;
    std::vector<float> ring;  // R slots of `width`
    std::vector<float> snapshot;
    std::size_t mask = 0;
  };

  bool gru_ = false;
  bool solo_ = false;
  std::size_t n_ = 1, w_ = 1;
  float gains_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float out_bias_ = 0;
  float dc_ = 0;
  // tcn
  std::vector<float> in_w_, in_b_, h_, act_;
  std::vector<Layer> layers_;
  std::uint64_t t_ = 0;
  // gru
  std::vector<float> ih_, hh_, b_r_, b_z_, b_in_, b_hn_, head_, hidden_, next_, settled_;
};

}  // namespace infer
}  // namespace tonecast::neural
