#pragma once
// Short texts of the shell: the line of a learned MIDI link and errors with their context.

#include <string>
#include <string_view>

namespace model {
struct MidiMap;
struct Project;
}  // namespace model

namespace app::app {

// "<target>  ←  <control>", e.g. "Bass · Filter · cutoff  ←  CC 74 · ch 1".
std::string midi_map_line(const model::Project& project, const model::MidiMap& map);
// "<context>: <error>".
std::string error_with_context(std::string_view context, std::string_view error);

}  // namespace app::app
