/*
 * Looks up and creates automation lanes by key, resolves a target to its automation, and works out
 * which device parameters the lanes drive at a given time. Lookups are linear scans in which the
 * first match wins. The pointers, references and string views handed out refer to the caller's own
 * data, so they hold only until that data changes. overlay ties the pieces together: split_fx
 * picks the device out of a lane key and value_at gives the lane's level.
 */
#include "engine/automation/lanes.h"

#include "engine/automation/points.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"

namespace automation {

Lane* lane_mut(Automation& a, std::string_view key) noexcept {
  for (Lane& l : a.lanes) {
    if (l.param == key) return &l;
  }
  return nullptr;
}

const Lane* lane(const Automation& a, std::string_view key) noexcept {
  for (const Lane& l : a.lanes) {
    if (l.param == key) return &l;
  }
  return nullptr;
}

Lane& lane_or_new(Automation& a, std::string_view key) {
  if (Lane* l = lane_mut(a, key)) return *l;
  Lane fresh;
  fresh.param = std::string(key);
  a.lanes.push_back(std::move(fresh));
  return a.lanes.back();
}

const model::Track* track_of(const model::Project& project, std::string_view id,
                             const TrackFinder* finder) noexcept {
  if (finder != nullptr) {
    if (const std::optional<std::size_t> at = finder->position(id);
        at && *at < project.tracks.size() && project.tracks[*at].id == id)
      return &project.tracks[*at];
  }
  for (const auto& t : project.tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

const Automation* of(const model::Project& project, std::string_view target,
                     const TrackFinder* finder) noexcept {
  if (target == "master") return &project.master.automation;
  const model::Track* t = track_of(project, target, finder);
  return t != nullptr ? &t->automation : nullptr;
}

Automation* of_mut(model::Project& project, std::string_view target, const TrackFinder* finder) noexcept {
  // The project arrives non-const, so casting away the const added by of() is allowed.
  return const_cast<Automation*>(of(project, target, finder));
}

std::string fx_key(std::string_view plugin_id, std::string_view param) {
  std::string key = "fx:";
  key.append(plugin_id).append(":").append(param);
  return key;
}

std::optional<std::pair<std::string_view, std::string_view>> split_fx(std::string_view key) noexcept {
  if (!key.starts_with("fx:")) return std::nullopt;
  const std::string_view rest = key.substr(3);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Later colons stay in the parameter name: "fx:a1:band:gain" gives "a1" and "band:gain".
  return std::pair{rest.substr(0, colon), rest.substr(colon + 1)};
}

std::optional<dsp::ParamMap> overlay(const Automation& automation, const model::Plugin& device,
                                     double seconds) {
  std::optional<dsp::ParamMap> out;
  for (const Lane& lane : automation.lanes) {
    if (!lane.read || lane.points.empty()) continue;
    const auto split = split_fx(lane.param);
    if (!split || split->first != device.id) continue;
    const auto v = value_at(lane.points, seconds);
    if (!v) continue;
    // The map is copied only once a lane drives the device; if two lanes name the same parameter,
    // the later one wins.
    if (!out) out = device.params;
    out->insert_or_assign(std::string(split->second), *v);
  }
  return out;
}

std::optional<Mode> parse_mode(std::string_view text) {
  const std::string lower = util::unicode_lower(text);
  for (std::size_t i = 0; i < k_mode_names.size(); ++i) {
    // The cast needs k_mode_names in the same order as the Mode values.
    if (lower == k_mode_names[i]) return static_cast<Mode>(i);
  }
  return std::nullopt;
}

}  // namespace automation
