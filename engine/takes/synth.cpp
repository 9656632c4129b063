/*
 * Renders a melody by adding note after note into one zeroed mono buffer, shaping each with
 * harmonics, an envelope and a breath, and lays noise over the whole at the end. One generator
 * feeds every random choice, so the order of the draws is part of the result: adding, removing or
 * moving one changes what follows. Flaws are looked up once per phrase and act on single notes,
 * except lateness, which moves the whole phrase, and clipping, which works on the finished mix of
 * the phrase.
 */
#include "engine/takes/synth.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace takes::synth {

namespace {

constexpr double k_two_pi = 6.283185307179586;

// 32-bit linear congruential generator; each draw is uniform in [0, 1).
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : x_(seed * 93762557u + 87628868u) {}
  // The signed value of the current state without advancing it, in [-1, 1).
  double peek_signed() const { return 2.0 * unit(x_) - 1.0; }
  double draw_signed() {
    x_ = x_ * 1664525u + 1013904223u;
    return 2.0 * unit(x_) - 1.0;
  }

 private:
  // Uses the upper 24 bits, at most 16777215 / 16777216, so 1 is not reached.
  static double unit(std::uint32_t x) { return static_cast<double>(x >> 8) / 16777216.0; }
  std::uint32_t x_;
};

// The first flaw of `kind` named for phrase `p`.
std::optional<Flaw> flaw_of(const std::vector<Flaw>& flaws, std::size_t p, FlawKind kind) {
  for (const Flaw& f : flaws) {
    if (f.phrase == p && f.kind == kind) return f;
  }
  return std::nullopt;
}

}  // namespace

Song Song::verse(float bpm) {
  Song s;
  s.bpm = bpm;
  s.phrases = {
      {{0.5f, 1, 69}, {1.5f, 0.5f, 72}, {2, 1, 71}, {3, 2.5f, 69}},
      {{8.5f, 0.75f, 65}, {9.25f, 0.75f, 69}, {10, 1, 72}, {11, 2.5f, 76}},
      {{16.5f, 1, 76}, {17.5f, 0.5f, 74}, {18, 1.5f, 72}, {19.5f, 2.5f, 67}},
      {{24.5f, 1, 71}, {25.5f, 1, 72}, {26.5f, 0.5f, 74}, {27, 3.5f, 69}},
  };
  return s;
}

std::vector<float> sing(const Song& song, std::uint32_t rate, std::uint32_t seed,
                        const std::vector<Flaw>& flaws) {
  double end = 0;
  for (const auto& phrase : song.phrases) {
    for (const SungNote& n : phrase) end = std::max(end, static_cast<double>(n.start) + n.length);
  }
  const double sr = rate;
  const double beat = 60.0 / song.bpm;
  // Whole groups of four beats in seconds first, then samples: 12 beats at 50 bpm are exactly
  // 14.4 s, where multiplying by a rounded 60 / bpm would lose the last sample.
  const auto total = static_cast<std::int64_t>(std::ceil(end / 4.0) * 4.0 * 60.0 / song.bpm * sr);
  std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(total, 0)), 0.0f);
  const std::int64_t n_out = static_cast<std::int64_t>(out.size());
  const double per_beat = beat * sr;

  Lcg rng(seed);
  const double level = (rng.peek_signed() * 0.03 + 1.0) * 0.3;  // each pass within ±3 %
  double phase = 0;
  const auto breath_lead = static_cast<std::int64_t>(0.012 * sr);
  const auto breath_len = static_cast<std::int64_t>(0.030 * sr);

  for (std::size_t p = 0; p < song.phrases.size(); ++p) {
    const auto& notes = song.phrases[p];
    if (notes.empty()) continue;
    const auto late = flaw_of(flaws, p, FlawKind::late);
    const auto detune = flaw_of(flaws, p, FlawKind::pitch);
    const bool click = flaw_of(flaws, p, FlawKind::click).has_value();
    const bool missed = flaw_of(flaws, p, FlawKind::missed_note).has_value();
    const bool short_note = flaw_of(flaws, p, FlawKind::short_note).has_value();
    const bool clipped = flaw_of(flaws, p, FlawKind::clipped).has_value();
    const double offset = late ? late->amount * sr : 0.0;
    // The phrase's first sample on or after the first note's unjittered start.
    const auto phrase_start = static_cast<std::int64_t>(std::ceil(notes.front().start * per_beat));
    std::int64_t phrase_end = phrase_start;

    for (std::size_t i = 1; i <= notes.size(); ++i) {
      const SungNote& note = notes[i - 1];
      const double a = rng.draw_signed();  // timing
      const double b = rng.draw_signed();  // pitch
      // The two draws above happen for the dropped note as well, the loudness and breath draws do
      // not, so the random values after it differ from those of a pass without the flaw.
      if (i == 2 && missed) continue;
      const bool last = i == notes.size();
      // The last 3 % of a note's length stay silent, which sets it apart from the next: a note of
      // 24000 samples sounds for about 23280.
      auto dur = static_cast<std::int64_t>(note.length * per_beat * 0.97);
      if (last && short_note) dur = static_cast<std::int64_t>(static_cast<double>(dur) * 0.35);
      const auto j0 =
          static_cast<std::int64_t>(std::max(0.0, a * 0.004 * sr + note.start * per_beat + offset));
      const double c = rng.draw_signed();  // loudness
      const double loud = 0.9 + std::abs(c) * 0.1;
      // Each note is off by up to 4 cents; a pitch flaw is added to the last note only. Leaving
      // the small error aside, an amount of 50 on pitch 69 gives about 453 Hz in place of 440.
      const double cents = b * 4.0 + (last && detune ? detune->amount : 0.0);
      const double hz = 440.0 * std::pow(2.0, (note.pitch + cents / 100.0 - 69.0) / 12.0);
      const double w = k_two_pi * hz;
      for (std::int64_t k = 0; k < dur; ++k) {
        const double t = static_cast<double>(k) / sr;
        const double vibrato =
            1.0 + 0.005 * std::sin(k_two_pi * 5.4 * t) * std::clamp((t - 0.25) * 3.0, 0.0, 1.0);
        const double scoop = 1.0 - 0.012 * std::exp(-30.0 * t);
        // The phase is summed step by step because scoop and vibrato keep changing the frequency,
        // and it carries over between notes. It advances before the bounds test, so samples beyond
        // the buffer still move it.
        phase = std::fmod(phase + scoop * w * vibrato / sr, k_two_pi);
        if (j0 + k >= n_out) continue;
        // The middle factor falls to zero at the note's end without a step: it is 0.996 halfway
        // and 0.57 at nine tenths.
        const double env = (1.0 - std::exp(-70.0 * t)) *
                           (1.0 - std::pow(static_cast<double>(k) / static_cast<double>(dur), 8.0)) *
                           (0.85 + 0.15 * std::exp(-2.0 * t));
        const double tone = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase) +
                            0.12 * std::sin(4 * phase) + 0.1 * std::sin(5 * phase);
        out[static_cast<std::size_t>(j0 + k)] += static_cast<float>(level * loud * env * tone);
      }
      // A breath just before the note.
      const std::int64_t breath = j0 >= breath_lead ? j0 - breath_lead : 0;
      // The breath lasts 30 ms from 12 ms ahead of the note, so 18 ms of it lie under the attack.
      for (std::int64_t m = 0; m < breath_len; ++m) {
        if (breath + m >= n_out) continue;
        const double d = rng.draw_signed();
        out[static_cast<std::size_t>(breath + m)] +=
            static_cast<float>(d * std::exp(-90.0 * static_cast<double>(m) / sr) * 0.05);
      }
      if (last && click) {
        for (std::int64_t k = 0; k < 48; ++k) {
          const std::int64_t at = j0 + dur / 2 + k;
          if (at >= n_out) continue;
          const double v = 0.7 * std::exp(-static_cast<double>(k) / 6.0);
          out[static_cast<std::size_t>(at)] += static_cast<float>(k % 2 == 0 ? v : -0.6 * v);
        }
      }
      phrase_end = std::max(phrase_end, j0 + dur);
    }
    // Runs once all notes of the phrase are mixed, since the gain has to act on their sum; at four
    // times, anything from 0.25 up is flattened at 0.999.
    if (clipped) {
      for (std::int64_t i = std::min(phrase_start, n_out); i < std::min(phrase_end, n_out); ++i) {
        float& s = out[static_cast<std::size_t>(i)];
        s = std::clamp(s * 4.0f, -0.999f, 0.999f);
      }
    }
  }
  // Added last, so the noise also lies on rests and clipped stretches.
  for (float& s : out) s += static_cast<float>(rng.draw_signed() * 0.0006);
  return out;
}

}  // namespace takes::synth
