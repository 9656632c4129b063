#pragma once
// The tonecast_* commands and the pieces their replies share. Handlers run on the caller's
// thread and take the engine lock only for short lookups and for the one edit they make.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tonecast/rig.h"
#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/param_map.h"
#include "engine/util/cmd_result.h"

namespace engine {
struct EngineState;
}
namespace model {
struct Plugin;
struct Track;
}  // namespace model

namespace commands::tonecast {

// The records of the entries, each with its handler.
CommandList command_list();

// The track's Tonecast: the first built-in "tonecast" device of its chain, or null.
const model::Plugin* rig_device(const model::Track& track);
model::Plugin* rig_device(model::Track& track);
// The rig a device plays: its stored rig, or the crunch guitar starting rig.
::tonecast::Rig device_rig(const model::Plugin& device);

// Inside an edit: a fresh Tonecast playing `rig` (its values `params` over the defaults) takes
// the place of the track's first Tonecast and its id, with `keep_knobs` also its parameter
// values and bypass, or goes first in the chain when there is none. Describes the result.
CmdResult place_rig(engine::EngineState& st, const std::string& track_id, const dsp::ParamMap& params,
                    const ::tonecast::Rig& rig, bool keep_knobs);

// The rig and its device as one reply object; never fails.
Json describe(const model::Track& track, const model::Plugin& device);
Json chain_json(const ::tonecast::Rig& rig);

// One number argument: a number sets it, a text "+2" or "-1.5" moves `current`, a unit word
// after the number is ignored.
util::Result<double> read_value(const Json& value, std::string_view name, double current);
// Changes the rig as the tonecast_rig arguments say, and gives the reply.
CmdResult rig_edit(const Json& args, ::tonecast::Rig& rig);
// The cabinet model that goes with a starting voicing.
std::string_view default_cab(bool bass, std::string_view voicing);

}  // namespace commands::tonecast
