#pragma once
// The process-wide usage record of one run and the recorders through which the interface hands
// usage events to the analytics client: events recorded before the user has decided about
// usage sharing wait here (at most 24) and are handed over once sharing is on; onboarding
// steps are reported once per run, shown errors once per kind a minute, and the session's
// summary at quit. One mutex; no operation calls the client while holding it. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/analytics/event.h"

namespace usage {

// Records the launch instant, once: the program's entry calls it first, so that the seconds
// since launch count from the start of the process; a later call changes nothing.
void mark_launch();
// Seconds since the launch instant (the first use of this clock in the process when the entry
// did not record it).
double seconds_since_launch();

// Whether events recorded while the client does not run are kept for later (the first frame
// sets it when no sharing choice has been recorded yet; test runs leave it off).
void set_buffering(bool on);

// Hands the event to the client when it runs; else keeps it while buffering (at most 24), or
// drops it.
void record_usage_event(analytics::Event event);
// Hands every kept event to the client, in the order recorded.
void flush_usage_events();
// One onboarding_step event per word per run.
void note_onboarding_step(std::string_view word);
// A starter beat was made: the step "beat_started" once per run, sent with the starter kit's id
// (none for a beat without a kit). True the first time.
bool note_beat_started(std::optional<std::string_view> kit);
// At most one error_shown event per error kind per 60 s; the text itself never leaves here.
void note_error_shown(std::string_view text, std::optional<double> now = std::nullopt);

struct FrameFirsts {
  bool first_sound = false;  // the first frame of the run whose sound was heard
  bool first_play = false;   // the first audible playback of the run
};
// Once per frame from the frame loop.
FrameFirsts note_frame_activity(std::uint64_t tracks, bool playing, bool recording, bool heard, bool audible);
// Whether the audio device description changed, and whether this is the run's first report.
std::pair<bool, bool> note_audio_device_key(std::string_view text);
// A counted export or recording command (the session summary reports them).
void note_did_export();
void note_did_record();

// project_created (a new project) or project_opened (one read from disk) with its track count;
// only while the client runs, never buffered.
void track_project_created(std::uint64_t tracks);
void track_project_opened(std::uint64_t tracks);
// One feature_used event of the feature with the route Ui, only while the client runs; never
// buffered (sign-in steps, the cloud panel's jobs).
void track_usage_event(analytics::FeatureKind kind);
// One update_* event; never buffered.
void track_update_event(analytics::UpdateKind kind);
// session_end with the run's summary, then the client's shutdown within 1.5 s. Once, at quit.
void end_usage_session(std::optional<double> now = std::nullopt);

// Forgets the run's record (tests).
void reset_usage_state();

}  // namespace usage
