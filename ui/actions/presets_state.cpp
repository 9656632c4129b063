/*
 * Keeps one record for the whole process and turns two kinds of status into progress text. A list
 * goes round in a fixed order: should_skip_list_fetch marks the plugin as requested, the caller
 * sends the request, store_list keeps the reply and lifts the mark, and cached_list hands out
 * copies. The public functions that touch the record take one non-recursive lock, so none of them
 * may call another while holding it. The two progress texts read only their argument.
 */
#include "ui/actions/presets_state.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace app::presets_ui {
namespace {

// The maps and sets are keyed by plugin; std::less<> lets them be searched with a string_view
// without building a string. Times are those passed in by the caller, not read here.
struct PresetsUiState {
  std::map<std::string, std::pair<Clock::time_point, nlohmann::json>, std::less<>> lists;
  std::set<std::string, std::less<>> requested;
  std::string query;
  std::optional<std::string> previewing;
  std::map<std::string, std::string, std::less<>> notes;
  std::optional<std::pair<Clock::time_point, nlohmann::json>> index_status;
  bool index_was_running = false;
  std::set<std::string, std::less<>> open_panels;
};

std::mutex g_lock;

// Call with g_lock held and keep the reference no longer than the lock.
PresetsUiState& state() {
  static PresetsUiState s;
  return s;
}

// A missing key, a value that is no number and a JSON value that is no object all read as 0; a
// fraction is cut, so 2.9 gives 2.
long long whole(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<long long>() : 0;
}

std::string text(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The check and the mark happen under one lock, so a second call before the reply is told to skip.
// A caller that gets false must see to it that store_list runs even on failure: until then, or a
// reset, each further call for this plugin returns true.
bool should_skip_list_fetch(std::string_view plugin, Clock::time_point now) {
  std::lock_guard lock(g_lock);
  PresetsUiState& s = state();
  if (s.requested.contains(plugin)) return true;
  // A list stored at 100 s is skipped up to just before 120 s; at 120 s its age is no longer below
  // the limit and it is fetched again.
  if (const auto it = s.lists.find(plugin); it != s.lists.end() && now - it->second.first < k_list_fresh)
    return true;
  s.requested.emplace(plugin);
  return false;
}

// A failure is stored like a list, with its own time, so it also holds back the next fetch for the
// fresh period and replaces an older good list.
void store_list(std::string_view plugin, const commands::CmdResult& result, Clock::time_point now) {
  std::lock_guard lock(g_lock);
  PresetsUiState& s = state();
  if (const auto it = s.requested.find(plugin); it != s.requested.end()) s.requested.erase(it);
  nlohmann::json reply = result ? *result : nlohmann::json{{"error", result.error()}};
  s.lists.insert_or_assign(std::string(plugin), std::pair{now, std::move(reply)});
}

// Returns a copy, which stays valid after the lock is released and the entry is replaced. It can
// be the error object of a failed fetch.
std::optional<nlohmann::json> cached_list(std::string_view plugin) {
  std::lock_guard lock(g_lock);
  const auto it = state().lists.find(plugin);
  if (it == state().lists.end()) return std::nullopt;
  return it->second.second;
}

// Zero stands for no list as well as for a clock reading before the fetch, so it does not prove
// that a list exists.
Clock::duration list_age(std::string_view plugin, Clock::time_point now) {
  std::lock_guard lock(g_lock);
  const auto it = state().lists.find(plugin);
  if (it == state().lists.end() || now < it->second.first) return Clock::duration::zero();
  return now - it->second.first;
}

// Leaves a request in flight marked; its reply will store a list again.
void drop_list(std::string_view plugin) {
  std::lock_guard lock(g_lock);
  if (const auto it = state().lists.find(plugin); it != state().lists.end()) state().lists.erase(it);
}

std::string query() {
  std::lock_guard lock(g_lock);
  return state().query;
}

void set_query(std::string text) {
  std::lock_guard lock(g_lock);
  state().query = std::move(text);
}

std::optional<std::string> previewing() {
  std::lock_guard lock(g_lock);
  return state().previewing;
}

void set_previewing(std::string id) {
  std::lock_guard lock(g_lock);
  state().previewing = std::move(id);
}

void clear_previewing() {
  std::lock_guard lock(g_lock);
  state().previewing.reset();
}

// With nothing auditioned this is false even for an empty id, as the optional is tested before its
// value.
bool is_previewing(std::string_view id) {
  std::lock_guard lock(g_lock);
  return state().previewing && *state().previewing == id;
}

std::optional<std::string> browse_note(std::string_view plugin) {
  std::lock_guard lock(g_lock);
  const auto it = state().notes.find(plugin);
  if (it == state().notes.end()) return std::nullopt;
  return it->second;
}

void set_browse_note(std::string_view plugin, std::string text) {
  std::lock_guard lock(g_lock);
  state().notes.insert_or_assign(std::string(plugin), std::move(text));
}

void remove_browse_note(std::string_view plugin) {
  std::lock_guard lock(g_lock);
  if (const auto it = state().notes.find(plugin); it != state().notes.end()) state().notes.erase(it);
}

// Reports an edge, not a state: calls with true, true, false, false return false, false, true,
// false. The call that sees the end uses it up, so a second poller would miss it.
bool index_run_ended(bool running_now) {
  std::lock_guard lock(g_lock);
  const bool ended = state().index_was_running && !running_now;
  state().index_was_running = running_now;
  return ended;
}

std::optional<nlohmann::json> poll_index_status(const std::function<std::optional<nlohmann::json>()>& read,
                                                Clock::time_point now) {
  {
    // This block ends before the read so that the lock is free while `read` runs.
    std::lock_guard lock(g_lock);
    const auto& kept = state().index_status;
    // A copy dated later than `now` counts as stale and is read anew.
    if (kept && now >= kept->first && now - kept->first <= std::chrono::milliseconds(250))
      return kept->second;
  }
  // Read outside the record's lock: the reader takes locks of its own.
  std::optional<nlohmann::json> fresh = read ? read() : std::nullopt;
  std::lock_guard lock(g_lock);
  // A read that gives nothing leaves the old copy with its old time, so the next call tries again
  // instead of waiting another 250 ms.
  if (fresh) state().index_status = std::make_pair(now, *fresh);
  if (state().index_status) return state().index_status->second;
  return std::nullopt;
}

bool panel_open(std::string_view plugin) {
  std::lock_guard lock(g_lock);
  return state().open_panels.contains(plugin);
}

void toggle_panel(std::string_view plugin) {
  std::lock_guard lock(g_lock);
  auto& open = state().open_panels;
  if (const auto it = open.find(plugin); it != open.end())
    open.erase(it);
  else
    open.emplace(plugin);
}

// The checks run from strongest to weakest: not running gives no text, a pause hides the counts,
// and counts need the listening phase and a total. For plugin "X" with 3 of 40 done at 1500 ms,
// the result is "Listening to X: 3 of 40 · 1.5 s each".
std::optional<std::string> index_progress_text(const nlohmann::json& status) {
  if (!status.is_object()) return std::nullopt;
  if (const auto it = status.find("running"); it == status.end() || *it != true) return std::nullopt;
  const std::string plugin = text(status, "plugin");
  if (const auto it = status.find("paused"); it != status.end() && *it == true)
    return "Describing sounds: paused while the song plays (" + plugin + ")";
  const long long total = whole(status, "presets_total");
  if (text(status, "phase") == "listening" && total > 0) {
    std::string out = "Listening to " + plugin + ": " + std::to_string(whole(status, "presets_done")) +
                      " of " + std::to_string(total);
    if (const long long ms = whole(status, "ms_per_preset"); ms > 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(ms) / 1000.0);
      out += std::string(" \u00b7 ") + buf + " s each";
    }
    return out;
  }
  // Also reached while listening when the total is still missing or 0.
  return "Checking " + plugin + "\u2026";
}

// The parameter hides the state() accessor here; the shared record is not read. Anything but an
// object is treated as an empty one and ends in the last text, with 0 s.
std::string browse_progress_text(const nlohmann::json& state) {
  const nlohmann::json o = state.is_object() ? state : nlohmann::json::object();
  std::string doing = text(o, "doing");
  const std::string seconds = std::to_string(whole(o, "seconds"));
  if (doing == "reading")
    return "Reading its browser: " + std::to_string(whole(o, "names")) + " names \u00b7 page " +
           std::to_string(whole(o, "page") + 1) + " \u00b7 " + seconds + " s";
  if (doing == "opening") return "Opening its window out of sight\u2026";
  // Strips repeated prefixes: "loading loading Foo" becomes "Trying Foo".
  if (doing.starts_with("loading")) {
    while (doing.starts_with("loading ")) doing.erase(0, 8);
    return "Trying " + doing;
  }
  return "Looking in its browser\u2026 " + seconds + " s";
}

// Also clears the request marks, so the next fetch check for any plugin returns false.
void reset_presets_state() {
  std::lock_guard lock(g_lock);
  state() = PresetsUiState{};
}

}  // namespace app::presets_ui
