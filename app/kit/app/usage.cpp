/*
 * Turns what the window sees (device reports, frame activity, picks, screen changes) into usage
 * events and keeps the first-run notes that the views read back. A recorder builds a typed event
 * and hands it to the usage record; some first ask the notes or that record whether this one is a
 * repeat. The note accessors copy values in and out under the notes' mutex, so a caller holds a
 * snapshot, not a reference into shared state. Where an operation both changes notes and reports,
 * its lock sits in an inner block that closes before the report.
 */
#include "app/kit/app/usage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

#include "engine/analytics/client.h"
#include "engine/analytics/event.h"
#include "engine/analytics_insight/context.h"
#include "engine/util/ascii.h"

namespace app::app {
namespace {

namespace ta = analytics;

// Plain, case-sensitive substring search: callers lower the text first, and a word also matches
// inside a longer one ("input" in "inputs").
bool has_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&text](const char* w) { return text.find(w) != std::string::npos; });
}

// A missing key and an empty value look the same to callers.
std::string word_of(const std::map<std::string, std::string>& words, const char* key) {
  const auto it = words.find(key);
  return it == words.end() ? std::string() : it->second;
}

// A whole number of the identity, 0 when it is none.
std::uint32_t count_of(const std::string& text) {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check refuses trailing text: "48000" gives 48000, while "48000 Hz", "-1", an empty
  // text and a number beyond 32 bits give 0.
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

}  // namespace

void record_audio_device(const std::map<std::string, std::string>& identity) {
  analytics::insight::AudioDevice d;
  d.error_kind = word_of(identity, "error");
  // The result below rests on this word, so a missing or empty error counts as success.
  if (d.error_kind.empty()) d.error_kind = "none";
  d.result = d.error_kind == "none" ? analytics::insight::DeviceResult::Ok
                                    : analytics::insight::DeviceResult::Failed;
  d.driver = word_of(identity, "driver");
  d.sample_rate = count_of(word_of(identity, "sample_rate"));
  d.buffer = count_of(word_of(identity, "buffer_size"));
  // Only the presence of an input is reported, not its name.
  d.has_input = !word_of(identity, "input").empty();
  d.when = word_of(identity, "phase");
  usage::record_usage_event(ta::events::AudioDevice{std::move(d)});
}

bool note_project_key(const std::string& key, bool* first) {
  const auto [changed, first_report] = usage::note_audio_device_key(key);
  // Written on each call that passes `first`, also when the key has not changed.
  if (first != nullptr) *first = first_report;
  return changed;
}

ActivityNote note_frame_activity(const FrameActivity& a, double now) {
  // The last argument joins playing and sound_heard, so sound heard while the transport is stopped
  // is not passed on as heard playback.
  const usage::FrameFirsts firsts =
      usage::note_frame_activity(a.tracks, a.playing, a.recording, a.sound_heard, a.playing && a.sound_heard);
  if (firsts.first_sound) usage::record_usage_event(ta::events::FirstSound{std::max(0.0, now)});
  return {firsts.first_sound, firsts.first_play};
}

void note_sample_opened(FirstRunNotes& notes) {
  set_coach_hint(notes, "Press Space (or Play) to hear the sample session");
}

bool note_beat_started(FirstRunNotes& notes, const std::string& track,
                       const std::optional<std::string>& kit) {
  {
    // Hint and kit change under one hold of the lock. A beat without a kit also drops a kit still
    // waiting from an earlier beat.
    std::lock_guard hold(notes.lock);
    notes.hint = "Press Space to hear your beat";
    // The frame loop puts the kit on the drum track once its download is done.
    if (kit)
      notes.kit = KitAssignment{track, *kit, ""};
    else
      notes.kit.reset();
  }
  // The track stays on this machine: only the step and the kit's id are sent.
  return usage::note_beat_started(kit ? std::optional<std::string_view>(*kit) : std::nullopt);
}

void skip_next_sound_use(FirstRunNotes& notes, bool skip) {
  std::lock_guard hold(notes.lock);
  notes.skip_sound_use = skip;
}

void track_sound_use(FirstRunNotes& notes, std::string_view kind) {
  {
    std::lock_guard hold(notes.lock);
    // Read and clear are one step under the lock, so one request swallows one add: the next add is
    // counted again, even if the skip was asked for twice.
    if (std::exchange(notes.skip_sound_use, false)) return;
  }
  usage::record_usage_event(ta::events::FeatureUsed{
      {ta::FeatureKind::SoundBrowserAdd, ta::sound_kind_from_name(kind)}, ta::Via::Ui});
}

void track_picker_use(bool hosted) {
  usage::record_usage_event(ta::events::FeatureUsed{
      {ta::FeatureKind::PluginPickerUsed, hosted ? ta::DeviceSource::Hosted : ta::DeviceSource::Builtin},
      ta::Via::Ui});
}

bool note_screen(FirstRunNotes& notes, float scale, float monitor_width) {
  {
    // Whole numbers, so the jitter of a fractional scale or width is no new report.
    const auto whole = [](double v) {
      // Truncates toward zero. NaN and infinity become 0 and the clamp keeps huge values in range,
      // since casting them directly would be undefined.
      return std::isfinite(v) ? static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15)) : std::int64_t{0};
    };
    // A scale of 1.5 and one of 1.504 both give 150, so moving between them reports nothing.
    const std::int64_t percent = whole(static_cast<double>(scale) * 100.0);
    const std::int64_t width = whole(monitor_width);
    std::lock_guard hold(notes.lock);
    // An empty optional equals no number, so the first call of a run gets past this test whatever
    // its values.
    if (notes.scale_percent == percent && notes.monitor_width == width) return false;
    notes.scale_percent = percent;
    notes.monitor_width = width;
  }
  // Passes the values uncut; drift smaller than a whole step reaches the events only with the next
  // change that counts.
  analytics::insight::set_screen(scale, monitor_width);
  if (analytics::Client* client = analytics::global_client()) client->refresh_crash_context();
  return true;
}

bool audio_problem_is_input(const std::string& problem) {
  const std::string t = util::ascii_lower(problem);
  // A text naming both sides counts as an output problem: "Microphone access denied" is true,
  // "input and output differ" is false.
  return has_any(t, {"input", "microphone"}) && !has_any(t, {"output"});
}

void set_pending_project(FirstRunNotes& notes, std::optional<PendingProject> pending) {
  std::lock_guard hold(notes.lock);
  notes.pending = std::move(pending);
  // The percent belongs to the waiting project and goes with it; replacing one project by another
  // keeps the percent until it is set again.
  if (!notes.pending) notes.loading.reset();
}

std::optional<PendingProject> pending_project(FirstRunNotes& notes) {
  std::lock_guard hold(notes.lock);
  return notes.pending;
}

void set_loading_percent(FirstRunNotes& notes, std::optional<int> percent) {
  std::lock_guard hold(notes.lock);
  notes.loading = percent;
}

std::optional<int> loading_percent(FirstRunNotes& notes) {
  std::lock_guard hold(notes.lock);
  return notes.loading;
}

std::optional<int> kit_progress(std::uint64_t loaded, std::uint64_t total) {
  if (total == 0) return std::nullopt;
  const double pct = static_cast<double>(loaded) / static_cast<double>(total) * 100.0;
  // 1 of 3 gives 33; 995 of 1000 and a complete load both give 99, so the percent alone never says
  // that loading is done.
  return static_cast<int>(std::floor(std::min(pct, 99.0)));
}

void set_kit_assignment(FirstRunNotes& notes, std::optional<KitAssignment> assignment) {
  std::lock_guard hold(notes.lock);
  notes.kit = std::move(assignment);
}

// Reading does not use up the assignment: it stays until set_kit_assignment or a new starter beat
// replaces it.
std::optional<KitAssignment> pending_kit(FirstRunNotes& notes) {
  std::lock_guard hold(notes.lock);
  return notes.kit;
}

void set_coach_hint(FirstRunNotes& notes, std::optional<std::string> text) {
  std::lock_guard hold(notes.lock);
  notes.hint = std::move(text);
}

std::optional<std::string> coach_hint(FirstRunNotes& notes) {
  std::lock_guard hold(notes.lock);
  return notes.hint;
}

void set_coach_target(FirstRunNotes& notes, std::optional<panels::Rect> rect) {
  std::lock_guard hold(notes.lock);
  notes.play_button_rect = rect;
}

std::optional<panels::Rect> coach_target(FirstRunNotes& notes) {
  std::lock_guard hold(notes.lock);
  return notes.play_button_rect;
}

}  // namespace app::app
