#pragma once
// The Current panel's drawing pieces and the frame its views share: its colours, the section
// box, fitted text, list scrolling, chip fills, command sends whose failure shows beside the
// control that sent them, and the views of the body. Included by the panel's sources only (it
// pulls in the toolkit). Main thread, inside a frame.

#include <imgui.h>

#include <array>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "app/features/inspector/current/current_view.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::inspector::current {

using ::panels::Rect;
using ::panels::Vec2;
using ::panels::theme::Color;
using ::panels::theme::mix;
using ::panels::theme::rgb;
namespace pw = ::panels::widgets;

inline constexpr Color k_amber = ::panels::theme::k_accent;
inline constexpr Color k_teal = rgb(0x4f, 0xb3, 0xc8);
inline constexpr Color k_violet = rgb(0xd8, 0x80, 0xb0);
inline constexpr Color k_colour = rgb(0x9a, 0x7b, 0xd8);
inline constexpr Color k_green = rgb(0x58, 0xb9, 0x8a);
inline constexpr Color k_bright = rgb(0xd9, 0xdc, 0xe1);
inline constexpr Color k_grey = rgb(0x9a, 0xa0, 0xa9);
inline constexpr Color k_dim = rgb(0x6e, 0x75, 0x7f);
inline constexpr Color k_chip = rgb(0x2a, 0x2e, 0x33);
inline constexpr Color k_chip_hover = rgb(0x36, 0x3b, 0x42);
inline constexpr Color k_selected = rgb(0x58, 0x4c, 0x38);
inline constexpr Color k_section = rgb(0x20, 0x23, 0x27);
inline constexpr Color k_border = rgb(0x0a, 0x0b, 0x0c);
inline constexpr Color k_error = rgb(0xe0, 0x6a, 0x4a);

// A section box: fill #202327 (radius 5) with a 1-point border, and with a title an accent bar
// and the title in capitals; the inner rectangle (8 in at the sides, 24 at the top, 6 below).
Rect section_box(ImDrawList* p, Rect r, std::string_view title, Color accent);
// The text at the largest size from `size` down to `smallest` (0.5 steps) that fits `width`;
// clipped at the smallest when even that is too wide.
void fit_text(ImDrawList* p, pw::Align align, std::string_view text, Color color, Vec2 at, float size,
              float smallest, float width);
// A chord name centred on `at`: on one line as fit_text draws it when it fits `width` at
// `smallest`; else on two lines (`chord_lines`) 9 points apart around `at`, each from
// `line_size` down to 7 points.
void fit_name(ImDrawList* p, std::string_view text, Color color, Vec2 at, float size, float smallest,
              float width, float line_size);
// The wheel over `r` moves `offset`; always kept within 0..max(content − height, 0).
void wheel_scroll(Rect r, float& offset, float content);
// A rounded chip: fill by state, text centred (10 points).
bool text_chip(std::string_view id, Rect r, std::string_view text, bool lit, Color lit_fill);

// One frame of the panel: what every view draws from.
struct Frame {
  const panels::PanelCtx& ctx;
  CurrentView& v;
  std::weak_ptr<CurrentView> weak;
  ImDrawList* p;
  std::array<bool, 128> sounding{};
  std::array<bool, 128> held{};
  std::array<bool, k_slots> slots{};
};

// Sends a command whose failure becomes the status line and the text beside `where`; a new
// action (`fresh`) first takes the last failure's text away.
void send(Frame& f, std::string_view where, std::string_view name, nlohmann::json args, bool fresh = true);
// The failure text of the control `where`, one line from `at`, `width` wide.
void error_line(Frame& f, std::string_view where, Vec2 at, float width);

// The views of the body.
void chord_cells(Frame& f, Rect r, bool compact);
void trigger_view(Frame& f, Rect r, bool compact);
void now_playing(Frame& f, Rect r, bool compact);
void set_browser(Frame& f, Rect r);
void progressions(Frame& f, Rect r);
void voicing_section(Frame& f, Rect r);
void playing_section(Frame& f, Rect r);
void arp_section(Frame& f, Rect r);
// Press-and-hold of a slot by the widget `id` (cells and keys share it).
void audition(Frame& f, std::uint32_t id, bool down, std::size_t slot);
// A search field with its texts at 11 points.
void small_search(std::string_view id, Rect r, std::string& text, std::string_view hint);
// The toolkit id of a text under the current id stack.
std::uint32_t widget_id(std::string_view id);

}  // namespace app::inspector::current
