#pragma once
// The commands that drive a hosted plugin's own editor window on a track: look at it (a
// picture and the text read from it), click, drag, scroll, type, pick from its menus, close
// it, map its labels to its parameters, and hear whether the track's instrument sounds.
// Each runs to its end on the thread that runs the command; the window work itself happens
// on the main thread through the plugin's editor driver. Where this system has no way to
// drive a window (no X display, keys into a plugin's own X11 window) the command says so.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/commands/offline_play.h"
#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace commands::plugdrive {

// One note to render: seconds from the render's start, MIDI pitch and velocity.
struct Note {
  double start = 0;
  int pitch = 60;
  int velocity = 100;
  double end = 1;
};

// `notes` played through the track's instrument as it runs now (its live instance, the
// live output held quiet meanwhile) into `length` seconds at `sample_rate`. Errors: "no such
// track", "that track has no instrument", "'<name>' is not running", and a length outside
// 0..60 seconds. Takes the engine lock itself; never the audio thread.
util::Result<commands::Rendered> render_notes(engine::Engine& engine, std::string_view track_id,
                                              const std::vector<Note>& notes, double length,
                                              double sample_rate);

// The module's command records, in catalogue order: the plugin_editor_* names,
// "plugin_anatomy" and "hear_check". They run on any thread but the main thread when a plugin
// runs in the application (its window work waits for the main thread); no lock held.
::commands::CommandList command_list();

}  // namespace commands::plugdrive
