#pragma once
// The usage-sharing choice, whether the first-run notice was answered, and the anonymous
// install id, kept as the member "analytics" of settings.json:
// {"enabled": true|false|null, "install_id": "<uuid>", "notice_seen": true}.
// No policy here: the start-up and the privacy choice decide what the values mean. Pure apart
// from the random source of new_install_id; any thread.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace analytics {

// The top-level members of settings.json that the settings record keeps beside its own.
using SettingsMembers = std::map<std::string, nlohmann::ordered_json, std::less<>>;

struct Consent {
  std::optional<bool> enabled;  // absent: no choice recorded yet
  bool notice_seen = false;
  std::optional<std::string> install_id;

  // A missing or malformed record reads as the default. A record written before the install
  // id existed ({"consent": true|false}, kept only once the user had answered) reads as that
  // answer, given after the notice.
  static Consent read(const SettingsMembers& members);
  // Stores the record under "analytics", replacing what was there (the old key goes with it).
  void write(SettingsMembers& members) const;
  bool operator==(const Consent&) const = default;
};

// A random version-4 UUID in lower-case canonical form (36 characters).
std::string new_install_id();

}  // namespace analytics
