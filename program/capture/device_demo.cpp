/*
 * Small helpers that the device demos are built from. Some read the start-up word: its prefix, its
 * segments, its flags and numbers. The others run engine commands, find a device by type and show
 * it. Showing goes from show_demo_device through select_demo_device to install_demo_snapshot, so
 * the application has the engine's latest project before a device is selected in it.
 */
#include "program/capture/device_demo.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/features/inspector/inspector_view.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"

namespace app::capture {

std::optional<DemoWord> demo_word(std::string_view word) {
  if (word.starts_with("fxwin-")) return DemoWord{std::string(word.substr(6)), true};
  if (word.starts_with("fx-")) return DemoWord{std::string(word.substr(3)), false};
  return std::nullopt;
}

std::vector<std::string> demo_segments(std::string_view name) {
  std::vector<std::string> out;
  // Gives at least one segment even for an empty name, which lets demo_fx_chains call front()
  // unchecked.
  for (;;) {
    const std::size_t colon = name.find(':');
    // Without a colon the position is npos, and substr then takes the whole rest.
    out.emplace_back(name.substr(0, colon));
    if (colon == std::string_view::npos) return out;
    name.remove_prefix(colon + 1);
  }
}

bool has_demo_word(const std::vector<std::string>& words, std::string_view w) {
  for (const std::string& word : words)
    if (word == w) return true;
  return false;
}

std::optional<std::string> demo_word_after(const std::vector<std::string>& words, std::string_view prefix) {
  for (const std::string& w : words)
    if (w.starts_with(prefix)) return w.substr(prefix.size());
  return std::nullopt;
}

std::optional<std::uint64_t> demo_number(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  // Turns away an empty word, a lone "+" and a second sign before the conversion.
  if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // With only digits left, this fails just on overflow: 18446744073709551615 is read, one more
  // gives none.
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
}

std::string demo_result_text(const nlohmann::json& result, const char* key) {
  if (!result.is_object()) return {};
  const auto it = result.find(key);
  // The type is tested first because get would throw on a value that is not text.
  return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void run_demo_cmd(engine::Engine& engine, const char* name, nlohmann::json args) {
  const commands::CmdResult r = engine.command(name, std::move(args));
  if (!r) std::fprintf(stderr, "tembrix: demo %s: %s\n", name, r.error().c_str());
}

// The ids are returned as copies, so the result stays valid after `project` is gone; the overload
// below relies on this.
std::optional<std::pair<std::string, std::string>> find_device_of_type(const model::Project& project,
                                                                       std::string_view type) {
  for (const model::Track& t : project.tracks) {
    for (const model::Plugin& p : t.chain)
      if (p.type == type) return std::pair(t.id, p.id);
    if (t.instrument && t.instrument->type == type) return std::pair(t.id, t.instrument->id);
  }
  for (const model::Plugin& p : project.master.chain)
    if (p.type == type) return std::pair(std::string("master"), p.id);
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> find_device_of_type(engine::Engine& engine,
                                                                       std::string_view type) {
  return find_device_of_type(engine.project(), type);
}

void install_demo_snapshot(::app::app::App& app) {
  app.project = std::make_shared<const model::Project>(app.engine->project());
  ++app.generation;
}

void select_demo_device(::app::app::App& app, const std::string& track, const std::string& device) {
  // Comes first so that a device just added by a command is in the project the selection works on.
  install_demo_snapshot(app);
  ::app::app::select_device(app, track, device);
}

void show_demo_device(::app::app::App& app, const std::string& track, const std::string& device,
                      bool floating) {
  select_demo_device(app, track, device);
  // Written for docked demos as well, so an earlier floating state does not remain.
  app.shared_views.inspector.float_panel = floating;
}

inspector::InspectorState& demo_inspector(::app::app::App& app) {
  // The application makes every slot's view when it is created.
  return app.view_table.find<inspector::InspectorView>(views::Slot::inspector)->record();
}

}  // namespace app::capture
