#pragma once
// The Tide demo's panel words: after "fx-tide:<preset>" (or "fxwin-…") shows the synth, the
// words that follow open a view of its panel: "mod" (the modulation view, LFO 1 routed to the
// filter's cutoff), "fx" (the effect view), "browser" (the preset browser), "tables" or
// "picker" (the wavetable picker of oscillator 1), "lfo" and "env2" (that source shown),
// "pick" (the modulation view with LFO 1's destination picker open), "drag" (LFO 1 being
// dragged: every knob that takes it is ringed), "macro" (the modulation view on Macro 2),
// "dest" (the destination picker over the synth view), "routed" (LFO 1 to the cutoff on any
// view), "chord16" (sixteen voices held all song long). Main thread, from the application's
// start-up.

#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::capture {

void tide_demo_view(::app::app::App& app, const std::vector<std::string>& words);

}  // namespace app::capture
