#pragma once
// A project's thumbnail: a small JSON picture of its arrangement, one lane per track with the
// playing clips as positions and lengths, level columns for audio clips whose decoded audio
// is given and the first notes of MIDI clips. Saving writes it to .tembrix/thumbnail.json;
// the projects list computes one without audio when the stored one is stale.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/model/project.h"

namespace library {

// Decoded audio by asset id: channels of equal length at one rate. The pointers are borrowed
// for the call.
using DecodedAudio = std::map<std::string, const std::vector<std::vector<float>>*, std::less<>>;

// {"v": 1, "length": <project end, seconds>, "lanes": [...]}. `audio` may be null; `rate` is
// the rate of the decoded audio. Pure; any thread.
nlohmann::json thumbnail(const model::Project& project, const DecodedAudio* audio, double rate);

}  // namespace library
