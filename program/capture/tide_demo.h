#pragma once
// The Tide demo's panel words: after "fx-tide:<preset>" (or "fxwin-…") shows the synth, its
// third segment is one option word of the panel: "fx" or "mod" (that view), "lfo" and "env2"
// (that modulation source), "fxeq" (the effect view on the equaliser), "pick" (the modulation
// view with LFO 1's destination picker open), "drag" (LFO 1 being dragged), "macro" (the
// modulation view on Macro 2), "tables" (the wavetable picker of oscillator 1) or "browser"
// (the preset browser). Screenshots stage more in the segments after it: option words again,
// "routed" (LFO 1 to the cutoff, Env 2 to the table position), "dest" (the destination picker
// searching "cut"), "yours" (the browser on the user's presets), "saved" (the sound saved as
// "Night Keys"), "fxempty" (every rack unit off), "chord16" (sixteen voices held all song
// long). Main thread, from the application's start-up.

#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::capture {

void tide_demo_view(::app::app::App& app, const std::vector<std::string>& words);

}  // namespace app::capture
