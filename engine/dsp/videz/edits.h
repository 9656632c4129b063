#pragma once
// Patch edits and offline auditions of Videz: a patch object (category, preset, init,
// params, mods, pattern) made into a complete parameter map; a short phrase that suits a
// sound; and that phrase rendered through a private Videz. Command thread only: `render`
// builds its own device and never touches the audio thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/dsp/videz/presets.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::videz::patch {

struct PhraseNote {
  double start = 0;   // seconds from the phrase start
  double length = 0;  // seconds
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
};

// Applies `patch` to `params` (left complete); the factory preset it loaded, if any. On an
// error the map may be partly changed.
util::Result<const presets::Preset*> apply(ParamMap& params, const nlohmann::json& patch);

std::vector<PhraseNote> audition_phrase(const ParamMap& params, std::string_view category,
                                        std::optional<std::uint8_t> root);

struct Stereo {
  std::vector<float> left, right;
};
Stereo render(const ParamMap& params, const std::vector<PhraseNote>& notes, float sample_rate, double bpm,
              double seconds);

}  // namespace dsp::videz::patch
