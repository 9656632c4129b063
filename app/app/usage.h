#pragma once
// The process-wide usage and onboarding state: which first-run steps this run has passed, when
// the first sound was heard, the starter project waiting for its drum kit, the kit waiting for
// its track, the play coach's hint, and the usage events of the run.
//
// One mutex guards it; every operation takes it for its own work only and never holds it
// across a call into the engine or the toolkit. Any thread (the frame loop, reply closures,
// background jobs). Nothing is saved: every flag lives for one run.
//
// Usage events are kept in memory only, and only while the user has agreed to share usage data
// (app/app/consent.h). This build has no analytics service: nothing leaves the process.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panels/geometry.h"

namespace app::app {

struct UsageEvent {
  std::string name;  // "audio_device", "first_sound", "onboarding", "error_shown", "feature_use", ...
  std::map<std::string, std::string> props;
  bool operator==(const UsageEvent&) const = default;
};

// What one frame did, for the first-sound and first-play notes.
struct FrameActivity {
  std::size_t tracks = 0;
  bool playing = false;
  bool recording = false;
  bool sound_heard = false;
};
struct ActivityNote {
  bool first_sound = false;  // the first frame of the run that was heard
  bool first_play = false;   // the first frame of the run that played
};

// A project folder the first run wants opened once its drum kit is ready.
struct PendingProject {
  std::string folder;
  double asked_at = 0;  // frame time
};
// A kit to put on a drum track once loaded; an empty track means the first drum track of the
// project open then. With a folder, it waits until the project open is the one in that folder.
struct KitAssignment {
  std::string track;
  std::string kit;
  std::string folder;
};

// Records `event` when usage sharing is on; otherwise drops it.
void record_usage_event(UsageEvent event);
// The events kept in this run, oldest first (at most the newest 256).
std::vector<UsageEvent> usage_events();

// Stores the audio identity `key`; true when it differs from the stored one. `first` is set
// to whether this is the first identity of the run.
bool note_project_key(const std::string& key, bool* first = nullptr);
// Merges one frame's activity at frame time `now`; says which firsts it brought. The first
// sound records a "first_sound" event with the seconds since launch (frame time 0).
ActivityNote note_frame_activity(const FrameActivity& activity, double now);
// Records an onboarding step once per run; true the first time (with its event).
bool note_onboarding_step(const std::string& step);
// Notes that an error text was shown: one "error_shown" event per error kind per 60 s of frame
// time; true when the event was recorded.
bool note_error_shown(const std::string& text, double now);
// The first beat of a first run: records "beat_started" and sets the coach's hint "Press Space
// to hear your beat"; true when the step is new.
bool note_beat_started(const std::string& track, const std::optional<std::string>& second);
// Records the end of the session (minutes since launch, track count and what the user did).
void end_usage_session(double now);

// Screen report: true when the scale (pixels per point × 100, truncated) or monitor width
// changed since the last report (then both are stored).
bool note_screen(int scale_percent, int monitor_width);

// The short word for an audio problem text: "none" (empty), "no_device", "permission",
// "device_busy", "format", "timeout" or "other".
std::string audio_error_kind(const std::string& problem);
// Whether an audio problem concerns the input (the microphone) rather than the output.
bool audio_problem_is_input(const std::string& problem);

// The starter project.
void set_pending_project(std::optional<PendingProject> pending);
std::optional<PendingProject> pending_project();
void set_loading_percent(std::optional<int> percent);
std::optional<int> loading_percent();
// The kit loading percent the first-run card shows: min(loaded ÷ total × 100, 99), truncated;
// none when the total is not known.
std::optional<int> kit_progress(std::uint64_t loaded, std::uint64_t total);

// The kit waiting for its track.
void set_kit_assignment(std::optional<KitAssignment> assignment);
std::optional<KitAssignment> kit_assignment();

// The play coach: its hint text and the rectangle of the control it points at.
void set_coach_hint(std::optional<std::string> text);
std::optional<std::string> coach_hint();
void set_coach_target(std::optional<panels::Rect> rect);
std::optional<panels::Rect> coach_target();

// Forgets everything (tests).
void reset_usage_state();

}  // namespace app::app
