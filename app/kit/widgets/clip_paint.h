#pragma once
// The toolkit side of clip painting: the waveform mesh built from cached peaks and the fades
// as the engine plays them (ui/view_calc/waveform_paint.h, ui/view_calc/fade_paint.h). Main thread,
// inside a toolkit frame, every frame.

#include <cstdint>
#include <memory>
#include <span>

#include "ui/view_calc/fade_paint.h"
#include "ui/view_calc/waveform_paint.h"

struct ImDrawList;

namespace app::arrange {

// The waveform of `view` from per-bin minima and maxima in `colour` (the toolkit's packed
// form). The column buffer is kept per thread, so a frame allocates nothing once it is grown.
void paint_waveform_mesh(ImDrawList* painter, const WaveformView& view, std::span<const float> mins,
                         std::span<const float> maxs, std::uint32_t colour);
// The same for peaks that never change while `owner` holds them: the columns of a view drawn
// in the frame before from the same peaks are kept and reused (an idle window reads no bin
// again); those not drawn for a frame are let go.
void paint_waveform_mesh(ImDrawList* painter, const WaveformView& view,
                         const std::shared_ptr<const void>& owner, std::span<const float> mins,
                         std::span<const float> maxs, std::uint32_t colour);

// The shaded fades, their outlines and, for a selected clip, the two handles.
void paint_fades_picture(ImDrawList* painter, const FadesPicture& fades);

}  // namespace app::arrange
