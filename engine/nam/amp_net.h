#pragma once
// The program's own amp network for learning: a stack of dilated causal convolutions on a
// residual stream with a skip-sum head (tcn), or one gated recurrent layer (gru), over whole
// sequences, with the exact gradient of both and of the causal cabinet FIR. All parameters
// live in one flat vector. Pure functions of their arguments and the caller's buffers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tonecast::neural::net {

enum class Kind : std::uint8_t { tcn, gru };

struct Arch {
  Kind kind = Kind::tcn;
  std::size_t inputs = 2;
  std::size_t width = 6;
  std::size_t kernel = 3;
  std::vector<std::size_t> dilations = {1, 2, 4, 8, 16, 32};

  std::size_t params() const noexcept;
  bool valid() const noexcept;
  // P values: the input and recurrent weights drawn, everything else 0.
  std::vector<float> init(std::uint64_t seed) const;
};

// The kind as a stored shape writes it: "tcn" or "gru".
const char* write_kind(Kind kind) noexcept;

// What forward records for backward; reused between calls so its buffers keep their storage.
struct Tape {
  std::vector<std::vector<float>> xs;  // tcn: layer inputs; gru: one sequence of hidden states
  std::vector<std::vector<float>> as;  // tcn: layer activations; gru: r, z, n, hn
  std::vector<float> scratch_a, scratch_b;
  std::size_t frames = 0;
};

// The bounded rational stand-in for tanh every learned network uses.
float act(float v) noexcept;

void forward(const Arch& arch, std::span<const float> weights, std::span<const std::span<const float>> inputs,
             Tape& tape, std::span<float> out, std::size_t frames);
// grad (P values) is accumulated; dinputs, when given, is overwritten (one sequence per input).
void backward(const Arch& arch, std::span<const float> weights,
              std::span<const std::span<const float>> inputs, Tape& tape, std::span<const float> dout,
              std::span<float> grad, std::vector<std::vector<float>>* dinputs);
// y[n] = Σ taps[i] · x[n - i]: dx overwritten, dtaps accumulated (left out when empty).
void fir_backward(std::span<const float> taps, std::span<const float> x, std::span<const float> dy,
                  std::span<float> dtaps, std::span<float> dx);

}  // namespace tonecast::neural::net
