#pragma once
// The Tonecast demo: the demo song and the dry recording of its intro in the project, a rig on a
// "Guitar DI" track, optionally a song scan and a capture of the intro through the ordinary
// tonecast commands, the Tonecast panel's state preset and the rig selected. Main thread,
// start-up (a capture with its learning blocks until it has ended).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/features/inspector/panels/tonecast_state.h"

namespace app::app {
struct App;
}

namespace app::capture {

// "steps=<n>": an unsigned decimal with an optional leading "+"; none when empty, a lone sign,
// anything else or out of range.
std::optional<std::uint64_t> tonecast_demo_steps(const std::string& text);

// The rig view's selection of the first "sel=" word: "amp", "cab", or a slot number (an
// unsigned 32-bit decimal with an optional leading "+"; anything else selects slot 1). None
// without such a word, so the selection stays as it was.
std::optional<inspector::tonecast::RigSelection> tonecast_demo_selection(
    const std::vector<std::string>& words);

// The learn source the report is shown with: "prior" (before "truepair"), "truepair" or none.
std::optional<std::string> tonecast_demo_learn_source(const std::vector<std::string>& words);

// The made-up learning run the "progress" word shows: 22 (seconds, score) points from (4, 64)
// to (39.7, 75).
std::vector<std::pair<float, float>> tonecast_demo_curve();

// Words: "nam=<file>", "rig=<name>", "bass", "scan", "capture", "pair", "steps=<n>", "section",
// "prior", "truepair", "progress", "rigs", "sel=<amp|cab|n>". Failed commands are printed and the demo goes
// on where it can.
void tonecast_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating);

}  // namespace app::capture
