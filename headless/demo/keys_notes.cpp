/*
 * Computes the Keys part bar by bar: the song bar selects both the chord and the section's playing
 * style, while note times count from the start of the clip. Velocities come from small modulo
 * formulas over bar and tone, which vary the touch yet repeat exactly and stay between 54 and 113.
 */
#include "headless/demo/keys_notes.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace app::demo {
namespace {

// Chord tones 0..3 by song bar mod 4: A minor, F, C, G.
constexpr std::array<std::array<int, 4>, 4> k_tones = {{
    {57, 60, 64, 67},
    {53, 57, 60, 64},
    {48, 55, 60, 64},
    {55, 59, 62, 67},
}};

// A figure note: a chord tone (one octave up) at an offset in beats within the bar.
using Figure = std::pair<int, double>;

void add(nlohmann::json& notes, int pitch, int velocity, double start, double length) {
  notes.push_back({{"pitch", pitch}, {"velocity", velocity}, {"start", start}, {"length", length}});
}

}  // namespace

nlohmann::json keys_clip_notes(int first_bar, int bars) {
  nlohmann::json notes = nlohmann::json::array();
  for (int c = 0; c < bars; ++c) {
    const int b = first_bar + c;
    // A bar before the song is skipped but still takes up its four beats: with first_bar -1 the
    // notes of song bar 0 start at beat 4. The skip also keeps the chord index from going
    // negative.
    if (b < 0) continue;
    const auto& t = k_tones[static_cast<std::size_t>(b % 4)];
    const double at = 4.0 * c;
    if (b <= 3) {
      for (int i = 0; i < 4; ++i) add(notes, t[i], 58 + 4 * i, at + 0.04 * i, 3.8);
      if (b >= 2) {
        for (auto [tone, offset] : {Figure{3, 1.0}, Figure{2, 2.0}, Figure{3, 3.0}, Figure{1, 3.5}})
          add(notes, t[tone] + 12, (5 * b + 11 * tone) % 24 + 62, at + offset, 0.45);
      }
    } else if (b <= 11) {
      // Each pitch ends before it is struck again: the first hit is over by beat 1.99, the second
      // starts at 2.5 and ends by 3.96.
      for (int i = 0; i < 4; ++i) {
        add(notes, t[i], (7 * i) % 20 + 78, at + 0.03 * i, 1.9);
        add(notes, t[i], 64 + (5 * i) % 18, at + 2.5 + 0.02 * i, 1.4);
      }
      for (auto [tone, offset] : {Figure{0, 0.0}, Figure{2, 0.5}, Figure{1, 1.0}, Figure{3, 1.5},
                                  Figure{2, 2.0}, Figure{1, 3.0}, Figure{3, 3.5}})
        add(notes, t[tone] + 12, (7 * b + 13 * tone) % 40 + 70, at + offset + (tone == 1 ? 0.04 : 0.0), 0.4);
    } else if (b <= 19) {
      // Velocities run 80, 85, 90, 81 up the chord, with 16 more on the first beat as an accent.
      for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i)
          add(notes, t[i], 80 + (5 * i) % 14 + (q == 0 ? 16 : 0), at + q + 0.015 * i, 0.85);
      add(notes, t[0] - 12, 92, at, 3.9);
      for (auto [tone, offset] :
           {Figure{3, 0.5}, Figure{2, 1.5}, Figure{3, 2.5}, Figure{1, 3.0}, Figure{2, 3.5}})
        add(notes, t[tone] + 12, (5 * b + 9 * tone) % 30 + 84, at + offset, 0.45);
    } else if (b <= 22) {
      // A fade over the last three bars.
      const int base = b == 20 ? 66 : (b == 21 ? 60 : 54);
      // The last chord is held for 6 beats and so rings on into bar 23, which has no notes of its
      // own.
      for (int i = 0; i < 4; ++i) add(notes, t[i], base + 3 * i, at + 0.05 * i, b == 22 ? 6.0 : 3.8);
    }
  }
  return notes;
}

std::optional<std::string> result_id(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("id");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace app::demo
