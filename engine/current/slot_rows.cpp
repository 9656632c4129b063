/*
 * Voices the slots in the order given and turns each into a display row, carrying the last main
 * voicing forward as the starting point for the next. trigger_note() supplies each row's key from
 * the slot index, so it assumes the slot order that setup() produces.
 */
#include "engine/current/slot_rows.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/current/setup.h"
#include "engine/theory/function.h"
#include "engine/theory/roman.h"

namespace voicing {

std::uint8_t trigger_note(unsigned p, bool pads, unsigned base_note) {
  if (pads) {
    // Main chords take 36 to 42, colour chords 43 to 47 and the first three rich chords 48 to 50;
    // the remaining positions give 51.
    if (p <= 6) return static_cast<std::uint8_t>(36 + p);
    if (p >= 14 && p <= 18) return static_cast<std::uint8_t>(29 + p);
    if (p >= 7 && p <= 9) return static_cast<std::uint8_t>(41 + p);
    return 51;
  }
  static constexpr std::array<unsigned, 7> k_white = {0, 2, 4, 5, 7, 9, 11};
  static constexpr std::array<unsigned, 5> k_black = {1, 3, 6, 8, 10};
  unsigned note = 0;
  if (p <= 6) {
    note = base_note + k_white[p];
  } else if (p <= 13) {
    note = base_note + k_white[p - 7] + 12;
  } else if (p <= 18) {
    note = base_note + k_black[p - 14];
  } else {
    // With base 48, position 23 gives 48 + 10 + 12 = 70; higher positions stay on that key.
    note = base_note + k_black[std::min(p - 19, 4u)] + 12;
  }
  return static_cast<std::uint8_t>(std::min(note, 255u));
}

std::vector<SlotRow> slot_rows(const std::vector<current::SlotInfo>& slots, const theory::Key& key,
                               const VoiceCfg& cfg, bool pads, unsigned base_note) {
  std::vector<SlotRow> rows;
  Notes prev;
  for (const current::SlotInfo& slot : slots) {
    VoiceCfg c = cfg;
    c.style = slot.style;
    const Voiced v = voice(slot.chord.rt(), c, prev);
    // Only main slots update prev, so slots 7 and up are all led from the seventh main chord and
    // do not affect one another.
    if (slot.index <= 6) prev = v.body;
    const Notes all = v.all();
    SlotRow row;
    row.name = slot.chord.name();
    row.numeral = theory::roman_of(slot.chord, key);
    const theory::Func f = theory::classify(slot.chord, key);
    row.description = f.describe();
    row.kind = std::string(f.kind_name());
    row.notes.assign(all.note.begin(), all.note.begin() + all.count);
    row.note_names = theory::voiced_names(row.notes, slot.chord, key);
    row.key = trigger_note(slot.index, pads, base_note);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string note_name(int note) {
  static constexpr std::array<std::string_view, 12> k_names = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                               "F#", "G",  "Ab", "A",  "Bb", "B"};
  const int n = std::max(note, 0);
  // 60 gives 60 / 12 - 1 = 4, hence "C4".
  return std::string(k_names[static_cast<std::size_t>(n % 12)]) + std::to_string(n / 12 - 1);
}

}  // namespace voicing
