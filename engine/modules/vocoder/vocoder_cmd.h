#pragma once
// "vocoder": Doder put on the track of a voice, or the one there adjusted, in one undo step:
// a style to start from, where the carrier's notes come from (the voice, a held chord, a
// MIDI track, the song's own chords), or another track's audio as the carrier.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/param_map.h"
#include "engine/modules/vocoder/song_chords.h"
#include "engine/util/cmd_result.h"

namespace model {
struct Plugin;
struct Project;
}  // namespace model

namespace vocoder_cmd {

// The full parameter map of a style word (already lower-cased).
util::Result<dsp::ParamMap> style_preset(std::string_view style);

// One Doder described by its settings' names.
commands::Json describe(const model::Plugin& device, const model::Project& project);

// The edit, inside the edit wrapper.
commands::CmdResult run(engine::EngineState& state, std::string_view target,
                        const std::optional<ChordReading>& chords, const commands::Json& args);

commands::CmdResult vocoder(engine::Engine& engine, const commands::Json& args);

::commands::CommandList command_list();

}  // namespace vocoder_cmd
