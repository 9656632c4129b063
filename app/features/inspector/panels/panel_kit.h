#pragma once
// The drawing pieces every device panel repeats: colours with an alpha, the shared greys, the
// graph frame, polylines and gradient fills of point lists, and the device's tap as a plain
// pointer. Included by the panel sources only (it pulls in the toolkit). Main thread.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/widgets/draw.h"
#include "engine/model/param_map.h"
#include "panels/theme.h"

namespace app::inspector::panels::kit {

namespace theme = ::panels::theme;

// A colour packed for the toolkit, as it stands or with an alpha of 0..255.
using ::app::widgets::col;

// The same with an alpha of 0..1 (clamped), rounded to the nearest step.
inline ImU32 col_frac(Color c, float alpha) {
  c.a = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
  return theme::packed(c);
}

// A 1-point line's coordinate on a pixel centre, and the one AddLine takes for it.
using ::app::widgets::hairline_at;
using ::app::widgets::pixel_centre;

inline constexpr Color k_box = theme::rgb(0x0d, 0x0e, 0x10);      // graph background
inline constexpr Color k_caption = theme::rgb(0x6e, 0x75, 0x7f);  // captions; the bypassed accent
inline constexpr Color k_value = theme::rgb(0x9a, 0xa0, 0xa9);    // value texts
inline constexpr Color k_teal = theme::rgb(0x4f, 0xb3, 0xc8);     // right channel, output
inline constexpr Color k_warn = theme::rgb(0xe0, 0x6a, 0x4a);     // warnings, gain reduction
inline constexpr Color k_grid = theme::rgb(0x25, 0x28, 0x2d);
inline constexpr Color k_grid_dim = theme::rgb(0x1a, 0x1c, 0x20);
inline constexpr Color k_meter_track = theme::rgb(0x2a, 0x2e, 0x33);
inline constexpr Color k_in = theme::rgb(0x6f, 0x78, 0x86);    // input level traces and meters
inline constexpr Color k_amber = theme::k_accent;              // amber accent, left channel
inline constexpr Color k_zero = theme::rgb(0x3a, 0x3e, 0x45);  // zero and unity lines
inline constexpr Color k_key = theme::rgb(0xa9, 0x8b, 0xe6);   // side-chain key traces

// The accent of a device: its own colour, grey while bypassed.
Color accent_of(const PanelCtx& ctx, Color own);

// The device's tap, or null.
const dsp::tap::FxTap* tap_of(const PanelCtx& ctx);

// Whether live readings (meters, scopes, LFO dots, playheads) are drawn: the transport plays
// and the device runs. A bypassed device is not processed, so its tap holds its last readings.
bool is_live(const PanelCtx& ctx);

// The frame over a graph: 1 px #0a0b0c (radius 4) and, one point out, 1 px #26292e (radius 5).
void graph_frame(ImDrawList* p, Rect r);
// A graph's background: `r` filled with the graph colour, corner radius 4.
void graph_fill(ImDrawList* p, Rect r);
// The rule under a graph's header: 1 px of the grid colour across `r`, 20 points below its top.
void graph_header_rule(ImDrawList* p, Rect r);

void polyline(ImDrawList* p, const std::vector<Vec2>& pts, ImU32 c, float width);
// A vertical gradient under a curve down to `bottom`, a column per point pair.
void fill_under(ImDrawList* p, const std::vector<Vec2>& pts, float bottom, ImU32 top_c, ImU32 bottom_c);
// The same with a colour of its own at each curve point (`top_c` as long as `pts`), one strip.
void fill_under(ImDrawList* p, std::span<const Vec2> pts, float bottom, std::span<const ImU32> top_c,
                ImU32 bottom_c);

// The area between two curves of as many points, a quad per point pair (they may cross),
// shaded from `ca` at the first curve to `cb` at the second.
void fill_between(ImDrawList* p, std::span<const Vec2> a, std::span<const Vec2> b, ImU32 ca, ImU32 cb);
inline void fill_between(ImDrawList* p, std::span<const Vec2> a, std::span<const Vec2> b, ImU32 c) {
  fill_between(p, a, b, c, c);
}

// The values of `names` (pending edit first, as every control reads them) into `values` and a
// parameter map for the device's own pure functions.
dsp::ParamMap param_values(const PanelCtx& ctx, std::span<const char* const> names, std::span<double> values);
// The tempo at the play position, at least 20 bpm.
double tempo_now(const PanelCtx& ctx);

// A text in capitals (ASCII letters only).
std::string upper(std::string_view s);

// A logarithmic frequency axis over `r`: the lines and numbers of `freq_lines`, the numbers
// along the bottom.
void freq_axis(ImDrawList* p, Rect r, const FreqAxis& axis);

// `text` cut with "…" so that it fits `width` at `size` in `face` (whole characters).
std::string ellipsized(std::string text, float size, theme::Face face, float width);
// The same in the proportional face at the weight `weight` ("wght" axis).
std::string ellipsized(std::string text, float size, int weight, float width);

// One line of `text` in the regular face, vertically centred in `r` as
// panels::widgets::text_clipped draws it, but ending in "…" when it does not fit the width.
void text_ellipsized(ImDrawList* p, Rect r, std::string_view text, Color color, float size);

// One line of `text` with `spacing` points between its characters, aligned at `at` as
// panels::widgets::paint_text aligns; its rectangle. A null painter only measures.
Rect spaced_text(ImDrawList* p, std::uint16_t align, std::string_view text, Color color, Vec2 at, float size,
                 float spacing, theme::Face face = theme::Face::regular);

// Where a drop-down's list of height `list_h` opens for the box `anchor` in a window `screen_h`
// tall: under the box, or above it when it does not fit under and there is more room above;
// taller than the room it gets, it scrolls (`max_h`, at least three rows of `row`).
struct ListPlace {
  bool above = false;
  float y = 0;      // the list's top edge (under) or bottom edge (above)
  float max_h = 0;  // the tallest the list may be
};
ListPlace list_place(Rect anchor, float list_h, float row, float screen_h) noexcept;

// A drop-down box showing `items[current]` (`past_end` for an index past the end) with a small
// down triangle; a click opens the list under it (above it near the window's foot, scrolling when
// the room is short). The index picked this frame, when it differs from `current`; with
// `shown_too`, a pick of the item already shown as well (where the shown item only stands for a
// value that picking it writes).
std::optional<std::size_t> dropdown(std::string_view id, Rect rect, std::span<const std::string> items,
                                    std::size_t current, Color accent, bool shown_too = false,
                                    std::string_view past_end = "\u2014");

// A row of equal segments on #121315, the chosen one (if any) inset and lit in the accent's
// active mixes. The index of a segment clicked this frame other than the chosen one.
std::optional<std::size_t> segment_picker(std::string_view id, Rect rect, std::span<const std::string> labels,
                                          std::optional<std::size_t> selected, Color accent);

}  // namespace app::inspector::panels::kit
