#pragma once
// The Tonecast demo: the demo song and the dry recording of its intro in the project, a rig on a
// "Guitar DI" track, optionally a song scan and a capture of the intro through the ordinary
// tonecast commands, the Tonecast panel's state preset and the rig selected. Main thread,
// start-up (a capture with its learning blocks until it has ended).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::capture {

// "steps=<n>": an unsigned decimal with an optional leading "+"; none when empty, a lone sign,
// anything else or out of range.
std::optional<std::uint64_t> tonecast_demo_steps(const std::string& text);

// The made-up learning run the "progress" word shows: 22 (seconds, score) points from (4, 64)
// to (39.7, 75).
std::vector<std::pair<float, float>> tonecast_demo_curve();

// Words: "nam=<file>", "rig=<name>", "bass", "scan", "capture", "pair", "steps=<n>", "section",
// "progress", "rigs". Failed commands are printed and the demo goes on where it can.
void tonecast_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating);

}  // namespace app::capture
