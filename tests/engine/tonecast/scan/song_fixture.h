#pragma once
// Test songs rendered here: a plucked guitar through a known rig (a drive stage and a
// low-pass) panned to one side, a centred bass and centred drums, with the guitar's stretches,
// its angle and a planted tone change known.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace scan_fixture {

struct Song {
  std::vector<float> left, right;
  std::vector<float> guitar;  // the guitar alone, mono, before panning
  float rate = 48000;
};

struct Plan {
  double seconds = 40;
  float guitar_pan = -0.6f;  // -1 … +1
  double guitar_from = 4, guitar_to = 34;
  double change_at = 1e9;  // the guitar's drive goes up from here
  float clean_drive = 1.0f, hot_drive = 30.0f;
  bool bass = true, drums = true;
  bool guitar = true;
};

inline float angle_of(float pan) { return (pan + 1) * 0.5f * float(std::numbers::pi / 2); }

// A Karplus-Strong string at `hz` for `len` samples.
inline void pluck(std::vector<float>& out, std::size_t at, double hz, std::size_t len, float rate,
                  std::mt19937& rng) {
  const std::size_t period = std::max<std::size_t>(2, std::size_t(rate / hz));
  std::vector<float> ring(period);
  std::uniform_real_distribution<float> u(-1, 1);
  for (float& v : ring) v = u(rng);
  float prev = 0;
  for (std::size_t i = 0; i < len && at + i < out.size(); ++i) {
    const std::size_t k = i % period;
    const float v = ring[k];
    out[at + i] += 0.5f * v;
    ring[k] = 0.996f * 0.5f * (v + prev);
    prev = v;
  }
}

inline Song render(const Plan& p, std::uint32_t seed = 7) {
  Song s;
  const std::size_t n = std::size_t(p.seconds * s.rate);
  s.left.assign(n, 0);
  s.right.assign(n, 0);
  std::mt19937 rng(seed);
  if (p.guitar) {
    std::vector<float> dry(n, 0);
    const double notes[] = {196.0, 246.9, 293.7, 392.0, 329.6, 220.0, 261.6, 349.2};
    int k = 0;
    for (double t = p.guitar_from; t < p.guitar_to - 0.3; t += 0.375, ++k)
      pluck(dry, std::size_t(t * s.rate), notes[k % 8], std::size_t(0.6 * s.rate), s.rate, rng);
    // The known rig: a drive stage into a gentle low-pass.
    s.guitar.assign(n, 0);
    float lp = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / s.rate;
      const float drive = t >= p.change_at ? p.hot_drive : p.clean_drive;
      const float y = std::tanh(drive * dry[i]) / std::tanh(drive) * 0.5f;
      lp += 0.5f * (y - lp);
      s.guitar[i] = lp;
    }
    const float a = angle_of(p.guitar_pan);
    for (std::size_t i = 0; i < n; ++i) {
      s.left[i] += std::cos(a) * s.guitar[i];
      s.right[i] += std::sin(a) * s.guitar[i];
    }
  }
  if (p.bass) {
    const double roots[] = {49.0, 55.0, 41.2, 65.4};
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / s.rate;
      const double f = roots[std::size_t(t / 2) % 4];
      const double env = std::exp(-3.0 * std::fmod(t, 0.5));
      const float v =
          float(0.08 * env *
                (std::sin(2 * std::numbers::pi * f * t) + 0.3 * std::sin(4 * std::numbers::pi * f * t)));
      s.left[i] += v * 0.7071f;
      s.right[i] += v * 0.7071f;
    }
  }
  if (p.drums) {
    std::normal_distribution<float> g(0, 1);
    for (double beat = 0; beat < p.seconds; beat += 0.5) {
      const std::size_t at = std::size_t(beat * s.rate);
      for (std::size_t i = 0; i < std::size_t(0.15 * s.rate) && at + i < n; ++i) {
        const double t = double(i) / s.rate;
        const float kick = float(0.25 * std::exp(-25 * t) *
                                 std::sin(2 * std::numbers::pi * (50 + 80 * std::exp(-40 * t)) * t));
        const float hat = float(0.08 * std::exp(-60 * t)) * g(rng);
        s.left[at + i] += 0.7071f * (kick + hat);
        s.right[at + i] += 0.7071f * (kick + hat);
      }
    }
  }
  return s;
}

}  // namespace scan_fixture
