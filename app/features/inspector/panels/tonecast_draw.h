#pragma once
// The Tonecast panel's drawing pieces: its palette, the underlined tab strip, the dropdown,
// the spaced section label, the progress line, halo and glow lines, the header mark, the
// panel button, the tone knob and the response picture of the rig. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/widgets/draw.h"
#include "panels/geometry.h"
#include "panels/theme.h"
#include "panels/widgets.h"

struct ImDrawList;

namespace app::inspector::panels {
struct PanelCtx;
}

namespace app::inspector::tonecast {

using ::panels::Rect;
using ::panels::Vec2;
using Color = ::panels::theme::Color;
using Align = ::panels::widgets::Align;

inline constexpr Color k_tc_accent = ::panels::theme::rgb(0x9c, 0xe6, 0xee);
inline constexpr Color k_tc_bright = ::panels::theme::rgb(0xe4, 0xe9, 0xee);
inline constexpr Color k_tc_mid = ::panels::theme::rgb(0x8b, 0x93, 0x9d);
inline constexpr Color k_tc_dim = ::panels::theme::rgb(0x58, 0x5f, 0x69);
inline constexpr Color k_tc_faint = ::panels::theme::rgb(0x34, 0x39, 0x41);
inline constexpr Color k_tc_hair = ::panels::theme::rgb(0x1a, 0x1d, 0x22);
inline constexpr Color k_tc_hover = ::panels::theme::rgb(0x2a, 0x2f, 0x37);
inline constexpr Color k_tc_idle = ::panels::theme::rgb(0xce, 0xd4, 0xda);
inline constexpr Color k_tc_warn = ::panels::theme::rgb(0xd9, 0xa0, 0x8a);
inline constexpr Color k_tc_record = ::panels::theme::rgb(0x84, 0x8c, 0x98);
// Candidate colours, by index modulo 4.
Color candidate_colour(std::size_t index) noexcept;

// The coordinate to hand AddLine for a 1-px line on the pixel row or column nearest `v`.
using ::app::widgets::hairline_at;

// Text painted (and noted for the inspector's text record) aligned at `at`; its rectangle.
Rect tc_text(ImDrawList* p, Align align, std::string_view text, Color colour, Vec2 at, float size,
             ::panels::theme::Face face = ::panels::theme::Face::regular);
// Wrapped text (noted too); its height.
float tc_wrapped(ImDrawList* p, std::string_view text, Color colour, Vec2 at, float width, float size);
// One line cut at the rectangle's edges (noted too).
void tc_clipped(ImDrawList* p, Rect r, std::string_view text, Color colour, float size);
// A title: one line at the face's weight `weight` ("wght" axis), left-centred in the rectangle
// and cut at its edges (noted too).
void tc_weighted(ImDrawList* p, Rect r, std::string_view text, Color colour, float size, int weight);

// The cells of a tab strip over `width` points: equal, one per label (one for none).
float tab_cell_width(float width, std::size_t labels) noexcept;
// Labels in equal cells with the chosen one underlined; the cell picked this frame (not the
// chosen one), only while enabled.
std::optional<std::size_t> tab_strip(std::string_view salt, Rect r, std::span<const std::string> labels,
                                     std::size_t chosen, bool enabled);
// The chosen label ("—" past the end) over a line with a small triangle; a click lists all
// labels in a popup. The index picked this frame (the chosen one included).
std::optional<std::size_t> dropdown(std::string_view salt, Rect r, std::span<const std::string> labels,
                                    std::size_t chosen);
// Small capitals (8.8 points, 1.6 points apart) aligned at `at`; their rectangle.
Rect section_label(ImDrawList* p, Align align, std::string_view text, Color colour, Vec2 at);
// A 1-px track with the part up to the clamped fraction drawn in `colour` with a dot at its end.
void progress_line(ImDrawList* p, Rect r, Color colour, float fraction);
// The fill end of a progress line: x0 + clamp(fraction, 0, 1) · width.
float progress_end(Rect r, float fraction) noexcept;
// `n` layers of the polyline raised by k · step, alpha 255 · 0.13 / k² (truncated).
void line_halo(ImDrawList* p, std::span<const Vec2> points, Color colour, int n, float step);
int halo_alpha(int layer) noexcept;
// The polyline three times: 5w at alpha 11, 2.4w at alpha 25, w in the colour.
void glow_line(ImDrawList* p, std::span<const Vec2> points, Color colour, float width);
// The header's mark in the square of side `side` around `centre`.
void phantom_mark(ImDrawList* p, Vec2 centre, float side);
// A button: primary (accent) or normal; disabled ones only hover. Clicked this frame.
struct ButtonResponse {
  bool clicked = false, hovered = false;
};
ButtonResponse panel_button(std::string_view salt, Rect r, std::string_view label, bool primary, bool enabled,
                            std::string_view hover = {});
// The height of `text` wrapped at `width` in 10.5-point text.
float wrapped_height(std::string_view text, float width);
// A hover text for the last item when it is hovered.
void hover_text(bool hovered, std::string_view text);

// A control of the panel over `r` (none while `r` is empty): hovered, held and clicked on
// release while `clickable`; otherwise it only hovers. `salt` names it in the window.
struct Sensed {
  bool hovered = false, held = false, clicked = false;
};
Sensed tc_sense(std::string_view salt, Rect r, bool clickable);

// Where a control of the panel stood when it was last drawn (buttons, tab cells as
// "<salt>#<index>", dropdowns, the waveform "tc_wave"), for tests that point at it.
std::optional<Rect> drawn_control(std::string_view salt);
void note_control(std::string_view salt, Rect r);

// The tone knob's face: the track, the value arc from z to v (0..1 along the arc), the dot
// and the pointer.
void draw_tone_knob(ImDrawList* p, bool active, bool bypassed, float cx, float cy, float size, float v,
                    float z);
// A tone knob of the device's parameter `key` with its value and label.
void tone_knob(const panels::PanelCtx& ctx, std::string_view key, std::string_view label, float cx, float cy,
               float size);

}  // namespace app::inspector::tonecast
