#pragma once
// Test signals with known answers: tones, glides, vibrato, click trains, drum hits at chosen
// times, notes played one after another, noise. Mono, 32-bit float, full scale 1.0.

#include <cstdint>
#include <span>
#include <vector>

namespace test_signals {

std::vector<float> sine(double hz, double rate, double seconds, double amp = 0.5);
// Frequency moving exponentially from `from_hz` to `to_hz`.
std::vector<float> glide(double from_hz, double to_hz, double rate, double seconds, double amp = 0.5);
// A tone whose pitch swings ±depth_cents at speed_hz around hz.
std::vector<float> vibrato(double hz, double depth_cents, double speed_hz, double rate, double seconds,
                           double amp = 0.5);
// Short decaying noise bursts (5 ms attack-free clicks) every 60 / bpm seconds from `first_s`.
std::vector<float> click_train(double bpm, double rate, double seconds, double first_s = 0.25);
// A decaying burst of the given colour added into `out` at `at_s`: a kick (low sine drop), a
// snare (noise and tone), a hat (high noise).
enum class Drum { kick, snare, hat };
void add_hit(std::vector<float>& out, Drum drum, double at_s, double rate, double gain = 0.8);
// MIDI notes of `seconds_each` played in turn as harmonic tones with short fades.
std::vector<float> notes(std::span<const int> midi, double seconds_each, double rate, double amp = 0.3);
// Uniform white noise in ±amp from a fixed seed.
std::vector<float> noise(std::size_t n, double amp = 0.5, std::uint32_t seed = 1);
// Pink noise (Kellet's filter over that white noise): equal power per octave, the same for
// the same seed. `amp` scales the filter's output (0.1 gives about -20 dBFS RMS).
std::vector<float> pink(std::size_t n, double amp = 0.1, std::uint32_t seed = 1);

}  // namespace test_signals
