#pragma once
// The toolkit side of clip painting: the waveform mesh built from cached peaks and the fades
// as the engine plays them (ui/view_calc/waveform_paint.h, ui/view_calc/fade_paint.h). Main thread,
// inside a toolkit frame, every frame.

#include <cstdint>
#include <span>

#include "ui/view_calc/fade_paint.h"
#include "ui/view_calc/waveform_paint.h"

struct ImDrawList;

namespace app::arrange {

// The waveform of `view` from per-bin minima and maxima in `colour` (the toolkit's packed
// form). The column buffer is kept per thread, so a frame allocates nothing once it is grown.
void paint_waveform_mesh(ImDrawList* painter, const WaveformView& view, std::span<const float> mins,
                         std::span<const float> maxs, std::uint32_t colour);

// The shaded fades, their outlines and, for a selected clip, the two handles.
void paint_fades_picture(ImDrawList* painter, const FadesPicture& fades);

}  // namespace app::arrange
