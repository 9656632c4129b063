#include "engine/usage/command_use.h"

#include <nlohmann/json.hpp>

#include "engine/analytics/client.h"
#include "engine/catalog/args.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/usage/usage_state.h"

namespace ta = tembrix_analytics;
using ta::FeatureKind;
namespace in = tembrix_analytics::insight;

namespace usage {
namespace {

bool has_arg(const nlohmann::json& args, const char* key) { return args.is_object() && args.contains(key); }

ta::Feature plain(FeatureKind kind) { return ta::Feature{kind, {}}; }

ta::Feature instrument(in::InstrumentKind kind) { return ta::Feature{FeatureKind::AddInstrument, kind}; }

ta::TideCategory preset_category(std::string_view name) {
  for (const auto& p : dsp::tide::presets::all())
    if (p.name == name) return ta::TideCategory::from_name(p.category, false);
  return ta::TideCategory::from_name(name, true);
}

}  // namespace

bool is_videz_sound_id(std::string_view id) {
  constexpr std::string_view k_preset = "preset:videz:";
  const std::string current = dsp::videz::legacy::sound_id(id);
  return current == "inst:videz" || (current.starts_with(k_preset) && current.size() > k_preset.size());
}

std::optional<ta::Feature> feature_of_command(std::string_view name, const nlohmann::json& args) {
  if (name == "undo") return plain(FeatureKind::Undo);
  if (name == "export_mix")
    return ta::Feature{FeatureKind::Export,
                       ta::export_kind_from_format(commands::arg_str(args, "format").value_or("wav"))};
  if (name == "export_stems") return plain(FeatureKind::Stems);
  if (name == "export_targets") return plain(FeatureKind::DeliveryTargets);
  if (name == "vocal_tune") return plain(FeatureKind::VocalTuneAdded);
  if (name == "fx_add") {
    const std::string type = commands::arg_str(args, "type").value_or("");
    if (type == "tune") return plain(FeatureKind::VocalTuneAdded);
    if (type.starts_with("tmb:")) return ta::Feature{FeatureKind::AddEffect, ta::DeviceSource::Community};
    const bool builtin = dsp::builtin_info(type) != nullptr;
    return ta::Feature{FeatureKind::AddEffect,
                       builtin ? ta::DeviceSource::Builtin : ta::DeviceSource::Hosted};
  }
  if (name == "fx_replace") {
    const auto with = commands::arg_str(args, "with");
    if (with == "tune" || with == "fx:tune") return plain(FeatureKind::VocalTuneAdded);
    return std::nullopt;
  }
  if (name == "sound_add") {
    const auto id = commands::arg_str(args, "id");
    if (id == "fx:tune") return plain(FeatureKind::VocalTuneAdded);
    if (id && is_videz_sound_id(*id)) return instrument(in::InstrumentKind::Videz);
    return std::nullopt;
  }
  if (name == "track_create") {
    if (const auto sound = commands::arg_str(args, "sound"); sound && is_videz_sound_id(*sound))
      return instrument(in::InstrumentKind::Videz);
    const auto type = commands::arg_str(args, "type");
    if (type == "instrument") return instrument(in::InstrumentKind::Tide);
    if (type == "drums") return instrument(in::InstrumentKind::Breaker);
    return std::nullopt;
  }
  if (name == "track_set_instrument") {
    const std::string type = commands::arg_str(args, "type").value_or("");
    if (type == "tune") return plain(FeatureKind::VocalTuneAdded);
    for (std::string_view own : {"tide", "videz", "derazir", "tonecast", "breaker", "current"})
      if (type == own) return instrument(in::instrument_kind_from_type(type, false));
    return instrument(in::instrument_kind_from_type(type, dsp::builtin_info(type) == nullptr));
  }
  if (name == "synth_patch") {
    const auto preset = commands::arg_str(args, "preset");
    if (!preset) return std::nullopt;
    return ta::Feature{FeatureKind::TidePresetLoaded, preset_category(*preset)};
  }
  if (name == "videz_patch" || name == "derazir_patch") {
    if (has_arg(args, "from")) return std::nullopt;
    if (has_arg(args, "preset") || has_arg(args, "category") || has_arg(args, "init"))
      return instrument(in::InstrumentKind::Videz);
    return std::nullopt;
  }
  if (name == "record_now") return plain(FeatureKind::RecordNow);
  if (name == "transport_record") return plain(FeatureKind::Record);
  if (name == "clip_import") return plain(FeatureKind::ImportAudio);
  if (name == "project_save" || name == "project_save_as") return plain(FeatureKind::SaveProject);
  if (name == "tempo_conform") return plain(FeatureKind::TempoConform);
  if (name == "automation_set" || name == "automation_ramp") return plain(FeatureKind::AutomationWritten);
  if (name == "takes_comp_auto") return plain(FeatureKind::CompAuto);
  if (name == "reference_match") return plain(FeatureKind::ReferenceMatch);
  return std::nullopt;
}

void count_command_use(std::string_view name, const nlohmann::json& args, ta::Via via) {
  const std::optional<ta::Feature> feature = feature_of_command(name, args);
  if (!feature) return;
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

}  // namespace usage
