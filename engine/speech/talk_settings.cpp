#include "engine/speech/talk_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace speech {

namespace {

// The fields in stored order, for the array form.
constexpr std::array<const char*, 5> k_fields = {"key", "auto_send", "grace_s", "mic", "channel"};

// One field's value into the record; false when its type is wrong.
bool read_field(TalkSettings& out, std::string_view field, const nlohmann::json& v) {
  if (field == "key" || field == "mic") {
    if (!v.is_string()) return false;
    (field == "key" ? out.key : out.mic) = v.get<std::string>();
  } else if (field == "auto_send") {
    if (!v.is_boolean()) return false;
    out.auto_send = v.get<bool>();
  } else if (field == "grace_s") {
    if (!v.is_number()) return false;
    // Held inside the float range first: a larger number has no float to become.
    const float top = std::numeric_limits<float>::max();
    out.grace_s = static_cast<float>(std::clamp(v.get<double>(), -double{top}, double{top}));
  } else if (field == "channel") {
    // nlohmann keeps non-negative integers as unsigned; a negative or fractional one is wrong.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return false;
    out.channel = static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  return true;
}

}  // namespace

std::optional<std::string_view> talk_key_choice_label(const TalkSettings& settings) {
  for (const TalkKeyName& k : k_talk_keys)
    if (k.name == settings.key) return k.label;
  return std::nullopt;
}

TalkSettings talk_settings_from_json(const nlohmann::json& value) {
  TalkSettings out;
  if (value.is_object()) {
    for (const char* field : k_fields)
      if (auto it = value.find(field); it != value.end() && !read_field(out, field, *it)) return {};
    return out;
  }
  if (value.is_array() && value.size() <= k_fields.size()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      if (!read_field(out, k_fields[i], value[i])) return {};
    return out;
  }
  return {};
}

nlohmann::json talk_settings_json(const TalkSettings& s) {
  nlohmann::json out = nlohmann::json::object();
  out["auto_send"] = s.auto_send;
  out["channel"] = s.channel;
  // The float's shortest decimal form, so 1.2 is stored as 1.2 and not as its widened double.
  out["grace_s"] = std::isfinite(s.grace_s) ? nlohmann::json(std::stod(fmt::format("{}", s.grace_s)))
                                            : nlohmann::json(nullptr);
  out["key"] = s.key;
  out["mic"] = s.mic;
  return out;
}

double auto_send_delay(const TalkSettings& settings) {
  const double g = settings.grace_s;
  return std::isfinite(g) ? std::clamp(g, 0.0, 10.0) : 0.0;
}

}  // namespace speech
