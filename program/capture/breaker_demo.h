#pragma once
// The Breaker drum sampler's demo: the synthesised workbench kit (or an installed kit) loaded
// on its own track with a 40-bar beat, two pads, the room microphone and the kit bus shaped,
// the device and its pattern clip then selected; with "new" only an empty Breaker track.
// Main thread, start-up.

#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::capture {

// Words: "new", "kit=<name>", "mix=<name>", "raw", and the panel's: "pad=<note>" (the selected
// pad), "hit=<layer>,<hit>" (the picked hit, from 0), "bank=<n>" and "browser" (the kit list).
// Failed commands are printed as "tembrix: demo <command>: <error>".
void breaker_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating);

}  // namespace app::capture
