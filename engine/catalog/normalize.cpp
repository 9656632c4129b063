#include "engine/catalog/normalize.h"

#include <array>
#include <utility>

namespace commands {

namespace {

using Json = nlohmann::json;

// (canonical key, alias key)
using KeyPair = std::pair<std::string_view, std::string_view>;

struct Renames {
  std::string_view command;
  std::array<KeyPair, 2> pairs;
  std::size_t count;
};

constexpr Renames k_renames[] = {
    {"fx_set", {{{"plugin", "id"}, {"target", "track"}}}, 2},
    {"fx_params", {{{"plugin", "id"}, {"target", "track"}}}, 2},
    {"fx_remove", {{{"plugin", "id"}, {"target", "track"}}}, 2},
    {"fx_bypass", {{{"plugin", "id"}, {"target", "track"}}}, 2},
    // fx_effect reads the device under "id", unlike the other device commands.
    {"fx_effect", {{{"id", "plugin"}, {"target", "track"}}}, 2},
    // On track_set "name" is the new name, never the track.
    {"track_set", {{{"track", "target"}, {}}}, 1},
};

const Renames* renames_of(std::string_view command) {
  for (const Renames& r : k_renames) {
    if (r.command == command) return &r;
  }
  return nullptr;
}

}  // namespace

std::optional<Rewrite> normalize(std::string_view name, const Json& args) {
  const bool aliased = name == "fx_get";
  const std::string_view working = aliased ? std::string_view("fx_params") : name;
  if (!args.is_object()) return std::nullopt;

  const Renames* renames = renames_of(working);
  if (renames == nullptr) {
    if (!aliased) return std::nullopt;
    return Rewrite{std::string(working), args};
  }

  Json copy = args;
  bool changed = false;
  for (std::size_t i = 0; i < renames->count; ++i) {
    const auto [canonical, alias] = renames->pairs[i];
    if (copy.contains(canonical)) continue;  // the alias, if any, stays as it is
    auto it = copy.find(alias);
    if (it == copy.end()) continue;
    Json value = std::move(*it);
    copy.erase(it);
    copy[std::string(canonical)] = std::move(value);
    changed = true;
  }
  if (!changed && !aliased) return std::nullopt;
  return Rewrite{std::string(working), std::move(copy)};
}

bool quantize_is_elastic(const Json& args) {
  if (!args.is_object()) return true;
  auto it = args.find("mode");
  if (it == args.end() || !it->is_string()) return true;
  return it->get_ref<const std::string&>() != "slice";
}

}  // namespace commands

namespace engine {

namespace {

constexpr std::string_view k_tempo_commands[] = {
    "tempo_get",
    "tempo_set",
    "time_sig_set",
    "tempo_detect",
    "tempo_conform",
    "tempo_point_set",
    "tempo_point_remove",
    "tempo_map_from_audio",
    "clip_stretch",
    "clip_pitch",
    "clip_warp_set",
    "clip_warp_get",
    "clip_warp_auto",
    "clip_warp_quantize",
    "clip_warp_marker_add",
    "clip_warp_marker_move",
    "clip_warp_marker_remove",
    "clip_warp_transients",
};

}  // namespace

bool tempo_command_name(std::string_view name) {
  // Every listed name is 9 to 23 bytes long; most commands fail here without a comparison.
  if (name.size() < 9 || name.size() > 23) return false;
  for (std::string_view n : k_tempo_commands) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace engine
