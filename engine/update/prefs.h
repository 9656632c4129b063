#pragma once
// The update preferences kept as "updates" in settings.json: automatic checks, the last check,
// the skipped version, the version that ran last and the one left to install at quit; and the
// start-up comparison that recognises a start after an update. Pure; any thread.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>

#include "engine/util/result.h"

namespace update {

struct Prefs {
  bool automatic = true;         // "auto"
  std::uint64_t last_check = 0;  // Unix seconds; 0 = never
  std::optional<std::string> skip, last_run, pending;
  bool operator==(const Prefs&) const = default;
};

// The top-level members of settings.json beside the settings record's own; a missing or
// damaged "updates" gives the defaults.
Prefs load_prefs(const std::map<std::string, nlohmann::ordered_json, std::less<>>& members);
// All five keys in the record's order: auto, last_check, skip, last_run, pending.
util::Result<nlohmann::ordered_json> prefs_to_json(const Prefs& prefs);

namespace just {
struct Updated {
  std::string from, to;
};
struct NotInstalled {
  std::string version;
};
}  // namespace just
using JustUpdated = std::variant<just::Updated, just::NotInstalled>;

std::optional<JustUpdated> just_updated(const Prefs& prefs, std::string_view running);

}  // namespace update
