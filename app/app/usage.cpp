/*
 * Collects facts about one run behind a single mutex and turns some of them into usage events. The
 * noting functions test and update the state under the lock, leave that scope, and then call
 * record_usage_event where an event is due, since it takes the same lock. Facts that span the run
 * wait in the state until end_usage_session writes them out. Getters return copies, so a caller
 * holds nothing that the lock still has to guard.
 */
#include "app/app/usage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>

#include "app/app/consent.h"

namespace app::app {
namespace {

constexpr std::size_t k_event_limit = 256;
constexpr double k_error_interval = 60.0;  // seconds between two events of one error kind

// The mutex is not recursive, so code that holds it must not call another function here that locks
// it. A field added here also needs a line in reset_usage_state, or its value outlives the reset.
struct UsageState {
  std::mutex lock;
  std::deque<UsageEvent> events;
  std::optional<std::string> audio_key;
  std::set<std::string> steps;
  std::optional<double> first_sound_at;
  bool played = false;
  bool recorded = false;
  std::size_t tracks = 0;
  std::map<std::string, double> errors;  // kind -> frame time of its last event
  int scale_percent = -1;
  int monitor_width = -1;
  std::optional<PendingProject> pending;
  std::optional<int> loading;
  std::optional<KitAssignment> kit;
  std::optional<std::string> hint;
  std::optional<panels::Rect> hint_target;
};

UsageState& state() {
  static UsageState s;
  return s;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, so the byte goes through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool has_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&text](const char* w) { return text.find(w) != std::string::npos; });
}

}  // namespace

void record_usage_event(UsageEvent event) {
  // Sharing is tested as the event arrives: one that comes while it is off is dropped, not queued
  // for later.
  if (!consent().sharing) return;
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.events.push_back(std::move(event));
  while (s.events.size() > k_event_limit) s.events.pop_front();
}

std::vector<UsageEvent> usage_events() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  return {s.events.begin(), s.events.end()};
}

bool note_project_key(const std::string& key, bool* first) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  // Read before the key is stored, because afterwards the optional has a value and no longer tells
  // a first key from a changed one.
  if (first != nullptr) *first = !s.audio_key.has_value();
  if (s.audio_key == key) return false;
  s.audio_key = key;
  return true;
}

ActivityNote note_frame_activity(const FrameActivity& a, double now) {
  ActivityNote note;
  {
    UsageState& s = state();
    std::lock_guard hold(s.lock);
    s.tracks = a.tracks;
    // Until a reset, recorded and played go from false to true and stay there, while tracks is
    // overwritten by every frame.
    s.recorded = s.recorded || a.recording;
    if (a.sound_heard && !s.first_sound_at) {
      s.first_sound_at = now;
      note.first_sound = true;
    }
    if (a.playing && !s.played) {
      s.played = true;
      note.first_play = true;
    }
  }
  if (note.first_sound)
    record_usage_event({"first_sound", {{"seconds", fmt::format("{:.1f}", std::max(0.0, now))}}});
  return note;
}

bool note_onboarding_step(const std::string& step) {
  {
    UsageState& s = state();
    std::lock_guard hold(s.lock);
    // insert reports whether the step was new, so test and mark are one action under the lock, and
    // two threads noting the same step get one true between them.
    if (!s.steps.insert(step).second) return false;
  }
  record_usage_event({"onboarding", {{"step", step}}});
  return true;
}

bool note_error_shown(const std::string& text, double now) {
  // The kind of an error is its text up to the first colon: "export failed: disk full" and
  // "export failed: no space" are one kind.
  std::string kind = lower(text.substr(0, text.find(':')));
  // A text without a colon counts whole, up to 60 bytes.
  if (kind.size() > 60) kind.resize(60);
  {
    UsageState& s = state();
    std::lock_guard hold(s.lock);
    auto it = s.errors.find(kind);
    // With a kind last recorded at 10 s, a repeat at 40 s is refused and one at 70 s passes, as 60
    // is not below the interval. A refused repeat leaves the stored time alone, so steady repeats
    // cannot postpone the next event.
    if (it != s.errors.end() && now - it->second < k_error_interval) return false;
    s.errors[kind] = now;
  }
  record_usage_event({"error_shown", {{"kind", kind}}});
  return true;
}

bool note_beat_started(const std::string& track, const std::optional<std::string>& second) {
  UsageEvent event{"onboarding", {{"step", "beat_started"}, {"track", track}}};
  if (second) event.props["second"] = *second;
  {
    UsageState& s = state();
    std::lock_guard hold(s.lock);
    // Shares its set with note_onboarding_step, so the step counts once whichever marks it first.
    // A repeat returns before the hint is touched.
    if (!s.steps.insert("beat_started").second) return false;
    s.hint = "Press Space to hear your beat";
  }
  record_usage_event(std::move(event));
  return true;
}

void end_usage_session(double now) {
  UsageEvent event{"session_end", {}};
  {
    UsageState& s = state();
    std::lock_guard hold(s.lock);
    // A now of 90 gives minutes "1.5", and a negative one gives "0.0".
    event.props = {{"minutes", fmt::format("{:.1f}", std::max(0.0, now) / 60.0)},
                   {"tracks", std::to_string(s.tracks)},
                   {"played", s.played ? "true" : "false"},
                   {"recorded", s.recorded ? "true" : "false"}};
  }
  record_usage_event(std::move(event));
}

bool note_screen(int scale_percent, int monitor_width) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  // Both stored values start at -1, so a first report of real sizes counts as a change.
  if (s.scale_percent == scale_percent && s.monitor_width == monitor_width) return false;
  s.scale_percent = scale_percent;
  s.monitor_width = monitor_width;
  return true;
}

std::string audio_error_kind(const std::string& problem) {
  if (problem.empty()) return "none";
  const std::string t = lower(problem);
  // The first match wins: "Device not found: bad format" has words of two kinds and gives
  // "no_device".
  if (has_any(t, {"no audio output device", "no output device", "no device", "not found"}))
    return "no_device";
  if (has_any(t, {"permission", "denied", "not allowed"})) return "permission";
  if (has_any(t, {"busy", "in use", "unavailable"})) return "device_busy";
  if (has_any(t, {"sample rate", "format", "buffer size", "channels"})) return "format";
  if (has_any(t, {"timeout", "timed out"})) return "timeout";
  return "other";
}

bool audio_problem_is_input(const std::string& problem) {
  const std::string t = lower(problem);
  return has_any(t, {"input", "microphone"}) && !has_any(t, {"output"});
}

void set_pending_project(std::optional<PendingProject> pending) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.pending = std::move(pending);
  // Clearing the project clears its loading percent too; storing a new project leaves the percent
  // as it is.
  if (!s.pending) s.loading.reset();
}

std::optional<PendingProject> pending_project() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  return s.pending;
}

void set_loading_percent(std::optional<int> percent) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.loading = percent;
}

std::optional<int> loading_percent() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  return s.loading;
}

std::optional<int> kit_progress(std::uint64_t loaded, std::uint64_t total) {
  if (total == 0) return std::nullopt;
  // 50 of 200 gives 25 and 2 of 3 gives 66. A full load gives 99, because of the cap.
  const double pct = static_cast<double>(loaded) / static_cast<double>(total) * 100.0;
  return static_cast<int>(std::floor(std::min(pct, 99.0)));
}

void set_kit_assignment(std::optional<KitAssignment> assignment) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.kit = std::move(assignment);
}

std::optional<KitAssignment> kit_assignment() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  return s.kit;
}

void set_coach_hint(std::optional<std::string> text) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.hint = std::move(text);
}

std::optional<std::string> coach_hint() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  return s.hint;
}

void set_coach_target(std::optional<panels::Rect> rect) {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.hint_target = rect;
}

std::optional<panels::Rect> coach_target() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  return s.hint_target;
}

void reset_usage_state() {
  UsageState& s = state();
  std::lock_guard hold(s.lock);
  s.events.clear();
  s.audio_key.reset();
  s.steps.clear();
  s.first_sound_at.reset();
  s.played = s.recorded = false;
  s.tracks = 0;
  s.errors.clear();
  s.scale_percent = s.monitor_width = -1;
  s.pending.reset();
  s.loading.reset();
  s.kit.reset();
  s.hint.reset();
  s.hint_target.reset();
}

}  // namespace app::app
