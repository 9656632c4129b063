#pragma once
// The timeline's extent: clips, markers and automation points lie within its first 24 hours.
// A project file that holds positions beyond is read as written; only edits are held to the
// limit, and what already lay beyond may stay there unmoved.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace model {

struct Project;

// 24 hours in seconds.
inline constexpr double k_timeline_seconds = 86400.0;

// Whether a clip (its start or end), a marker (its time or end) or an automation point lies
// past the limit or at a position that is not a finite number.
bool reaches_past_timeline(const Project& project);
// The same for the tracks at positions `tracks`, the master's lanes and the markers only: what
// an edit that changed only those tracks (and the project's own settings) can have put past
// the limit.
bool reaches_past_timeline(const Project& project, std::span<const std::size_t> tracks);

// The sentence that refuses the first thing `after` puts past the limit which `before` did not
// have there at that same place, e.g. "clip 'Verse' would end at 90000 s: clips, markers and
// automation points lie within the first 24 hours (86,400 s) of the timeline"; none when there
// is no such thing.
std::optional<std::string> past_timeline_refusal(const Project& after, const Project& before);

// The same sentence for a clip about to be made, named `name`, from `start` to `end` seconds,
// or none when it lies within the limit: a command that would build a long clip note by note
// asks first and refuses early.
std::optional<std::string> clip_refusal(std::string_view name, double start, double end);

}  // namespace model
