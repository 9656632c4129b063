#pragma once
// The metronome's strip beside the master: level, pan and on/off of the click, at the heights
// of the channel strips' controls, drawn from the snapshot's project. Edits are `transport_set`
// commands sent through the sink. Main thread.

#include "app/features/mixer/mix_layout.h"
#include "app/kit/views/view_context.h"
#include "panels/geometry.h"

namespace app::mixer {

void click_strip(const views::Snapshot& snapshot, views::CommandSink& sink, panels::Rect rect,
                 const MixLayout& layout);

}  // namespace app::mixer
