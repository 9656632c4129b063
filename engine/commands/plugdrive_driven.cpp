/*
 * Finds the hosted plugin a track request means, sends one gesture to its editor window, reports
 * what the gesture altered and can turn the result into an undoable edit. A `Driven` reaches its
 * plugin either through `lab` or through the live `plugin` instance, and `lab` wins when it is
 * set. `on_track` fills a `Driven` under the read lock, and `gesture` then works from it without
 * holding that lock. `commit` needs the state bytes taken before the driving began, so a caller
 * must read them before the first gesture.
 */
#include "engine/commands/plugdrive_driven.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/base64/base64.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/sync_graph.h"
#include "engine/engine/track_lookup.h"
#include "engine/model/plugin_state.h"
#include "engine/plugdrive/drive.h"
#include "engine/plugdrive/editor_driver.h"
#include "engine/presets/preset_host.h"

namespace plugdrive {

namespace {

// How often a gesture's effect on the parameters is looked for.
constexpr auto k_driven_poll = std::chrono::milliseconds(60);

bool driven_external(const model::Plugin& p) { return p.kind == model::PluginKind::external; }

}  // namespace

util::Result<std::vector<std::uint8_t>> Driven::get_state() const {
  if (lab) return lab->get_state();
  if (plugin) return plugin->get_state();
  return util::fail("the plugin is not running");
}

// With neither `lab` nor `plugin` set this does nothing and still reports success, whereas
// `get_state` fails in that case.
util::Status Driven::set_state(const std::vector<std::uint8_t>& bytes) const {
  if (lab) return lab->set_state(bytes);
  if (plugin) plugin->set_state(bytes);
  return {};
}

// Position in the list is what identifies a parameter, since `lab` rows carry an empty name. With
// nothing running the list is empty, not an error.
util::Result<std::vector<std::pair<std::string, double>>> Driven::params() const {
  std::vector<std::pair<std::string, double>> out;
  if (lab) {
    auto values = lab->param_values();
    if (!values) return util::fail(values.error());
    for (float v : *values) out.emplace_back(std::string(), v);
    return out;
  }
  if (!plugin) return out;
  // Rows the plugin lists by index; an index past the list's end is never expected, but a
  // plugin that skips indexes keeps its rows apart by index all the same.
  for (const engine::ExtParam& p : plugin->params()) {
    // Indexes 0 and 2 alone give three rows, with row 1 left as an empty name and 0.0.
    if (p.index >= out.size()) out.resize(p.index + 1);
    out[p.index] = {p.name, p.value};
  }
  return out;
}

std::shared_ptr<EditorDriver> Driven::driver() const {
  if (lab) return lab->editor_driver();
  return plugin ? driver_of(plugin) : nullptr;
}

// Chooses in order: the plugin named by the caller, the track's external instrument, then the
// single external plugin in the chain. The record is returned as a copy, so it stays usable once
// the state lock is gone.
util::Result<std::pair<std::string, model::Plugin>> plugin_on_track(const engine::EngineState& state,
                                                                    std::string_view track,
                                                                    std::optional<std::string_view> plugin) {
  auto id = engine::find_track(state.project, track);
  if (!id) {
    if (id.error().starts_with("no track")) return util::fail("no such track");
    return util::fail(id.error());
  }
  const model::Track& t = *state.project.track(*id);
  const auto built_in = [](const model::Plugin& p) {
    return util::fail("'" + p.name + "' is built in: its controls are all parameters (fx_params / fx_set)");
  };
  if (plugin) {
    auto found = engine::plugin_on(state.project, *id, *plugin);
    if (!found) return util::fail(found.error());
    if (!driven_external(*found)) return built_in(*found);
    return std::pair{*id, std::move(*found)};
  }
  // An external instrument wins even when the chain holds external plugins too, so the "several"
  // error concerns the chain alone.
  if (t.instrument && driven_external(*t.instrument)) return std::pair{*id, *t.instrument};
  const model::Plugin* only = nullptr;
  for (const model::Plugin& p : t.chain) {
    if (!driven_external(p)) continue;
    if (only != nullptr)
      return util::fail("that track has several VST3/AU plugins — say which with `plugin`");
    only = &p;
  }
  if (only == nullptr) return util::fail("that track has no VST3/AU plugin");
  return std::pair{*id, *only};
}

// One read guard spans both lookups, so the record and the live instance come from the same state.
util::Result<Driven> on_track(engine::Engine& engine, std::string_view track,
                              std::optional<std::string_view> plugin) {
  const engine::ReadGuard state = engine.read_state();
  auto found = plugin_on_track(*state, track, plugin);
  if (!found) return util::fail(found.error());
  Driven d;
  d.target = std::move(found->first);
  d.record = std::move(found->second);
  d.name = d.record.name;
  const auto live = state->ext.find(d.record.id);
  if (live == state->ext.end() || !live->second) return util::fail("'" + d.name + "' is not running");
  d.plugin = live->second;
  return d;
}

// The temporary driver pointer lives until the full call ends, which keeps the raw pointer valid
// inside the other overload.
util::Result<Size> open(const Driven& driven) { return open(driven.driver().get(), driven.name); }

// Snapshots parameters and state before sending the input, then polls until a parameter differs or
// `wait_ms` runs out. Polling ends at the first difference seen, so movement after that reading is
// not in `params`.
util::Result<Change> gesture(const Driven& driven, const nlohmann::json& args, std::uint32_t wait_ms) {
  const std::shared_ptr<EditorDriver> driver = driven.driver();
  if (!driver) return util::fail("this plugin's window cannot be driven here");
  auto before = driven.params();
  if (!before) return util::fail(before.error());
  auto state_before = driven.get_state();
  if (!state_before) return util::fail(state_before.error());

  nlohmann::json g = args.is_object() ? args : nlohmann::json::object();
  if (g.value("kind", std::string()) == "scroll") {
    // Fractions of the window become its points.
    auto windows = driver->windows();
    if (!windows) return util::fail(windows.error());
    const double w = windows->is_object() ? windows->value("points_w", 0.0) : 0.0;
    const double h = windows->is_object() ? windows->value("points_h", 0.0) : 0.0;
    // A missing or non-numeric value counts as 0 and others are clamped to 0..1: 0.5 across 800
    // points gives 400, and 1.5 gives 800.
    const auto fraction = [&g](const char* key) {
      const auto it = g.find(key);
      return it != g.end() && it->is_number() ? std::clamp(it->get<double>(), 0.0, 1.0) : 0.0;
    };
    g["x"] = fraction("x") * w;
    g["y"] = fraction("y") * h;
  }
  if (auto sent = driver->input(g); !sent) return util::fail(sent.error());

  Change change;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  std::vector<std::pair<std::string, double>> after = *before;
  // The sleep comes first, so even a `wait_ms` of 0 gets one reading. With 100, readings fall at
  // about 60 and 120 ms, slightly past the deadline.
  for (;;) {
    std::this_thread::sleep_for(k_driven_poll);
    auto now = driven.params();
    if (!now) return util::fail(now.error());
    after = std::move(*now);
    bool moved = after.size() != before->size();
    for (std::size_t i = 0; !moved && i < after.size(); ++i) moved = after[i].second != (*before)[i].second;
    if (moved || std::chrono::steady_clock::now() >= deadline) break;
  }
  // A row that was not there before is compared with 0.0, so it is listed only if its value is
  // nonzero.
  for (std::size_t i = 0; i < after.size(); ++i) {
    const double from = i < before->size() ? (*before)[i].second : 0.0;
    if (after[i].second == from) continue;
    change.params.push_back({static_cast<std::uint32_t>(i), after[i].first, from, after[i].second});
  }

  // Failing to list the windows is tolerated here and leaves `menus_open` unset by this call; a
  // stray window ends the gesture with an error, although the input has already been sent.
  auto windows = driver->windows();
  if (windows) {
    if (auto stray_text = stray(*windows))
      return util::fail(driven.name + " " + *stray_text + "; nothing more was done");
    if (windows->is_object()) {
      const auto popups = windows->find("popups");
      if (popups != windows->end() && popups->is_array()) change.menus_open = popups->size();
    }
  }
  // Compared apart from the parameters, because a plugin's state can change without any listed
  // value moving.
  auto state_after = driven.get_state();
  if (!state_after) return util::fail(state_after.error());
  change.state_changed = *state_after != *state_before;
  return change;
}

// Returns true when an edit was made and false when the live state equals `before`. Even on false,
// the record has been set to `before`.
util::Result<bool> commit(engine::Engine& engine, std::string_view device_id,
                          const std::vector<std::uint8_t>& before) {
  std::string before_text = base64::encode(before), after_text;
  {
    engine::StateGuard state = engine.lock_state();
    const auto live = state->ext.find(device_id);
    if (live == state->ext.end() || !live->second) return util::fail("the plugin is not running");
    after_text = base64::encode(live->second->get_state());
    // The record says what the plugin held before the driving (no undo step of its own), and
    // both texts count as the engine's, so undo and redo put them back into the plugin.
    model::set_plugin_state(state->project, device_id, before_text);
    engine::note_known_state(*state, device_id, after_text);
    engine::note_known_state(*state, device_id, before_text);
  }
  // The lock was released with the scope above, before `commands::edit` is called.
  if (after_text == before_text) return false;
  auto edited = commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    // The plugin may have been removed while the lock was free, so it is looked up again before
    // its record is written.
    if (engine::plugin_by_id_mut(st.project, device_id) == nullptr) return util::fail("plugin vanished");
    model::set_plugin_state(st.project, device_id, after_text);
    // Seen as the plugin's own: the sync leaves the plugin as it is.
    engine::note_known_state(st, device_id, after_text);
    return nlohmann::json::object();
  });
  if (!edited) return util::fail(edited.error());
  return true;
}

}  // namespace plugdrive
