#include "engine/modules/tonecast/tonecast_cmds.h"

#include <algorithm>
#include <filesystem>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/tonecast_capture.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::tonecast {
namespace {

namespace tc = ::tonecast;
namespace chain = ::tonecast::chain;

// Larger files are no capture a person shares; reading them would only hold memory.
constexpr std::uintmax_t k_nam_file_limit = 67108864;

struct Found {
  std::string track_id;
  model::Plugin device;
};

std::string no_tonecast(const model::Track& track) {
  return "track '" + track.name + "' has no Tonecast (tonecast_capture or tonecast_load puts one there)";
}

// Runs `fn` on the "track" argument's track and its Tonecast under one short hold of the lock.
template <class Fn>
auto with_tonecast(engine::Engine& engine, const Json& args, Fn fn)
    -> util::Result<decltype(fn(std::string(), std::declval<const model::Track&>(),
                                std::declval<const model::Plugin&>()))> {
  const auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  const auto st = engine.read_state();
  const auto id = resolve_track(st->project, *ref);
  if (!id) return util::fail(id.error());
  const model::Track* track = st->project.track(*id);
  if (track == nullptr) return util::fail("track vanished");
  const model::Plugin* device = rig_device(*track);
  if (device == nullptr) return util::fail(no_tonecast(*track));
  return fn(*id, *track, *device);
}

// The track and a copy of its Tonecast.
util::Result<Found> track_rig(engine::Engine& engine, const Json& args) {
  return with_tonecast(engine, args,
                       [](const std::string& id, const model::Track&, const model::Plugin& device) {
                         return Found{id, device};
                       });
}

model::Plugin* plugin_by_id(model::Project& project, const std::string& id) {
  for (model::Track& t : project.tracks) {
    if (t.instrument && t.instrument->id == id) return &*t.instrument;
    if (t.midi_fx && t.midi_fx->id == id) return &*t.midi_fx;
    for (model::Plugin& p : t.chain)
      if (p.id == id) return &p;
  }
  for (model::Plugin& p : project.master.chain)
    if (p.id == id) return &p;
  return nullptr;
}

Json param_reply(const model::Track& track, const model::Plugin& device) {
  Json edits = Json::object();
  for (const auto& [name, value] : device.params) edits[name] = num(value);
  const auto ab = device.params.find("ab");
  return Json{{"ab", ab != device.params.end() && ab->second > 0.5 ? "target" : "rig"},
              {"edits", std::move(edits)},
              {"track", track.name}};
}

// tonecast_ab's edit: the rig or the captured target.
util::Result<dsp::ParamMap> ab_edits(const Json& args, const model::Plugin& device) {
  dsp::ParamMap out;
  const auto target = arg_bool(args, "target");
  if (!target) return util::fail("target: true or false");
  if (*target && !device_rig(device).target)
    return util::fail("this rig has no target section to play (it was loaded, not captured in this project)");
  out["ab"] = *target ? 1.0 : 0.0;
  return out;
}

// tonecast_set's edits: the knobs given, the rest kept or reset.
util::Result<dsp::ParamMap> param_edits(const Json& args, const model::Plugin& device) {
  dsp::ParamMap out;
  const bool reset = arg_bool(args, "reset").value_or(false);
  for (const dsp::ParamSpec& row : dsp::tables::tonecast_params) {
    if (row.name == "ab") continue;
    const auto stored = device.params.find(row.name);
    const double reference = reset || stored == device.params.end() ? row.default_value : stored->second;
    const auto given = args.is_object() ? args.find(std::string(row.name)) : args.end();
    if (args.is_object() && given != args.end() && !given->is_null()) {
      const auto v = read_value(*given, row.name, reference);
      if (!v) return util::fail(v.error());
      out[std::string(row.name)] = *v;
    } else if (reset) {
      out[std::string(row.name)] = row.default_value;
    }
  }
  if (out.empty())
    return util::fail(
        "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db");
  return out;
}

// Sets the parameters `Edits` reads from the arguments on the track's rig, as one edit.
template <util::Result<dsp::ParamMap> (*Edits)(const Json&, const model::Plugin&)>
CmdResult set_params(engine::Engine& engine, const Json& args) {
  const auto found = track_rig(engine, args);
  if (!found) return util::fail(found.error());
  const auto changes = Edits(args, found->device);
  if (!changes) return util::fail(changes.error());
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Plugin* device = plugin_by_id(st.project, found->device.id);
    if (device == nullptr) return util::fail("device vanished");
    if (auto merged = dsp::merge_params("tonecast", device->params, *changes); !merged)
      return util::fail(merged.error());
    model::Track* track = st.project.track_mut(found->track_id);
    if (track == nullptr) return util::fail("track vanished");
    const model::Plugin* now = rig_device(*track);
    if (now == nullptr) return util::fail("device vanished");
    return param_reply(*track, *now);
  });
}

// Writes an edited rig into the device it came from, as one edit.
CmdResult edit_rig(engine::Engine& engine, const std::string& device_id, const std::string& track_id,
                   const tc::Rig& rig, Json reply) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Plugin* device = plugin_by_id(st.project, device_id);
    if (device == nullptr) return util::fail("device vanished");
    device->state = rig.to_state();
    device->name = "Tonecast: " + rig.name;
    const model::Track* track = st.project.track(track_id);
    if (track == nullptr) return util::fail("track vanished");
    reply["track"] = track->name;
    return reply;
  });
}

// Puts a rig on the track's first Tonecast (keeping only its id) or as the first insert.
CmdResult set_rig(engine::Engine& engine, const Json& args, const dsp::ParamMap& params, const tc::Rig& rig) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    const auto ref = req_str(args, "track");
    if (!ref) return util::fail(ref.error());
    const auto id = resolve_track(st.project, *ref);
    if (!id) return util::fail(id.error());
    return place_rig(st, *id, params, rig, false);
  });
}

CmdResult rig_command(engine::Engine& engine, const Json& args) {
  const auto found = track_rig(engine, args);
  if (!found) return util::fail(found.error());
  tc::Rig rig = device_rig(found->device);
  auto reply = rig_edit(args, rig);
  if (!reply) return reply;
  return edit_rig(engine, found->device.id, found->track_id, rig, std::move(*reply));
}

CmdResult describe_command(engine::Engine& engine, const Json& args) {
  return with_tonecast(engine, args,
                       [](const std::string&, const model::Track& track, const model::Plugin& device) {
                         return describe(track, device);
                       });
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::string rig_lower(std::string_view s) { return util::unicode_lower(s); }

struct Loaded {
  tc::Rig rig;
  dsp::ParamMap params;
};

util::Result<Loaded> load_file(const std::string& path, const Json& args) {
  const util::Result<std::string> place = engine::command_path(path);
  if (!place) return util::fail(place.error());
  const std::filesystem::path full = std::filesystem::u8path(*place);
  if (util::Status readable = platform::regular_file(full); !readable.ok())
    return util::fail("can't read " + path + ": " + readable.error());
  std::error_code ec;
  if (std::filesystem::file_size(full, ec) > k_nam_file_limit && !ec)
    return util::fail("that file is far too big for a NAM capture");
  const util::Result<std::string> text = platform::read_regular_file(full, k_nam_file_limit);
  if (!text) return util::fail("can't read " + path + ": " + text.error());
  const auto capture = nam::Capture::parse(*text, path);
  if (!capture) return util::fail(capture.error());
  const tc::Instrument instrument =
      tc::parse_instrument(arg_str(args, "instrument").value_or("guitar")).value_or(tc::Instrument::guitar);
  return Loaded{tc::Rig::from_nam(*capture, instrument, arg_bool(args, "cab")), {}};
}

util::Result<Loaded> load(const Json& args, const std::optional<model::Plugin>& device) {
  const std::string file(util::unicode_trim(arg_str(args, "file").value_or("")));
  const auto cab = arg_bool(args, "cab");
  const auto rig_arg = args.is_object() && args.contains("rig") ? &args["rig"] : nullptr;
  if (cab && file.empty() && rig_arg == nullptr) {
    if (!device) return util::fail("this track has no Tonecast");
    const tc::Rig current = device_rig(*device);
    if (!current.nam)
      return util::fail(
          "cab alone switches the cabinet after a NAM capture; this Tonecast plays no NAM capture");
    tc::Rig rig = tc::Rig::from_nam(*current.nam, current.instrument, cab);
    rig.name = current.name;
    return Loaded{std::move(rig), device->params};
  }
  if (!file.empty()) return load_file(file, args);
  if (rig_arg == nullptr || !rig_arg->is_string())
    return util::fail("give rig (a rig name) or file (a .nam capture)");
  const std::string& given = rig_arg->get_ref<const std::string&>();
  const std::string query = rig_lower(util::unicode_trim(given));
  if (const auto preset = fx_presets::find("tonecast", given)) {
    if (auto rig = tc::Rig::parse(preset->state)) return Loaded{std::move(*rig), preset->params};
  }
  for (const chain::Preset& p : chain::presets()) {
    if (rig_lower(p.name) != query) continue;
    dsp::ParamMap params;
    for (const auto& [k, v] : p.amp) params[std::string(k)] = v;
    return Loaded{tc::Rig::preset(p), std::move(params)};
  }
  const std::vector<tc::Rig> starters = tc::factory();
  std::string voicing = query;
  std::replace(voicing.begin(), voicing.end(), ' ', '_');
  for (const tc::Rig& r : starters)
    if (rig_lower(r.name) == query) return Loaded{r, {}};
  for (const tc::Rig& r : starters)
    if (rig_lower(r.name).find(query) != std::string::npos || r.voicing == voicing) return Loaded{r, {}};
  std::vector<std::string> starting, user;
  for (const tc::Rig& r : starters) starting.push_back(r.name);
  for (const fx_presets::UserPreset& p : fx_presets::list("tonecast")) user.push_back(p.name);
  return util::fail("no rig '" + given + "'. Starting rigs: " + join_names(starting) +
                    ". User rigs: " + join_names(user));
}

CmdResult load_command(engine::Engine& engine, const Json& args) {
  const auto found = track_rig(engine, args);
  std::optional<model::Plugin> device;
  if (found) device = found->device;
  const auto loaded = load(args, device);
  if (!loaded) return util::fail(loaded.error());
  return set_rig(engine, args, loaded->params, loaded->rig);
}

CmdResult save_command(engine::Engine& engine, const Json& args) {
  const auto found = track_rig(engine, args);
  if (!found) return util::fail(found.error());
  const auto name = req_str(args, "name");
  if (!name) return util::fail(name.error());
  tc::Rig rig = device_rig(found->device);
  rig.name = std::string(util::unicode_trim(*name));
  rig.target.reset();
  rig.target_rms = 0;
  fx_presets::UserPreset preset;
  preset.name = rig.name;
  preset.type = "tonecast";
  preset.category = std::string(tc::instrument_word(rig.instrument));
  if (rig.nam) {
    preset.about = "NAM capture (" + rig.nam->about() + ")";
  } else {
    preset.about = std::string(tc::Voicing::find(rig.instrument, rig.voicing).name) + " voicing";
    if (rig.report) preset.about += ", captured from " + rig.report->source;
  }
  preset.tags = {std::string(tc::instrument_word(rig.instrument)),
                 rig.nam ? std::string("nam") : rig.voicing};
  preset.params = found->device.params;
  preset.params.erase("ab");
  preset.state = rig.to_state();
  const auto written = fx_presets::save(preset);
  if (!written) return util::fail(written.error());
  return Json{{"file", util::mended_utf8(written->string())}, {"saved", rig.name}};
}

Json rig_entry(const tc::Rig& r, std::string_view about) {
  return Json{{"about", about},
              {"instrument", tc::instrument_word(r.instrument)},
              {"name", r.name},
              {"voicing", r.voicing}};
}

CmdResult rigs_command(const Json& args) {
  const std::optional<tc::Instrument> only = tc::parse_instrument(arg_str(args, "instrument").value_or(""));
  const auto wanted = [&only](tc::Instrument i) { return !only || *only == i; };
  Json starting = Json::array(), presets = Json::array(), user = Json::array();
  for (const tc::Rig& r : tc::factory())
    if (wanted(r.instrument))
      starting.push_back(rig_entry(r, tc::Voicing::find(r.instrument, r.voicing).about));
  for (const fx_presets::UserPreset& p : fx_presets::list("tonecast")) {
    const auto r = tc::Rig::parse(p.state);
    if (!r || !wanted(r->instrument)) continue;
    user.push_back(Json{{"captured", r->report.has_value()},
                        {"instrument", tc::instrument_word(r->instrument)},
                        {"nam", r->nam ? Json(r->nam->about()) : Json(nullptr)},
                        {"name", p.name},
                        {"score", r->report && r->report->scored ? num(r->report->score) : Json(nullptr)},
                        {"source", r->report ? Json(r->report->source) : Json(nullptr)},
                        {"voicing", r->nam ? std::string("nam") : r->voicing}});
  }
  for (const chain::Preset& p : chain::presets()) {
    if (!wanted(p.instrument)) continue;
    presets.push_back(Json{{"about", p.about},
                           {"instrument", tc::instrument_word(p.instrument)},
                           {"name", p.name},
                           {"voicing", p.voicing}});
  }
  return Json{{"folder", util::mended_utf8(fx_presets::dir("tonecast").string())},
              {"rig_presets", std::move(presets)},
              {"starting_rigs", std::move(starting)},
              {"user_rigs", std::move(user)}};
}

}  // namespace

CmdResult place_rig(engine::EngineState& st, const std::string& track_id, const dsp::ParamMap& params,
                    const tc::Rig& rig, bool keep_knobs) {
  auto made = engine::builtin_plugin(st, "tonecast", params);
  if (!made) return util::fail(made.error());
  model::Plugin record = std::move(made->record);
  record.state = rig.to_state();
  record.name = "Tonecast: " + rig.name;
  model::Track* track = st.project.track_mut(track_id);
  if (track == nullptr) return util::fail("track vanished");
  if (model::Plugin* old = rig_device(*track)) {
    record.id = old->id;
    if (keep_knobs) {
      record.params = old->params;
      record.bypass = old->bypass;
    }
    *old = std::move(record);
  } else {
    track->chain.insert(track->chain.begin(), std::move(record));
  }
  const model::Plugin* placed = rig_device(*track);
  if (placed == nullptr) return util::fail("device vanished");
  return describe(*track, *placed);
}

CommandList command_list() {
  return routed(specs(), {
                             {"tonecast_capture", &call<&capture_command>},
                             {"tonecast_status", &call<&status_command>},
                             {"tonecast_cancel", &call<&cancel_command>},
                             {"tonecast_describe", &call<&describe_command>},
                             {"tonecast_set", &call<&set_params<&param_edits>>},
                             {"tonecast_ab", &call<&set_params<&ab_edits>>},
                             {"tonecast_rigs", &call<&rigs_command>},
                             {"tonecast_save", &call<&save_command>},
                             {"tonecast_load", &call<&load_command>},
                             {"tonecast_rig", &call<&rig_command>},
                         });
}

}  // namespace commands::tonecast
