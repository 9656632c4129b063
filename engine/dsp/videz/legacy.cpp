#include "engine/dsp/videz/legacy.h"

#include <cctype>

namespace dsp::videz::legacy {
namespace {

std::string_view trim_ascii_space(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string preset_name(std::string_view name) {
  struct Renamed {
    std::string_view old_name;
    std::string_view current;
  };
  constexpr Renamed kRenamed[] = {{"Videz Organ", "Hearth Organ"}, {"Clavinet Bite", "Clav Bite"}};
  const std::string_view trimmed = trim_ascii_space(name);
  for (const Renamed& renamed : kRenamed) {
    if (equal_ignoring_ascii_case(trimmed, renamed.old_name)) return std::string(renamed.current);
  }
  return std::string(name);
}

void upgrade_user_params(ParamMap& params) {
  for (const char* name : {"osc1_octave", "osc2_octave", "osc3_octave"}) params.try_emplace(name, 1.0);
}

}  // namespace dsp::videz::legacy
