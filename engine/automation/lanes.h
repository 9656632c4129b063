#pragma once
// Finding and making lanes, and the automation of a target ("master" or a track id). Lane
// keys are compared byte for byte. Engine thread, under the engine lock.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/automation.h"

namespace model {
struct Project;
}

namespace automation {

// The lane with `key`, appended (read on, not shown, no points) when there is none.
Lane& lane_or_new(Automation& a, std::string_view key);
Lane* lane_mut(Automation& a, std::string_view key) noexcept;
const Lane* lane(const Automation& a, std::string_view key) noexcept;

// "master" (exactly) is the master; otherwise the first track with that id; else null.
const Automation* of(const model::Project& project, std::string_view target) noexcept;
Automation* of_mut(model::Project& project, std::string_view target) noexcept;

// "fx:<plugin id>:<param>".
std::string fx_key(std::string_view plugin_id, std::string_view param);
// (plugin id, parameter name) of a device key: split at the first ':' after "fx:".
std::optional<std::pair<std::string_view, std::string_view>> split_fx(std::string_view key) noexcept;

// "read", "touch", "latch" or "write" in any letter case; nothing else (no blanks).
std::optional<Mode> parse_mode(std::string_view text);

}  // namespace automation
