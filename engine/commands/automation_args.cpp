/*
 * Turns the JSON arguments of automation and marker commands into a target, a lane key with its
 * description, a time range or a single time. resolve_param is the centre: it settles the target
 * through resolve_target, then follows the plugin, the send or the plain parameter branch, ending
 * in a ParamTarget or one error text. Times given as text go through automation::parse_time, so a
 * phrase and a number both end as seconds. Nothing here changes the project, but track_of hands
 * out a pointer into it that must not outlive the caller's lock.
 */
#include "engine/commands/automation_args.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/automation/points.h"
#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace commands::automation_cmd {

namespace {

constexpr std::string_view k_bad_time = "a time must be seconds or text like \"bar 17\"";

// Used for the error text when a built-in has no ready-made rows_sentence. Rows that automation
// may not move are left out, so the user is offered names that work; an unknown device gives an
// empty text.
std::string joined_rows(const dsp::BuiltinInfo* info) {
  std::string out;
  if (info == nullptr) return out;
  for (std::size_t i = 0; i < info->params.size(); ++i) {
    if (!dsp::automatable(*info, i)) continue;
    if (!out.empty()) out += ", ";
    out += info->params[i].name;
  }
  return out;
}

// The refusal for a row of a built-in device that automation may not move, or none.
std::optional<std::string> fixed_row(const model::Plugin& device, std::string_view param) {
  // Hosted plugins and unknown device types pass, as there is no table of rows to check them
  // against. The name is compared exactly; the plugin branch of resolve_param lower-cases the
  // user's text before it asks.
  if (device.kind != model::PluginKind::builtin) return std::nullopt;
  const dsp::BuiltinInfo* info = dsp::builtin_info(device.type);
  if (info == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < info->params.size(); ++i) {
    if (info->params[i].name != param || dsp::automatable(*info, i)) continue;
    return "'" + device.name + "' cannot automate '" + std::string(param) +
           "': the device builds its set-up anew when it changes, which cannot happen while it plays; set "
           "it with fx_set";
  }
  return std::nullopt;
}

// The same for a lane key "fx:<device id>:<parameter>" on a target.
std::optional<std::string> fixed_key(const model::Project& project, std::string_view target,
                                     std::string_view key, const automation::TrackFinder& finder) {
  // Serves keys typed out in full, which do not pass through the plugin branch of resolve_param. A
  // key that does not split, or a device id not found on the target, gives none, and the caller
  // words the failure itself.
  const auto split = automation::split_fx(key);
  if (!split) return std::nullopt;
  for (const model::Plugin* device : automation::devices_of(project, target, &finder)) {
    if (device->id == split->first) return fixed_row(*device, split->second);
  }
  return std::nullopt;
}

// Missing and null both mean "not given" and succeed without a value, so range_arg can tell an
// open side from a bad one. A negative number becomes 0: -3 reads as the start of the song.
util::Result<std::optional<double>> range_end(const model::Project& project, const Json& args,
                                              std::string_view key) {
  const Json* v = commands::arg_member(args, key);
  if (v == nullptr || v->is_null()) return std::optional<double>{};
  if (v->is_number()) return std::optional<double>{std::max(v->get<double>(), 0.0)};
  if (v->is_string()) {
    auto t = automation::parse_time(project, v->get<std::string>());
    if (!t) return util::fail(t.error());
    return std::optional<double>{*t};
  }
  return util::fail(std::string(k_bad_time));
}

}  // namespace

double song_end(const model::Project& project) {
  double end = 0;
  for (const auto& t : project.tracks) {
    for (const auto& c : t.clips) end = std::max(end, c.start + c.length);
  }
  return end;
}

// The words for the master are tested before the tracks, so a track named "Mix" can be reached by
// its id but not by that name.
util::Result<std::pair<std::string, std::string>> resolve_target(const model::Project& project,
                                                                 std::string_view text,
                                                                 const automation::TrackFinder* finder) {
  if (util::ascii_equal_ci(text, "master") || util::ascii_equal_ci(text, "mix")) {
    return std::pair<std::string, std::string>{"master", "Master"};
  }
  // An exact id first, as the track reference reads it.
  if (finder != nullptr) {
    // With a finder, text that is already an id is settled here; names fall through to
    // resolve_track.
    if (const model::Track* t = automation::track_of(project, text, finder))
      return std::pair<std::string, std::string>{t->id, t->name};
  }
  auto id = commands::resolve_track(project, text);
  if (!id) return util::fail(id.error());
  const model::Track* t = automation::track_of(project, *id, finder);
  return std::pair<std::string, std::string>{*id, t ? t->name : *id};
}

// The branches have a fixed order: 'plugin', then 'send', then 'param' alone, so a call that gives
// both plugin and send acts on the plugin and leaves the send unread. An empty result is a success
// without a parameter, which is different from an error.
util::Result<std::optional<ParamTarget>> resolve_param(const engine::EngineState& state, const Json& args,
                                                       bool default_volume) {
  const model::Project& project = state.project;
  const engine::IndexedTracks finder(state.index);
  const auto target_text = commands::arg_str(args, "target");
  if (!target_text)
    return util::fail(std::string("missing 'target' (a track or bus id/name, or \"master\")"));
  auto resolved = resolve_target(project, *target_text, &finder);
  if (!resolved) return util::fail(resolved.error());
  // Named, not bound: lambdas below capture them.
  const std::string& id = resolved->first;
  const std::string& name = resolved->second;
  const auto param = commands::arg_str(args, "param");
  auto done = [&](automation::ParamDesc desc) {
    return std::optional<ParamTarget>{ParamTarget{std::move(desc), id, name}};
  };

  if (const auto plugin = commands::arg_str(args, "plugin")) {
    auto device = engine::plugin_on(state, id, *plugin);
    if (!device) return util::fail(device.error());
    if (!param) {
      return util::fail("which parameter of " + device->name +
                        "? Give 'param' (see automation_targets or fx_params)");
    }
    if (device->kind == model::PluginKind::builtin) {
      // Rows of a built-in are looked up in lower case, so "Cutoff" is tried as "cutoff". Fixed
      // rows are asked about first: the user then reads why the row is refused, not that it does
      // not exist.
      const std::string lower = util::unicode_lower(*param);
      if (auto refused = fixed_row(*device, lower)) return util::fail(std::move(*refused));
      const std::string key = automation::fx_key(device->id, lower);
      if (auto desc = automation::describe(project, id, key, &finder)) return done(std::move(*desc));
      const dsp::BuiltinInfo* info = dsp::builtin_info(device->type);
      const std::string valid = info != nullptr && !info->rows_sentence.empty()
                                    ? std::string(info->rows_sentence)
                                    : joined_rows(info);
      return util::fail("'" + device->name + "' has no parameter '" + *param + "'. Valid: " + valid);
    }
    // The parameter list of a hosted plugin comes from its running instance, so without one no
    // name can be checked.
    const auto loaded = state.ext.find(device->id);
    if (loaded == state.ext.end() || !loaded->second)
      return util::fail(std::string("that plugin is not loaded"));
    const std::string wanted = util::unicode_lower(*param);
    // Case is ignored and the first match wins, but the key takes the plugin's own spelling, so
    // "CUTOFF" and "cutoff" land on the same lane. The range is 0 to 1, and the index travels
    // along for the lane to remember.
    for (const engine::ExtParam& p : loaded->second->params()) {
      if (util::unicode_lower(p.name) != wanted) continue;
      automation::ParamDesc desc = automation::mixer_desc(automation::fx_key(device->id, p.name), p.name,
                                                          device->name, "", 0, 1, p.value, false);
      desc.index = p.index;
      return done(std::move(desc));
    }
    return util::fail("'" + device->name + "' has no parameter '" + *param + "' — see fx_params");
  }

  if (const auto send = commands::arg_str(args, "send")) {
    auto bus = commands::resolve_track(project, *send);
    if (!bus) return util::fail(bus.error());
    // Null stands for the master here. On a track the send has to exist already, since automating
    // it does not create it, and the key is built from the bus id, not from the text the user
    // typed.
    const model::Track* track = id == "master" ? nullptr : automation::track_of(project, id, &finder);
    if (track == nullptr) return util::fail(std::string("the master has no sends"));
    const bool sends =
        std::any_of(track->sends.begin(), track->sends.end(), [&](const auto& s) { return s.bus == *bus; });
    if (!sends)
      return util::fail(track->name + " has no send to " + *send + " — add it first with track_set sends");
    auto desc = automation::describe_on(project, track, id, "send:" + *bus, &finder);
    if (!desc) return util::fail(std::string("no such send"));
    return done(std::move(*desc));
  }

  std::string key;
  if (!param) {
    if (!default_volume) return std::optional<ParamTarget>{};
    key = "volume";
  } else {
    // The names for the fader fold into one key, so "Gain" and "level" both edit "volume". Full
    // keys are tested and kept as typed, because ids and hosted names may hold capitals; "FX:" is
    // therefore not taken as a prefix.
    const std::string lower = util::unicode_lower(*param);
    if (lower == "volume" || lower == "volume_db" || lower == "gain" || lower == "fader" ||
        lower == "level") {
      key = "volume";
    } else if (lower == "pan" || lower == "mute") {
      key = lower;
    } else if (param->starts_with("fx:") || param->starts_with("send:")) {
      key = *param;
    } else {
      return util::fail(
          "unknown parameter '" + lower +
          "'. Use volume, pan or mute; for a plugin parameter give 'plugin' too; for a send give 'send'");
    }
  }
  auto desc = automation::describe(project, id, key, &finder);
  if (!desc) {
    // From the most telling reason to the least: a row that cannot move, then the limits of the
    // master, then the general refusal.
    if (auto refused = fixed_key(project, id, key, finder)) return util::fail(std::move(*refused));
    if (id == "master") {
      return util::fail(std::string(
          "the master has a volume lane and its plugins' parameters; pan and mute are per track"));
    }
    return util::fail("nothing to automate at '" + key + "' on " + name);
  }
  // A parameter named by its full key may come back without an index, so one that an existing lane
  // remembers is copied over.
  if (!desc->index) {
    if (const automation::Automation* a = automation::of(project, id, &finder)) {
      if (const automation::Lane* l = automation::lane(*a, key)) desc->index = l->index;
    }
  }
  return done(std::move(*desc));
}

util::Result<std::optional<Range>> range_arg(const model::Project& project, const Json& args) {
  if (!args.is_object()) return std::optional<Range>{};
  // A section wins over start and end, which are then not read.
  if (const auto section = commands::arg_str(args, "section")) {
    auto marker = automation::find_section(project, *section);
    if (!marker) return util::fail(marker.error());
    return std::optional<Range>{Range{marker->time, automation::section_end(project, *marker)}};
  }
  auto start = range_end(project, args, "start");
  if (!start) return util::fail(start.error());
  auto end = range_end(project, args, "end");
  if (!end) return util::fail(end.error());
  // Swapped ends are put in order: start 20 and end 10 give 10..20. A lone end begins at 0. A lone
  // start runs to the end of the song, but not back past itself: start 200 in a 180-second song
  // gives 200..200, an empty range the caller has to check for.
  if (*start && *end) return std::optional<Range>{Range{std::min(**start, **end), std::max(**start, **end)}};
  if (*end) return std::optional<Range>{Range{0, **end}};
  if (*start) return std::optional<Range>{Range{**start, std::max(song_end(project), **start)}};
  return std::optional<Range>{};
}

util::Result<double> time_value(const model::Project& project, const Json& value) {
  if (value.is_number()) return std::max(value.get<double>(), 0.0);
  if (value.is_string()) return automation::parse_time(project, value.get<std::string>());
  return util::fail(std::string(k_bad_time));
}

util::Result<std::optional<double>> opt_time_arg(const model::Project& project, const Json& args,
                                                 std::string_view name) {
  // Keeps "not given" apart from 0, which is a valid time.
  const Json* v = commands::arg_member(args, name);
  if (v == nullptr || v->is_null()) return std::optional<double>{};
  auto t = time_value(project, *v);
  if (!t) return util::fail(t.error());
  return std::optional<double>{*t};
}

double lane_value_at(const model::Project& project, const ParamTarget& target, double t, double fallback) {
  // The lane's read switch is not consulted, so a lane that is switched off still answers with its
  // drawn value. Each lookup that finds nothing drops through to the fallback.
  if (const automation::Automation* a = automation::of(project, target.target)) {
    if (const automation::Lane* l = automation::lane(*a, target.desc.key)) {
      if (auto v = automation::value_at(l->points, t)) return *v;
    }
  }
  return fallback;
}

const model::Track* track_of(const model::Project& project, std::string_view id) {
  return automation::track_of(project, id);
}

}  // namespace commands::automation_cmd
