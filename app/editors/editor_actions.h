#pragma once
// The actions of the action table that work on the open clip editor: quantizing the notes of
// the selected MIDI clip to the piano roll's grid, and switching a MIDI clip between the step
// grid and the piano roll. Main thread.

namespace app::app {
struct App;
}

namespace app::editors {

// midi_quantize on the selected MIDI clip with the piano roll's grid (its selected notes when
// any); a status line when no MIDI clip is selected.
void quantize_action(app::App& app);
// The Delete key over the audio clip editor: removes the selected warp markers of the open clip.
// False when none are selected (the key goes on to what else is selected).
bool delete_warp_markers(app::App& app);
// The other of the two MIDI editors for the selected clip's kind of track; the editor tab shows.
void steps_action(app::App& app);

}  // namespace app::editors
