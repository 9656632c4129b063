/*
 * Translates older command names, sound ids, preset names and user parameter maps to the current
 * ones, and command names back again. The functions keep no state; an id or preset name that
 * matches nothing comes back unchanged, while a command without the expected prefix gives no
 * value.
 */
#include "engine/dsp/videz/legacy.h"

#include "engine/dsp/tide/presets.h"
#include "engine/util/ascii.h"

namespace dsp::videz::legacy {

// The reverse of `command`: "videz_x" becomes "derazir_x".
std::optional<std::string> former_command(std::string_view name) {
  constexpr std::string_view kCurrent = "videz_";
  if (name.substr(0, kCurrent.size()) != kCurrent) return std::nullopt;
  return "derazir_" + std::string(name.substr(kCurrent.size()));
}

std::optional<std::string> command(std::string_view name) {
  constexpr std::string_view kFormer = "derazir_";
  if (name.substr(0, kFormer.size()) != kFormer) return std::nullopt;
  return "videz_" + std::string(name.substr(kFormer.size()));
}

std::string sound_id(std::string_view id) {
  const auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (id.substr(0, prefix.size()) != prefix) return std::nullopt;
    return id.substr(prefix.size());
  };
  if (id == "inst:derazir") return "inst:videz";
  if (const auto name = after("preset:derazir:")) return "preset:videz:" + preset_name(*name);
  // Ids already under the current prefix still go through the rename, since the preset's own name
  // may be an old one.
  if (const auto name = after("preset:videz:")) return "preset:videz:" + preset_name(*name);
  if (const auto name = after("preset:tide:")) return "preset:tide:" + tide::renamed::preset_name(*name);
  return std::string(id);
}

std::string preset_name(std::string_view name) {
  struct Renamed {
    std::string_view old_name;
    std::string_view current;
  };
  constexpr Renamed kRenamed[] = {{"Videz Organ", "Hearth Organ"}, {"Clavinet Bite", "Clav Bite"}};
  const std::string_view trimmed = util::trim_ascii(name);
  for (const Renamed& renamed : kRenamed) {
    // Surrounding blanks and ASCII case are ignored for the comparison only.
    if (util::ascii_equal_ci(trimmed, renamed.old_name)) return std::string(renamed.current);
  }
  return std::string(name);
}

void upgrade_user_params(ParamMap& params) {
  // Fills in only missing octaves, so stored values survive and a second call changes nothing.
  for (const char* name : {"osc1_octave", "osc2_octave", "osc3_octave"}) params.try_emplace(name, 1.0);
}

}  // namespace dsp::videz::legacy
