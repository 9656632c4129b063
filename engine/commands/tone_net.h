#pragma once
// The tone network of "tone_fix": 60 inputs (a normalised sixth-octave spectrum and a one-hot
// complaint), two hidden layers of 384 units with GELU, two outputs (how strongly the
// complaint shows, in tens of dB, and where, in octaves from the centre of its range). Its
// weights are one little-endian table of 32-bit floats held by the program. Any thread.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tone_fix_cmd {

inline constexpr std::size_t k_net_inputs = 60, k_net_hidden = 384, k_net_outputs = 2;
inline constexpr std::size_t k_net_weights = k_net_inputs * k_net_hidden + k_net_hidden +
                                             k_net_hidden * k_net_hidden + k_net_hidden +
                                             k_net_outputs * k_net_hidden + k_net_outputs;

// The stored table: k_net_weights floats, little-endian, layer by layer (weights row per
// unit, then biases).
std::span<const std::uint8_t> net_table();

// GELU with the error function of Abramowitz and Stegun 7.1.26.
float gelu(float x);

// Decodes the table and runs the network once.
std::array<float, k_net_outputs> run_net(std::span<const float, k_net_inputs> input);

}  // namespace tone_fix_cmd
