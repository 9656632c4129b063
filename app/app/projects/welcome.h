#pragma once
// The welcome screen: what the projects home shows while the library holds no project at all.
// Three cards lead to a first sound (check the output, make a beat with the starter drum kit,
// start an own project) above a row of template cards. Its make-a-beat request that waits for
// the starter kit to download is kept in the home's record. Main thread, inside a frame, except
// where noted.

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "ui/projects_model/home_model.h"
#include "ui/projects_model/welcome_model.h"

namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views
namespace app::app {
struct FirstRunNotes;
}

namespace app::projects_ui {

// The drum kit the starter beat waits for, and how long (seconds) before it starts without it.
inline constexpr const char* k_starter_kit_pack = "basement-tape";
inline constexpr double k_beat_wait = 12.0;

struct HomeState;

// The make-a-beat request in the home's record: `note_beat_pending` starts the wait at frame
// time `now`; `finish_beat_wait` ends it and forgets the download percentage in the first run's
// notes.
void note_beat_pending(HomeState& home, double now);
void finish_beat_wait(HomeState& home, app::FirstRunNotes& notes);

// The output as an audio_devices report tells it: checking before any report.
audio_settings::OutputStatus output_status(const nlohmann::json& report);

// Draws the screen into `area` in the home's column (left edge `x0`, width `w`, from `top`),
// from the home's record `state`; the buttons that act at once (test sound, retry, audio
// settings, make a beat) do so here.
std::optional<firstrun::HomeAction> welcome_screen(const views::ViewIo& io, HomeState& state,
                                                   const views::Area& area, float x0, float w, float top);

// One frame of the make-a-beat wait: keeps the download percentage current and has the beat
// started once the kit is installed, or with the kit's pack id after `k_beat_wait` seconds.
void beat_wait_step(const views::ViewIo& io, const HomeState& home);

}  // namespace app::projects_ui
