#pragma once
// A capture that is a WaveNet: layer arrays of dilated convolutions with a head that sums the
// layers' activations. Runs in chunks of up to k_chunk samples, layer after layer over the
// whole chunk, so every product is a small matrix times a block of frames.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <vector>

#include "engine/nam/activation.h"
#include "engine/nam/net.h"

namespace tonecast::nam {

// Matrices are kept column by column.
struct Layer {
  std::vector<float> taps;    // out × (kernel_size · channels): columns k·C … of tap k
  std::vector<float> conv_b;  // out
  std::vector<float> mixin;   // out × 1, applied to the network's input sample
  std::vector<float> one;     // channels × channels
  std::vector<float> one_b;   // channels
  // Frames of `channels` floats, frame f at f · channels, then the first k_chunk frames
  // again so that a chunk's run of frames never wraps.
  std::vector<float> ring;
  std::size_t kernel_size = 0, dilation = 0;
  std::uint64_t mask = 0;  // frames − 1 (a power of two)
};

struct LayerArray {
  std::vector<float> rechannel;  // channels × input_size
  std::vector<Layer> layers;
  std::vector<float> head_w;  // head_size × channels
  std::vector<float> head_b;  // head_size
  std::size_t channels = 0, input_size = 0, head_size = 0;
  bool gated = false;
  Act activation = Act::Tanh;
  // Per chunk, frame by frame (column t at t · rows): the layer input, the convolution
  // output, the activation, the head's sum and its output.
  std::vector<float> a, conv, z, head_acc, head_out;
};

class WaveNet final : public Network {
 public:
  static constexpr std::size_t k_chunk = 64;
  static constexpr std::size_t k_max_kernel = 64;

  static util::Result<std::unique_ptr<Network>> build(const nlohmann::json& config,
                                                      std::span<const float> weights);

  void process(const float* in, float* out, std::size_t n) noexcept override;
  void restore(const Network& from) noexcept override;
  std::unique_ptr<Network> clone() const override { return std::make_unique<WaveNet>(*this); }
  void reset() noexcept override;
  std::size_t warm_up(double) const noexcept override { return receptive_field(); }

  // 1 + the reach of every layer, (kernel_size − 1) × dilation, summed.
  std::size_t receptive_field() const noexcept;

 private:
  void chunk(const float* in, float* out, std::size_t n) noexcept;

  std::vector<LayerArray> arrays_;
  std::vector<float> x_;  // the chunk's input samples
  std::uint64_t counter_ = 0;
  float head_scale_ = 0;
};

}  // namespace tonecast::nam
