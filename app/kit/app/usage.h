#pragma once
// The window's side of usage and onboarding: the recorders the views call hand their events to
// the process-wide analytics client through the usage record of engine/usage (events recorded
// before the sharing choice wait there, onboarding steps go out once per run, shown errors once
// per kind a minute, every command the window sends is counted), and beside them the first-run
// notes only the window needs (`FirstRunNotes`, one per application in the views' shared
// record): the starter project waiting for its drum kit, the kit waiting for its track, the
// play coach's hint and the last screen report.
//
// The notes' own mutex guards them; every operation takes it for its own work only and never
// holds it across a call into the engine, the toolkit or the analytics client. Nothing is saved:
// every flag lives for one run.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/analytics_insight/error_kind.h"
#include "engine/usage/command_use.h"
#include "engine/usage/usage_state.h"
#include "panels/geometry.h"

namespace app::app {

// The recorders, as the views and the frame loop call them. Their clock is the seconds since
// launch (the program's start, not the window's first frame); tests may give their own times.
using analytics::insight::audio_error_kind;
using usage::count_command_use;
using usage::end_usage_session;
using usage::flush_usage_events;
using usage::note_error_shown;
using usage::note_onboarding_step;
using usage::record_usage_event;
using usage::seconds_since_launch;
// Forgets the usage record's run (tests).
using usage::reset_usage_state;
using usage::track_project_created;
using usage::track_project_opened;
using usage::track_usage_event;

// What one frame did, for the first-sound and first-play notes.
struct FrameActivity {
  std::size_t tracks = 0;
  bool playing = false;
  bool recording = false;
  bool sound_heard = false;
};
struct ActivityNote {
  bool first_sound = false;  // the first frame of the run that was heard
  bool first_play = false;   // the first frame of the run whose playback was heard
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

// What one application's window notes of its first run.
struct FirstRunNotes {
  std::mutex lock;
  // The last screen report: pixels per point × 100 and the monitor width in points, both cut
  // to whole numbers (none before the first report).
  std::optional<std::int64_t> scale_percent;
  std::optional<std::int64_t> monitor_width;
  std::optional<PendingProject> pending;
  std::optional<int> loading;
  std::optional<KitAssignment> kit;
  std::optional<std::string> hint;
  std::optional<panels::Rect> play_button_rect;  // where the top bar drew Play this frame
  bool skip_sound_use = false;                   // the next sound added is not counted again
};

// The audio device report as the usage statistics take it: the identity's words ("driver",
// "sample_rate", "buffer_size", "input", "error" and "phase", see audio_watch.h) become one
// audio_device event.
void record_audio_device(const std::map<std::string, std::string>& identity);

// Stores the audio identity `key`; true when it differs from the stored one. `first` is set
// to whether this is the first identity of the run.
bool note_project_key(const std::string& key, bool* first = nullptr);
// Merges one frame's activity at `now` (seconds since launch); says which firsts it brought.
// The first sound records a first_sound event with that time.
ActivityNote note_frame_activity(const FrameActivity& activity, double now);
// A starter beat was made: records the step "beat_started" with its kit (none without one),
// sets the coach's hint "Press Space to hear your beat" and leaves the kit waiting for the
// track (none without a kit); true when the step is new.
bool note_beat_started(FirstRunNotes& notes, const std::string& track, const std::optional<std::string>& kit);
// The sample session was opened: the coach's hint becomes
// "Press Space (or Play) to hear the sample session".
void note_sample_opened(FirstRunNotes& notes);

// The device picker's count of a pick ("plugin_picker_used", kind "hosted" or "builtin"), and
// whether the sound it chose goes on through the sounds browser's add, which would count it a
// second time: then that next count is skipped.
void track_picker_use(bool hosted);
void skip_next_sound_use(FirstRunNotes& notes, bool skip);
// A sound added from the window ("sound_browser_add" with the entry's kind word), unless the
// picker asked to skip it: the flag is read and cleared.
void track_sound_use(FirstRunNotes& notes, std::string_view kind);

// Screen report: true when the scale (pixels per point, in whole hundredths) or the monitor
// width (whole points, 0 when unknown) changed since the last report; the usage events' screen
// buckets then follow the scale and width as given.
bool note_screen(FirstRunNotes& notes, float scale, float monitor_width);

// Whether an audio problem concerns the input (the microphone) rather than the output.
bool audio_problem_is_input(const std::string& problem);

// The starter project.
void set_pending_project(FirstRunNotes& notes, std::optional<PendingProject> pending);
std::optional<PendingProject> pending_project(FirstRunNotes& notes);
void set_loading_percent(FirstRunNotes& notes, std::optional<int> percent);
std::optional<int> loading_percent(FirstRunNotes& notes);
// The kit loading percent the first-run card shows: min(loaded ÷ total × 100, 99), truncated;
// none when the total is not known.
std::optional<int> kit_progress(std::uint64_t loaded, std::uint64_t total);

// The kit waiting for its track.
void set_kit_assignment(FirstRunNotes& notes, std::optional<KitAssignment> assignment);
std::optional<KitAssignment> pending_kit(FirstRunNotes& notes);

// The play coach: its hint text and the rectangle of the control it points at.
void set_coach_hint(FirstRunNotes& notes, std::optional<std::string> text);
std::optional<std::string> coach_hint(FirstRunNotes& notes);
void set_coach_target(FirstRunNotes& notes, std::optional<panels::Rect> rect);
std::optional<panels::Rect> coach_target(FirstRunNotes& notes);

}  // namespace app::app
