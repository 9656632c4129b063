/*
 * Resolves a typed name to a new device record, trying built-in types first and then the plugin
 * host's scanned list. Scanned plugins are matched in three passes from strict to loose, and the
 * first hit in list order wins. A name that matches nothing yields an error text listing the
 * built-ins.
 */
#include "engine/engine/new_device.h"

#include <vector>

#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/util/unicode.h"

namespace engine {

namespace {

util::Result<NewDevice> builtin(const dsp::BuiltinInfo& entry, const std::optional<dsp::ParamMap>& given) {
  const std::string type(entry.name);
  dsp::ParamMap params = dsp::default_params(type);
  if (given) {
    // Values the merge rejects fail the whole call before an id is drawn.
    if (auto merged = dsp::merge_params(type, params, *given); !merged) return util::fail(merged.error());
  }
  NewDevice out;
  model::Plugin& p = out.record;
  p.id = model::new_id("fx");
  p.kind = model::PluginKind::builtin;
  p.type = type;
  p.name = std::string(entry.display);
  p.params = std::move(params);
  p.state = dsp::default_state(type);
  out.instrument = entry.instrument;
  return out;
}

}  // namespace

util::Result<NewDevice> builtin_plugin(const EngineState& state, std::string_view name,
                                       const std::optional<dsp::ParamMap>& params) {
  const std::string q = util::unicode_lower(name);
  if (const dsp::BuiltinInfo* entry = dsp::builtin_info(q)) return builtin(*entry, params);

  std::vector<host::PluginInfo> scanned;
  if (state.plugin_host) scanned = state.plugin_host->list();
  const host::PluginInfo* found = nullptr;
  for (const auto& info : scanned) {
    // The uid is compared with the name as typed, case included; the later passes use the
    // lowercased `q`.
    if (info.uid == name) {
      found = &info;
      break;
    }
  }
  // Testing `found` inside the loop keeps the first match and makes a looser pass do nothing after
  // a stricter hit.
  for (const auto& info : scanned) {
    if (found == nullptr && util::unicode_lower(info.name) == q) found = &info;
  }
  // An empty name is part of every name, yet names none of them.
  for (const auto& info : scanned) {
    if (found == nullptr && !q.empty() && util::unicode_lower(info.name).find(q) != std::string::npos)
      found = &info;
  }
  if (found != nullptr) {
    NewDevice out;
    model::Plugin& p = out.record;
    p.id = model::new_id("fx");
    p.kind = model::PluginKind::external;
    p.type = found->uid;
    p.name = found->name;
    out.instrument = found->is_instrument;
    return out;
  }
  std::string message = "unknown plugin '" + std::string(name) +
                        "'. Built-in: " + dsp::builtin_names(dsp::k_offered) +
                        ". For VST3/AU use plugins_list to find the uid";
  // The list is also empty when there is no plugin host.
  if (scanned.empty()) message += " (no third-party plugins scanned yet — run plugins_scan)";
  return util::fail(std::move(message));
}

}  // namespace engine
