#pragma once
// The top bar: projects and files buttons, the product caption with the project name and its
// edited mark, undo and redo, the transport cluster with the position and the TEMPO, SIG and
// KEY fields, and the Assistant, Audio and Export toggles with the CPU meter on the right.
// Every click is a command; the bar keeps no state of its own.

#include <string>

#include "panels/geometry.h"

namespace app::app {
struct App;
}

namespace app::transport {

// The bar.beat.sixteenth text of a time at a fixed tempo and signature ("1.1.1" at 0).
std::string bar_beat_text(double seconds, double bpm, unsigned beats_per_bar);

void top_bar(app::App& app, panels::Rect bar);

}  // namespace app::transport
