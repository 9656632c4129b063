#include "engine/modules/videz/videz_cmds.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/videz/describe.h"
#include "engine/dsp/videz/edits.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/videz/support.h"
#include "engine/usage/command_use.h"

namespace commands::videz {

namespace {

namespace vp = dsp::videz::patch;

// Applies the patch arguments to a device record; the description of the result.
CmdResult apply_patch(const Json& args, model::Plugin& device) {
  vp::State state = vp::State::parse(device.state).value_or(vp::State{});
  Json work = args;
  if (args.is_object() && args.contains("preset") && args["preset"].is_string() &&
      !args.contains("category")) {
    if (const auto user = fx_presets::find("videz", args["preset"].get<std::string>())) {
      work.erase("preset");
      device.params = dsp::videz::defaults();
      if (auto m = dsp::videz::merge(device.params, user->params); !m) return util::fail(m.error());
      state.preset = user->name;
    }
  }
  auto applied = vp::apply(device.params, work);
  if (!applied) return util::fail(applied.error());
  if (applied.value()) {
    state.preset = applied.value()->name;
  } else if (const auto init = args.find("init");
             args.is_object() && init != args.end() && init->is_boolean() && init->get<bool>()) {
    state.preset.reset();
  }
  device.state = state.encode();
  return vp::describe(device.params, state.preset);
}

CmdResult videz_patch(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto id = track_id(st.project, args);
    if (!id) return util::fail(id.error());
    model::Track* track = st.project.track_mut(id.value());
    if (!track) return util::fail("track vanished");
    if (track->kind != model::TrackKind::instrument)
      return util::fail("'" + track->name +
                        "' is not an instrument track; add one with track_add kind=instrument");
    std::optional<std::string> replaced;
    model::Plugin device;
    if (const model::Plugin* have = videz_of(*track)) {
      device = *have;
    } else {
      if (track->instrument) replaced = track->instrument->name;
      auto made = engine::builtin_plugin(st, "videz");
      if (!made) return util::fail(made.error());
      device = std::move(made.value().record);
      device.state.reset();
    }
    auto described = apply_patch(args, device);
    if (!described) return described;
    Json result = std::move(described.value());
    result["plugin"] = device.id;
    if (replaced) result["replaced"] = *replaced;
    track = st.project.track_mut(id.value());
    if (!track) return util::fail("track vanished");
    track->instrument = std::move(device);
    return result;
  });
}

CmdResult videz_describe(engine::Engine& engine, const Json& args) {
  const auto st = engine.read_state();
  auto found = find_videz(st->project, args);
  if (!found) return util::fail(found.error());
  const model::Plugin* device = found.value().device;
  Json result = vp::describe(device->params, state_preset(*device));
  result["plugin"] = device->id;
  return result;
}

CmdResult videz_arp(engine::Engine& engine, const Json& args) { return pattern_command(engine, args, false); }

CmdResult videz_seq(engine::Engine& engine, const Json& args) { return pattern_command(engine, args, true); }

// A patch that loads a preset, a category's sound or the initial one counts as a Videz added;
// a copy from another track or a parameter change does not.
std::optional<tembrix_analytics::Feature> videz_patch_use(const Json& args) {
  const auto has = [&](const char* key) { return args.is_object() && args.contains(key); };
  if (has("from")) return std::nullopt;
  if (has("preset") || has("category") || has("init"))
    return usage::instrument_added(tembrix_analytics::insight::InstrumentKind::Videz);
  return std::nullopt;
}

}  // namespace

CommandList command_list() {
  CommandList out = with_schemas(
      specs(),
      {
          // "from" says who sent it ("panel"), not a time.
          {.spec = {"videz_patch"},
           .handler = &call<&videz_patch>,
           .from_is_time = false,
           .feature = &videz_patch_use},
          {.spec = {"videz_describe"}, .handler = &call<&videz_describe>},
          {.spec = {"videz_presets"}, .handler = &call<&presets_command>},
          {.spec = {"videz_arp"}, .handler = &call<&videz_arp>},
          {.spec = {"videz_seq"}, .handler = &call<&videz_seq>},
          {.spec = {"videz_audition"}, .handler = &call<&audition_command>},
          {.spec = {"videz_preset_save"}, .handler = &call<&preset_save_command>, .files = Files::outside},
      });
  // Each command also answers to the name it had before the synth's commands were renamed.
  for (Command& c : out) {
    if (auto former = dsp::videz::legacy::former_command(c.spec.name))
      c.aliases.push_back(std::move(*former));
  }
  return out;
}

}  // namespace commands::videz
