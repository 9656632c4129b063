/*
 * Turns a rate or sync setting into a note length in beats and a block's tempo into beats per
 * second, both NaN-proof.
 */
#include "engine/dsp/tide/rack/unit.h"

#include "engine/dsp/tide/parameters.h"

namespace dsp::tide::fx {

float note_beats(float setting) noexcept {
  const float t = std::trunc(setting);
  if (!(t >= 1)) return kNoteBeats[0];
  return kNoteBeats[std::size_t(std::min(t, 15.0f))];
}

double beats_per_second(const BlockCtx& block) noexcept {
  const double bpm = block.bpm;
  return bpm >= 20 ? bpm / 60.0 : kSlowestBeatsPerSecond;
}

}  // namespace dsp::tide::fx
