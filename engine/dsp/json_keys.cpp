#include "engine/dsp/json_keys.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/util/json_depth.h"

namespace dsp {

bool has_repeated_keys(std::string_view text) {
  std::vector<std::set<std::string>> open;
  bool repeated = false;
  const auto check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) open.emplace_back();
    if (event == E::object_end && !open.empty()) open.pop_back();
    if (event == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  if (util::json_too_deep(text) != std::string_view::npos) return false;
  const nlohmann::json parsed = nlohmann::json::parse(text, check, false);
  (void)parsed;
  return repeated;
}

}  // namespace dsp
