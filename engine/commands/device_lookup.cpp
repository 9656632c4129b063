#include "engine/commands/device_lookup.h"

#include <algorithm>
#include <cctype>

#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"

namespace engine {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

}  // namespace

util::Result<std::pair<model::Plugin, bool>> builtin_plugin(const EngineState& state, std::string_view type,
                                                            const dsp::ParamMap& params) {
  const std::string wanted = lower(type);
  if (const dsp::BuiltinInfo* info = dsp::builtin_info(wanted)) {
    model::Plugin p;
    p.id = model::new_id("fx");
    p.kind = model::PluginKind::builtin;
    p.type = std::string(info->name);
    p.name = std::string(info->display);
    p.params = dsp::default_params(info->name);
    if (auto merged = dsp::merge_params(info->name, p.params, params); !merged)
      return util::fail(merged.error());
    return std::pair{std::move(p), info->instrument};
  }
  std::vector<host::PluginInfo> scanned;
  if (state.plugin_host) scanned = state.plugin_host->list();
  const host::PluginInfo* found = nullptr;
  for (const auto& info : scanned) {
    if (info.uid == type) {
      found = &info;
      break;
    }
  }
  if (found == nullptr) {
    for (const auto& info : scanned) {
      if (same_ignoring_case(info.name, type)) {
        found = &info;
        break;
      }
    }
  }
  if (found == nullptr && !wanted.empty()) {
    for (const auto& info : scanned) {
      if (lower(info.name).find(wanted) != std::string::npos) {
        found = &info;
        break;
      }
    }
  }
  if (found != nullptr) {
    model::Plugin p;
    p.id = model::new_id("fx");
    p.kind = model::PluginKind::external;
    p.type = found->uid;
    p.name = found->name;
    p.isolate = true;
    return std::pair{std::move(p), found->is_instrument};
  }
  std::string list;
  for (const auto& info : dsp::builtins()) {
    if (!list.empty()) list += ", ";
    list += info.name;
  }
  std::string message = "unknown plugin '" + std::string(type) + "'. Built-in: " + list +
                        ". For VST3/AU use plugins_list to find the uid";
  if (scanned.empty()) message += " (no third-party plugins scanned yet — run plugins_scan)";
  return util::fail(std::move(message));
}

util::Result<model::Plugin> plugin_on(const model::Project& project, std::string_view target,
                                      std::string_view text) {
  std::vector<const model::Plugin*> there;
  const model::Track* track = nullptr;
  if (target == "master") {
    for (const auto& p : project.master.chain) there.push_back(&p);
  } else {
    auto id = commands::resolve_track(project, target);
    if (!id) return util::fail(id.error());
    track = project.track(*id);
    if (track->instrument) there.push_back(&*track->instrument);
    for (const auto& p : track->chain) there.push_back(&p);
    if (track->midi_fx) there.push_back(&*track->midi_fx);
    if (track->instrument && same_ignoring_case(text, "instrument")) return *track->instrument;
  }
  for (const auto* p : there) {
    if (p->id == text) return *p;
  }
  for (const auto* p : there) {
    if (same_ignoring_case(p->type, text) || same_ignoring_case(p->name, text)) return *p;
  }
  std::string list;
  for (const auto* p : there) {
    if (!list.empty()) list += ", ";
    list += p->name + " (" + p->id + ")";
  }
  return util::fail("no plugin '" + std::string(text) + "' on " + std::string(target) + ". There: " + list);
}

util::Result<std::vector<model::Plugin>*> chain_of_target(model::Project& project, std::string_view target) {
  if (target == "master") return &project.master.chain;
  auto id = commands::resolve_track(project, target);
  if (!id) return util::fail(id.error());
  return &project.track_mut(*id)->chain;
}

model::Plugin* plugin_mut(model::Project& project, std::string_view id) {
  for (auto& t : project.tracks) {
    if (t.instrument && t.instrument->id == id) return &*t.instrument;
    if (t.midi_fx && t.midi_fx->id == id) return &*t.midi_fx;
    for (auto& p : t.chain) {
      if (p.id == id) return &p;
    }
  }
  for (auto& p : project.master.chain) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

util::Result<model::Clip*> clip_by_id_mut(model::Project& project, std::string_view id) {
  for (auto& t : project.tracks) {
    for (auto& c : t.clips) {
      if (c.id == id) return &c;
    }
  }
  return util::fail("no clip '" + std::string(id) + "'");
}

util::Result<const model::Clip*> clip_by_id(const model::Project& project, std::string_view id) {
  auto found = clip_by_id_mut(const_cast<model::Project&>(project), id);
  if (!found) return util::fail(found.error());
  return static_cast<const model::Clip*>(*found);
}

}  // namespace engine
