#pragma once
// Builds the colour devices the registry's own list does not: "bassenh", "tubeeq" and
// "retro" (the saturator of the family is in that list). Names are exact; any other name
// gives none, so the registry passes it on. The device comes unprepared. Engine side.

#include <memory>
#include <string_view>

#include "engine/dsp/processor.h"

namespace dsp::color {

std::unique_ptr<Processor> create(std::string_view type);

}  // namespace dsp::color
