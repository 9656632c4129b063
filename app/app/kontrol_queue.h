#pragma once
// The keyboard controller's side of the frame loop: the actions its link queued turn into
// ordinary track edits (so they undo like mouse edits) and actions of the action table, the
// keyboard's focused track and its bank of eight move, and the window's state is mirrored back
// to the keyboard. Main thread, once a frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kontrol {
struct Act;
struct View;
}  // namespace kontrol

namespace model {
struct Project;
}

namespace app::shell {
class Context;
}

namespace app::app {

struct App;

// The keyboard's own state in the application: whether a keyboard was connected in the frame
// before and whether it wakes the window.
struct KontrolState {
  bool connected = false;
  bool waker_set = false;
};

// The keyboard's name as its DAW port gives it, without the port's endings: " DAW", then
// " - 1", then " DAW" again, each cut once ("Komplete Kontrol DAW - 1" is "Komplete Kontrol").
std::string kontrol_device_name(std::string port);

// Carries out one keyboard action.
void apply_kontrol_action(App& app, const kontrol::Act& act);
// The keyboard's view of the project: the bank of eight that holds the focused track.
kontrol::View kontrol_view(const App& app);

// Main thread, once a frame (after the window-wide keys): hands the waker to the link once,
// carries out every queued action, mirrors the view and announces a keyboard that connected.
void kontrol_step(App& app);

}  // namespace app::app

namespace app::kontrol_ui {

// Volume by `dv` dB (kept within −60..+12, to 0.1 dB) and pan by `dp` (within −1..1, to 0.01) of
// `track`, each a "track_set" with a gesture per track and control, so one turn is one undo
// step. Nothing for a track the project does not hold.
void knob_to_track_mix(app::App& app, const std::optional<std::string>& track, double dv, double dp);
// Flips the track's "mute" or "solo".
void toggle_track_mute_solo(app::App& app, const std::optional<std::string>& track, std::string_view which);

// The keyboard link's waker: called on the link's thread, each call asks the window for one
// repaint.
std::function<void()> repaint_waker(std::weak_ptr<shell::Context> ui);

}  // namespace app::kontrol_ui
