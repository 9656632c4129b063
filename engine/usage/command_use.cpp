/*
 * Turns a command call into at most one feature_used event. The command's feature function reads
 * the arguments and names the feature; count_command_use then marks the session record if it was
 * an export or a recording and passes the event to the analytics client. The agent and assistant
 * entries lead into that same path with their own route, while the helpers map instrument, preset
 * and sound names to the kinds that are counted.
 */
#include "engine/usage/command_use.h"

#include <nlohmann/json.hpp>

#include "engine/analytics/client.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/usage/usage_state.h"

namespace ta = analytics;
using ta::FeatureKind;
namespace in = analytics::insight;

namespace usage {

ta::Feature instrument_added(in::InstrumentKind kind) {
  return ta::Feature{FeatureKind::AddInstrument, kind};
}

in::InstrumentKind instrument_kind_of(std::string_view type, bool plugin) {
  // Decided before the name is looked at, so a plugin named like a built-in still counts as a
  // plugin.
  if (plugin) return in::InstrumentKind::Plugin;
  for (const std::string_view prefix : {"inst:", "instrument:"})
    while (type.starts_with(prefix)) type.remove_prefix(prefix.size());
  // Compared exactly: the registry's lookup finds the former name in any letter case, this
  // count only under "derazir" itself.
  if (type == "derazir") return in::InstrumentKind::Videz;
  const dsp::BuiltinInfo* info = dsp::builtin_info(type);
  // The row must carry the very name asked for; a type found under another spelling counts as
  // Other.
  if (info == nullptr || info->name != type || !info->has(dsp::k_counted)) return in::InstrumentKind::Other;
  return in::instrument_kind_of_word(info->name);
}

std::optional<ta::Feature> vocal_tune_added(std::string_view type) {
  if (!dsp::builtin_has(type, dsp::k_vocal_tune)) return std::nullopt;
  return ta::Feature{FeatureKind::VocalTuneAdded, {}};
}

ta::TideCategory tide_preset_category(std::string_view name) {
  // A user's preset that shares a factory preset's name gets the factory category, as this list is
  // searched first.
  for (const auto& p : dsp::tide::presets::all())
    if (p.name == name) return ta::TideCategory::from_name(p.category, false);
  return ta::TideCategory::from_name(name, true);
}

bool is_videz_sound_id(std::string_view id) {
  constexpr std::string_view k_preset = "preset:videz:";
  // Mapping to the current id first lets one comparison cover old and new names. The bare prefix
  // "preset:videz:" names no preset and is refused by the size check.
  const std::string current = dsp::videz::legacy::sound_id(id);
  return current == "inst:videz" || (current.starts_with(k_preset) && current.size() > k_preset.size());
}

void count_command_use(FeatureOf feature_of, const nlohmann::json& args, ta::Via via) {
  if (feature_of == nullptr) return;
  const std::optional<ta::Feature> feature = feature_of(args);
  if (!feature) return;
  // The session is marked before the client is looked up, so the mark does not depend on there
  // being one.
  switch (feature->kind) {
    case FeatureKind::Export:
    case FeatureKind::Stems:
    case FeatureKind::DeliveryTargets:
      note_did_export();
      break;
    case FeatureKind::RecordNow:
    case FeatureKind::Record:
      note_did_record();
      break;
    default:
      break;
  }
  if (ta::Client* c = ta::global_client()) c->track(ta::events::FeatureUsed{*feature, via});
}

void count_agent_command_use(FeatureOf feature_of, std::string_view name, const nlohmann::json& args) {
  // Returning here also skips the export and recording marks in count_command_use.
  if (name.size() > 6 && name.starts_with("studio_")) return;
  count_command_use(feature_of, args, ta::Via::Agent);
}

void count_assistant_command_use(FeatureOf feature_of, const nlohmann::json& args) {
  count_command_use(feature_of, args, ta::Via::Assistant);
}

}  // namespace usage
