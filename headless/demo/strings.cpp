/*
 * Synthesizes the bass and both guitars by walking the song's bars, picking the chord by bar mod 4
 * and the rhythm by section, and adding each note into the stem at its sample position. Notes
 * overlap and sum freely, so the level is set once at the end by normalize_peak. Each guitar draws
 * its noise from one generator across all its plucks, so adding, removing or reordering a pluck
 * changes the sound of those after it. The bass uses no random numbers.
 */
#include "headless/demo/strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace app::demo {
namespace {

constexpr std::array<float, 4> k_bass_roots = {33, 29, 36, 31};  // A1, F1, C2, G1

// Guitar voicings per chord (bar mod 4), lowest string first.
const std::array<std::vector<float>, 4> k_left_voicings = {{
    {45, 52, 57, 60, 64},
    {41, 48, 53, 57, 60, 65},
    {48, 52, 55, 60, 64},
    {43, 47, 50, 55, 59, 67},
}};
const std::array<std::vector<float>, 4> k_right_voicings = {{
    {57, 60, 64, 69},
    {53, 57, 60, 65},
    {55, 60, 64, 67},
    {55, 59, 62, 67},
}};

// About 9 ms at 48 kHz.
constexpr std::size_t k_strum_spread = 431;  // samples between the strings of a strum

std::size_t bar_start(int bar) { return static_cast<std::size_t>(bar) * k_bar; }
// Bar 4, slot 3 gives 4 * 96000 + 3 * 12000 = 420000.
std::size_t slot_start(int bar, int slot) {
  return bar_start(bar) + static_cast<std::size_t>(slot) * k_eighth;
}

void bass_note(Stem& stem, float pitch, std::size_t start, std::size_t length, float decay) {
  const float w = k_two_pi * pitch_hz(pitch);
  const auto fl = static_cast<float>(length);
  for (std::size_t k = 0; k < length; ++k) {
    if (start + k >= stem.size()) break;  // nothing random: the rest changes nothing
    const float t = static_cast<float>(k) / k_rate_f;
    // The upper partials fade at their own faster rate, so a note starts bright and soon settles
    // to a plain sine; after 0.1 s they are at about a quarter.
    const float wave = std::sin(w * t) +
                       std::exp(-14.0f * t) * (0.5f * std::sin(2.0f * w * t) + 0.3f * std::sin(3.0f * w * t) +
                                               0.12f * std::sin(4.0f * w * t));
    const float r = static_cast<float>(k) / fl;
    const float r2 = r * r, r4 = r2 * r2;
    // Three factors shape the note: a rise over a few milliseconds that starts at zero, the decay,
    // and a fade that stays near 1 until late and falls towards zero at the end. Without the first
    // and last the note would click.
    const float env = (1.0f - std::exp(-400.0f * t)) * std::exp(-decay * t) * (1.0f - r4 * r4);
    stem[start + k] += 0.5f * wave * env;
  }
}

}  // namespace

void pluck_string(Stem& stem, DemoRng& rng, float pitch, std::size_t at, std::size_t length, float gain,
                  float damping) {
  // The line holds one period of the pitch in whole samples: A4 gives 48000 / 440 = 109.09, so
  // 109.
  auto n = static_cast<std::size_t>(k_rate_f / pitch_hz(pitch));
  if (n <= 2) n = 2;
  std::vector<float> line(n);
  float y = 0.0f;
  for (float& v : line) {
    // A one-pole low-pass softens the noise. One number is drawn per line sample, so how many
    // draws a pluck uses depends on its pitch alone and not on its length or position.
    y += (rng.bipolar() - y) * 0.55f;
    v = y;
  }
  const auto fl = static_cast<float>(length);
  std::size_t index = 0;
  for (std::size_t k = 0; k < length; ++k) {
    std::size_t next = index + 1;
    if (next == n) next = 0;
    const float v = line[index];
    // The two neighbours are summed, not averaged, so a damping of 0.5 would be lossless for slow
    // content and more would make it grow. 0.49825 keeps 99.65 % per trip round the line and rings
    // long; 0.486 keeps 97.2 % and dies quickly.
    line[index] = (v + line[next]) * damping;
    if (at + k < stem.size()) {
      const float r = static_cast<float>(k) / fl;
      const float r2 = r * r;
      stem[at + k] += (1.0f - r2 * r2 * r2) * v * gain;
    }
    index = next;
  }
}

Stem synth_bass(std::size_t n) {
  Stem stem(n, 0.0f);
  for (int bar = 4; bar <= 22; ++bar) {
    const float root = k_bass_roots[static_cast<std::size_t>(bar % 4)];
    const bool odd = bar % 2 == 1;
    if (bar >= 20) {
      // The last note lasts 1.6 bars and ends at sample 2265600, before the song's 2304000. The
      // other two stop 7200 samples short of the next bar.
      bass_note(stem, root, bar_start(bar), bar == 22 ? 153600 : 88800, 1.1f);
      continue;
    }
    const bool verse = bar < 12;
    // Bar 4 with root 33 plays 33, 33, 33, rest, 33, 45, rest, 40. Bar 13 with root 29 has no
    // rests and jumps to 41 in slot 3.
    for (int slot = 0; slot < 8; ++slot) {
      // The interval above the root, or none for a rest.
      int step = 0;
      bool rest = false;
      if (slot == 3) {
        rest = verse;
        step = odd ? 12 : 0;
      } else if (slot == 5) {
        step = verse ? 12 : 0;
      } else if (slot == 6) {
        rest = verse && !odd;
      } else if (slot == 7) {
        step = 7;
      }
      if (!rest) bass_note(stem, root + static_cast<float>(step), slot_start(bar, slot), 11040, 5.0f);
    }
  }
  normalize_peak(stem, 0.8f);
  return stem;
}

Stem synth_guitar_left(std::size_t n) {
  Stem stem(n, 0.0f);
  DemoRng rng(31);
  for (int bar = 0; bar <= 22; ++bar) {
    const std::vector<float>& v = k_left_voicings[static_cast<std::size_t>(bar % 4)];
    const std::size_t top = v.size() - 1;
    if (bar <= 3 || bar == 20 || bar == 21) {
      constexpr std::array<std::size_t, 8> k_arpeggio = {0, 2, 3, 4, 3, 2, 4, 3};
      for (int slot = 0; slot < 8; ++slot) {
        // The limit keeps the index valid for a voicing with fewer than five strings.
        const std::size_t string = std::min(k_arpeggio[static_cast<std::size_t>(slot)], top);
        // Each note lasts about 5.2 eighths, so the arpeggio rings into itself.
        pluck_string(stem, rng, v[string], slot_start(bar, slot), 62399, 0.5f, 0.49825f);
      }
    } else if (bar <= 11) {
      constexpr std::array<float, 4> k_gains = {0.42f, 0.3948f, 0.3696f, 0.3444f};
      for (std::size_t s = 0; s < 4; ++s)
        pluck_string(stem, rng, v[s], bar_start(bar) + k_strum_spread * s, 26400, k_gains[s], 0.496f);
      for (int slot = 1; slot < 8; ++slot) {
        // Slots 3 and 6 are accented; these short, strongly damped notes end before the next
        // eighth.
        const float g = slot == 3 || slot == 6 ? 0.62f : 0.44f;
        pluck_string(stem, rng, v[0], slot_start(bar, slot), 9600, g, 0.486f);
        pluck_string(stem, rng, v[1], slot_start(bar, slot) + 90, 9600, 0.8f * g, 0.486f);
      }
    } else if (bar <= 19) {
      constexpr std::array<int, 6> k_slots = {0, 2, 3, 5, 6, 7};
      constexpr std::array<bool, 6> k_down = {true, true, false, false, true, false};
      for (std::size_t i = 0; i < k_slots.size(); ++i) {
        const float big = k_slots[i] == 0 ? 0.42f : 0.32f;
        std::vector<float> strings;
        if (k_down[i]) {
          strings = v;
        } else {
          // Needs a voicing of at least four strings. For A minor the up stroke plays 64, 60, 57,
          // 52.
          strings.assign(v.rbegin(), v.rbegin() + 4);  // the four highest, from the top down
        }
        for (std::size_t s = 0; s < strings.size(); ++s)
          pluck_string(stem, rng, strings[s], slot_start(bar, k_slots[i]) + k_strum_spread * s, 40800,
                       big * (1.0f - 0.06f * static_cast<float>(s)), 0.49775f);
      }
    } else if (bar == 22) {
      for (std::size_t s = 0; s < v.size(); ++s)
        pluck_string(stem, rng, v[s], bar_start(bar) + k_strum_spread * s, 172800,
                     0.5f * (1.0f - 0.06f * static_cast<float>(s)), 0.49875f);
    }
  }
  normalize_peak(stem, 0.72f);
  return stem;
}

Stem synth_guitar_right(std::size_t n) {
  Stem stem(n, 0.0f);
  // The seed differs from the left guitar's, so the two do not share the same noise.
  DemoRng rng(57);
  for (int bar = 12; bar <= 22; ++bar) {
    const std::vector<float>& v = k_right_voicings[static_cast<std::size_t>(bar % 4)];
    if (bar <= 19) {
      // Hits on eighths 0, 3 and 6 split the bar 3 + 3 + 2, and each lasts five eighths, ringing
      // over the next.
      for (int slot : {0, 3, 6}) {
        const float g = slot == 0 ? 0.45f : 0.36f;
        for (std::size_t s = 0; s < 4; ++s)
          pluck_string(stem, rng, v[s], slot_start(bar, slot) + k_strum_spread * s, 60000,
                       g * (1.0f - 0.06f * static_cast<float>(s)), 0.4984f);
      }
      if (bar % 2 == 1) {
        constexpr std::array<float, 4> k_gains = {0.3f, 0.282f, 0.264f, 0.246f};
        for (std::size_t s = 0; s < 4; ++s)
          pluck_string(stem, rng, v[3 - s], slot_start(bar, 7) + k_strum_spread * s, 19200, k_gains[s],
                       0.495f);
      }
    } else {
      constexpr std::array<float, 4> k_gains = {0.45f, 0.423f, 0.396f, 0.369f};
      for (std::size_t s = 0; s < 4; ++s)
        pluck_string(stem, rng, v[s], bar_start(bar) + k_strum_spread * s, bar == 22 ? 172800 : 91200,
                     k_gains[s], 0.49875f);
    }
  }
  normalize_peak(stem, 0.68f);
  return stem;
}

}  // namespace app::demo
