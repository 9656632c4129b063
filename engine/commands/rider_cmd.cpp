/*
 * Bakes the gain a rider device would apply into a track's volume automation. The command handler
 * collects the range, the rider's settings and the sample rate from a read of the state, renders
 * the track's audio, and runs a separate rider over it to get one gain per block. The result
 * travels in a RideWrite to `write_rides`, which runs inside a single edit and finds the rider
 * again by id, since the project may have changed since the read. There the gains are added to the
 * existing volume curve, thinned and written over the range.
 */
#include "engine/commands/rider_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/automation/points.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/edit.h"
#include "engine/commands/loop_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"

namespace commands {

// Gives pointers into `chain` in chain order; they hold only until the chain is changed.
std::vector<const model::Plugin*> rider_devices(const std::vector<model::Plugin>& chain) {
  std::vector<const model::Plugin*> out;
  for (const model::Plugin& p : chain) {
    if (p.kind == model::PluginKind::builtin && p.type == "rider") out.push_back(&p);
  }
  return out;
}

}  // namespace commands

namespace rider_cmd {

using commands::Json;

namespace {

// Rounds to one decimal with halves going away from zero, so -3.25 becomes -3.3.
double rc_tenth(double x) { return automation::round_half_away(x * 10.0) / 10.0; }

// A time given as seconds or as a text of the time language; neither is refused.
util::Result<std::optional<double>> time_arg(const model::Project& project, const Json& args,
                                             const char* key) {
  // Catches values such as booleans, arrays and objects. A missing or null time passes through,
  // and the caller puts its own default in place of an empty result.
  if (args.contains(key) && !args[key].is_null() && !args[key].is_number() && !args[key].is_string()) {
    return util::fail("times are seconds (a number) or text like \"17\" or \"chorus 2\"");
  }
  return commands::timeline_cmds::time_arg(project, args, key);
}

const model::Track* rc_track(const model::Project& project, std::string_view id) {
  for (const model::Track& t : project.tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace

Json prop(std::string_view type, std::string_view description) {
  return commands::schema_prop(type, description);
}

std::vector<float> rides(const dsp::ParamMap& params, std::span<const float> left,
                         std::span<const float> right, std::size_t block, float sample_rate) {
  // A rider of its own, so the device in the project's chain is not touched by this run.
  dsp::vocal_rhythm::rider::Rider rider;
  rider.prepare(sample_rate, static_cast<std::uint32_t>(block));
  rider.set_params(params);
  rider.reset();
  std::vector<float> l(block), r(block), out;
  const std::size_t n = std::min(left.size(), right.size());
  out.reserve(block == 0 ? 0 : (n + block - 1) / block);
  const dsp::BlockCtx ctx;
  // Yields one value per block, read after the block has been processed; the last block may be
  // short. 1000 frames in blocks of 441 run as 441, 441 and 118 and give three values. A block of
  // 0 would never advance, so it returns an empty list instead.
  for (std::size_t at = 0; block > 0 && at < n; at += block) {
    const std::size_t len = std::min(block, n - at);
    std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(at), len, l.begin());
    std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(at), len, r.begin());
    rider.process(std::span(l.data(), len), std::span(r.data(), len), ctx);
    out.push_back(rider.ride_db());
  }
  return out;
}

namespace {

// The rider `plugin` names (an id, or a name in any ASCII case), else the first; none when no
// rider of the chain fits.
const model::Plugin* chosen_rider(const std::vector<model::Plugin>& chain,
                                  const std::optional<std::string>& plugin) {
  // Id and name are tested together on each device, so an earlier rider with a matching name wins
  // over a later one with a matching id. Without `plugin`, the first rider matches at once.
  for (const model::Plugin* p : commands::rider_devices(chain)) {
    if (!plugin || p->id == *plugin || util::ascii_equal_ci(p->name, *plugin)) return p;
  }
  return nullptr;
}

std::string no_rider_named(std::string_view plugin) {
  return "no Dered Evavi '" + std::string(plugin) + "' on this track";
}

}  // namespace

// Has three outcomes: a copy of the rider, which stays usable after the project is let go; an
// error when the track or the named rider is missing; and an empty success when no name was given
// and the track has no rider, leaving the caller to decide whether to add one.
util::Result<std::optional<model::Plugin>> find_rider(const model::Project& project,
                                                      std::string_view track_id,
                                                      const std::optional<std::string>& plugin) {
  const model::Track* track = rc_track(project, track_id);
  if (track == nullptr) return util::fail("no such track");
  if (const model::Plugin* p = chosen_rider(track->chain, plugin)) return std::optional<model::Plugin>(*p);
  if (plugin) return util::fail(no_rider_named(*plugin));
  return std::optional<model::Plugin>();
}

commands::CmdResult write_rides(model::Project& project, const RideWrite& w) {
  // The checks that can fail come before the first change, so an error leaves the project as it
  // was.
  model::Track* track = project.track_mut(w.track_id);
  if (track == nullptr || automation::of_mut(project, w.track_id) == nullptr)
    return util::fail("no such track");
  const model::Plugin* chosen = chosen_rider(track->chain, w.plugin);
  if (chosen == nullptr && w.plugin) return util::fail(no_rider_named(*w.plugin));
  const std::optional<automation::ParamDesc> desc = automation::describe(project, w.track_id, "volume");
  if (!desc) return util::fail("the track's volume cannot be automated");
  model::Plugin* rider = nullptr;
  if (chosen != nullptr) {
    // The chosen pointer is const, so its position in the chain is used to reach the same device
    // for writing.
    rider = &track->chain[static_cast<std::size_t>(chosen - track->chain.data())];
  } else {
    model::Plugin added;
    added.id = model::new_id("fx");
    added.kind = model::PluginKind::builtin;
    added.type = "rider";
    added.name = "Dered Evavi";
    added.params = w.params;
    // Placed at the front, where the rider gets the clips' audio before the other inserts, as in
    // the render the rides were measured on. The pointer is taken after the insert, because
    // inserting may move the chain's storage.
    track->chain.insert(track->chain.begin(), std::move(added));
    rider = &track->chain.front();
  }
  automation::Automation& lanes = *automation::of_mut(project, w.track_id);
  const automation::Lane* old = automation::lane(lanes, "volume");
  // A copy of the points, so `base` answers with the curve as it was before this write. Where that
  // curve gives no value, the fader level stands in.
  const std::vector<automation::Point> before = old ? old->points : std::vector<automation::Point>{};
  const double fader = track->volume_db;
  const auto base = [&](double t) { return automation::value_at(before, t).value_or(fader); };
  const auto fit = [&](double v) {
    v = desc->clamp(v);
    return desc->stepped ? automation::round_half_away(v) : v;
  };
  // Holds absolute volume values, not gains: with the curve at -6 dB, a ride of +2.5 dB gives -3.5
  // dB, clamped to the parameter's range and rounded if it is stepped. The first and last gains
  // are repeated at the exact ends of the range; with no rides, the ends just keep the old level.
  std::vector<std::pair<double, double>> dense;
  dense.reserve(w.rides.size() + 2);
  dense.emplace_back(w.start, fit(base(w.start) + (w.rides.empty() ? 0.0 : w.rides.front())));
  for (std::size_t i = 0; i < w.rides.size(); ++i) {
    // Each gain sits in the middle of its block. With blocks of 480 frames at 48000 Hz and a start
    // of 2 s, the first points fall at 2.005 and 2.015 s. The cap at w.end matters for a short
    // last block, whose nominal middle may lie past the end.
    const double t = std::min(w.start + (double(i) + 0.5) * double(w.block) / w.sample_rate, w.end);
    dense.emplace_back(t, fit(base(t) + w.rides[i]));
  }
  dense.emplace_back(w.end, fit(base(w.end) + (w.rides.empty() ? 0.0 : w.rides.back())));
  std::vector<automation::Point> fresh;
  for (const auto& [t, v] : automation::thin(dense, w.tolerance_db)) fresh.push_back({t, v});
  // The lane returns to what it was just after the ride.
  fresh.push_back({w.end + 0.02, fit(base(w.end + 0.02))});
  automation::Lane& lane = automation::lane_or_new(lanes, "volume");
  // Clears up to 20 ms past the end, because the point that returns the lane to its old level sits
  // there. For a range of 2 to 5 s, old points from 2 to 5.02 s go, with a microsecond of slack
  // for rounding.
  std::erase_if(lane.points, [&](const automation::Point& p) {
    return p.t >= w.start - 0.000001 && p.t <= w.end + 0.02 + 0.000001;
  });
  // Counted before normalize, with the return point included.
  const std::size_t written = fresh.size();
  lane.points.insert(lane.points.end(), fresh.begin(), fresh.end());
  automation::normalize(lane.points);
  lane.read = true;
  lane.shown = true;
  // With bypass off the flag is left as it stands; a rider that was already bypassed is not
  // switched back on.
  if (w.bypass) rider->bypass = true;
  // Both start at 0, so gains that are all positive report a cut of 0. Gains of 2.5 and -4.26
  // report 2.5 and -4.3.
  double boost = 0, cut = 0;
  for (float r : w.rides) {
    boost = std::max(boost, double(r));
    cut = std::min(cut, double(r));
  }
  return Json{{"track", w.track_id},
              {"plugin", rider->id},
              {"points", written},
              {"start", w.start},
              {"end", w.end},
              {"largest_boost_db", rc_tenth(boost)},
              {"largest_cut_db", rc_tenth(cut)},
              {"rider_bypassed", w.bypass},
              {"lane", "volume"}};
}

commands::CmdResult rider_write(engine::Engine& engine, const Json& args) {
  if (!args.is_object() || !args.contains("target") || !args["target"].is_string()) {
    return util::fail("target is required");
  }
  std::optional<std::string> plugin;
  if (args.contains("plugin") && args["plugin"].is_string()) plugin = args["plugin"].get<std::string>();
  const bool add = args.contains("add") && args["add"].is_boolean() && args["add"].get<bool>();
  RideWrite w;
  {
    // The state is held for this block alone. What is needed later is copied into `w`, so the
    // render and the edit run after it has been let go.
    const auto state = engine.read_state();
    const model::Project& project = state->project;
    auto id = commands::resolve_track(project, args["target"].get<std::string>());
    if (!id) return util::fail(id.error());
    const model::Track* track = rc_track(project, *id);
    if (track == nullptr) return util::fail("no such track");
    // Also guards the front() call below, which needs at least one clip.
    if (track->clips.empty()) return util::fail("track '" + track->name + "' has no audio to ride");
    // The default range spans from the earliest clip start to the latest clip end: clips at 4 to 6
    // s and 5 to 9 s give 4 to 9 s.
    double first = track->clips.front().start, last = 0;
    for (const model::Clip& c : track->clips) {
      first = std::min(first, c.start);
      last = std::max(last, c.start + c.length);
    }
    auto start = time_arg(project, args, "start");
    if (!start) return util::fail(start.error());
    auto end = time_arg(project, args, "end");
    if (!end) return util::fail(end.error());
    w.start = std::max(start->value_or(first), 0.0);
    w.end = end->value_or(last);
    // Ranges of 50 ms or less are refused, as are ones that end before they start.
    if (w.end <= w.start + 0.05) return util::fail("the range is empty");
    w.track_id = *id;
    w.sample_rate = state->sample_rate;
    auto found = find_rider(project, *id, plugin);
    if (!found) return util::fail(found.error());
    // Storing the id ties the later edit to this very device; if it is removed in the meantime,
    // the edit fails. When no rider was found, w.plugin stays empty, so the edit takes the first
    // rider present by then and adds one only if there is still none.
    if (*found) {
      w.plugin = (*found)->id;
      w.params = (*found)->params;
    } else if (!add) {
      return util::fail("the track has no Dered Evavi: add one (fx_add type rider) or pass add=true");
    } else {
      w.params = dsp::default_params("rider");
    }
  }
  const auto sr = static_cast<float>(w.sample_rate);
  // The render takes the frames trunc(start × rate) to trunc(end × rate) itself; seconds made
  // from those frames again would fall a frame short for many times.
  auto audio = commands::render_source(engine, w.track_id, w.start, w.end, true);
  if (!audio) return util::fail(audio.error());
  // Blocks last about 10 ms and have at least 16 frames; 48000 Hz gives 480. `write_rides` needs
  // this same block size to place the gains in time.
  w.block = std::max<std::size_t>(static_cast<std::size_t>(0.01 * w.sample_rate), 16);
  w.rides = rides(w.params, audio->left, audio->right, w.block, sr);
  // Out-of-range values are pulled in, not refused: 0 becomes 0.01 and 20 becomes 6. A value that
  // is not a number leaves the default in place.
  if (args.contains("tolerance_db") && args["tolerance_db"].is_number()) {
    w.tolerance_db = std::clamp(args["tolerance_db"].get<double>(), 0.01, 6.0);
  }
  if (args.contains("bypass") && args["bypass"].is_boolean()) w.bypass = args["bypass"].get<bool>();
  return commands::edit(engine, [&](engine::EngineState& st) { return write_rides(st.project, w); });
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "rider_write";
  s.description =
      "Write a Dered Evavi's gain rides into the track's volume automation, so they can be seen and edited "
      "(\"ride the vocal\", \"print the rides\"). Renders the track's audio (its clips, before the inserts) "
      "through the rider's own settings, adds the ride to the volume lane (or the fader level where there is "
      "no automation), thins it to a few points and writes it over the range; then bypasses the rider so the "
      "rides are not applied twice. Adds a rider with default settings first if the track has none and `add` "
      "is true. One undo step. Put the rider first in the chain for this: inserts before it are not heard by "
      "the render.";
  Json properties = Json::object();
  properties["target"] = prop("string", "Track id or name");
  properties["plugin"] = prop("string", "The rider's plugin id or name, when the track has more than one");
  properties["start"] = prop("string",
                             "Where to start: seconds (number) or a bar / section (\"17\", \"chorus 2\"). "
                             "Default: the start of the track's audio");
  properties["end"] = prop("string", "Where to stop. Default: the end of the track's audio");
  properties["bypass"] = prop("boolean", "Bypass the rider afterwards (default true)");
  properties["tolerance_db"] =
      prop("number", "How closely the lane follows the ride, dB (default 0.3; larger = fewer points)");
  properties["add"] = prop("boolean",
                           "Add a Dered Evavi with default settings at the start of the "
                           "chain if the track has none (default false)");
  // `target` is the one required key; the handler has a fallback for each of the others.
  s.schema = Json{{"type", "object"},
                  {"properties", properties},
                  {"required", Json::array({"target"})},
                  {"additionalProperties", false}};
  return {{.spec = std::move(s), .handler = &::commands::call<&rider_write>}};
}

}  // namespace rider_cmd
