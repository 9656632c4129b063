/*
 * Searches for repeated keys inside the parser's callback, keeping a set of seen keys for each
 * object still open. The public functions share one scan: has_repeated_keys lets a repeat of any
 * key count in the root and in the elements of listed arrays, while repeats_root_key passes no
 * list and one key, so only the root counts.
 */
#include "engine/dsp/json_keys.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/util/json_depth.h"

namespace dsp {

namespace {

bool named(std::initializer_list<std::string_view> names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// Whether a record names a key twice (only `only` counts when given); see has_repeated_keys.
bool repeated_in_records(std::string_view text, std::initializer_list<std::string_view> listed,
                         std::optional<std::string_view> only) {
  struct Open {
    std::set<std::string> keys;
    bool record = false;
  };
  std::vector<Open> open;
  std::string root_key;
  bool root_value_is_list = false;
  bool repeated = false;
  // With "bands" listed, {"bands":[{"q":1,"q":2}]} opens the root at depth 0, the list at depth 1
  // and its element at depth 2, where the second q fails to insert.
  const auto check = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) {
      // Depth 0 is the root; depth 2 an element of a list that is the value of a root key.
      const bool element = depth == 2 && root_value_is_list && named(listed, root_key);
      open.push_back({{}, depth == 0 || element});
    } else if (event == E::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == E::array_start) {
      if (depth == 1) root_value_is_list = true;
    } else if (event == E::key) {
      std::string key = parsed.get<std::string>();
      if (depth == 1) {
        root_key = key;
        // Without this, a list under an earlier root key would let objects nested in a listed
        // key's plain object value pass as list elements.
        root_value_is_list = false;
      }
      if (!open.empty() && open.back().record && (!only || key == *only) &&
          !open.back().keys.insert(std::move(key)).second)
        repeated = true;
    }
    return true;
  };
  if (util::json_too_deep(text) != std::string_view::npos) return false;
  // The last argument turns off exceptions: malformed text gives a discarded value instead of a
  // throw.
  const nlohmann::json parsed = nlohmann::json::parse(text, check, false);
  (void)parsed;
  return repeated;
}

}  // namespace

bool has_repeated_keys(std::string_view text, std::initializer_list<std::string_view> listed) {
  return repeated_in_records(text, listed, std::nullopt);
}

bool repeats_root_key(std::string_view text, std::string_view key) {
  return repeated_in_records(text, {}, key);
}

}  // namespace dsp
