/*
 * Adds, changes and prints click tracks. The add and set steps work on a project that is already
 * being edited and answer with the track's click settings. The bounce runs in three stages: it
 * reads the range under a read guard, renders with the guard gone, then places the audio in one
 * edit. A Bounced value carries everything from the first two stages into the last, which finds
 * the click track again by its id.
 */
#include "engine/commands/click_track_cmds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/loop_cmds.h"
#include "engine/dsp/registry.h"
#include "engine/engine/click_settings.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/track_lookup.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands::timeline_cmds {

using commands::CmdResult;
using commands::Json;

bool is_click_track(const model::Track& t) {
  return t.instrument && t.instrument->kind == model::PluginKind::builtin && t.instrument->type == "click";
}

// A named track that is not a click track is an error and does not fall back to another one.
// Without a name, the first match in project order wins.
util::Result<std::string> click_track_of(const model::Project& project, const Json& args) {
  if (auto name = commands::arg_str(args, "track")) {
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
  model::Track track = model::Track::new_(
      model::TrackKind::instrument, commands::arg_str(args, "name").value_or("Click"), project.tracks.size());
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
  // The track has to be in the project by now, because click_set finds it by id. The same
  // arguments can therefore set the click up as it is added.
  if (auto s = engine::cue::click_set(project, id, args); !s) return util::fail(s.error());
  const model::Track* t = project.track(id);
  if (t == nullptr) return util::fail("no such track");
  Json r = engine::cue::click_json(*t);
  r["track"] = id;
  return r;
}

CmdResult click_set_step(model::Project& project, const Json& args) {
  auto id = click_track_of(project, args);
  if (!id) return util::fail(id.error());
  if (auto s = engine::cue::click_set(project, *id, args); !s) return util::fail(s.error());
  const model::Track* t = project.track(*id);
  if (t == nullptr) return util::fail("no such track");
  return engine::cue::click_json(*t);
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

namespace {

// What the render hands to the edit.
struct Bounced {
  std::vector<std::vector<float>> channels;
  std::string name;
  std::string click_id;
  double start = 0;
  double end = 0;
  double volume_db = 0;
  bool mute_source = true;
  float peak = 0;
};

// The second half: the file, the new track under the click track and its clip; one edit.
CmdResult place_bounce(engine::EngineState& st, const Bounced& b) {
  model::Project& project = st.project;
  auto asset = engine::store_rendered_audio(st, b.name, b.channels, engine::project_audio_dir(st));
  if (!asset) return util::fail(asset.error());
  // The lock was free during the render, so the track may have moved or gone. It is looked up by
  // id again and no earlier index is reused.
  const auto at = std::find_if(project.tracks.begin(), project.tracks.end(),
                               [&](const model::Track& t) { return t.id == b.click_id; });
  if (at == project.tracks.end()) return util::fail("no such track");
  const auto i = static_cast<std::size_t>(at - project.tracks.begin());
  model::Track track = model::Track::new_(model::TrackKind::audio, b.name, i + 1);
  track.color = at->color;
  track.output = at->output;
  track.pan = at->pan;
  model::Clip clip = model::Clip::audio(b.name, *asset, b.start, b.end - b.start);
  // The render was taken before the fader, so the fader level read at that time becomes the clip's
  // gain. Pan and output are copied to the new track above.
  clip.gain_db = b.volume_db;
  const std::string clip_id = clip.id;
  const std::string track_id = track.id;
  track.clips.push_back(std::move(clip));
  // Must come before the insert below, which can reallocate the track list and leave `at`
  // dangling.
  if (b.mute_source) at->mute = true;
  const std::string output = track.output;
  project.tracks.insert(project.tracks.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(track));
  return Json{{"track", track_id},
              {"clip", clip_id},
              {"asset", *asset},
              {"start", util::rounded(b.start, 3)},
              {"end", util::rounded(b.end, 3)},
              {"seconds", util::rounded(b.end - b.start, 3)},
              {"peak_dbfs", util::rounded(20 * std::log10(std::max(double(b.peak), 1e-9)), 3)},
              {"channels", b.channels.size()},
              {"output", output},
              {"source_muted", b.mute_source}};
}

}  // namespace

CmdResult click_bounce(engine::Engine& engine, const Json& args) {
  Bounced b;
  {
    // The guard lives only to the end of this block. The render and the edit that follow must run
    // after it is released, so what they need is copied into `b` here.
    const engine::ReadGuard st = engine.read_state();
    const model::Project& project = st->project;
    auto id = click_track_of(project, args);
    if (!id) return util::fail(id.error());
    b.click_id = *id;
    const tempo::TempoMap map = tempo::map_of(project);
    auto start = time_arg(project, args, "start");
    if (!start) return util::fail(start.error());
    auto end = time_arg(project, args, "end");
    if (!end) return util::fail(end.error());
    b.start = std::max(start->value_or(0.0), 0.0);  // NaN becomes 0 too
    // std::max returns its first argument when the comparison fails, so a NaN start comes through
    // the line above and is caught here.
    if (std::isnan(b.start)) b.start = 0;
    if (*end) {
      b.end = **end;
    } else {
      // The first bar line at or after everything that sounds, and at least eight bars.
      const double t = std::max(project.end_time(), project.loop_enabled ? project.loop_end : 0.0);
      const tempo::BarPos p = map.bar_beat_at_sec(t);
      // A time within a microsecond of its bar line counts as on it, so rounding error does not
      // add a bar. With 2 s bars counted from 0, sound ending at 17 s lies in bar 8 and gives 9,
      // an end of 18 s. Sound ending at 5 s gives 3, which the next line raises to 8, or 16 s.
      const std::int64_t k = std::abs(map.bar_to_sec(p.bar) - t) <= 1e-6 ? p.bar : p.bar + 1;
      b.end = map.bar_to_sec(std::max<std::int64_t>(k, 8));
    }
    // Written as a negation so that a NaN end is refused too. The range must be longer than 10 ms.
    if (!(b.end > b.start + 0.01)) return util::fail("the range to bounce is empty");
    const model::Track* t = project.track(b.click_id);
    if (t == nullptr) return util::fail("no such track");
    b.volume_db = t->volume_db;
  }
  auto rendered = engine.bounce(b.click_id, b.start, b.end);
  if (!rendered) {
    // Matched on the exact error text, so a reworded engine message would reach the caller as it
    // is.
    if (rendered.error() == "track is not in the audio graph")
      return util::fail("the click track is not in the audio graph");
    return util::fail(rendered.error());
  }
  const std::size_t n = std::min(rendered->left.size(), rendered->right.size());
  bool mono = true;
  // Stops at the first pair that differs by 1e-7 or more. If both sides match throughout, one
  // channel is stored; an empty render also counts as mono.
  for (std::size_t i = 0; i < n && mono; ++i) mono = std::abs(rendered->left[i] - rendered->right[i]) < 1e-7f;
  b.channels.push_back(std::move(rendered->left));
  if (!mono) b.channels.push_back(std::move(rendered->right));
  b.peak = click_peak(b.channels);
  b.name = commands::arg_str(args, "name").value_or(default_click_name());
  b.mute_source = commands::arg_bool(args, "mute_source").value_or(true);
  return commands::edit(engine, [&](engine::EngineState& st) { return place_bounce(st, b); });
}

}  // namespace commands::timeline_cmds
