#pragma once
// The learned amp's dilated convolution network over a whole window, forward and backward,
// for training: the same layout and arithmetic as the realtime player (input mix, dilated
// layers with the rational tanh and residual sums, one output head per layer), and the
// gradient of the cabinet taps that follow it. Pure; each training slot owns its buffers.

#include <span>
#include <vector>

namespace tonecast::neural {
struct Model;
}

namespace tonecast::neural::net {

// What forward keeps for backward: each layer's input and pre-activation, [layer][t][channel].
struct Acts {
  std::size_t frames = 0;
  std::vector<float> h;  // (layers + 1) x frames x width
  std::vector<float> s;  // layers x frames x width
};

// `x`: the input channels (already times their gains), each `frames` long. Inputs before the
// window count as zero. `y` gets the network output.
void forward(const Model& shape, std::span<const float> weights, std::span<const std::span<const float>> x,
             Acts& acts, std::span<float> y);

// Adds the gradient of the weights, for `dy` the gradient of the output, into `grad`.
void backward(const Model& shape, std::span<const float> weights, std::span<const std::span<const float>> x,
              const Acts& acts, std::span<const float> dy, std::span<float> grad);

// For out = pre convolved with taps (zero before the window): adds each tap's gradient into
// `dtaps` and writes the gradient with respect to `pre` into `dpre`.
void fir_backward(std::span<const float> taps, std::span<const float> pre, std::span<const float> dout,
                  std::span<float> dtaps, std::span<float> dpre);

// The causal convolution: out[n] = sum over j of taps[j] pre[n - j].
void fir(std::span<const float> taps, std::span<const float> pre, std::span<float> out);

// Derivative of the rational tanh the networks use.
float fast_tanh_slope(float x) noexcept;

}  // namespace tonecast::neural::net
