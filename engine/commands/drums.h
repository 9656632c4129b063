#pragma once
// Whether a MIDI part reads as drums or percussion, in words the user is shown: transposing
// such a part moves hits onto other drums, so midi_transpose asks before it does.

#include <optional>
#include <string>
#include <string_view>

namespace model {
struct Track;
struct Clip;
}  // namespace model

namespace commands {

// True when a whole word of `name` (letters and digits, any script, any case) is a drum word
// such as kick, hats or bfd, or begins with "drum" or "perc".
bool looks_like_drums(std::string_view name);

// Why `clip` on `track` looks like a drum part, the reasons joined by "; ": the instrument,
// the track's name, and the clip's notes; none when nothing points that way.
std::optional<std::string> drum_reasons(const model::Track& track, const model::Clip& clip);

}  // namespace commands
