#pragma once
// The timeline part of the arrangement: one lane per track with its clips (waveforms, notes,
// fades, gains, labels), and the one interactive area through which clips are moved, trimmed,
// faded, cut and selected. Every edit leaves as a command on release. Main thread, per frame.

#include <string>

#include "app/arrange/timeline.h"
#include "app/views/view.h"

namespace model {
struct Clip;
}

namespace app::arrange {

void clip_lanes(app::App& app, const views::Area& area, const model::Project& project, const TimeView& view,
                const RowLayout& rows);

}  // namespace app::arrange
