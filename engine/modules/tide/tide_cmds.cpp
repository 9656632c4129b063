#include "engine/modules/tide/tide_cmds.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tide/baked.h"
#include "engine/dsp/tide/catalogues.h"
#include "engine/dsp/tide/describe.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_edit.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/words.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/tide/specs.h"
#include "engine/modules/tide/tide_common.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"

namespace commands::tide {

namespace t = dsp::tide;

bool as_tide(const std::optional<model::Plugin>& device) {
  return device && device->kind == model::PluginKind::builtin && device->type == "tide";
}

const model::Plugin* track_tide(const model::Track& track) {
  return as_tide(track.instrument) ? &*track.instrument : nullptr;
}

std::optional<std::string> state_preset(const model::Plugin& device) {
  return t::patch::State::parse(device.state ? std::optional<std::string_view>(*device.state) : std::nullopt)
      .preset;
}

util::Result<const model::Track*> find_track(const engine::EngineState& st, const Json& args) {
  const auto ref = req_str(args, "track");
  if (!ref.ok()) return util::fail(ref.error());
  const auto id = resolve_track(st.project, *ref);
  if (!id.ok()) return util::fail(id.error());
  const model::Track* track = st.project.track(*id);
  if (!track) return util::fail("track vanished");
  return track;
}

util::Result<model::Track*> find_track(engine::EngineState& st, const Json& args) {
  auto found = find_track(std::as_const(st), args);
  if (!found.ok()) return util::fail(found.error());
  return const_cast<model::Track*>(found.value());
}

std::string no_tide(const model::Track& track) {
  return "track '" + track.name + "' has no Tide synth; synth_patch puts one there";
}

namespace {

Json describe(const model::Plugin& device) { return t::patch::describe(device.params, state_preset(device)); }

// Programs `device` from the arguments: a user preset (by name, when no category is given)
// or a factory preset with its baked tables, then params, mods and the effect order.
CmdResult patch_device(const Json& args, model::Plugin& device) {
  std::optional<fx_presets::UserPreset> user;
  if (const auto name = arg_str(args, "preset"); name && !args.contains("category"))
    user = fx_presets::find("tide", *name);
  Json program = args;
  t::patch::State state =
      t::patch::State::parse(device.state ? std::optional<std::string_view>(*device.state) : std::nullopt);
  if (user && args.is_object()) {
    program.erase("preset");
    device.params.clear();
    if (auto m = t::merge(device.params, user->params); !m.ok()) return util::fail(m.error());
    state.user =
        t::patch::State::parse(user->state ? std::optional<std::string_view>(*user->state) : std::nullopt)
            .user;
    state.preset = user->name;
  }
  const auto loaded = t::patch::apply(device.params, program);
  if (!loaded.ok()) return util::fail(loaded.error());
  if (const auto* preset = loaded.value()) {
    state.preset = preset->name;
    if (!preset->tables.empty()) {
      state.three_slots();
      for (std::size_t k = 0; k < preset->tables.size() && k < t::patch::kUserSlots; ++k) {
        auto table = t::presets::baked_table(preset->tables[k]);
        if (!table)
          return util::fail("preset '" + preset->name + "' is missing its table '" + preset->tables[k] + "'");
        state.user[k] = std::move(*table);
      }
    }
  } else if (const auto init = arg_bool(args, "init"); init && *init) {
    state.preset.reset();
  }
  device.state = state.encode();
  return describe(device);
}

CmdResult synth_patch(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto track = find_track(st, args);
    if (!track.ok()) return util::fail(track.error());
    model::Track& tr = *track.value();
    if (tr.kind != model::TrackKind::instrument)
      return util::fail("'" + tr.name +
                        "' is not an instrument track; add one with track_add kind=instrument");
    std::optional<std::string> replaced;
    model::Plugin device;
    if (as_tide(tr.instrument)) {
      device = *tr.instrument;
    } else {
      if (tr.instrument) replaced = tr.instrument->name;
      auto made = engine::builtin_plugin(st, "tide");
      if (!made.ok()) return util::fail(made.error());
      device = std::move(made.value().record);
    }
    auto result = patch_device(args, device);
    if (!result.ok()) return result;
    result.value()["plugin"] = device.id;
    if (replaced) result.value()["replaced"] = *replaced;
    tr.instrument = std::move(device);
    return result;
  });
}

CmdResult synth_describe(engine::Engine& engine, const Json& args) {
  const auto st = engine.read_state();
  auto track = find_track(*st, args);
  if (!track.ok()) return util::fail(track.error());
  const model::Track& tr = *track.value();
  const model::Plugin* tide = track_tide(tr);
  if (tide == nullptr) return util::fail(no_tide(tr));
  Json result = describe(*tide);
  result["plugin"] = tide->id;
  return result;
}

CmdResult synth_presets(const Json& args) {
  const auto category = arg_str(args, "category");
  const bool user_only = category && util::ascii_lower(*category) == "user";
  const std::optional<std::string> filter = user_only ? std::nullopt : category;
  const auto query = arg_str(args, "query");
  const std::vector<std::string> words = dsp::lowercase_words(query.value_or(""));
  Json users = Json::array();
  for (const auto& p : fx_presets::list("tide")) {
    if (filter && util::ascii_lower(p.category) != util::ascii_lower(*filter)) continue;
    if (preset_matches(p, words)) users.push_back(preset_json(p));
  }
  Json base = Json{{"count", 0}, {"presets", Json::object()}};
  if (!user_only) {
    auto listed = t::patch::presets_json(filter, query);
    if (!listed.ok()) return util::fail(listed.error());
    base = std::move(listed.value());
  }
  const std::uint64_t count = base["count"].is_number_unsigned() ? base["count"].get<std::uint64_t>() : 0;
  base["count"] = count + users.size();
  if (!users.empty()) base["presets"]["user"] = std::move(users);
  return base;
}

CmdResult synth_tables(const Json& args) { return t::patch::tables_json(arg_str(args, "query")); }

}  // namespace

namespace {

CmdResult synth_preset_save(engine::Engine& engine, const Json& args) {
  return preset_save(engine, args, true);
}

CmdResult fx_preset_save(engine::Engine& engine, const Json& args) {
  return preset_save(engine, args, false);
}

// A preset loaded counts with its category; a patch without one is not counted.
std::optional<tembrix_analytics::Feature> synth_patch_use(const Json& args) {
  const auto preset = arg_str(args, "preset");
  if (!preset) return std::nullopt;
  return tembrix_analytics::Feature{tembrix_analytics::FeatureKind::TidePresetLoaded,
                                    usage::tide_preset_category(*preset)};
}

}  // namespace

CommandList command_list() {
  return routed(specs(),
                {
                    {.name = "synth_patch", .handler = &call<&synth_patch>, .feature = &synth_patch_use},
                    {"synth_describe", &call<&synth_describe>},
                    {"synth_presets", &call<&synth_presets>},
                    {"synth_tables", &call<&synth_tables>},
                    {"synth_wavetable_make", &call<&synth_wavetable_make>},
                    {"synth_resample", &call<&synth_resample>},
                    {"synth_preset_save", &call<&synth_preset_save>, Files::outside},
                    {"fx_preset_save", &call<&fx_preset_save>, Files::outside},
                    {"fx_presets", &call<&fx_presets_list>},
                    {"fx_preset_load", &call<&fx_preset_load>},
                    {"fx_preset_rename", &call<&fx_preset_rename>, Files::outside},
                    {"fx_preset_delete", &call<&fx_preset_delete>, Files::outside},
                    {"midi_note_expression", &call<&midi_note_expression>},
                });
}

}  // namespace commands::tide
