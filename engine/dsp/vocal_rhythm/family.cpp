/*
 * Turns a type name into a newly built device that the caller owns; a device added to this family
 * needs its own line in create.
 */
#include "engine/dsp/vocal_rhythm/family.h"

#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/dsp/vocal_rhythm/voice.h"

namespace dsp::vocal_rhythm {

std::unique_ptr<Processor> create(std::string_view type) {
  if (type == "halftime") return std::make_unique<halftime::Halftime>();
  if (type == "resonance") return std::make_unique<resonance::Resonance>();
  if (type == "voice") return std::make_unique<voice::Voice>();
  if (type == "rider") return std::make_unique<rider::Rider>();
  // An unknown name is no exception here, so callers must test for null.
  return nullptr;
}

}  // namespace dsp::vocal_rhythm
