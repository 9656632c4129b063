#pragma once
// The assistant's modes: the fixed table of model tiers, the choice of models for one
// request (Auto picks a tier from the request's words), and whether a request belongs to the
// VELA mixing engineer. Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cloud {

struct ModelChoice {
  std::string_view model;
  std::string_view effort;
  bool operator==(const ModelChoice&) const = default;
};

struct ModeInfo {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  std::vector<ModelChoice> choices;
};

// The row of the key; any other key gives the Auto row.
const ModeInfo& mode(std::string_view key);

struct OwnedChoice {
  std::string model;
  std::string effort;
  bool operator==(const OwnedChoice&) const = default;
};
// The models to try, most preferred first (never empty), and the label of their tier.
std::pair<std::vector<OwnedChoice>, std::string> resolve_mode(
    std::string_view key, std::string_view request, const std::optional<std::vector<std::string>>& available);
// "best", "standard" or "quick".
std::string_view auto_mode(std::string_view request);
// Yes, no, or none when the text does not say.
std::optional<bool> vela_route(std::string_view request);

}  // namespace cloud
