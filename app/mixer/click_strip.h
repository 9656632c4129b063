#pragma once
// The metronome's strip beside the master: level, pan and on/off of the click, at the heights
// of the channel strips' controls. Edits are `transport_set` commands. Main thread.

#include "app/mixer/mix_layout.h"
#include "panels/geometry.h"

namespace app::app {
struct App;
}

namespace app::mixer {

void click_strip(app::App& app, panels::Rect rect, const MixLayout& layout);

}  // namespace app::mixer
