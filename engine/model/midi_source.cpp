/*
 * Looks up one key in a device's JSON state, parsing the text anew on each call.
 */
#include "engine/model/midi_source.h"

#include <nlohmann/json.hpp>

#include "engine/model/plugin.h"

namespace model {

std::optional<std::string> midi_source(const Plugin& device) {
  if (!device.state) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value, which fails the object check.
  const nlohmann::json state = nlohmann::json::parse(*device.state, nullptr, false);
  if (!state.is_object()) return std::nullopt;
  const auto it = state.find("midi_from");
  if (it == state.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace model
