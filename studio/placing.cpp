/*
 * Puts a plugin build into the open project and converts its knob values. place_build first
 * compares the module's digest with the recorded one, then looks up the plugin's device by type
 * and chooses engine commands by whether it was found and whether it is an instrument. It finishes
 * by searching the project again, so the reported device reflects what the commands did.
 */
#include "studio/placing.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/dsp/param_spec.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/net/fetch.h"
#include "studio/session.h"
#ifdef TEMBRIX_STUDIO_SANDBOX
#include "community/host.h"
#endif

namespace studio {

using nlohmann::json;

std::string device_type(const std::string& slug) { return "tmb:" + slug; }

std::optional<FoundDevice> find_studio_device(const model::Project& project, const std::string& type) {
  for (const model::Track& t : project.tracks) {
    for (const model::Plugin& p : t.chain)
      if (p.type == type) return FoundDevice{t.id, p.id};
    if (t.instrument && t.instrument->type == type) return FoundDevice{t.id, t.instrument->id};
  }
  return std::nullopt;
}

Placed place_build(engine::Engine& engine, const std::filesystem::path& folder, const std::string& slug,
                   const std::string& name, bool instrument,
                   const std::optional<std::string>& selected_track) {
  const std::string type = device_type(slug);
  Placed out;
  const std::optional<std::string> recorded = recorded_wasm_digest(folder);
  const util::Result<std::string> digest = net::sha256_file(folder / "plugin.wasm");
  // A missing record, an unreadable file and a different digest are treated alike. A device
  // already in the project is left alone and still reported.
  if (!recorded || !digest || *digest != *recorded) {
    out.error = "this plugin.wasm is not the module Plugin Studio checked, so it was not loaded";
    out.device = find_studio_device(engine.project(), type);
    return out;
  }
#ifdef TEMBRIX_STUDIO_SANDBOX
  community::refresh();
#endif
  // A success clears the error of an earlier command, so out.error describes the last one run
  // through here.
  const auto run = [&](const char* command, json args) {
    commands::CmdResult r = engine.command(command, std::move(args));
    if (!r)
      out.error = r.error();
    else
      out.error.reset();
    return r.ok();
  };
  // A snapshot from before the commands; the lookup at the end has to ask the engine again.
  const model::Project project = engine.project();
  const std::optional<FoundDevice> found = find_studio_device(project, type);
  if (!found && instrument) {
    if (run("track_add", {{"kind", "instrument"}, {"name", name}}))
      run("track_set_instrument", {{"track", name}, {"type", type}});
  } else if (!found) {
    // The target is the selected track, else the first track, else a new audio track.
    std::optional<std::string> target = selected_track;
    if (!target && !project.tracks.empty()) target = project.tracks.front().id;
    if (!target && run("track_add", {{"kind", "audio"}, {"name", "Plugin Studio"}})) target = "Plugin Studio";
    if (target) run("fx_add", {{"target", *target}, {"type", type}});
  } else if (instrument) {
    run("track_set_instrument", {{"track", found->track}, {"type", type}});
  } else {
    // The position is noted before removal, so the new build returns to its place: the second of
    // three effects has index 1 and goes back in at 1.
    std::size_t index = 0;
    for (const model::Track& t : project.tracks)
      if (t.id == found->track)
        for (std::size_t i = 0; i < t.chain.size(); ++i)
          if (t.chain[i].id == found->device) index = i;
    (void)engine.command("fx_remove", {{"target", found->track}, {"plugin", found->device}});
    run("fx_add", {{"target", found->track}, {"type", type}, {"index", index}});
  }
  out.device = find_studio_device(engine.project(), type);
  return out;
}

json normalised_params(const json& settings, const std::string& type) {
  json params = json::object();
#ifdef TEMBRIX_STUDIO_SANDBOX
  auto specs = community::specs(type);
  if (!settings.is_object() || !specs) return params;
  for (const auto& [key, value] : settings.items()) {
    if (!value.is_number()) continue;
    for (const dsp::ParamSpec& p : *specs)
      if (p.name == key) {
        // A linear mapping: -15 in a range of -60 to 0 gives 45 / 60 = 0.75. The lower bound on
        // the divisor avoids dividing by zero when min equals max, and values outside the range
        // are clamped.
        const double v = (value.get<double>() - p.min) / std::max(double(p.max) - p.min, 1e-12);
        params[key] = std::clamp(v, 0.0, 1.0);
      }
  }
#else
  (void)settings;
  (void)type;
#endif
  return params;
}

}  // namespace studio
