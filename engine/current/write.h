#pragma once
// Chords to MIDI notes and back: a progression rendered in a rhythm through its voicings, with
// a chord mark per chord; and the chords of a clip's notes named as marks. Pure; command threads.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/model/chord_mark.h"
#include "engine/model/note.h"
#include "engine/theory/chord.h"
#include "engine/theory/voicing.h"

namespace current::library {
struct Rhythm;
}

namespace current::write {

struct Rendered {
  std::vector<model::Note> notes;  // beats from the start
  std::vector<ChordMark> marks;    // beats from the start
  std::vector<voicing::Notes> voicings;
  double beats = 0.0;
};

// Each chord voiced (led from the one before) and struck in `rhythm`, whose bar of four beats
// scales to `bar_beats`; voices above the lowest follow `strum_beats` apart.
Rendered render(const std::vector<std::pair<theory::ChordSym, double>>& chords, const library::Rhythm& rhythm,
                const voicing::VoiceCfg& cfg, std::uint8_t velocity, double bar_beats, double strum_beats);

// Notes starting within `window` of each other grouped and named; repeats of one chord merged.
std::vector<ChordMark> chords_in(const std::vector<model::Note>& notes, double window);

}  // namespace current::write
