/*
 * Keeps one run's usage facts behind a single mutex and decides which of them become analytics
 * events. Recorders change the state in a short locked block, leave it, and only then go through
 * record_usage_event, which hands the event to a running client or buffers it. The frame loop and
 * command counting feed the flags and track count that end_usage_session sums up at quit.
 */
#include "engine/usage/usage_state.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "engine/analytics/client.h"
#include "engine/analytics_insight/error_kind.h"

namespace ta = analytics;

namespace usage {
namespace {

constexpr std::size_t k_pending_cap = 24;

struct UsageState {
  std::vector<std::string> steps_done;
  std::vector<ta::Event> pending_events;
  // std::less<> lets note_error_shown look up a string_view without building a string.
  std::map<std::string, double, std::less<>> error_last_report;
  std::optional<std::string> audio_device_key;
  std::uint64_t track_count = 0;
  bool audio_device_reported = false;
  bool first_sound_flag = false;
  bool did_play = false, did_record = false, did_export = false;
  bool buffering = false;
};

struct Shared {
  std::mutex lock;
  UsageState state;
};

// Built on first use, which C++ makes safe across threads. The mutex is not recursive: a function
// that locks it must not be called while it is held.
Shared& shared() {
  static Shared s;
  return s;
}

std::chrono::steady_clock::time_point launch() {
  static const auto at = std::chrono::steady_clock::now();
  return at;
}

// The client when it exists and records.
ta::Client* running_client() {
  ta::Client* c = ta::global_client();
  return c != nullptr && c->enabled() && c->running() ? c : nullptr;
}

// Reads the state without locking, so the caller must hold the lock.
bool has_step(const UsageState& s, std::string_view word) {
  return std::find(s.steps_done.begin(), s.steps_done.end(), word) != s.steps_done.end();
}

}  // namespace

void mark_launch() { (void)launch(); }

double seconds_since_launch() {
  const auto d = std::chrono::steady_clock::now() - launch();
  // If this call is the first to use launch(), the clock may be read before the launch instant is
  // set; the tiny negative difference then becomes 0.
  return d.count() < 0 ? 0.0 : std::chrono::duration<double>(d).count();
}

void set_buffering(bool on) {
  std::lock_guard hold(shared().lock);
  shared().state.buffering = on;
}

void record_usage_event(ta::Event event) {
  if (ta::Client* c = running_client()) {
    c->track(std::move(event));
    return;
  }
  std::lock_guard hold(shared().lock);
  UsageState& s = shared().state;
  // A full buffer keeps the earliest 24 events and drops the later ones.
  if (s.buffering && s.pending_events.size() < k_pending_cap) s.pending_events.push_back(std::move(event));
}

void flush_usage_events() {
  std::vector<ta::Event> events;
  {
    std::lock_guard hold(shared().lock);
    // Swapping the list out keeps the lock short and lets track() run without it. Events taken
    // here are not put back, so call this once the client exists.
    events.swap(shared().state.pending_events);
  }
  ta::Client* c = ta::global_client();
  if (c == nullptr) return;
  for (ta::Event& e : events) c->track(std::move(e));
}

void note_onboarding_step(std::string_view word) {
  {
    std::lock_guard hold(shared().lock);
    UsageState& s = shared().state;
    if (has_step(s, word)) return;
    s.steps_done.emplace_back(word);
  }
  record_usage_event(ta::events::OnboardingStep{std::string(word)});
}

bool note_beat_started(std::optional<std::string_view> kit) {
  {
    std::lock_guard hold(shared().lock);
    UsageState& s = shared().state;
    // Shares its list with note_onboarding_step, so the word "beat_started" noted there counts as
    // done here too.
    if (has_step(s, "beat_started")) return false;
    s.steps_done.emplace_back("beat_started");
  }
  record_usage_event(ta::events::BeatStarted{std::string(kit.value_or(""))});
  return true;
}

void note_error_shown(std::string_view text, std::optional<double> now_given) {
  const std::string_view kind = analytics::insight::error_kind_of(text);
  const double now = now_given.value_or(seconds_since_launch());
  {
    std::lock_guard hold(shared().lock);
    UsageState& s = shared().state;
    auto it = s.error_last_report.find(kind);
    // The far past stands for "not yet reported", so a kind's first error passes. After a report
    // at 10 s, one at 50 s is held back and one at 70 s goes out; a held-back error does not
    // restart the minute.
    const double last = it == s.error_last_report.end() ? -1e9 : it->second;
    if (now - last < 60.0) return;
    s.error_last_report[std::string(kind)] = now;
  }
  record_usage_event(ta::events::ErrorShown{std::string(kind)});
}

FrameFirsts note_frame_activity(std::uint64_t tracks, bool playing, bool recording, bool heard,
                                bool audible) {
  std::lock_guard hold(shared().lock);
  UsageState& s = shared().state;
  s.track_count = tracks;
  s.did_play = s.did_play || playing;
  s.did_record = s.did_record || recording;
  FrameFirsts f;
  // Must be worked out before the flag is set on the next line, or it would never be true.
  f.first_sound = heard && !s.first_sound_flag;
  s.first_sound_flag = s.first_sound_flag || heard;
  // Not recorded here: it stays true for each audible frame until "first_play" is noted through
  // note_onboarding_step.
  f.first_play = audible && !has_step(s, "first_play");
  return f;
}

std::pair<bool, bool> note_audio_device_key(std::string_view text) {
  std::lock_guard hold(shared().lock);
  UsageState& s = shared().state;
  // Taken before the flag changes. A first text gives {true, true}, the same text again {false,
  // false}, a different one {true, false}.
  const bool first = !s.audio_device_reported;
  if (s.audio_device_key && *s.audio_device_key == text) return {false, first};
  s.audio_device_key = std::string(text);
  s.audio_device_reported = true;
  return {true, first};
}

void note_did_export() {
  std::lock_guard hold(shared().lock);
  shared().state.did_export = true;
}

void note_did_record() {
  std::lock_guard hold(shared().lock);
  shared().state.did_record = true;
}

void track_project_created(std::uint64_t tracks) {
  if (ta::Client* c = running_client()) c->track(ta::events::ProjectCreated{tracks});
}

void track_project_opened(std::uint64_t tracks) {
  if (ta::Client* c = running_client()) c->track(ta::events::ProjectOpened{tracks});
}

void track_usage_event(ta::FeatureKind kind) {
  if (ta::Client* c = running_client()) c->track(ta::events::FeatureUsed{{kind, {}}, ta::Via::Ui});
}

void track_update_event(ta::UpdateKind kind) {
  if (ta::Client* c = ta::global_client()) c->track(ta::events::Update{std::move(kind)});
}

void end_usage_session(std::optional<double> now_given) {
  analytics::insight::SessionSummary summary;
  {
    // The figures are copied under the lock, so that track() and the shutdown wait run without it.
    std::lock_guard hold(shared().lock);
    const UsageState& s = shared().state;
    summary.tracks = s.track_count;
    summary.did_play = s.did_play;
    summary.did_record = s.did_record;
    summary.did_export = s.did_export;
  }
  // A time before launch counts as 0; 90 s gives 1.5 minutes.
  summary.minutes = std::max(0.0, now_given.value_or(seconds_since_launch())) / 60.0;
  ta::Client* c = ta::global_client();
  if (c == nullptr) return;
  c->track(ta::events::SessionEnd{summary});
  // Comes after track(), so that the summary is already with the client when it shuts down.
  c->shutdown(std::chrono::milliseconds(1500));
}

void reset_usage_state() {
  std::lock_guard hold(shared().lock);
  // Also clears the buffered events and turns buffering off; the launch instant stays, as it lives
  // outside this state.
  shared().state = UsageState{};
}

}  // namespace usage
