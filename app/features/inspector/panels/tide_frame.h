#pragma once
// What one frame of the Tide panel hands its views: the panel context, the view state, the
// live record and the painter. Shared by the panel's sources only. Main thread.

#include <imgui.h>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/tide_panel.h"

namespace app::inspector::tide {

struct TidePanel::Frame {
  const panels::PanelCtx& ctx;
  TideView& st;
  TideLive live;
  panels::DevicePanelState& memory;
  ImDrawList* p = nullptr;
  double now = 0;
  // The widgets' context over the same frame.
  TideCtx t() { return TideCtx{ctx, live, st.source_drag, p}; }
};

// Oscillator accents.
Color osc_accent(std::size_t k) noexcept;
// The row of a section's parameter: oscillator k (0..2), filter n (0..1), envelope e, LFO l.
inline std::size_t osc_row(std::size_t k, std::size_t offset) noexcept {
  return dsp::tide::kOscBase + k * dsp::tide::kOscStride + offset;
}
inline std::size_t filter_row(std::size_t n, std::size_t offset) noexcept {
  return dsp::tide::kFilterBase + n * dsp::tide::kFilterStride + offset;
}
inline std::size_t env_row(std::size_t e, std::size_t offset) noexcept {
  return dsp::tide::kEnvBase + e * dsp::tide::kEnvStride + offset;
}
inline std::size_t lfo_row(std::size_t l, std::size_t offset) noexcept {
  return dsp::tide::kLfoBase + l * dsp::tide::kLfoStride + offset;
}
// The display curves of wavetable `i` (built-in, or a user slot of the view state's device).
std::shared_ptr<const dsp::tide::tables::Display> table_display(TideView& st, std::size_t i);
// The frames of a table stacked in perspective, back to front, the shown frame in the accent.
Picture draw_table_stack(const dsp::tide::tables::Display& d, Rect r, std::size_t shown, Color accent,
                         bool active);
// The stack picture of `d` from `cache` under `widget`, drawn again only when `content` changed.
const CachedPicture& cached_table_stack(StackPictureCache& cache, std::uint64_t widget, std::uint64_t content,
                                        const dsp::tide::tables::Display& d, Rect r, std::size_t shown,
                                        Color accent, bool active);
// The row named `name`; every name the panel uses is in the table.
std::size_t row_of(std::string_view name);

}  // namespace app::inspector::tide
