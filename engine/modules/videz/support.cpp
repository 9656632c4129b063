/*
 * Finds a track's Videz and reads or changes what its record holds, for the command handlers.
 * Lookups go from the "track" argument to a track id, then to the track and its instrument, and
 * the first step that fails supplies the error. The pointers handed back point into the project
 * passed in, so they must not outlive it.
 */
#include "engine/modules/videz/support.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/engine/engine.h"

namespace commands::videz {

namespace {
// Both tests are needed: a plugin of another kind could carry the same type string.
bool is_videz(const std::optional<model::Plugin>& p) {
  return p && p->kind == model::PluginKind::builtin && p->type == "videz";
}
}  // namespace

const model::Plugin* videz_of(const model::Track& track) {
  return is_videz(track.instrument) ? &*track.instrument : nullptr;
}
model::Plugin* videz_of(model::Track& track) {
  return is_videz(track.instrument) ? &*track.instrument : nullptr;
}

util::Result<std::string> track_id(const model::Project& project, const Json& args) {
  auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  return resolve_track(project, ref.value());
}

util::Result<Found> find_videz(const model::Project& project, const Json& args, bool hint) {
  auto id = track_id(project, args);
  if (!id) return util::fail(id.error());
  const model::Track* track = project.track(id.value());
  if (!track) return util::fail("track vanished");
  const model::Plugin* device = videz_of(*track);
  if (!device)
    return util::fail("track '" + track->name + "' has no Videz" +
                      (hint ? "; videz_patch puts one there" : ""));
  return Found{track, device};
}

util::Status set_value(dsp::ParamMap& params, std::string_view name, const Json& value) {
  auto v = dsp::videz::patch::json_value(name, value);
  if (!v) return util::fail(v.error());
  dsp::ParamMap one;
  one.insert_or_assign(std::string(name), v.value());
  // Merging into a copy leaves the caller's map whole if the merge fails partway.
  dsp::ParamMap copy = params;
  if (auto m = dsp::videz::merge(copy, one); !m) return m;
  params = std::move(copy);
  return {};
}

std::optional<std::string> state_preset(const model::Plugin& device) {
  if (!device.state) return std::nullopt;
  const auto s = dsp::videz::patch::State::parse(*device.state);
  // A state that does not parse is treated like one without a preset name.
  return s ? s->preset : std::nullopt;
}

CmdResult edit_state(engine::Engine& engine, std::string_view device_id, const std::string& preset) {
  // The device is looked up by id inside the edit, because the project may have changed since the
  // caller read it.
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    // A device removed meanwhile leaves the project as it is; the preset file stays saved.
    if (model::Plugin* d = engine::plugin_by_id_mut(st.project, device_id))
      d->state = dsp::videz::patch::State{preset}.encode();
    return Json::object();
  });
}

}  // namespace commands::videz
