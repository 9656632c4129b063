#include "engine/dsp/tide/patch_state.h"

#include <nlohmann/json.hpp>

#include "engine/dsp/json_keys.h"
#include "engine/util/json_depth.h"

namespace dsp::tide::patch {

// Any fault of the record (a key named twice, a wrong type, a slot that is neither null nor
// a table) gives the empty state: a half-read state could put wrong tables on the
// oscillators.
State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  const nlohmann::json j = util::read_json(*text);
  if (!j.is_object() || has_repeated_keys(*text, {"user"})) return {};
  State s;
  if (const auto it = j.find("preset"); it != j.end()) {
    if (it->is_string())
      s.preset = it->get<std::string>();
    else if (!it->is_null())
      return {};
  }
  if (const auto it = j.find("user"); it != j.end()) {
    if (!it->is_array()) return {};
    for (const auto& slot : *it) {
      if (slot.is_null()) {
        s.user.emplace_back();
        continue;
      }
      auto table = recipes::from_json(slot);
      if (!table.ok()) return {};
      s.user.emplace_back(std::move(table.value()));
    }
  }
  return s;
}

std::optional<std::string> State::encode() const {
  const bool any_table = std::any_of(user.begin(), user.end(), [](const auto& t) { return t.has_value(); });
  if (!preset && !any_table) return std::nullopt;
  nlohmann::ordered_json j;
  j["preset"] = preset ? nlohmann::ordered_json(*preset) : nlohmann::ordered_json(nullptr);
  auto slots = nlohmann::ordered_json::array();
  for (const auto& t : user) slots.push_back(t ? recipes::to_json(*t) : nlohmann::ordered_json(nullptr));
  j["user"] = std::move(slots);
  return j.dump();
}

void State::three_slots() { user.resize(kUserSlots); }

std::array<std::optional<recipes::UserTable>, kUserSlots> user_tables(std::optional<std::string_view> text) {
  State s = State::parse(text);
  std::array<std::optional<recipes::UserTable>, kUserSlots> out;
  for (std::size_t k = 0; k < kUserSlots && k < s.user.size(); ++k) out[k] = std::move(s.user[k]);
  return out;
}

}  // namespace dsp::tide::patch
