#pragma once
// The pieces every Tide view draws with: the panel's palette, the live record a frame builds
// from the device and its tap, the picture cache, and the widgets bound to one row of the
// Tide parameter table (the modulated knob that takes a dropped source, the number field, the
// choice box, the lamp), the section box, the spaced captions, the tab strip and the segment
// bar. Main thread, inside a frame, in the current toolkit window.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/features/inspector/panels/tide_names.h"
#include "app/kit/inspector/drag_value.h"
#include "engine/dsp/tide/parameters.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::inspector::panels {
struct PanelCtx;
}

namespace app::inspector::tide {

using ::panels::Rect;
using ::panels::Vec2;
namespace theme = ::panels::theme;

namespace pal {
inline constexpr Color text = theme::rgb(0xdd, 0xee, 0xef);
inline constexpr Color hot = theme::rgb(0xd6, 0xe6, 0xff);
inline constexpr Color dim = theme::rgb(0x8a, 0xab, 0xb1);
inline constexpr Color caption = theme::rgb(0x51, 0x70, 0x77);
inline constexpr Color teal = theme::rgb(0x38, 0xe2, 0xc4);
inline constexpr Color osc2 = theme::rgb(0x58, 0xc8, 0xf0);
inline constexpr Color osc3 = theme::rgb(0x9a, 0xb4, 0xff);
inline constexpr Color env = theme::rgb(0x9e, 0xf0, 0xd2);
inline constexpr Color lfo = theme::rgb(0x5c, 0xb0, 0xff);
inline constexpr Color macro = theme::rgb(0xe6, 0xdf, 0xc4);
inline constexpr Color hotmeter = theme::rgb(0xff, 0x8f, 0x84);
inline constexpr Color fill = theme::rgb(0x10, 0x25, 0x2e);
inline constexpr Color fill_hot = theme::rgb(0x17, 0x33, 0x3e);
inline constexpr Color well = theme::rgb(0x04, 0x0c, 0x10);
inline constexpr Color line = theme::rgb(0x15, 0x2c, 0x35);
inline constexpr Color line_hot = theme::rgb(0x22, 0x44, 0x50);
inline constexpr Color track = theme::rgb(0x1b, 0x37, 0x41);
inline constexpr Color box = theme::rgb(0x0a, 0x1a, 0x21);
inline constexpr Color error = theme::rgb(0xff, 0x8f, 0x84);
}  // namespace pal

// `c` with opacity a / 255.
Color alpha(Color c, int a) noexcept;
// Each channel moved the fraction f of the way to `to`.
Color toward(Color c, Color to, float f) noexcept;
std::uint32_t tcol(Color c) noexcept;

// What a frame reads of the device: its modulation connections, the sources' current values,
// the voice count and load from the tap, whether notes may be sounding.
struct TideLive {
  std::vector<dsp::tide::ActiveMod> mods;
  std::array<float, k_source_count> values{};
  float voices = 0, cpu = 0, anim_time = 0;
  bool live = false;
};

// A source dragged from a source tab or the sources rail towards a knob.
struct SourceDrag {
  std::uint64_t source = 0;
  float x = 0, y = 0;
};

// One shape of a picture: a stroke, a filled convex shape or a shaded area under a curve.
struct Stroke {
  std::vector<Vec2> points;
  std::uint32_t colour = 0;
  float width = 1;
  bool closed_fill = false;  // a filled convex shape instead of a line
  // The area between the points and the line y = base_y, `colour` at the points shading to
  // `base_colour` at that line, instead of a line.
  bool gradient = false;
  float base_y = 0;
  std::uint32_t base_colour = 0;
};
using Picture = std::vector<Stroke>;
// The area under a curve (at least 2 points) down to `base_y`, shaded from `at_curve` to `at_base`.
void push_curve_fill(Picture& picture, const std::vector<Vec2>& points, Color at_curve, Color at_base,
                     float base_y);
// A curve (at least 2 points) with a soft glow: a path 4 x `width` wide at alpha 17 under it.
void push_curve_line(Picture& picture, const std::vector<Vec2>& points, Color colour, float width);
// A picture as the toolkit tessellated it: vertices (position, texture position, colour) and
// triangles, added to a painter as one shape.
struct PictureMesh {
  std::vector<float> xyuv;  // x, y, u, v per vertex
  std::vector<std::uint32_t> colours;
  std::vector<std::uint32_t> indices;
};
struct CachedPicture {
  Picture shapes;
  PictureMesh mesh;
  bool meshed = false;  // false: too large for one shape, painted from `shapes`
};
// Tessellated pictures by widget id, rebuilt only when the content key (with the display scale
// folded in) changes; emptied whole when a rebuild finds it holding more than 160.
class StackPictureCache {
 public:
  const CachedPicture& get(std::uint64_t widget, std::uint64_t content,
                           const std::function<Picture()>& build);
  std::uint64_t built() const noexcept { return built_; }
  std::uint64_t reused() const noexcept { return reused_; }

 private:
  struct Entry {
    std::uint64_t content = 0;
    CachedPicture picture;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t built_ = 0, reused_ = 0;
};
void paint_picture(ImDrawList* p, const Picture& picture);
void paint_picture(ImDrawList* p, const CachedPicture& picture);
// A stable 64-bit key of a label and numbers.
std::uint64_t picture_key(std::string_view label, std::initializer_list<std::uint64_t> values);
std::uint64_t picture_key(std::string_view label, std::span<const std::uint64_t> values);
// The content key of a picture: the label, then whole numbers (eight bytes each), then 32-bit
// floats (four bytes each).
std::uint64_t picture_content(std::string_view label, std::span<const std::uint64_t> whole,
                              std::span<const float> floats);

// What a Tide widget needs in a frame: the panel context, the live record and the dragged
// source, plus where a failed command of the last action shows.
struct TideCtx {
  const panels::PanelCtx& ctx;
  const TideLive& live;
  std::optional<SourceDrag>& source_drag;
  ImDrawList* p = nullptr;
};

// The value a row shows (pending edit, stored value, table default) and one write of it.
double row_value(const panels::PanelCtx& ctx, std::size_t row);
void set_param_row(const panels::PanelCtx& ctx, std::size_t row, double value);
std::string_view row_name(std::size_t row);
bool is_destination(std::size_t row) noexcept;
// Whether any pointer button (the side buttons too) was let go this frame: it ends a dragged
// source wherever it is.
bool any_button_released();

struct ModRange {
  bool found = false;
  float lo = 0, hi = 0;
  Color colour{};
  float offset = 0;
};
ModRange mod_range(const TideLive& live, std::size_t row);
// The value a picture shows for a modulated row while notes sound.
double modulated_value(const TideLive& live, std::size_t row, double value);

// One line of upper-case text with extra letter spacing; align as panels::widgets::Align.
Rect caps_text(ImDrawList* p, std::uint16_t align, std::string_view text, Color colour, float x, float y,
               float size, float spacing);
// caps_text made to fit `room` points when it would not: first with less letter spacing, then
// smaller (down to 6.5 points).
Rect caps_text_fit(ImDrawList* p, std::uint16_t align, std::string_view text, Color colour, float x, float y,
                   float size, float spacing, float room);
// The framed box of a section with its number and title; the inner rectangle.
Rect section_box(ImDrawList* p, Rect r, std::string_view number, std::string_view title, Color accent);
void paint_knob(ImDrawList* p, bool active, Color accent, float cx, float cy, float size, float position,
                float origin);
void paint_star(ImDrawList* p, bool filled, Color colour, Vec2 centre, float radius);
void paint_backdrop(ImDrawList* p, Rect r);

// The modulated knob; the value it shows (0 and nothing drawn without a table row). A label
// wider than `label_room` (when above 0) is fitted to it.
double mod_knob(TideCtx& t, float cx, float cy, float size, std::size_t row, std::string_view label,
                Color accent, float label_room = 0);
double num_field(TideCtx& t, Rect r, std::size_t row);
// The number field's drag: `span` per 110 points upwards (400 with Shift), in whole numbers
// when `whole`.
panels::DragMapping num_field_mapping(double span, bool whole);
void enum_dropdown(TideCtx& t, Rect r, std::size_t row);
bool lamp(TideCtx& t, Rect r, std::size_t row, Color colour);
// A caps toggle bound to a switch row: a click turns it over; the row's description as hover text.
void latch(TideCtx& t, Rect r, std::size_t row, std::string_view label, Color colour);
// A toggle box with a spaced caption; true when clicked.
bool caps_toggle(std::string_view id, Rect r, std::string_view label, bool on, Color colour);
// The browser's search after a tag chip's click: the tag appended, one space before it when the
// search holds anything but white space (any Unicode white space counts as blank).
std::string search_with_tag(std::string_view search, std::string_view tag);
// The framed choice box (11-point text in `text_colour`, lightened towards the text colour when
// it is another) with its popup list; the entry picked this frame.
std::optional<std::size_t> choice_box(std::string_view id, Rect r, std::span<const std::string> options,
                                      std::size_t chosen, Color text_colour);
// The window's pill chip (amber when `active`), with its hover text; true when clicked.
bool chip_button(std::string_view salt, std::string_view device, Rect r, std::string_view label, bool active,
                 std::string_view tip);

// Text tabs with the chosen one underlined; the tab clicked when it is not the chosen one, or
// any tab clicked when `chosen_acts` (a switch whose chosen tab still does something).
std::optional<std::size_t> tab_strip(std::string_view salt, std::string_view device, Rect r,
                                     std::span<const std::string> labels, std::size_t chosen,
                                     std::span<const float> activity = {}, bool chosen_acts = false);
// Framed equal segments, the chosen one tinted.
std::optional<std::size_t> segment_bar(std::string_view salt, std::string_view device, Rect r,
                                       std::span<const std::string> labels, std::size_t chosen, Color accent);

// Sends the connections of `source` to `row` ({from, to, amount}) as one patch edit.
void send_mods(const panels::PanelCtx& ctx,
               std::span<const std::tuple<std::size_t, std::size_t, double>> mods);

}  // namespace app::inspector::tide
