#pragma once
// "rider_write": a Dered Evavi's gain rides printed into the track's volume automation. The
// track's audio as it enters the track (its clips, before the inserts) is rendered, an
// offline rider with the device's settings runs over it in 10 ms blocks, and the rides are
// added to the volume lane (or the fader level) as one undo step; the rider is then bypassed
// so the rides are not applied twice.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/param_map.h"
#include "engine/model/plugin.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
struct Track;
}  // namespace model

namespace commands {

// The built-in riders of an effect chain, in chain order.
std::vector<const model::Plugin*> rider_devices(const std::vector<model::Plugin>& chain);

}  // namespace commands

namespace rider_cmd {

// The property object {"type", "description"} of the command's schema.
commands::Json prop(std::string_view type, std::string_view description);

// The rides of an offline rider with `params` over the audio: the ride (dB) after each block
// of `block` samples (the last may be shorter). Any thread but the audio thread.
std::vector<float> rides(const dsp::ParamMap& params, std::span<const float> left,
                         std::span<const float> right, std::size_t block, float sample_rate);

// The rider named by `plugin` (an id, or a name in any ASCII case), else the first; none when
// the track has none. Engine lock held.
util::Result<std::optional<model::Plugin>> find_rider(const model::Project& project,
                                                      std::string_view track_id,
                                                      const std::optional<std::string>& plugin);

struct RideWrite {
  std::string track_id;
  std::optional<std::string> plugin;  // the rider found; none adds one with `params`
  dsp::ParamMap params;
  double start = 0, end = 0;  // seconds
  std::vector<float> rides;
  std::size_t block = 480;
  double sample_rate = 48000;
  double tolerance_db = 0.3;
  bool bypass = true;
};

// Inside the edit wrapper: writes the rides into the track's volume lane.
commands::CmdResult write_rides(model::Project& project, const RideWrite& w);

commands::CmdResult rider_write(engine::Engine& engine, const commands::Json& args);

::commands::CommandList command_list();

}  // namespace rider_cmd
