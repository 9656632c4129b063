#pragma once
// sound_add: one catalogue item put into the project, on a given track or on a track made
// for it, as one undo step (the steps it runs as separate commands share one gesture).

#include <optional>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace sounds {

commands::CmdResult add(engine::Engine& engine, const commands::Json& args);

// An item of the online library (kinds "sample", "loop", "midi"): downloaded when missing,
// then placed through ordinary commands.
commands::CmdResult add_library_item(engine::Engine& engine, const commands::Json& args,
                                     std::string_view item_id, const std::optional<std::string>& track,
                                     const std::optional<std::string>& name, double start);

// The caller's "gesture" text, else a new "snd_" id.
std::string gesture_of(const commands::Json& args);

}  // namespace sounds
