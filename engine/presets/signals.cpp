/*
 * Synthesises the probes: notes with a start and an end for instruments, and stereo audio followed
 * by silence for effects. Times are given in seconds and turned into frames by frames(), so a
 * probe keeps its timing at each sample rate. Noise comes from a generator seeded inside each
 * call, which makes the order of the draws part of the result.
 */
#include "engine/presets/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/xorshift.h"

namespace presets::signals {
namespace {

constexpr double k_two_pi = 2.0 * std::numbers::pi;

// The state must not start at zero, where a xorshift stays. The result runs from 0 to 1, and 1
// itself can occur because the largest states round up as floats.
struct Xorshift {
  std::uint32_t x;
  float next() {
    x = dsp::xorshift(x);
    return static_cast<float>(x) / 4294967296.0F;
  }
};

std::uint64_t frames(double sample_rate, double seconds) {
  const double v = sample_rate * seconds;
  // Rounds down; a negative or not-a-number product gives 0, as the comparison is then false.
  return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

Probe note_probe(const char* name, std::vector<std::uint8_t> keys, double sr, double held, double length) {
  Probe p;
  p.name = name;
  const std::uint64_t a = frames(sr, 0.02);
  // All note-ons come before all note-offs, which keeps the list in time order. At 48000 Hz with
  // held 0.9 and length 1.4, notes start at frame 960, end at 44160 and leave 23040 frames for the
  // release.
  for (std::uint8_t k : keys) p.notes.push_back({a, k, 100});
  for (std::uint8_t k : keys) p.notes.push_back({a + frames(sr, held), k, 0});
  p.length = frames(sr, length);
  return p;
}

Probe audio_probe(const char* name, std::pair<std::vector<float>, std::vector<float>> audio,
                  std::uint64_t silence) {
  audio.first.resize(audio.first.size() + silence, 0.0F);
  audio.second.resize(audio.second.size() + silence, 0.0F);
  Probe p;
  p.name = name;
  // Read before the move below empties the vectors. The length includes the silence, in which an
  // effect's tail can be heard.
  p.length = audio.first.size();
  p.audio = std::move(audio);
  return p;
}

}  // namespace

std::vector<Probe> instrument_probes(double sr) {
  return {note_probe("note", {60}, sr, 0.9, 1.4), note_probe("chord", {57, 60, 64, 67}, sr, 0.7, 1.1),
          note_probe("low", {36}, sr, 0.7, 1.1)};
}

Probe verify_probe_instrument(double sr) { return note_probe("note", {60}, sr, 0.6, 0.9); }

std::vector<Probe> effect_probes(double sr) {
  return {audio_probe("drums", drum_loop(sr, 1.0), frames(sr, 0.6)),
          audio_probe("voice", voice_phrase(sr, 1.5), frames(sr, 0.5))};
}

std::pair<std::vector<float>, std::vector<float>> drum_loop(double sr, double seconds) {
  const std::uint64_t n = frames(sr, seconds);
  std::vector<float> left(n, 0.0F), right(n, 0.0F);
  const std::uint64_t beat = frames(sr, 0.5);
  // With a beat of no frames the loop below would not advance and might not end.
  if (beat == 0) return {left, right};
  // One generator feeds both kinds of noise, so an extra draw anywhere alters each noise sample
  // after it.
  Xorshift rng{0x9E3779B9U};
  for (std::uint64_t k = 0;; ++k) {
    const std::uint64_t s = k * beat;
    if (k % 2 == 0) {
      double phase = 0.0;
      const std::uint64_t len = frames(sr, 0.35);
      for (std::uint64_t i = 0; i < len && s + i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        // The pitch falls from 155 Hz towards 45 Hz, so phase is summed frame by frame; computing
        // it from t alone would bend the sweep.
        phase += (45.0 + 110.0 * std::exp(-28.0 * t)) * k_two_pi / sr;
        const float v = static_cast<float>(std::exp(-9.0 * t) * std::sin(phase)) * 0.9F;
        left[s + i] += v;
        right[s + i] += v;
      }
    } else {
      const std::uint64_t len = frames(sr, 0.22);
      for (std::uint64_t i = 0; i < len && s + i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        const auto tone = static_cast<float>(std::sin(t * k_two_pi * 185.0) * std::exp(-25.0 * t) * 0.4);
        const float noise = (2.0F * rng.next() - 1.0F) * 0.5F;
        const float v = std::exp(-18.0F * static_cast<float>(t)) * noise + tone;
        left[s + i] += v * 1.15F;
        right[s + i] += v * 0.85F;
      }
    }
    const std::uint64_t h = frames(sr, 0.05);
    if (h > 0) {
      for (const std::uint64_t start : {s, s + beat / 2}) {
        float low = 0.0F;
        for (std::uint64_t i = 0; i < h && start + i < n; ++i) {
          const double t = static_cast<double>(i) / sr;
          const float m = 2.0F * rng.next() - 1.0F;
          // Follows the slow part of the noise; taking it away leaves the bright part.
          low = low + (m - low) * 0.25F;
          const float v = std::exp(-70.0F * static_cast<float>(t)) * ((m - low) * 0.35F);
          left[start + i] += v * 0.39999998F;
          right[start + i] += v * 1.6F;
        }
      }
    }
    // Tested at the end, so one beat runs even when n is 0; the bounds in the inner loops then
    // prevent writes.
    if ((k + 1) * beat >= n) break;
  }
  return {left, right};
}

std::pair<std::vector<float>, std::vector<float>> voice_phrase(double sr, double seconds) {
  struct Syllable {
    double start, end, f0, f1, f2, f3;
  };
  static constexpr Syllable k_syllables[] = {{0.05, 0.4, 196, 730, 1090, 2440},
                                             {0.45, 0.75, 220, 270, 2290, 3010},
                                             {0.8, 1.1, 247, 570, 840, 2410},
                                             {1.15, 1.5, 208, 300, 870, 2240}};
  const std::uint64_t n = frames(sr, seconds);
  std::vector<float> out(n, 0.0F);
  Xorshift rng{0x12345678U};
  double phase = 0.0;
  // The last two outputs of each resonator, carried from one syllable to the next.
  double y1[3] = {}, y2[3] = {};
  const double bands[3] = {80.0, 120.0, 160.0};
  for (std::uint64_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sr;
    const Syllable* syl = nullptr;
    for (const Syllable& s : k_syllables) {
      if (s.start <= t && t < s.end) {
        syl = &s;
        break;
      }
    }
    // Gaps stay silent, draw no noise and leave phase and resonators as they were.
    if (syl == nullptr) continue;
    const double noise = (2.0F * rng.next() - 1.0F) * 0.02F;
    phase += (1.0 + 0.012 * std::sin(k_two_pi * 5.5 * t)) * syl->f0 / sr;
    double x = noise;
    // phase counts cycles, and each full one sends a single pulse, about every 245 frames for 196
    // Hz at 48000 Hz. Subtracting 1 keeps the remainder, so the pitch does not drift.
    if (phase >= 1.0) {
      x = noise + 1.0;
      phase -= 1.0;
    }
    const double formants[3] = {syl->f1, syl->f2, syl->f3};
    double y[3];
    for (int f = 0; f < 3; ++f) {
      // A wider band gives a smaller r and a faster decay; r below 1 keeps the feedback from
      // growing.
      const double r = std::exp(-std::numbers::pi * bands[f] / sr);
      y[f] = x + 2.0 * r * std::cos(k_two_pi * formants[f] / sr) * y1[f] - r * r * y2[f];
      y2[f] = y1[f];
      y1[f] = y[f];
    }
    // Fades in over 0.03 s and out over 0.05 s, so a syllable neither starts nor stops with a
    // click.
    const double fade = std::min((syl->end - t) / 0.05, 1.0) * std::min((t - syl->start) / 0.03, 1.0);
    out[i] = static_cast<float>(fade * (y[0] + 0.6 * y[1] + 0.3 * y[2]) * 0.04);
  }
  return {out, out};
}

}  // namespace presets::signals
