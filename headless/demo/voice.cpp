#include "headless/demo/voice.h"

#include <algorithm>
#include <cmath>

namespace app::demo {
namespace {

constexpr float k_vibrato_w = 33.929203f;  // 2π × 5.4 Hz
constexpr float k_pi = 3.1415927f;

}  // namespace

VocalRecipe verse_take() {
  return {768000,
          {{0.5f, 1.0f, 69, -22},
           {1.5f, 0.5f, 72, 14},
           {2.0f, 1.5f, 71, 31},
           {3.5f, 2.0f, 69, -9},
           {8.5f, 0.75f, 65, 18},
           {9.25f, 0.75f, 69, -27},
           {10.0f, 1.0f, 72, 9},
           {11.0f, 2.5f, 76, -35},
           {16.5f, 1.0f, 76, 12},
           {17.5f, 0.5f, 74, -15},
           {18.0f, 1.5f, 72, 24},
           {19.5f, 2.5f, 67, -6},
           {24.5f, 1.0f, 71, -30},
           {25.5f, 1.0f, 72, 20},
           {26.5f, 0.5f, 74, 8},
           {27.0f, 3.5f, 69, -18}},
          99,
          0.2f,
          1.0f,
          0.05f,
          0.72f,
          98,
          0.0016f};
}

VocalRecipe chorus_take() {
  return {768000,
          {{0.0f, 1.5f, 76, 10},
           {1.5f, 0.5f, 74, -12},
           {2.0f, 2.0f, 72, 18},
           {4.5f, 1.0f, 72, -8},
           {5.5f, 1.75f, 69, -20},
           {8.0f, 1.5f, 77, -25},
           {9.5f, 0.5f, 76, 12},
           {10.0f, 2.0f, 72, 6},
           {12.5f, 0.5f, 74, 15},
           {13.0f, 2.25f, 76, -14},
           {16.0f, 1.5f, 79, 22},
           {17.5f, 0.5f, 76, -10},
           {18.0f, 2.0f, 76, -16},
           {20.5f, 1.0f, 74, 9},
           {21.5f, 1.75f, 72, -22},
           {24.0f, 1.0f, 74, 14},
           {25.0f, 1.0f, 76, -9},
           {26.0f, 1.0f, 79, -28},
           {27.0f, 4.0f, 76, -17}},
          77,
          0.22f,
          1.0f,
          0.05f,
          0.8f,
          76,
          0.0016f};
}

VocalRecipe adlib_take() {
  return {192000, {{0.5f, 1.5f, 72, 12}, {2.0f, 1.0f, 71, -19}, {3.0f, 4.0f, 69, -11}},
          55,     0.17f,
          0.85f,  0.05f,
          0.6f,   54,
          0.0016f};
}

void sing_notes(std::span<float> buffer, std::span<const VoiceNote> notes, std::uint32_t seed, float gain,
                float upper, float breath) {
  DemoRng rng(seed);
  // The phase runs on from note to note. It is kept within one turn: a phase summed in 32-bit
  // floats over a whole take grows to tens of thousands of radians, where its rounding steps
  // (about 0.004 rad) are large beside a step of one sample and would put the voice out of
  // tune by up to a third of a semitone.
  float phi = 0.0f;
  const std::size_t size = buffer.size();
  for (const VoiceNote& note : notes) {
    const auto m = static_cast<std::size_t>(note.start * 24000.0f);
    const auto c = static_cast<std::size_t>(note.length * 24000.0f * 0.96f);  // stops 4 % early
    const float a = 0.58f + 0.42f * std::fabs(2.0f * rng.next() - 1.0f);
    const float r = 0.6f + 2.2f * std::fabs(2.0f * rng.next() - 1.0f);
    const float w = k_two_pi * 440.0f * std::exp2((note.pitch + note.cents / 100.0f - 69.0f) / 12.0f);
    const auto fc = static_cast<float>(c);
    for (std::size_t i = 0; i < c; ++i) {
      const float tau = static_cast<float>(i) / k_rate_f;
      const float v = std::min(3.0f * tau, 1.0f);  // the vibrato fades in over a third of a second
      // A 5.4 Hz vibrato of ±0.6 % and a scoop from 2 % flat.
      phi += w * (1.0f + 0.006f * v * std::sin(k_vibrato_w * tau)) * (1.0f - 0.02f * std::exp(-25.0f * tau)) /
             k_rate_f;
      if (phi >= k_two_pi) phi -= k_two_pi;
      if (m + i >= size) continue;
      const float wave = std::sin(phi) + 0.55f * std::sin(2.0f * phi) +
                         upper * (0.42f * std::sin(3.0f * phi) + 0.18f * std::sin(4.0f * phi) +
                                  0.22f * std::sin(5.0f * phi) + 0.08f * std::sin(7.0f * phi));
      const float k = static_cast<float>(i) / fc;
      const float k2 = k * k;
      const float envelope = (1.0f - k2 * k2 * k2) * (1.0f - std::exp(-60.0f * tau));
      const float colour = a * (0.62f + 0.38f * std::exp(-r * tau)) *
                           (1.0f + 0.07f * v * std::sin(k_vibrato_w * tau + 1.0f)) *
                           (0.9f + 0.1f * std::sin(k_pi * k));
      buffer[m + i] += gain * envelope * colour * wave;
    }
    // A breath of noise in the 50 ms before the onset.
    if (m >= 600) {
      for (std::size_t j = 0; j < 2400; ++j) {
        const float d = rng.bipolar();
        if (m - 600 + j < size)
          buffer[m - 600 + j] += breath * std::exp(-60.0f * static_cast<float>(j) / k_rate_f) * d;
      }
    }
  }
}

Stem synth_oohs(std::size_t n, const float (&pitches)[4], int first_bar, int end_bar, std::uint32_t seed) {
  Stem stem(n, 0.0f);
  DemoRng rng(seed);
  std::vector<VoiceNote> notes;
  for (int b = first_bar; b < end_bar; ++b)
    notes.push_back({4.0f * static_cast<float>(b) + 0.08f, b % 2 == 0 ? 3.75f : 3.3f, pitches[b % 4],
                     9.0f * rng.bipolar()});
  sing_notes(stem, notes, seed + 1, 0.2f, 0.3f, 0.025f);
  normalize_peak(stem, 0.55f);
  DemoRng floor(seed + 2);
  add_noise_floor(stem, floor, 0.0012f);
  return stem;
}

Stem render_vocal_take(const VocalRecipe& recipe) {
  Stem buffer(recipe.length, 0.0f);
  sing_notes(buffer, recipe.notes, recipe.voice_seed, recipe.gain, recipe.upper, recipe.breath);
  normalize_peak(buffer, recipe.peak);
  DemoRng floor(recipe.noise_seed);
  add_noise_floor(buffer, floor, recipe.noise);
  return buffer;
}

}  // namespace app::demo
