#pragma once
// The onboarding part of every frame: the screen report, the first sound and first play, the
// starter project that waits for its drum kit, the kit that waits for its drum track, and the
// play coach's bubble. The flags live in the usage state (app/kit/app/usage.h). Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "panels/geometry.h"

namespace model {
struct Project;
}
namespace app::shell {
struct FrameInfo;
}
namespace app::views {
struct ViewIo;
}

namespace app::app {

struct App;

// What to do with the starter project given its kit's install stage (none when the kit library
// knows nothing of it) and the seconds since launch: open it with the kit ("done", or still
// loading after 12 s), without ("failed", unknown), or wait (still loading).
enum class StarterAction { open_with_kit, open_without_kit, wait };
StarterAction starter_action(const std::optional<std::string>& stage, double since_launch);

// What to do with a pending assignment of the kit `kit`: drop it ("failed"), send the kit load
// and drop it ("done" with the track a drum track), drop it silently ("done" and the track gone,
// not a drum track or already playing that kit), or keep waiting. `track` resolves an empty id
// to the first drum track.
enum class KitAction { wait, drop, load };
KitAction kit_action(const std::optional<std::string>& stage, const model::Project& project,
                     std::string& track, const std::string& kit);

// Whether this frame was heard: the output runs and a preview plays or the louder channel of
// the master meter is above −70 dB.
bool sound_heard(bool output_running, bool preview_active, float master_db);

// The hint bubble: its top-left corner at `at`; an arrow up, the text on #e3a545. True when
// clicked (the coach then clears its hint).
bool show_hint_bubble(panels::Vec2 at, const std::string& text);

// The frame's activity for the first-play and first-sound notes, from the snapshot and the
// master meter; playing clears the coach's hint.
void note_activity(const views::ViewIo& io, bool output_running);
// The play coach's bubble under its target while it has a hint, the project has tracks, the
// output runs and the projects home is not shown.
void play_coach(const views::ViewIo& io, bool output_running);

// One frame of the onboarding work (after the audio check): the screen report, the activity,
// the starter project and the kit assignment (which open projects and load kits), the coach.
void onboarding_step(App& app, const shell::FrameInfo& frame);

}  // namespace app::app
