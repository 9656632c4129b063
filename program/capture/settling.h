#pragma once
// What a screenshot run waits for before it captures the window: waveform peaks and command
// replies still out, the vocal notes analysis, the assistant's answer, and four "still
// settling" tests (the project's video, an export started by the run, the scripted insert
// gestures, Plugin Studio's scripted request). Main thread only.

#include <atomic>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace app::app {
struct App;
}  // namespace app::app

namespace app::editors {
struct VocalNotesState;
}  // namespace app::editors
namespace model {
struct Clip;
}  // namespace model

namespace app::capture {

using ::app::app::App;

// The export test as a value: `run_mode` is the --export-run word (none: never settling),
// `in_flight` whether the export command has not replied yet, `status` the export status.
// "progress" settles once the export runs past 12 %; any other word once the command replied
// and the export is done or failed.
bool export_settling(const std::optional<std::string>& run_mode, bool in_flight,
                     const nlohmann::json& status);
bool export_settling(const App& app);

// True while the project's video has a player that has neither a picture nor an error, or a
// filmstrip that has loaded fewer thumbnails than it expects. A project without a video never
// settles on a left-over player or filmstrip.
bool video_settling(App& app);

// The fixtures whose input is scripted frame by frame, and the process-wide count of their
// input steps (main thread only; atomic so the count is one word read anywhere).
bool is_insert_fixture(std::string_view fixture);
std::atomic<std::uint32_t>& insert_fixture_steps();
inline constexpr std::uint32_t k_insert_fixture_steps = 20;
inline constexpr std::uint32_t k_insert_fixture_patience = 600;  // frames of the screenshot run
// True until an insert fixture has run 20 input steps; false once the picture was taken, for
// any other fixture, without the tracks "Lead Vox" and "BV 1", or after 600 frames.
bool insert_fixture_settling(const App& app);

// Whether the vocal notes editor still reads the notes of the selected clip: while it is the
// active editor and a tuning or a note reading runs; else, for the selected audio clip, until
// notes were read for its analysis key (a clip longer than 60 s is read only once asked for).
// Never while another editor is active, without a selected clip or for a MIDI clip.
inline constexpr double k_analysed_at_once = 60;  // seconds
bool vocal_analysis_pending(bool active, const editors::VocalNotesState& st, const model::Clip* clip);
bool vocal_analysis_pending(App& app);

// Whether the screenshot run must wait this frame: waveform peaks or a command reply are
// outstanding, the scripted insert gestures have not run, the clip editor waits for the vocal
// notes, the assistant answers, or the export or the video settles.
bool screenshot_busy(App& app);

}  // namespace app::capture
