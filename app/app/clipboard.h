#pragma once
// The window's clipboard of clips and notes, and the Cut, Copy, Paste and Duplicate of the
// selection. Copy keeps copies of what is selected (the selected clips, or the piano roll's
// selected notes while its note grid was clicked last); Cut keeps them and removes them;
// Paste puts them at the playhead (clips from the selected track down, keeping their times
// and tracks relative to each other; notes into the clip the piano roll shows); Duplicate puts
// a copy of the selection right after it and selects the copy. Each is one undo step and
// changes the project only by commands. Main thread.

#include <cstddef>
#include <vector>

#include "engine/model/clip.h"
#include "engine/model/note.h"

namespace app::app {

struct App;

// A copied clip: how many tracks below the first copied clip's track it lay, and how long
// after the earliest copied clip it began (seconds).
struct CopiedClip {
  std::size_t track_offset = 0;
  double time_offset = 0;
  model::Clip clip;
};

// What Copy or Cut kept last: clips or notes (the other list empty). Note starts are beats
// after the earliest copied note.
struct Clipboard {
  std::vector<CopiedClip> clips;
  std::vector<model::Note> notes;
};

Clipboard& clipboard(App& app);

void copy_selection(App& app);
void cut_selection(App& app);
void paste_clipboard(App& app);
// Ctrl+D: the selected notes or clips again right after themselves, the copy selected (a
// selected track without a selected clip is duplicated as a track).
void duplicate_selection(App& app);

}  // namespace app::app
