#pragma once
// Actions on the selection. Each changes the project only by commands; an action that edits
// several objects sends one command per object, all with the same "gesture" text, so that the
// engine records them as one undo step.

#include <string>
#include <vector>

namespace app::app {

struct App;

// "multi-" and the frame time in whole milliseconds.
std::string multi_gesture(double frame_time);

// The primary clip, then the further selected clips that still exist, without duplicates;
// empty without a primary clip.
std::vector<std::string> selected_clip_ids(const App& app);
// With the clip editor's notes focused on a MIDI clip, selects all its notes; otherwise every
// clip (the first as the primary clip) and every track, keeping the selected track when it
// exists (else the first track), and the notes lose the focus.
void select_all(App& app);
// Deletes what is selected, the first that applies: the points of the automation range
// selection, the selected automation point, the equaliser's selected band, the selected insert
// slot, then in the clip editor the selected notes, the vocal notes' edits and the warp markers,
// then the selected clips, the multi-selected tracks.
void delete_selection(App& app);
// Removes the multi-selected tracks when the selected track is among them; whether it did.
bool delete_selected_track(App& app);
// Moves each selected clip by one step of the arrangement's grid at its start (a step of bars
// in the signature there), earlier (-1) or later (+1) along the tempo map, not before 0.
void nudge_selection(App& app, int direction);
// Splits the selected clip (or the selected track's clip) under the playhead.
void split_at_playhead(App& app);

}  // namespace app::app
