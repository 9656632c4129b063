/*
 * Builds mono test signals sample by sample from nothing but their arguments, so the same call
 * gives the same samples again. Lengths in seconds become frame counts through frames. Tones of
 * changing pitch add up a running phase, while steady ones compute it from the sample index. pink
 * filters the output of noise, and click_train places its clicks with add_hit, which mixes into a
 * buffer the caller has already sized.
 */
#include "tests/support/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace test_signals {

namespace {
constexpr double k_two_pi = 2.0 * std::numbers::pi;

// Rounds to the nearest frame, so a product that lands just under a whole number does not lose
// one.
std::size_t frames(double rate, double seconds) {
  return static_cast<std::size_t>(std::llround(rate * seconds));
}
}  // namespace

std::vector<float> sine(double hz, double rate, double seconds, double amp) {
  std::vector<float> x(frames(rate, seconds));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amp * std::sin(k_two_pi * hz * double(i) / rate));
  return x;
}

std::vector<float> glide(double from_hz, double to_hz, double rate, double seconds, double amp) {
  std::vector<float> x(frames(rate, seconds));
  double phase = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Equal times cover equal pitch ratios: from 200 to 800 Hz, the halfway point is 400 Hz. Both
    // ends must be above zero. Adding up the phase keeps the wave continuous while the frequency
    // moves.
    const double hz = from_hz * std::pow(to_hz / from_hz, double(i) / double(x.size()));
    x[i] = static_cast<float>(amp * std::sin(phase));
    phase += k_two_pi * hz / rate;
  }
  return x;
}

std::vector<float> vibrato(double hz, double depth_cents, double speed_hz, double rate, double seconds,
                           double amp) {
  std::vector<float> x(frames(rate, seconds));
  double phase = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double cents = depth_cents * std::sin(k_two_pi * speed_hz * double(i) / rate);
    x[i] = static_cast<float>(amp * std::sin(phase));
    // 1200 cents are an octave, so a swing of +100 cents multiplies the frequency by 2^(1/12),
    // about 1.059.
    phase += k_two_pi * hz * std::pow(2.0, cents / 1200.0) / rate;
  }
  return x;
}

std::vector<float> noise(std::size_t n, double amp, std::uint32_t seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    // The unsigned arithmetic wraps on purpose. The upper 24 bits, more random than the low ones
    // in such a generator, are scaled to [-1, 1).
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(amp * ((seed >> 8) / double(1 << 24) * 2.0 - 1.0));
  }
  return x;
}

std::vector<float> pink(std::size_t n, double amp, std::uint32_t seed) {
  const auto white = noise(n, 1.0, seed);
  std::vector<float> out(white.size());
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (std::size_t i = 0; i < white.size(); ++i) {
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    // b6 is updated only after this sum, so it adds the previous sample's share.
    out[i] = static_cast<float>((b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * amp);
    b6 = w * 0.115926;
  }
  return out;
}

std::vector<float> click_train(double bpm, double rate, double seconds, double first_s) {
  std::vector<float> x(frames(rate, seconds));
  // At 120 bpm over 2 s the hits fall at 0.25, 0.75, 1.25 and 1.75 s. bpm must be positive for t
  // to move towards the end.
  for (double t = first_s; t < seconds; t += 60.0 / bpm) add_hit(x, Drum::snare, t, rate);
  return x;
}

void add_hit(std::vector<float>& out, Drum drum, double at_s, double rate, double gain) {
  const std::size_t start = frames(rate, at_s);
  const double decay = drum == Drum::kick ? 0.12 : drum == Drum::snare ? 0.08 : 0.03;
  // After four decay times the envelope is down to about 2 %. The length is also cut at the
  // buffer's end, and a hit starting past it adds nothing.
  const std::size_t len = std::min(frames(rate, decay * 4.0), out.size() > start ? out.size() - start : 0);
  // Seeding from the start frame gives hits at different times different noise, yet the same on
  // every run.
  std::uint32_t seed = static_cast<std::uint32_t>(start) * 2654435761u + 7u;
  double phase = 0.0;
  double hp = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    const double t = double(i) / rate;
    const double env = gain * std::exp(-t / decay);
    seed = seed * 1664525u + 1013904223u;
    const double white = (seed >> 8) / double(1 << 24) * 2.0 - 1.0;
    double v = 0.0;
    if (drum == Drum::kick) {
      // The pitch falls from 150 Hz towards 50 Hz; after 0.03 s it is near 87 Hz.
      phase += k_two_pi * (50.0 + 100.0 * std::exp(-t / 0.03)) / rate;
      v = std::sin(phase);
    } else if (drum == Drum::snare) {
      phase += k_two_pi * 190.0 / rate;
      v = 0.5 * std::sin(phase) + 0.6 * white;
    } else {
      v = white - hp;  // first difference: a bright, thin noise
      hp = white;
      v *= 0.5;
    }
    out[start + i] += static_cast<float>(env * v);
  }
}

std::vector<float> notes(std::span<const int> midi, double seconds_each, double rate, double amp) {
  const std::size_t each = frames(rate, seconds_each);
  const std::size_t fade = frames(rate, 0.01);
  std::vector<float> x(each * midi.size());
  for (std::size_t n = 0; n < midi.size(); ++n) {
    const double hz = 440.0 * std::pow(2.0, (midi[n] - 69) / 12.0);
    for (std::size_t i = 0; i < each; ++i) {
      // The lower of the two ramps wins: at 48 kHz the gain rises over 480 frames and falls over
      // the last 480. Each note restarts its phase, and the fades keep the joins from clicking.
      const double g = std::min({1.0, double(i) / double(fade), double(each - i) / double(fade)});
      const double ph = k_two_pi * hz * double(i) / rate;
      x[n * each + i] =
          static_cast<float>(amp * g * (std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.1 * std::sin(3 * ph)));
    }
  }
  return x;
}

}  // namespace test_signals
