#pragma once
// What the presets panel of a hosted plugin and the sounds browser share for the whole run:
// the cached "preset_list" replies per plugin, the search text, the auditioned preset, the
// last browse note per plugin, the indexer's last status and which presets sections are open;
// and the texts of the preset check and of reading a plugin's own browser. One record behind
// one lock; its users run on the interface thread, so the lock is never contended.

#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"

namespace app::presets_ui {

using Clock = std::chrono::steady_clock;

// A cached list stays fresh this long.
inline constexpr std::chrono::seconds k_list_fresh{20};

// True when the plugin's list is younger than 20 s (or the clock reads earlier than its fetch)
// or a request for it is in flight; otherwise marks it requested and returns false (the caller
// then sends "preset_list").
bool should_skip_list_fetch(std::string_view plugin, Clock::time_point now = Clock::now());
// Stores the reply (or {"error": text}) and ends the request.
void store_list(std::string_view plugin, const commands::CmdResult& result,
                Clock::time_point now = Clock::now());
std::optional<nlohmann::json> cached_list(std::string_view plugin);
Clock::duration list_age(std::string_view plugin, Clock::time_point now = Clock::now());
void drop_list(std::string_view plugin);

std::string query();
void set_query(std::string text);

std::optional<std::string> previewing();
void set_previewing(std::string id);
void clear_previewing();
bool is_previewing(std::string_view id);

std::optional<std::string> browse_note(std::string_view plugin);
void set_browse_note(std::string_view plugin, std::string text);
void remove_browse_note(std::string_view plugin);

// Remembers whether the indexer runs; true only when it ran before and now does not.
bool index_run_ended(bool running_now);
// The preset check's status: the copy kept when it is at most 250 ms old, else what `read`
// gives now (kept as the new copy), else the last copy, or none.
std::optional<nlohmann::json> poll_index_status(const std::function<std::optional<nlohmann::json>()>& read,
                                                Clock::time_point now = Clock::now());

// Whether the plugin's presets section is open in the inspector; toggles it.
bool panel_open(std::string_view plugin);
void toggle_panel(std::string_view plugin);

// The preset check's progress text, when it runs.
std::optional<std::string> index_progress_text(const nlohmann::json& status);
// The text of reading a plugin's own browser.
std::string browse_progress_text(const nlohmann::json& state);

// Forgets everything (tests).
void reset_presets_state();

}  // namespace app::presets_ui
