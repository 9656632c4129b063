#pragma once
// Which stretch engine suits a piece of audio: poly (mixes, chords), rhythmic (drums,
// percussive loops) or mono (one melodic line), decided from six features of its loudest
// 8 seconds and reported with them so a command can say why. Pure; caller's thread.

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <utility>

#include "engine/model/stretch.h"

namespace stretch::classify {

// One channel (callers mix down first). Never auto; audio under 0.15 s is poly with the
// report {"reason": "too short to tell"}.
std::pair<Mode, nlohmann::json> classify(std::span<const float> samples, float sample_rate);

}  // namespace stretch::classify
