#include "engine/engine/new_device.h"

#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/state.h"
#include "engine/engine/engine.h"
#include "engine/model/current_state.h"
#include "engine/model/ids.h"
#include "engine/util/unicode.h"

namespace engine {

namespace {

// The built-in names the error message offers, in the order people meet them.
constexpr const char* k_offered =
    "eq, compressor, gate, deesser, saturator, limiter, delay, reverb, amp, tonecast, multiband, imager, "
    "transient, chorus, tune, synth, tide, drums, breaker, chop, salvage, sampled, videz, click, fet, opto, "
    "buscomp, clipper, utility, tubeeq, retro, bassenh, voice, resonance, rider, halftime, vocoder, phaser, "
    "flanger, tremolo";

util::Result<NewDevice> builtin(const dsp::BuiltinInfo& entry, const std::optional<dsp::ParamMap>& given) {
  const std::string type(entry.name);
  dsp::ParamMap params;
  if (type != "tide") {
    if (const dsp::BuiltinInfo* canonical = dsp::builtin_info(type))
      params = dsp::spec_defaults(canonical->params);
  }
  if (given) {
    if (auto merged = dsp::merge_params(type, params, *given); !merged) return util::fail(merged.error());
  }
  NewDevice out;
  model::Plugin& p = out.record;
  p.id = model::new_id("fx");
  p.kind = model::PluginKind::builtin;
  p.type = type;
  p.name = std::string(entry.display);
  p.params = std::move(params);
  // Breaker keeps its own default state, which this build does not carry yet; it starts
  // without a state. A new Vero plays the first installed instrument.
  if (type == "current") p.state = current::default_state();
  if (type == "sampled") p.state = dsp::sampled::default_state();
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
    if (info.uid == name) {
      found = &info;
      break;
    }
  }
  for (const auto& info : scanned) {
    if (found == nullptr && util::unicode_lower(info.name) == q) found = &info;
  }
  for (const auto& info : scanned) {
    if (found == nullptr && util::unicode_lower(info.name).find(q) != std::string::npos) found = &info;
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
  std::string message = "unknown plugin '" + std::string(name) + "'. Built-in: " + k_offered +
                        ". For VST3/AU use plugins_list to find the uid";
  if (scanned.empty()) message += " (no third-party plugins scanned yet — run plugins_scan)";
  return util::fail(std::move(message));
}

}  // namespace engine
