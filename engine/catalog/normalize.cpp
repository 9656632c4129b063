/*
 * Moves argument values from alternative keys to the keys a handler reads, driven by one small
 * table per command family. All three key functions go through renamed, which copies the arguments
 * only once a key has to move, so an empty result means the caller can keep using the original.
 */
#include "engine/catalog/normalize.h"

#include <array>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace commands {

namespace {

using Json = nlohmann::json;

// (key the handler reads, alternative key)
using KeyPair = std::pair<std::string_view, std::string_view>;

constexpr std::array<KeyPair, 2> k_device_keys = {{{"plugin", "id"}, {"target", "track"}}};
// The reverse of the device table for "id" and "plugin", so the two tables cannot be merged.
constexpr std::array<KeyPair, 2> k_effect_keys = {{{"id", "plugin"}, {"target", "track"}}};
constexpr std::array<KeyPair, 1> k_track_keys = {{{"track", "target"}}};

std::optional<Json> renamed(const Json& args, std::span<const KeyPair> pairs) {
  if (!args.is_object()) return std::nullopt;
  std::optional<Json> copy;
  for (const auto& [canonical, alias] : pairs) {
    // Later pairs look at the copy once there is one, so they see earlier moves: {"id": 5,
    // "track": 2} becomes {"plugin": 5, "target": 2} with the device table.
    const Json& current = copy ? *copy : args;
    if (current.contains(canonical) || !current.contains(alias)) continue;
    if (!copy) copy = args;
    auto it = copy->find(alias);
    // Taken out before the erase, which destroys the member.
    Json value = std::move(*it);
    copy->erase(it);
    (*copy)[std::string(canonical)] = std::move(value);
  }
  return copy;
}

}  // namespace

std::optional<Json> device_keys(const Json& args) { return renamed(args, k_device_keys); }

std::optional<Json> effect_keys(const Json& args) { return renamed(args, k_effect_keys); }

std::optional<Json> track_keys(const Json& args) { return renamed(args, k_track_keys); }

bool quantize_is_elastic(const Json& args) {
  if (!args.is_object()) return true;
  auto it = args.find("mode");
  if (it == args.end() || !it->is_string()) return true;
  return it->get_ref<const std::string&>() != "slice";
}

}  // namespace commands
