/*
 * Turns the assistant's settings into JSON with a fixed member order and reads them back. Reading
 * starts from a default Config and overwrites just the members present, so older or partial
 * records load. One member of the wrong type rejects the whole record. The vela flag is neither
 * written nor read here.
 */
#include "engine/cloud/config.h"

#include <limits>

#include "engine/cloud/cloud_call.h"

namespace cloud {

nlohmann::ordered_json config_json(const Config& c) {
  nlohmann::ordered_json j;
  j["region"] = c.region;
  j["mode"] = c.mode;
  j["model"] = c.model;
  j["effort"] = c.effort;
  j["max_tokens"] = c.max_tokens;
  j["monthly_cap_usd"] = c.monthly_cap_usd ? nlohmann::ordered_json(*c.monthly_cap_usd) : nullptr;
  j["per_request_cap_usd"] = c.per_request_cap_usd ? nlohmann::ordered_json(*c.per_request_cap_usd) : nullptr;
  j["max_steps"] = c.max_steps;
  return j;
}

std::optional<Config> parse_config(std::string_view text) {
  const nlohmann::json j = parse_unique(text);
  if (!j.is_object()) return std::nullopt;
  Config c;
  const auto text_of = [&](const char* key, std::string& into) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  const auto count_of = [&](const char* key, uint32_t& into) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    // Negative and fractional numbers are refused, and so is 4294967296, which the cast would
    // otherwise turn into 0.
    if (!it->is_number_unsigned() || it->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) return false;
    into = static_cast<uint32_t>(it->get<uint64_t>());
    return true;
  };
  const auto cap_of = [&](const char* key, std::optional<double>& into) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    // Null and absent differ: null clears the cap, while a missing member keeps the default from
    // Config.
    if (it->is_null()) {
      into.reset();
      return true;
    }
    if (!it->is_number()) return false;
    into = it->get<double>();
    return true;
  };
  // Each helper returns true for a missing member, so false here means a member of the wrong kind
  // or range.
  if (!text_of("region", c.region) || !text_of("mode", c.mode) || !text_of("model", c.model) ||
      !text_of("effort", c.effort) || !count_of("max_tokens", c.max_tokens) ||
      !cap_of("monthly_cap_usd", c.monthly_cap_usd) ||
      !cap_of("per_request_cap_usd", c.per_request_cap_usd) || !count_of("max_steps", c.max_steps))
    return std::nullopt;
  return c;
}

}  // namespace cloud
