#include "engine/dsp/videz/legacy.h"

#include "engine/util/ascii.h"

namespace dsp::videz::legacy {
namespace {}  // namespace

std::string preset_name(std::string_view name) {
  struct Renamed {
    std::string_view old_name;
    std::string_view current;
  };
  constexpr Renamed kRenamed[] = {{"Videz Organ", "Hearth Organ"}, {"Clavinet Bite", "Clav Bite"}};
  const std::string_view trimmed = util::trim_ascii(name);
  for (const Renamed& renamed : kRenamed) {
    if (util::ascii_equal_ci(trimmed, renamed.old_name)) return std::string(renamed.current);
  }
  return std::string(name);
}

void upgrade_user_params(ParamMap& params) {
  for (const char* name : {"osc1_octave", "osc2_octave", "osc3_octave"}) params.try_emplace(name, 1.0);
}

}  // namespace dsp::videz::legacy
