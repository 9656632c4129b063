#pragma once
// The constants of the space reverb: one row per algorithm 1 (plate) to 5 (space), read by
// the device and by the timing helpers that the panel prints, and the classic (Freeverb)
// tuning of algorithm 0. Header only.

#include <array>

#include "engine/dsp/constants.h"

namespace dsp::space {

struct Algorithm {
  std::array<float, 8> tap_ms;    // early reflections: time after the pre-delay
  std::array<float, 8> tap_gain;  //   and level (0: none)
  std::array<float, 8> line_ms;   // late network delay lines
  std::array<float, 4> diffuser_ms;
  float diffusion;     // all-pass coefficient of the input diffusers
  float early_level;   // the early sum's level against the late tail
  float mod_depth_ms;  // excursion of the late lines at mod_depth 1
  float inline_ap_ms;  // all-pass inside every late line (space only)
  float output_level;  // brings every algorithm to about the same wet loudness
};

// Row a - 1 for algorithm a = 1..5.
inline constexpr std::array<Algorithm, 5> kAlgorithms = {{
    // plate: no early reflections, dense short lines
    {{0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {11.3f, 13.7f, 17.1f, 19.9f, 23.3f, 27.1f, 29.9f, 33.7f},
     {4.7f, 3.6f, 12.7f, 9.3f},
     0.72f,
     0.0f,
     0.35f,
     0.0f,
     0.814f},
    // hall
    {{13, 19, 26, 34, 43, 52, 63, 77},
     {0.8f, 0.7f, 0.65f, 0.55f, 0.5f, 0.42f, 0.35f, 0.28f},
     {29.7f, 37.1f, 41.1f, 47.9f, 53.3f, 59.9f, 67.1f, 73.7f},
     {4.1f, 6.7f, 9.9f, 13.3f},
     0.68f,
     0.6f,
     0.6f,
     0.0f,
     1.266f},
    // room
    {{3.1f, 5.3f, 7.9f, 10.7f, 13.9f, 17.3f, 21.7f, 27.1f},
     {1.0f, 0.85f, 0.8f, 0.66f, 0.55f, 0.45f, 0.36f, 0.28f},
     {7.9f, 9.7f, 11.3f, 13.1f, 14.9f, 16.7f, 18.3f, 21.1f},
     {1.3f, 2.1f, 3.3f, 4.7f},
     0.6f,
     0.9f,
     0.15f,
     0.0f,
     0.663f},
    // chamber
    {{5, 8.3f, 11.9f, 16.1f, 21.1f, 26.9f, 33.1f, 41.3f},
     {0.9f, 0.8f, 0.72f, 0.62f, 0.52f, 0.43f, 0.35f, 0.27f},
     {13.1f, 15.7f, 18.9f, 21.7f, 24.9f, 27.3f, 31.1f, 34.9f},
     {2.3f, 3.7f, 5.3f, 7.1f},
     0.66f,
     0.75f,
     0.25f,
     0.0f,
     0.837f},
    // space: long lines with an all-pass inside each, slow deep modulation
    {{31, 57, 89, 127, 163, 199, 241, 293},
     {0.5f, 0.45f, 0.42f, 0.38f, 0.33f, 0.3f, 0.25f, 0.2f},
     {61.3f, 73.9f, 87.1f, 101.3f, 113.9f, 129.1f, 141.7f, 157.3f},
     {7.3f, 11.9f, 17.1f, 23.7f},
     0.75f,
     0.35f,
     2.6f,
     19.0f,
     2.318f},
}};

// The classic algorithm: comb and all-pass lengths in samples at 44100 Hz, the right
// channel 23 samples longer.
inline constexpr std::array<float, 8> kClassicCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
inline constexpr std::array<float, 4> kClassicAllPasses = {556, 441, 341, 225};
inline constexpr float kClassicSpread = 23.0f;
inline constexpr float kClassicInput = 0.015f;
inline constexpr float kClassicWet = 3.0f;

// Comb feedback and damping of the classic algorithm from size and damping (0..1).
inline constexpr float classic_feedback(float size) noexcept { return 0.7f + 0.28f * size; }
inline constexpr float classic_damping(float damping) noexcept { return 0.4f * damping; }

}  // namespace dsp::space
