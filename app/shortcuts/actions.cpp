/*
 * Holds the fixed table of actions and turns an id into its row, into the text of its shortcut, or
 * into an effect on the application. The text functions go through the lookup, so labels and hints
 * come from the same rows. Running an action does not read the table: a chain of id comparisons
 * sends an engine command, calls an editing helper or changes panel state directly. The id string
 * is the sole link between a row and its behaviour, so a rename has to be made in both places.
 */
#include "app/shortcuts/actions.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/edit_actions.h"

namespace app::shortcuts {
namespace {

// GLFW key codes of the keys the table uses.
constexpr int k_space = 32, k_comma = 44, k_period = 46, k_slash = 47, k_delete = 261, k_backspace = 259,
              k_right = 262, k_left = 263, k_home = 268, k_end = 269;
// The step through unsigned char keeps the code from going negative where char is signed. Callers
// pass upper-case letters: key('R') is 82.
constexpr int key(char c) { return static_cast<unsigned char>(c); }

// The four helpers fill KeyBinding by position (command, shift, alt, key), so a change in the
// order of its fields changes what they mean.
KeyBinding plain(int k) { return {false, false, false, k}; }
// cmd(key('Z'), true) is Ctrl+Shift+Z, and cmd(key('T'), false, true) is Ctrl+Alt+T.
KeyBinding cmd(int k, bool shift = false, bool alt = false) { return {true, shift, alt, k}; }
KeyBinding shifted(int k) { return {false, true, false, k}; }
KeyBinding alt(int k) { return {false, false, true, k}; }

// The rows are built on the first call and stay unchanged until the process ends, so the spans and
// pointers handed out from them remain valid.
const std::vector<Action>& table() {
  // The first binding of a row is the one shown as text: "delete" answers to two keys but is
  // labelled "Delete". An empty binding list is allowed, as in "new_click".
  static const std::vector<Action> rows = {
      {"play", "Play / Stop", "Transport", {plain(k_space)}, "Start or stop playback", "Transport"},
      {"record", "Record", "Transport", {plain(key('R'))}, "Record armed tracks", "Transport"},
      {"to_start",
       "Go to Start",
       "Transport",
       {plain(k_home)},
       "Move the playhead to the start",
       "-Transport"},
      {"to_end",
       "Go to End",
       "Transport",
       {plain(k_end)},
       "Move the playhead to the song's end",
       "Transport"},
      {"back_bar",
       "Back One Bar",
       "Transport",
       {plain(k_comma)},
       "Move the playhead back a bar",
       "Transport"},
      {"forward_bar",
       "Forward One Bar",
       "Transport",
       {plain(k_period)},
       "Move the playhead on a bar",
       "Transport"},
      {"loop", "Loop On / Off", "Transport", {plain(key('L'))}, "Turn the loop on or off", "-Transport"},
      {"metronome", "Metronome", "Transport", {plain(key('K'))}, "Turn the click on or off", "Transport"},
      {"undo", "Undo", "Edit", {cmd(key('Z'))}, "Undo the last change", ""},
      {"redo", "Redo", "Edit", {cmd(key('Z'), true)}, "Redo what was undone", ""},
      {"select_all", "Select All", "Edit", {cmd(key('A'))}, "Select every clip", "-Edit"},
      {"delete", "Delete", "Edit", {plain(k_delete), plain(k_backspace)}, "Delete the selection", "Edit"},
      {"nudge_left", "Nudge Clip Earlier", "Edit", {alt(k_left)}, "Move the selected clips earlier", "Edit"},
      {"nudge_right", "Nudge Clip Later", "Edit", {alt(k_right)}, "Move the selected clips later", "Edit"},
      {"palette", "Command Palette", "View", {cmd(key('K'))}, "Search actions, sounds and commands", "View"},
      {"sounds", "Sound Browser", "View", {plain(key('B'))}, "Show or hide the sound browser", "View"},
      {"mixer", "Mixer", "View", {cmd(key('1'))}, "Show the mixer", "-View"},
      {"editor", "Editor", "View", {cmd(key('2'))}, "Show the clip editor", "View"},
      {"plugins", "Plugins", "View", {cmd(key('3'))}, "Show the plugins", "View"},
      {"reference", "Reference", "View", {cmd(key('4'))}, "Show the reference view", "View"},
      {"lower_full",
       "Full-Height Mixer / Editor",
       "View",
       {shifted(key('X'))},
       "Give the lower zone the window",
       "View"},
      {"lower_fold",
       "Fold the Lower Zone",
       "View",
       {shifted(key('F'))},
       "Fold or unfold the lower zone",
       "View"},
      {"assistant_toggle", "Assistant", "View", {cmd(key('I'))}, "Show or hide the assistant", ""},
      {"shortcuts", "Keyboard Shortcuts", "Help", {shifted(k_slash)}, "Show the keyboard shortcuts", ""},
      {"new_audio", "New Audio Track", "Track", {cmd(key('T'))}, "Add an audio track", "Track"},
      {"new_instrument",
       "New Instrument Track",
       "Track",
       {cmd(key('T'), true)},
       "Add an instrument track",
       "Track"},
      {"new_drums", "New Drum Track", "Track", {cmd(key('T'), false, true)}, "Add a drum track", "Track"},
      {"new_bus", "New Bus", "Track", {cmd(key('B'), false, true)}, "Add a bus", "Track"},
      {"new_click", "New Click Track", "Track", {}, "Add a click track", "Track"},
      {"record_now", "Record Now", "Transport", {cmd(key('R'))}, "Arm a track and record", "Transport"},
      {"delete_track", "Delete Track", "Track", {cmd(k_backspace)}, "Delete the selected tracks", "-Track"},
  };
  return rows;
}

// The default case works for keys whose code is their ASCII character. A key outside that range
// needs its own case: code 290 would be cut to its low byte, 34, and come out as a quotation mark.
std::string key_name(int k) {
  switch (k) {
    case k_space:
      return "Space";
    case k_comma:
      return ",";
    case k_period:
      return ".";
    case k_slash:
      return "/";
    case k_delete:
      return "Delete";
    case k_backspace:
      return "Backspace";
    case k_right:
      return "\u2192";
    case k_left:
      return "\u2190";
    case k_home:
      return "Home";
    case k_end:
      return "End";
    default:
      return std::string(1, static_cast<char>(k));
  }
}

// Sends a kind without a name. The drum and click tracks need a name too, so they send "track_add"
// themselves.
void add_track(app::App& app, const char* kind) { app::send_command(app, "track_add", {{"kind", kind}}); }

}  // namespace

std::span<const Action> actions() { return table(); }

// Linear search in which the first match wins, so a second row with the same id would never be
// found.
const Action* find_action(std::string_view id) {
  for (const Action& a : table())
    if (a.id == id) return &a;
  return nullptr;
}

std::string binding_text(const KeyBinding& b) {
  // Shift and slash alone read as the character they type; with Ctrl added the text is
  // "Ctrl+Shift+/".
  if (!b.command && b.shift && !b.alt && b.key == k_slash) return "?";
  std::string t;
  if (b.command) t += "Ctrl+";
  if (b.alt) t += "Alt+";
  if (b.shift) t += "Shift+";
  return t + key_name(b.key);
}

std::string shortcut_text(std::string_view id) {
  const Action* a = find_action(id);
  // The null test and the empty test must both come before front(), which needs at least one
  // binding.
  return a != nullptr && !a->bindings.empty() ? binding_text(a->bindings.front()) : std::string();
}

void run_action(app::App& app, std::string_view id) {
  using nlohmann::json;
  // The project is dereferenced before the id is examined, so it must be set even for actions that
  // only touch panels.
  const model::Project& p = *app.project;
  auto& panels = app.panels;
  if (id == "play") {
    app::send_command(app, app.transport.playing ? "transport_stop" : "transport_play", json::object());
  } else if (id == "record") {
    app::send_command(app, app.transport.recording ? "transport_stop" : "transport_record", json::object());
  } else if (id == "to_start") {
    app::send_command(app, "transport_seek", {{"time", 0.0}});
  } else if (id == "back_bar" || id == "forward_bar") {
    // Seconds per beat times beats per bar: 120 bpm with 4 beats gives 0.5 * 4 = 2 seconds. A
    // tempo of zero or less counts as 120, which avoids dividing by zero.
    const double bar = 60.0 / (p.bpm > 0 ? p.bpm : 120.0) * p.time_sig.first;
    const double t = app.transport.position + (id == "back_bar" ? -bar : bar);
    // The step is one bar's length from the current position, with no snapping to a bar line. With
    // 2-second bars, 3.0 goes back to 1.0, and 1.5 would give -0.5 and is held at 0.
    app::send_command(app, "transport_seek", {{"time", t < 0 ? 0.0 : t}});
  } else if (id == "loop") {
    app::send_command(app, "transport_set", {{"loop_enabled", !p.loop_enabled}});
  } else if (id == "metronome") {
    app::send_command(app, "transport_set", {{"metronome", !p.metronome}});
  } else if (id == "undo" || id == "redo") {
    // The id doubles as the engine's command name here.
    app::send_command(app, id, json::object());
  } else if (id == "select_all") {
    app::select_all(app);
  } else if (id == "delete") {
    app::delete_selection(app);
  } else if (id == "delete_track") {
    app::delete_selected_tracks(app);
  } else if (id == "nudge_left" || id == "nudge_right") {
    app::nudge_selection(app, id == "nudge_left" ? -1 : 1);
  } else if (id == "sounds") {
    panels.sounds_open = !panels.sounds_open;
    // The panel flag is copied into the ux record before saving, so the saved state matches what
    // is shown.
    app.ux.sounds_open = panels.sounds_open;
    ux::save_ux_state(app.ux);
  } else if (id == "mixer" || id == "editor" || id == "plugins" || id == "reference") {
    // The result is dereferenced untested, so each of the four ids has to remain a name that
    // lower_tab_from_name knows.
    panels.lower_tab = *layout::lower_tab_from_name(id);
    // A folded lower zone would hide the tab just chosen.
    panels.lower_collapsed = false;
  } else if (id == "lower_full") {
    panels.lower_full = !panels.lower_full;
  } else if (id == "lower_fold") {
    panels.lower_collapsed = !panels.lower_collapsed;
  } else if (id == "assistant_toggle") {
    panels.assistant_open = !panels.assistant_open;
  } else if (id == "new_audio") {
    add_track(app, "audio");
  } else if (id == "new_instrument") {
    add_track(app, "instrument");
  } else if (id == "new_bus") {
    add_track(app, "bus");
  } else if (id == "new_drums") {
    app::send_command(app, "track_add", {{"kind", "instrument"}, {"name", "Drums"}});
  } else if (id == "new_click") {
    app::send_command(app, "track_add", {{"kind", "audio"}, {"name", "Click"}});
  } else if (id == "record_now") {
    // Arming is sent before recording starts. With no selected track, or with the master selected,
    // nothing is armed and recording is still requested.
    if (app.selection.track && *app.selection.track != app::k_master)
      app::send_command(app, "track_set", {{"track", *app.selection.track}, {"armed", true}});
    app::send_command(app, "transport_record", json::object());
  }
}

}  // namespace app::shortcuts
