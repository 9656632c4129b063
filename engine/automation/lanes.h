#pragma once
// Finding and making lanes, and the automation of a target ("master" or a track id). Lane
// keys are compared byte for byte. Engine thread, under the engine lock.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/automation.h"
#include "engine/model/param_map.h"

namespace model {
struct Plugin;
struct Project;
struct Track;
}  // namespace model

namespace automation {

// The lane with `key`, appended (read on, not shown, no points) when there is none.
Lane& lane_or_new(Automation& a, std::string_view key);
Lane* lane_mut(Automation& a, std::string_view key) noexcept;
const Lane* lane(const Automation& a, std::string_view key) noexcept;

// Where a caller's index places the track with an id, to spare a scan of every track. An
// answer is used only while a track with exactly that id stands there; none, or one that no
// longer holds, and the project is scanned.
class TrackFinder {
 public:
  virtual std::optional<std::size_t> position(std::string_view id) const noexcept = 0;

 protected:
  ~TrackFinder() = default;
};

// The track with exactly this id (where `finder` places it, when it stands there; else the
// first in project order); else null.
const model::Track* track_of(const model::Project& project, std::string_view id,
                             const TrackFinder* finder = nullptr) noexcept;

// "master" (exactly) is the master; otherwise the track with that id, as `track_of` finds it;
// else null.
const Automation* of(const model::Project& project, std::string_view target,
                     const TrackFinder* finder = nullptr) noexcept;
Automation* of_mut(model::Project& project, std::string_view target,
                   const TrackFinder* finder = nullptr) noexcept;

// "fx:<plugin id>:<param>".
std::string fx_key(std::string_view plugin_id, std::string_view param);
// (plugin id, parameter name) of a device key: split at the first ':' after "fx:".
std::optional<std::pair<std::string_view, std::string_view>> split_fx(std::string_view key) noexcept;

// A copy of the device's parameters with every one a read lane of `automation` drives at its
// lane value at `seconds` (a parameter the stored map lacks is added, as the device plays it);
// none when no such lane drives the device.
std::optional<dsp::ParamMap> overlay(const Automation& automation, const model::Plugin& device,
                                     double seconds);

// "read", "touch", "latch" or "write" in any letter case; nothing else (no blanks).
std::optional<Mode> parse_mode(std::string_view text);

}  // namespace automation
