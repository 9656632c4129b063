#include "engine/commands/click_track_cmds.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/commands/edit_support.h"
#include "engine/dsp/registry.h"
#include "engine/engine/click_settings.h"
#include "engine/engine/track_lookup.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"

namespace timeline_cmds {

using commands::CmdResult;
using commands::Json;

namespace {

bool is_click_track(const model::Track& t) {
  return t.instrument && t.instrument->kind == model::PluginKind::builtin && t.instrument->type == "click";
}

}  // namespace

util::Result<std::string> click_track_of(const model::Project& project, const Json& args) {
  if (auto name = commands::support::text(args, "track")) {
    auto id = engine::find_track(project, *name);
    if (!id) return util::fail(id.error());
    const model::Track* t = project.track(*id);
    if (t != nullptr && is_click_track(*t)) return *id;
    return util::fail("'" + *name + "' is not a click track (click_track_add makes one)");
  }
  for (const model::Track& t : project.tracks) {
    if (is_click_track(t)) return t.id;
  }
  return util::fail("there is no click track: add one with click_track_add");
}

CmdResult click_track_add(model::Project& project, const Json& args) {
  model::Track track =
      model::Track::new_(model::TrackKind::instrument,
                         commands::support::text(args, "name").value_or("Click"), project.tracks.size());
  track.color = "#9aa1ab";
  track.output = "monitor";
  model::Plugin click;
  click.id = model::new_id("fx");
  click.kind = model::PluginKind::builtin;
  click.type = "click";
  click.name = "Click";
  if (const dsp::BuiltinInfo* info = dsp::builtin_info("click"))
    click.params = dsp::spec_defaults(info->params);
  track.instrument = std::move(click);
  const std::string id = track.id;
  project.tracks.push_back(std::move(track));
  if (auto s = cue::click_set(project, id, args); !s) return util::fail(s.error());
  const model::Track* t = project.track(id);
  if (t == nullptr) return util::fail("no such track");
  Json r = cue::click_json(*t);
  r["track"] = id;
  return r;
}

CmdResult click_set_step(model::Project& project, const Json& args) {
  auto id = click_track_of(project, args);
  if (!id) return util::fail(id.error());
  if (auto s = cue::click_set(project, *id, args); !s) return util::fail(s.error());
  const model::Track* t = project.track(*id);
  if (t == nullptr) return util::fail("no such track");
  return cue::click_json(*t);
}

float click_peak(const std::vector<std::vector<float>>& channels) {
  float peak = 0;
  for (const auto& ch : channels) {
    for (float s : ch) {
      if (!std::isnan(s)) peak = std::max(peak, std::abs(s));
    }
  }
  return peak;
}

std::string default_click_name() { return "Click"; }

}  // namespace timeline_cmds
