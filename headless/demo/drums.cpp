/*
 * Renders the drum stems by walking the song in sixteenth steps: small pattern functions decide
 * from bar and step which drum plays, and hit functions add its sound sample by sample. One random
 * generator runs through the hits and then the overheads' noise floor, so the number and order of
 * its draws shape the result: an added hit changes the noise of whatever follows. Kick, snare and
 * hats are brought to their levels first, because the overheads are then mixed from them.
 */
#include "headless/demo/drums.h"

#include <algorithm>
#include <cmath>

namespace app::demo {
namespace {

enum class Section { silent, intro, verse, chorus, outro, final_hit };

// Bars count from 0. Bars 0 and 1 and anything from 23 on are silent.
Section section_of(int bar) {
  if (bar >= 2 && bar <= 3) return Section::intro;
  if (bar >= 4 && bar <= 11) return Section::verse;
  if (bar >= 12 && bar <= 19) return Section::chorus;
  if (bar >= 20 && bar <= 21) return Section::outro;
  if (bar == 22) return Section::final_hit;
  return Section::silent;
}

bool kick_on(int bar, int s) {
  const bool odd = bar % 2 == 1;
  switch (section_of(bar)) {
    case Section::intro:
    case Section::outro:
      return s == 0 || s == 8;
    case Section::verse:
      return s == 0 || s == 8 || (odd && s == 10) || ((bar == 7 || bar == 11) && s == 7);
    case Section::chorus:
      return s == 0 || s == 6 || s == 8 || (odd && s == 14);
    case Section::final_hit:
      return s == 0;
    case Section::silent:
      return false;
  }
  return false;
}

// The snare's gain on a step, or 0 for no hit: backbeats 1.0, fill strokes rising towards the
// bar's end, ghost notes 0.35. A backbeat that is also a fill step plays once, at 1.0.
float snare_gain(int bar, int s) {
  const Section section = section_of(bar);
  const bool backbeat =
      (section == Section::verse || section == Section::chorus || section == Section::outro) &&
      (s == 4 || s == 12);
  bool fill = false;
  bool ghost = false;
  if (bar == 3) fill = s >= 12;
  if (bar == 11) fill = s >= 13;
  if (bar == 19) fill = s == 10 || s == 14 || s == 15;
  if (bar == 13 || bar == 17) ghost = s == 15;
  if (backbeat) return 1.0f;
  // In bar 3 the steps 12 to 15 give 0.69, 0.81, 0.93 and 1.05, the last held to 1.0.
  if (fill) return std::min(0.45f + 0.12f * static_cast<float>(std::max(s - 10, 0)), 1.0f);
  if (ghost) return 0.35f;
  return 0.0f;
}

bool hats_on(int bar, int s) {
  switch (section_of(bar)) {
    case Section::intro:
      return s % 4 == 0;
    case Section::verse:
      return s % 2 == 0 || (bar % 2 == 1 && s == 15);
    case Section::chorus:
      return true;
    case Section::outro:
      return s % 2 == 0;
    case Section::final_hit:
    case Section::silent:
      return false;
  }
  return false;
}

bool crash_on(int bar, int s) {
  return s == 0 && (bar == 4 || bar == 12 || bar == 16 || bar == 20 || bar == 22);
}

void kick_hit(Stem& kick, DemoRng& rng, std::size_t at, float g) {
  float phase = 0.0f;
  for (std::size_t k = 0; k < 16320; ++k) {
    const float d = rng.bipolar();
    const float t = static_cast<float>(k) / k_rate_f;
    // The phase is summed sample by sample because the pitch falls, from 156 Hz towards 46 Hz; the
    // sine of current frequency times time would bend the pitch wrongly.
    phase += k_two_pi * (46.0f + 110.0f * std::exp(-38.0f * t)) / k_rate_f;
    // Samples past the end are dropped, yet the loop still draws their noise, so the stem's length
    // does not shift the random sequence for later hits.
    if (at + k < kick.size())
      kick[at + k] += g * (0.85f * std::sin(phase) * std::exp(-9.0f * t) + 0.15f * d * std::exp(-300.0f * t));
  }
}

void snare_hit(Stem& snare, DemoRng& rng, std::size_t step_at, float g) {
  // Played a little late, never early: 0 to 6 ms after the step.
  const float u = rng.next();
  // Folding u gives 0 at 0.5 and nearly 1 at either end; u = 0.25 makes 0.5 * 6 ms = 3 ms, or 144
  // samples.
  const auto late = static_cast<std::size_t>(std::fabs(2.0f * u - 1.0f) * 0.006f * k_rate_f);
  const std::size_t at = step_at + late;
  float lp = 0.0f;
  for (std::size_t k = 0; k < 11520; ++k) {
    const float x = rng.bipolar();
    lp += (x - lp) * 0.35f;
    if (at + k < snare.size()) {
      const float t = static_cast<float>(k) / k_rate_f;
      // Bright noise (the input minus its low-passed part) over a 190 Hz body.
      snare[at + k] += g * (0.55f * (x - lp) * std::exp(-22.0f * t) +
                            0.4f * std::sin(1193.8053f * t) * std::exp(-30.0f * t));
    }
  }
}

void hat_hit(Stem& hats, DemoRng& rng, std::size_t at, float level, bool open) {
  const std::size_t length = open ? 9600 : 2400;
  // The decay fits the length: exp(-18 * 0.2) is about 0.03 and exp(-85 * 0.05) about 0.01, so
  // either hit is almost silent where it stops.
  const float rate = open ? 18.0f : 85.0f;
  float p = 0.0f;
  for (std::size_t k = 0; k < length; ++k) {
    const float x = rng.bipolar();
    if (at + k < hats.size())
      hats[at + k] += level * (x - p) * std::exp(-rate * static_cast<float>(k) / k_rate_f);
    p = x;
  }
}

void crash_hit(Stem& left, Stem& right, DemoRng& rng, std::size_t at, float level) {
  float pl = 0.0f, pr = 0.0f;
  for (std::size_t k = 0; k < 115200; ++k) {
    const float xl = rng.bipolar();
    const float xr = rng.bipolar();
    // Tests the left channel only, so the right must be at least as long; synth_drums gives both n
    // samples.
    if (at + k < left.size()) {
      const float t = static_cast<float>(k) / k_rate_f;
      // Partials at 3,410 and 5,230 Hz over differentiated noise.
      const float tone = 0.12f * std::sin(21425.662f * t) + 0.08f * std::sin(32861.06f * t);
      // The last factor starts at 0 and rises within a few milliseconds, so the crash begins
      // without a click.
      const float env = level * std::exp(-2.4f * t) * (1.0f - std::exp(-500.0f * t));
      left[at + k] += env * (tone + xl - pl);
      right[at + k] += 0.9f * env * (tone + xr - pr);
    }
    pl = xl;
    pr = xr;
  }
}

}  // namespace

DrumStems synth_drums(std::size_t n) {
  DrumStems d{Stem(n, 0.0f), Stem(n, 0.0f), Stem(n, 0.0f), Stem(n, 0.0f), Stem(n, 0.0f)};
  DemoRng rng(7);
  for (int bar = 0; bar < k_song_bars; ++bar) {
    for (int s = 0; s < 16; ++s) {
      const std::size_t at = static_cast<std::size_t>(16 * bar + s) * k_sixteenth;
      if (kick_on(bar, s)) kick_hit(d.kick, rng, at, s == 0 ? 1.0f : 0.86f);
      if (const float g = snare_gain(bar, s); g > 0.0f) snare_hit(d.snare, rng, at, g);
      if (hats_on(bar, s)) {
        const float level = s % 4 == 0 ? 1.0f : (s % 2 == 0 ? 0.62f : 0.38f);
        hat_hit(d.hats, rng, at, level, bar >= 4 && s == 14);
      }
      if (crash_on(bar, s)) crash_hit(d.overheads_left, d.overheads_right, rng, at, bar == 16 ? 0.6f : 0.9f);
    }
  }
  normalize_peak(d.kick, 0.9f);
  normalize_peak(d.snare, 0.8f);
  normalize_peak(d.hats, 0.5f);

  // The overheads: the crash lowered, the kit arriving 3 ms late in both channels with a
  // reflection 17 ms (left) and 23 ms (right) late, and a faint noise floor.
  const auto bleed = [&d](std::ptrdiff_t j) {
    // Before the song starts there is nothing to hear, and the cast would wrap a negative index to
    // a huge one.
    if (j < 0) return 0.0f;
    const auto i = static_cast<std::size_t>(j);
    return 0.22f * d.kick[i] + 0.5f * d.snare[i] + 0.9f * d.hats[i];
  };
  for (std::size_t i = 0; i < n; ++i) {
    const float dl = rng.bipolar();
    const float dr = rng.bipolar();
    const auto j = static_cast<std::ptrdiff_t>(i);
    // At 48 kHz the offsets 144, 816 and 1104 are 3, 17 and 23 ms. Overwriting the overheads in
    // place works because bleed() reads only the other three stems.
    const float direct = bleed(j - 144);
    d.overheads_left[i] = 0.22f * d.overheads_left[i] + 0.9f * direct + 0.3f * bleed(j - 816) + 0.0012f * dl;
    d.overheads_right[i] =
        0.22f * d.overheads_right[i] + 1.0f * direct + 0.3f * bleed(j - 1104) + 0.0012f * dr;
  }
  // One scale for both channels keeps their balance; the tiny floor prevents a division by zero
  // when the stems are empty.
  const float peak = std::max({peak_of(d.overheads_left), peak_of(d.overheads_right), 0.000001f});
  const float scale = 0.72f / peak;
  for (float& x : d.overheads_left) x *= scale;
  for (float& x : d.overheads_right) x *= scale;
  return d;
}

}  // namespace app::demo
