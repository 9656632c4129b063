#pragma once
// The actions of the action table that work on the open clip editor: quantizing the notes of
// the selected MIDI clip to the piano roll's grid, and switching a MIDI clip between the step
// grid and the piano roll. Main thread.

#include "ui/view_calc/ruler_grid.h"

namespace app::app {
struct App;
}
namespace model {
struct Clip;
}

namespace app::editors {

// midi_quantize on the selected MIDI clip with the piano roll's grid (its selected notes when
// any), while the clip editor shows; nothing otherwise (no message).
void quantize_selected_notes(app::App& app);
// The Delete key over the audio clip editor: removes the selected warp markers of the open clip.
// False when none are selected (the key goes on to what else is selected).
bool delete_warp_markers(app::App& app);
// The nudge keys over the audio clip editor: moves the selected warp markers of the open clip by
// one step of the arrangement's grid (at the first selected marker's place), later or earlier.
// False when none are selected (the keys then nudge the clip).
bool nudge_warp_marker(app::App& app, bool later);
// The time (seconds) one step of `grid` later or earlier than `pos`, along the tempo map; a step
// of bars counts that many bars of the signature at `pos` in quarter-note beats.
double grid_nudged(const ::tempo::TempoMap& map, const tempo_ui::Grid& grid, double zoom, double pos,
                   bool later);
// The distance in milliseconds from `pos` (seconds) to the grid point one grid step later or
// earlier (grid_nudged).
double grid_nudge_ms(const ::tempo::TempoMap& map, const tempo_ui::Grid& grid, double zoom, double pos,
                     bool later);
// The MIDI clip the piano roll shows when its note grid was clicked last (so the keys and the
// Edit menu act on its notes), else null.
const model::Clip* focused_roll_clip(const app::App& app);
// The Up and Down keys over the piano roll: transposes its selected notes by `semitones` when
// the roll shows the selected MIDI clip with notes selected and its note grid was clicked last.
// False otherwise (the keys then step through the tracks).
bool transpose_selected_notes(app::App& app, int semitones);
// The other of the two MIDI editors for the selected clip's kind of track; the editor tab shows.
void steps_action(app::App& app);

}  // namespace app::editors
