// The FX page of the Tide panel: the signal chain strip (cards between IN and OUT, reordered by
// drag, bypassed and removed on the card), the library of every unit, the focused unit's
// editor and the output and voice panel.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/tide_frame.h"
#include "app/features/inspector/panels/tide_fxpic.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
using Json = nlohmann::json;

namespace {

// units has room for four; count says how many are in use, and the zeros after them are filler,
// not unit 0. Loops have to stop at count, or unit 0 would also turn up under SPACE and DYNAMICS.
struct LibraryGroup {
  std::string_view name;
  Color colour;
  std::array<std::uint8_t, 4> units;
  std::size_t count;
};
// The families of the library column in display order; every unit is in one.
constexpr std::array<LibraryGroup, 5> LIBRARY_GROUPS = {{
    {"DRIVE", theme::rgb(0xff, 0x9e, 0x7a), {0, 14, 11, 0}, 3},
    {"TONE", theme::rgb(0x5c, 0xb0, 0xff), {1, 5, 15, 12}, 4},
    {"MOVEMENT", theme::rgb(0xa8, 0x9c, 0xff), {2, 3, 4, 10}, 4},
    {"SPACE", theme::rgb(0x38, 0xe2, 0xc4), {7, 8, 9, 0}, 3},
    {"DYNAMICS", theme::rgb(0xe6, 0xdf, 0xc4), {6, 13, 16, 0}, 3},
}};

Color unit_colour(std::size_t u) {
  for (const LibraryGroup& g : LIBRARY_GROUPS)
    for (std::size_t i = 0; i < g.count; ++i)
      if (g.units[i] == u) return g.colour;
  return LIBRARY_GROUPS[0].colour;  // an index outside the rack: the drive colour
}

// A unit's rows lie in one block: the on switch first, its place in the chain second, its settings
// from the third on.
std::size_t unit_first(std::size_t u) { return dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u]; }
std::size_t unit_end(std::size_t u) { return dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u + 1]; }

std::uint64_t rounded(float x) { return static_cast<std::uint64_t>(std::llround(static_cast<double>(x))); }

// Every row of unit `u` in row order as `value` reads it (index 0 the unit's switch).
std::vector<float> unit_values(std::size_t u, const std::function<double(std::size_t)>& value) {
  std::vector<float> values;
  for (std::size_t row = unit_first(u); row < unit_end(u); ++row)
    values.push_back(static_cast<float>(value(row)));
  return values;
}

// The picture of unit `u` in `r` through the panel's cache: `value` gives the k-th row of the
// unit's block; the content key holds every value, the rectangle and the colour.
void cached_picture(StackPictureCache& cache, ImDrawList* p, std::string_view use, const std::string& device,
                    std::size_t u, Rect r, Color c, bool small,
                    const std::function<double(std::size_t)>& value) {
  const std::vector<float> values = unit_values(u, value);
  // The rectangle counts in quarters of a point and the values to five decimals, so smaller
  // changes reuse the picture. Each value is folded into the key made so far, which makes the
  // result depend on their order as well.
  std::uint64_t content = picture_key(use, {u, rounded(r.left * 4), rounded(r.top * 4), rounded(r.right * 4),
                                            rounded(r.bottom * 4), tcol(c), small ? 1u : 0u});
  for (float v : values) content = picture_key("v", {content, rounded(v * 1e5f)});
  // The cache id names the use, the unit and the device, so the card's thumbnail, the editor's
  // picture and the library's icon of one unit each keep their own entry. The drawing code reads
  // its settings by place in the block, and a place past the end reads as 0.
  const CachedPicture& pic = cache.get(picture_key(use, {u, std::hash<std::string>{}(device)}), content, [&] {
    Picture out;
    effect_picture(
        out, u, r, [&](std::size_t k) { return k < values.size() ? values[k] : 0.0f; }, c, small);
    return out;
  });
  p->PushClipRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), true);
  paint_picture(p, pic);
  p->PopClipRect();
}

// How a picture handle's pointer travel along one axis (d points, of an extent e) moves a value.
enum class HandleMap { log_hz, gain_db, unit, threshold_db, ratio, drive_db };

// Turns pointer travel into a new value, starting from the value v at the press. t is the travel
// as a share of the picture's extent, positive to the right and downwards, which is why the gain,
// unit and drive maps subtract it. An extent under 1 counts as 1, so a collapsed picture does not
// divide by zero.
double handle_map(HandleMap m, float e, double v, float d) {
  const double t = d / std::max(e, 1.0f);
  switch (m) {
    case HandleMap::log_hz: {
      // The full width spans 20 Hz to 20 kHz in equal ratios: 200 Hz lies a third of the way, and
      // a drag of another third gives 2000 Hz. Below 20 Hz the start is taken as 20, which keeps
      // the logarithm from going negative.
      const double p = std::clamp(std::log(std::max(v, 20.0) / 20) / std::log(1000.0), 0.0, 1.0);
      return 20 * std::pow(1000.0, std::clamp(p + t, 0.0, 1.0));
    }
    case HandleMap::gain_db:
      // A tenth of the height upwards makes t = -0.1 and adds 4.8 dB, the same 48 dB scale that
      // unit_handles uses to place the EQ handles.
      return v - 48 * t;
    case HandleMap::unit:
      return v - t;
    case HandleMap::threshold_db:
      return v + 60 * t;
    case HandleMap::ratio:
      // Unlike the other maps bound to up and down, this one adds, so dragging down raises the
      // ratio.
      return v + 30 * t;
    case HandleMap::drive_db:
      return v - 40 * t;
  }
  return v;
}

struct HandleAxis {
  std::size_t row = 0;
  HandleMap map = HandleMap::unit;
};

// A round handle on the editor's picture moving one or two rows: across for the horizontal
// binding, up and down for the vertical one; each axis drags as a knob of its row does.
void picture_handle(TideCtx& t, std::string_view salt, int index, Color colour, Rect pic,
                    std::optional<HandleAxis> across, Vec2 at, std::optional<HandleAxis> upward,
                    std::string_view label) {
  const panels::Control c =
      panels::sense_control("tide_fxh", t.ctx.device.id, fmt::format("{}{}", salt, index),
                            {at.x - 13, at.y - 13, at.x + 13, at.y + 13});
  auto axis = [&](const HandleAxis& a, bool horizontal, std::uint32_t salt_id) {
    // Each axis works on its own copy of the control with an altered id, so that two rows driven
    // by one pointer do not share an id.
    panels::Control ac = c;
    ac.id ^= salt_id;
    if (!horizontal && across) ac.right_clicked = false;  // one menu: the horizontal row's
    const float extent = horizontal ? pic.width() : pic.height();
    (void)panels::knob_response(
        t.ctx, ac, row_name(a.row), [=](double start, Vec2 press, Vec2 now, bool shift) {
          const float d = (horizontal ? now.x - press.x : now.y - press.y) * (shift ? 0.2f : 1.0f);
          return handle_map(a.map, extent, start, d);
        });
  };
  if (across) axis(*across, true, 0x1u);
  if (upward) axis(*upward, false, 0x2u);
  // A double-click puts both bound rows back to the table's default; an axis without a row is
  // passed over.
  if (c.double_clicked) {
    for (const auto& a : {across, upward})
      if (a) set_param_row(t.ctx, a->row, dsp::tide::PARAMS[a->row].default_value);
  }
  const bool active = c.hovered || c.held;
  t.p->AddCircleFilled(ImVec2(at.x, at.y), active ? 14 : 11, tcol(alpha(colour, active ? 56 : 30)));
  const float r = active ? 6.5f : 5.5f;
  t.p->AddCircleFilled(ImVec2(at.x, at.y), r, tcol(active ? pal::hot : colour));
  t.p->AddCircle(ImVec2(at.x, at.y), r, tcol(pal::well), 20, 1.5f);
  caps_text(t.p, pw::k_center, label, active ? pal::hot : alpha(colour, 216), at.x, at.y - 18, 7.5f, 1.1f);
  if (c.hovered && !c.held) {
    std::string tip;
    for (const auto& a : {across, upward})
      if (a)
        tip += fmt::format("{}: {}\n", names::param_display_name(a->row),
                           dsp::tide::patch::text(a->row, row_value(t.ctx, a->row)));
    tip += across && upward ? "Drag across and up/down" : across ? "Drag across" : "Drag up/down";
    tip += " \u00b7 Shift for fine \u00b7 double-click to reset";
    ::app::widgets::tooltip(tip.c_str());
  }
}

float log_pos(double f) {
  // The inverse of HandleMap::log_hz: 20 Hz gives 0, 200 Hz a third and 20 kHz 1, with values
  // outside held at the ends. Both must use the same range, or a handle would drift from the
  // pointer.
  return static_cast<float>(std::clamp(std::log(std::max(f, 20.0) / 20) / std::log(1000.0), 0.0, 1.0));
}

// The handles of the units shaped on their picture, over the picture `r` of unit `u`.
void unit_handles(TideCtx& t, std::size_t u, Rect r, Color colour) {
  // v reads by place in the unit's block, 0 being its switch, and at turns fractions of the
  // picture into points, with y counted up from the lower edge. Units without a case below get no
  // handles and are changed by their controls under the picture.
  const std::size_t first = unit_first(u);
  auto v = [&](std::size_t k) { return row_value(t.ctx, first + k); };
  auto at = [&](float x, float y) { return Vec2{r.left + x * r.width(), r.bottom - y * r.height()}; };
  using M = HandleMap;
  switch (u) {
    case 0:
      picture_handle(t, "dist", 0, colour, r, std::nullopt, at(0.95f, 0.914f),
                     HandleAxis{first + 3, M::drive_db}, "DRIVE");
      break;
    case 1: {
      // The height follows the gain at the cutoff on a 48 dB scale. Row 4 at 0.5 gives q = 5.1,
      // about 14.2 dB; with w = 1 that is 14.2 / 48 + 0.5, or about 0.79 of the height. Type 3 has
      // a magnitude of 0, raised to 0.00001 before the logarithm, and the cap of 0.95 keeps the
      // handle off the upper edge.
      const double q = v(4) * 9 + 0.6, w = v(5) * 0.85 + 0.15;
      const long type = std::lround(v(2));
      const double mag = type == 3 ? 0 : type == 2 ? std::min(std::sqrt(q), 3.0) : q;
      const double h = 20 * std::log10(std::max(mag, 0.00001)) * w / 48 + 0.5;
      picture_handle(t, "filt", 0, colour, r, HandleAxis{first + 3, M::log_hz},
                     at(log_pos(v(3)), static_cast<float>(std::min(std::clamp(h, 0.0, 1.0), 0.95))),
                     HandleAxis{first + 4, M::unit}, "CUTOFF");
      break;
    }
    case 5: {
      const auto fv = [&](std::size_t k) { return static_cast<float>(v(k)); };
      const char* labels[3] = {"LOW", "MID", "HIGH"};
      const std::size_t hz[3] = {2, 4, 7}, db[3] = {3, 5, 8};
      for (int b = 0; b < 3; ++b) {
        const double f = v(hz[b]);
        // The height comes from eq_gain_db at the band's frequency and not straight from the
        // band's own dB row. A gain of 12 dB lands at 12 / 48 + 0.5 = 0.75 of the height.
        const float g = eq_gain_db(fv, static_cast<float>(f));
        picture_handle(t, "eq", b, colour, r, HandleAxis{first + hz[b], M::log_hz},
                       at(log_pos(f), std::clamp(g / 48 + 0.5f, 0.0f, 1.0f)),
                       HandleAxis{first + db[b], M::gain_db}, labels[b]);
      }
      break;
    }
    case 6:
      if (v(2) < 0.5) {
        // With a threshold of -18 and 6 in row 8 the handle stands at 0.7 across and 0.8 up. Its
        // height comes from rows 4 and 8, while an up or down drag changes row 5.
        const double th = v(4), m = v(8);
        picture_handle(t, "comp", 0, colour, r, HandleAxis{first + 4, M::threshold_db},
                       at(static_cast<float>((th + 60) / 60),
                          static_cast<float>(std::min(std::max((th + m + 60) / 60, 0.0), 1.0))),
                       HandleAxis{first + 5, M::ratio}, "THRESHOLD");
      }
      break;
    case 15:
      picture_handle(t, "wah", 0, colour, r, HandleAxis{first + 2, M::log_hz}, at(log_pos(v(2)), 0.12f),
                     std::nullopt, "REST");
      break;
    default:
      break;
  }
}

// The editor's ON / BYPASSED latch, in the unit's colour while on; true when clicked.
bool power_latch(Rect r, std::string_view id, std::string_view label, bool on, Color colour) {
  const bool clicked = caps_toggle(id, r, label, on, colour);
  if (ImGui::IsMouseHoveringRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom)))
    ::app::widgets::tooltip("Bypass it and keep its settings");
  return clicked;
}

}  // namespace

void TidePanel::output_voice(Frame& f, Rect r) {
  TideCtx t = f.t();
  const Rect in = section_box(f.p, r, "", "OUTPUT AND VOICE", pal::hot);
  // Each knob row gets a third of the height left after 40 points, held between 80 and 110. The
  // finite test comes first because std::clamp passes a NaN through.
  float rh = (in.bottom - in.top - 40) / 3;
  rh = std::isfinite(rh) ? std::clamp(rh, 80.0f, 110.0f) : 80.0f;
  const float a = in.top + 2, e = in.bottom - 30;
  const float cw = std::min(in.width() / 3, 86.0f), x0 = in.center().x - 1.5f * cw;
  static const char* const k_rows[3][3] = {{"level_db", "velocity_amp", "mono_below"},
                                           {"glide_ms", "pitch", "fine"},
                                           {"bend_range", "mpe_bend_range", "chaos_rate"}};
  static const char* const k_labels[3][3] = {
      {"LEVEL", "VELOCITY", "MONO BELOW"}, {"GLIDE", "PITCH", "FINE"}, {"BEND", "NOTE BEND", "CHAOS RATE"}};
  // A row that would run past e is left out whole, so no knob covers the VOICES line. With 230
  // points inside, rh is 80 and the rows would end at 82, 162 and 242; e is 200, so two are drawn.
  for (int row = 0; row < 3 && a + (row + 1) * rh <= e; ++row)
    for (int c = 0; c < 3; ++c)
      mod_knob(t, x0 + (c + 0.5f) * cw, a + row * rh + 25, 40, row_of(k_rows[row][c]), k_labels[row][c],
               pal::hot);
  const float y = in.bottom - 24;
  caps_text(f.p, pw::k_left_center, "VOICES", pal::caption, in.left, y + 11, 8.8f, 1.6f);
  num_field(t, {in.left + 54, y, in.left + 98, y + 22}, dsp::tide::row::voices);
  const float j = (in.width() - 108 - 6) / 2;
  latch(t, {in.left + 108, y, in.left + 108 + j, y + 22}, dsp::tide::row::glide_legato, "LEGATO GLIDE",
        pal::hot);
  latch(t, {in.left + 114 + j, y, in.left + 114 + 2 * j, y + 22}, dsp::tide::row::soft_clip, "SOFT CLIP",
        pal::hot);
}

bool in_chain(const UnitsOn& on, const std::vector<std::uint8_t>& kept, std::size_t unit) {
  // A unit belongs to the chain while it is on or while it is kept, that is, bypassed from this
  // page but not removed. The size test comes first, so an index outside the rack gives false
  // without reading on.
  return unit < on.size() && (on[unit] || std::find(kept.begin(), kept.end(), unit) != kept.end());
}

std::vector<std::uint8_t> collect_slots_where(const RackOrder& order, const UnitsOn& on,
                                              const std::vector<std::uint8_t>& kept) {
  // The rack order decides the sequence and kept just who is in it, so a bypassed unit stays at
  // its place between its neighbours.
  std::vector<std::uint8_t> chain;
  for (std::uint8_t u : order)
    if (in_chain(on, kept, u)) chain.push_back(u);
  return chain;
}

void prune_closed_slots(std::vector<std::uint8_t>& kept, const UnitsOn& on) {
  // A unit that is on again no longer needs to be kept. If it stayed listed, turning it off
  // elsewhere would still leave it in the chain. An index outside the rack is dropped, and tested
  // first so that on is not read past its end.
  std::erase_if(kept, [&](std::uint8_t u) { return u >= on.size() || on[u]; });
}

std::vector<std::string> order_names(const std::vector<std::uint8_t>& front, const RackOrder& order) {
  // Builds the full order that the synth_patch action is given: front first, then the units it
  // does not name, in the order they had. Front 5, 1 with order 0, 1, 5, 2 gives 5, 1, 0, 2.
  std::vector<std::string> keys;
  for (std::uint8_t u : front) keys.emplace_back(dsp::tide::RACK_UNITS[u]);
  for (std::uint8_t u : order)
    if (std::find(front.begin(), front.end(), u) == front.end()) keys.emplace_back(dsp::tide::RACK_UNITS[u]);
  return keys;
}

// Shares the strip out from both ends: the IN node and a gap on the left, the OUT node, the add
// button and two gaps on the right, the cards between. From 0 to 1000 with four cards in the wide
// form, first is 46 and last 838, so a card gets (792 - 36) / 4 = 189 points and the add button
// starts at 850. With no cards the width is 0 and the button sits at first.
ChainRow chain_row(float left, float right, std::size_t items, bool compact) noexcept {
  ChainRow row;
  row.gap = compact ? 6 : 12;
  row.node = compact ? 26 : 34;
  row.add_width = compact ? 64 : 104;
  const float widest = compact ? 150 : 196;
  row.first = left + row.node + row.gap;
  row.last = right - row.node - row.add_width - 2 * row.gap;
  const float k = static_cast<float>(items);
  row.width =
      items == 0 ? 0 : std::max(0.0f, std::min((row.last - row.first - row.gap * (k - 1)) / k, widest));
  row.add_left = std::clamp(row.first + k * (row.width + row.gap), row.first, row.last + row.gap);
  return row;
}

std::size_t drop_place(const std::vector<float>& centres, float x) noexcept {
  // Counts the centres left of x, which is the index to insert at: centres 100, 300 and 500 with x
  // = 320 give 2, and an x past the last gives the end.
  return static_cast<std::size_t>(
      std::count_if(centres.begin(), centres.end(), [x](float c) { return c < x; }));
}

namespace {

// The first "_mix" row of a unit after its on and place rows, when it has one.
std::optional<std::size_t> mix_row(std::size_t u) {
  // The name is matched by its ending inside the unit's own block, so no index has to be known;
  // the search starts after the switch and the place.
  for (std::size_t row = unit_first(u) + 2; row < unit_end(u); ++row)
    if (dsp::tide::PARAMS[row].name.ends_with("_mix")) return row;
  return std::nullopt;
}

bool inside(ImVec2 m, Rect r) { return m.x >= r.left && m.x <= r.right && m.y >= r.top && m.y <= r.bottom; }

// The bypass symbol: a ring open at the top with a stroke down into the gap.
void paint_power_icon(ImDrawList* p, Vec2 c, bool on, Color colour, bool hovered) {
  if (on) p->AddCircleFilled(ImVec2(c.x, c.y), 10, tcol(alpha(colour, 35)), 24);
  const Color ink = on ? colour : hovered ? pal::dim : pal::caption;
  ImVec2 pts[70];
  for (int i = 0; i < 70; ++i) {
    // Screen y points down, so the angles run clockwise from -0.821 through the bottom to 3.962.
    // The open part is centred on three quarters of a turn, straight up, where the stroke goes.
    const float a = -0.821f + (3.962f + 0.821f) * static_cast<float>(i) / 69;
    pts[i] = ImVec2(c.x + 6 * std::cos(a), c.y + 6 * std::sin(a));
  }
  p->AddPolyline(pts, 70, tcol(ink), 0, 1.6f);
  p->AddLine(ImVec2(c.x, c.y - 7), ImVec2(c.x, c.y - 1), tcol(ink), 1.6f);
}

// Dashes of 5 every 9 along each side, starting 6 in from the corners.
void paint_dashed_rect(ImDrawList* p, Rect r, Color c) {
  auto side = [&](ImVec2 a, ImVec2 b) {
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    if (len <= 12) return;
    const ImVec2 d((b.x - a.x) / len, (b.y - a.y) / len);
    // The last dash is cut 6 points before the corner. A side of 40 gets dashes at 6 to 11, 15 to
    // 20 and 24 to 29, and a stub at 33 to 34.
    for (float s = 6; s < len - 6; s += 9) {
      const float e = std::min(s + 5, len - 6);
      p->AddLine(ImVec2(a.x + d.x * s, a.y + d.y * s), ImVec2(a.x + d.x * e, a.y + d.y * e), tcol(c), 1.2f);
    }
  };
  side(ImVec2(r.left, r.top), ImVec2(r.right, r.top));
  side(ImVec2(r.right, r.top), ImVec2(r.right, r.bottom));
  side(ImVec2(r.right, r.bottom), ImVec2(r.left, r.bottom));
  side(ImVec2(r.left, r.bottom), ImVec2(r.left, r.top));
}

}  // namespace

void TidePanel::close_rack_slot(Frame& f, std::size_t unit, bool on) {
  TideView& st = f.st;
  // Taking it off the kept list is what separates removing from bypassing: a unit still listed
  // would stay in the chain after its switch goes off. The switch is written only if it was on,
  // and a focus on the unit is cleared so that fx_view falls back to the first unit of the chain.
  std::erase(st.fx_kept, static_cast<std::uint8_t>(unit));
  if (on) set_param_row(f.ctx, unit_first(unit), 0.0);
  if (st.fx_focus == unit) st.fx_focus.reset();
}

// What the chain strip's parts share: the strip's inner top, bottom and wire height, the cards'
// row, the cards shown (the chain less a dragged unit), where a dragged unit would land among
// them, and the pointer.
struct TidePanel::ChainLayout {
  float T = 0, B = 0, Y = 0;
  ChainRow row;
  std::vector<std::uint8_t> shown;
  std::size_t place = 0;
  ImVec2 mouse;
  bool compact = false, placeholder = false, over_strip = false;
};

// Draws the wire and the end nodes, works out the layout once, then hands it to the cards, the add
// button and the drag. The drag comes last because letting go clears st.fx_drag, which the other
// two still read in the same frame.
void TidePanel::chain_strip(Frame& f, Rect r, const RackOrder& order, const std::vector<std::uint8_t>& chain,
                            const UnitsOn& on, std::optional<std::uint64_t> focus, bool compact, bool side) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const std::size_t lit = static_cast<std::size_t>(
      std::count_if(chain.begin(), chain.end(), [&](std::uint8_t u) { return on[u]; }));
  const Rect in =
      section_box(p, r, "",
                  compact ? fmt::format("CHAIN  \u00b7  {} ON", lit)
                          : fmt::format("SIGNAL CHAIN  \u00b7  {} ON  \u00b7  DRAG TO REORDER  \u00b7  "
                                        "DRAG IN FROM THE LIBRARY TO ADD",
                                        lit),
                  pal::teal);
  const float L = in.left, T = in.top, R = in.right, B = in.bottom, Y = (T + B) / 2;
  const float label = compact ? 7.5f : 8.5f;
  // The wire from IN to OUT, with the signal flowing along it while notes may sound.
  p->AddLine(ImVec2(L + 8, Y), ImVec2(R - 8, Y), tcol(alpha(pal::teal, 71)), 1.5f);
  if (f.live.live)
    for (int k = 0; k < 4; ++k) {
      const float ph = f.live.anim_time * 0.35f + static_cast<float>(k) * 0.25f;
      const float x = L + 8 + (R - L - 16) * (ph - std::floor(ph));
      p->AddCircleFilled(ImVec2(x, Y), 5, tcol(alpha(pal::teal, 25)));
      p->AddCircleFilled(ImVec2(x, Y), 2, tcol(alpha(pal::teal, 204)));
    }
  const bool over_strip = inside(mouse, r);
  std::vector<std::uint8_t> shown;
  for (std::uint8_t u : chain)
    if (st.fx_drag != u) shown.push_back(u);
  const bool placeholder = st.fx_drag && over_strip;
  // A unit dragged over the strip takes a slot too, so the cards make room before it is dropped.
  ChainRow row = chain_row(L, R, shown.size() + (placeholder ? 1 : 0), compact);
  const float D = row.node;
  auto node = [&](float cx, std::string_view text, bool lit_out) {
    p->AddCircleFilled(ImVec2(cx, Y), D / 2, tcol(lit_out ? alpha(pal::hot, 40) : pal::well), 32);
    p->AddCircle(ImVec2(cx, Y), D / 2, tcol(lit_out ? pal::hot : pal::line_hot), 32, 1);
    caps_text(p, pw::k_center, text, lit_out ? pal::hot : pal::dim, cx, Y, label, 1);
  };
  node(L + D / 2, "IN", false);
  node(R - D / 2, "OUT", focus == FX_OUTPUT_FOCUS && !side);
  // With the side panel showing, the output settings are already on the page, so OUT is neither
  // lit nor clickable.
  if (!side) {
    const auto c =
        panels::sense_control("tide_fx_outsel", f.ctx.device.id, "", {R - D, Y - D / 2, R, Y + D / 2});
    if (c.hovered) ::app::widgets::tooltip("Output and voice: level, glide, pitch, voices");
    if (c.clicked) st.fx_focus = FX_OUTPUT_FOCUS;
  }
  // Where the dragged unit would land among the shown cards.
  std::size_t place = shown.size();
  if (placeholder) {
    std::vector<float> centres;
    // The centres come from a row without the placeholder. Measured with it, the cards would move
    // as the place changes, and the place could flip back and forth under a still pointer.
    const ChainRow plain = chain_row(L, R, shown.size(), compact);
    for (std::size_t i = 0; i < shown.size(); ++i) centres.push_back(plain.left_of(i) + plain.width / 2);
    place = drop_place(centres, mouse.x);
  }
  const ChainLayout k{T, B, Y, row, std::move(shown), place, mouse, compact, placeholder, over_strip};
  chain_cards(f, k, chain, on, focus);
  chain_add(f, k, order, chain);
  chain_drag(f, k, r, order, chain, on);
}

// The units' cards in chain order, gliding to new places, and the dragged card's placeholder.
void TidePanel::chain_cards(Frame& f, const ChainLayout& k, const std::vector<std::uint8_t>& chain,
                            const UnitsOn& on, std::optional<std::uint64_t> focus) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const ImVec2 mouse = k.mouse;
  const float T = k.T, B = k.B, Y = k.Y;
  const ChainRow& row = k.row;
  const std::vector<std::uint8_t>& shown = k.shown;
  const bool compact = k.compact, placeholder = k.placeholder;
  const std::size_t place = k.place;
  const float title = compact ? 11.0f : 12.5f;
  const float w = row.width;
  const bool thumbs = !compact && B - T > 70;
  // i counts cards and slot counts places. With three cards and the placeholder at 1, the cards
  // take slots 0, 2 and 3.
  for (std::size_t i = 0, slot = 0; i < shown.size(); ++i, ++slot) {
    if (placeholder && slot == place) ++slot;
    const std::uint8_t u = shown[i];
    // Cards glide to a new place rather than jump.
    const double target = row.left_of(slot);
    // glide holds the start position, the target and the start time.
    auto& glide = st.fx_card_x[u];
    auto at = [&] {
      // The glide lasts 0.14 on the frame's clock and slows towards the end: halfway in time, 1 -
      // 0.5 x 0.5 = 0.75 of the way is done.
      const double t = std::clamp((f.now - glide[2]) / 0.14, 0.0, 1.0);
      return glide[0] + (glide[1] - glide[0]) * (1 - (1 - t) * (1 - t));
    };
    // A card not seen before starts on its target, with nothing to glide from. On a new target the
    // glide restarts from the card's present position, so a change of place in mid-glide does not
    // make it jump.
    if (!st.fx_card_seen[u]) glide = {target, target, f.now};
    st.fx_card_seen[u] = true;
    if (glide[1] != target) glide = {at(), target, f.now};
    const double x0 = at();
    const float x = static_cast<float>(x0);
    const Rect card{x, T, x + w, B};
    const bool focused = focus == u, hovered = inside(mouse, card) && !st.fx_drag;
    const Color uc = unit_colour(u);
    const Color body = focused ? toward(pal::fill, uc, 0.1f) : hovered ? pal::fill_hot : pal::fill;
    p->AddRectFilled(ImVec2(x, T), ImVec2(x + w, B), tcol(body), 8);
    if (focused) p->AddRect(ImVec2(x - 3, T - 3), ImVec2(x + w + 3, B + 3), tcol(alpha(uc, 30)), 10, 0, 3);
    // The cards glide between places: their edges may fall between pixels.
    p->AddRect(ImVec2(panels::kit::hairline_at(x), panels::kit::hairline_at(T)),
               ImVec2(panels::kit::hairline_at(x + w), panels::kit::hairline_at(B)),
               tcol(focused   ? alpha(uc, 229)
                    : hovered ? pal::line_hot
                              : pal::line),
               8, 0, focused ? 1.5f : 1.0f);
    p->AddRectFilled(ImVec2(x + 10, T), ImVec2(x + w - 10, T + 2),
                     tcol(on[u] ? uc : theme::rgb(0x2c, 0x45, 0x4c)), 1);
    const Rect power{x + 4, T + 5, x + 26, T + 27};
    paint_power_icon(p, {x + 15, T + 16}, on[u], uc, inside(mouse, power));
    pw::text_clipped(p, {x + 29, T + 5, x + w - 22, T + 27}, names::unit_name(u),
                     on[u] ? pal::text : pal::caption, title);
    const Rect cross{x + w - 20, T + 8, x + w - 4, T + 24};
    if (hovered) {
      const Color cc = inside(mouse, cross) ? pal::error : pal::dim;
      p->AddLine(ImVec2(x + w - 16, T + 12), ImVec2(x + w - 8, T + 20), tcol(cc), 1.3f);
      p->AddLine(ImVec2(x + w - 8, T + 12), ImVec2(x + w - 16, T + 20), tcol(cc), 1.3f);
    } else {
      const std::size_t n =
          static_cast<std::size_t>(std::find(chain.begin(), chain.end(), u) - chain.begin()) + 1;
      pw::paint_text(p, pw::k_right_center, std::to_string(n), theme::rgb(0x2c, 0x45, 0x4c),
                     {x + w - 10, T + 16}, 9.5f, theme::Face::mono);
    }
    if (thumbs && B - 14 > T + 31 + 8) {
      const Rect box{x + 8, T + 31, x + w - 8, B - 14};
      const Color pc = on[u] ? uc : pal::caption;
      p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), tcol(alpha(pal::well, 204)),
                       4);
      cached_picture(st.picture_cache, p, "fxthumb", f.ctx.device.id, u,
                     {box.left + 5, box.top + 4, box.right - 5, box.bottom - 4}, pc, true,
                     [&](std::size_t rw) { return row_value(f.ctx, rw); });
      if (!on[u])
        caps_text(p, pw::k_center, "BYPASSED", pal::dim, box.center().x, box.center().y, 8.5f, 1.4f);
      if (const auto mix = mix_row(u)) {
        const float m = static_cast<float>(std::clamp(row_value(f.ctx, *mix), 0.0, 1.0));
        p->AddLine(ImVec2(x + 10, B - 7), ImVec2(x + w - 10, B - 7), tcol(pal::well), 2);
        p->AddLine(ImVec2(x + 10, B - 7), ImVec2(x + 10 + m * (w - 20), B - 7), tcol(alpha(pc, 191)), 2);
      }
    } else if (!on[u] && !compact) {
      caps_text(p, pw::k_center, "BYPASSED", pal::dim, card.center().x, (T + 27 + B) / 2, 8.5f, 1.4f);
    }
    // The card is one control, so its power button and cross are told apart by where the press
    // fell. A click is ignored while a unit is being dragged, as chain_drag handles the release.
    const auto c = panels::sense_control("tide_fxcard", f.ctx.device.id, dsp::tide::RACK_UNITS[u], card);
    if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4)) st.fx_drag = u;
    if (c.clicked && !st.fx_drag) {
      // The press position is used, not the present one, so a small slip before release still
      // reaches the button that was pressed. The two areas are slightly larger than the drawn
      // symbols.
      const ImVec2 at = ImGui::GetIO().MouseClickedPos[0];
      if (inside(at, {x + 2, T + 3, x + 28, T + 29})) {
        // The unit joins the kept list before its switch goes off; otherwise bypassing would make
        // the card vanish from the strip. The search keeps it from being listed twice.
        if (on[u] && std::find(st.fx_kept.begin(), st.fx_kept.end(), u) == st.fx_kept.end())
          st.fx_kept.push_back(u);
        set_param_row(f.ctx, unit_first(u), on[u] ? 0.0 : 1.0);
        st.fx_focus = u;
      } else if (inside(at, {x + w - 23, T + 5, x + w - 1, T + 27})) {
        close_rack_slot(f, u, on[u]);
      } else {
        st.fx_focus = u;
      }
    }
    if (c.hovered && !c.held)
      ::app::widgets::tooltip(
          std::string(names::unit_description(u)) +
          "\nClick to open \u00b7 the power button bypasses \u00b7 \u00d7 removes \u00b7 drag to move");
  }
  if (placeholder) {
    const float x = row.left_of(place);
    p->AddRectFilled(ImVec2(x, T), ImVec2(x + w, B), tcol(alpha(pal::teal, 17)), 8);
    p->AddRect(ImVec2(x, T), ImVec2(x + w, B), tcol(alpha(pal::teal, 178)), 8, 0, 1.5f);
    pw::paint_text(p, pw::k_center, "drop here", alpha(pal::teal, 229), {x + w / 2, Y}, 10.5f);
  }
}

namespace {

// The ADD EFFECT menu's entries: every unit by family, those already in the chain ticked and
// greyed; the unit chosen this frame.
std::optional<std::uint8_t> add_effect_menu(const std::vector<std::uint8_t>& chain) {
  std::optional<std::uint8_t> chosen;
  for (const LibraryGroup& g : LIBRARY_GROUPS) {
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(tcol(g.colour)), "%s", std::string(g.name).c_str());
    for (std::size_t i = 0; i < g.count; ++i) {
      const std::uint8_t u = g.units[i];
      const bool there = std::find(chain.begin(), chain.end(), u) != chain.end();
      const std::string text =
          there ? fmt::format("{}   \u2713", names::unit_name(u)) : std::string(names::unit_name(u));
      // Units that are in the chain, bypassed ones included, cannot be chosen, so this menu does
      // not add a unit twice.
      if (ImGui::Selectable(text.c_str(), false, there ? ImGuiSelectableFlags_Disabled : 0)) chosen = u;
    }
    ImGui::Dummy(ImVec2(1, 4));
  }
  return chosen;
}

}  // namespace

void TidePanel::chain_add(Frame& f, const ChainLayout& k, const RackOrder& order,
                          const std::vector<std::uint8_t>& chain) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float T = k.T, B = k.B, Y = k.Y;
  const ChainRow& row = k.row;
  const bool compact = k.compact;
  // ADD EFFECT after the cards, with the menu of every unit by family.
  {
    const Rect add{row.add_left, T, row.add_left + row.add_width, B};
    const auto c = panels::sense_control("tide_fx_add", f.ctx.device.id, "", add);
    const bool hot = c.hovered && !st.fx_drag;
    p->AddRectFilled(ImVec2(add.left, add.top), ImVec2(add.right, add.bottom),
                     tcol(hot ? alpha(pal::teal, 20) : alpha(pal::well, 178)), 8);
    paint_dashed_rect(p, {add.left + 1, add.top + 1, add.right - 1, add.bottom - 1},
                      hot ? alpha(pal::teal, 204) : pal::line_hot);
    const Color ink = hot ? pal::teal : pal::dim;
    const float cx = add.center().x, py = compact ? Y : Y - 9;
    p->AddLine(ImVec2(cx - 7, py), ImVec2(cx + 7, py), tcol(ink), 1.6f);
    p->AddLine(ImVec2(cx, py - 7), ImVec2(cx, py + 7), tcol(ink), 1.6f);
    if (!compact) caps_text(p, pw::k_center, "ADD EFFECT", ink, cx, Y + 14, 8.5f, 1.1f);
    const std::string popup = "tide_fx_add_menu" + f.ctx.device.id;
    if (c.clicked) {
      ImGui::SetNextWindowPos(ImVec2(add.left, add.bottom + 2));
      ImGui::OpenPopup(popup.c_str());
    }
    ImGui::SetNextWindowSize(ImVec2(190, 0));
    if (::app::widgets::begin_popup(popup.c_str())) {
      if (const std::optional<std::uint8_t> u = add_effect_menu(chain)) {
        // The new unit goes after the chain's last one, and its switch and the full order travel
        // in one action, so it does not first appear at an old place.
        std::vector<std::uint8_t> front = chain;
        front.push_back(*u);
        send_action(f, "fx", "synth_patch",
                    {{"track", f.ctx.track},
                     {"params", {{fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[*u]), 1.0}}},
                     {"fx_order", order_names(front, order)}});
        st.fx_focus = *u;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
}

void TidePanel::chain_drag(Frame& f, const ChainLayout& k, Rect r, const RackOrder& order,
                           const std::vector<std::uint8_t>& chain, const UnitsOn& on) {
  TideView& st = f.st;
  const ImVec2 mouse = k.mouse;
  const float T = k.T, B = k.B, w = k.row.width;
  const std::vector<std::uint8_t>& shown = k.shown;
  const bool over_strip = k.over_strip;
  const std::size_t place = k.place;
  // A dragged unit: its ghost follows the pointer; let go, it lands where the placeholder shows.
  if (!st.fx_drag) return;
  const std::size_t u = *st.fx_drag;
  // True for a card taken from the chain, false for a unit pulled from the library. It decides
  // below whether a drop also switches the unit on and whether letting go outside can remove it.
  const bool was_in = in_chain(on, st.fx_kept, u);
  {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const float gw = w > 0 ? w : 150, gh = B - T;
    const Rect g{mouse.x - gw / 2, mouse.y - gh / 2, mouse.x + gw / 2, mouse.y + gh / 2};
    fg->AddRectFilled(ImVec2(g.left, g.top + 6), ImVec2(g.right, g.bottom + 6), IM_COL32(0, 0, 0, 114), 9);
    fg->AddRectFilled(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), tcol(pal::fill_hot), 8);
    fg->AddRect(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), tcol(unit_colour(u)), 8, 0, 1.5f);
    pw::paint_text(fg, pw::k_left_center, names::unit_name(u), pal::text, {g.left + 12, g.top + 18}, 13);
    if (was_in && !over_strip)
      caps_text(fg, pw::k_center, "RELEASE TO REMOVE", pal::error, g.center().x, g.bottom - 12, 8, 1);
  }
  if (!any_button_released()) return;
  if (over_strip) {
    // shown leaves out the dragged unit, so inserting at place gives the new chain: from 0, 5, 7
    // with 5 dropped last, shown is 0, 7 and 5 goes in at index 2. If the result equals the chain,
    // nothing is sent.
    std::vector<std::uint8_t> front = shown;
    front.insert(front.begin() + static_cast<std::ptrdiff_t>(std::min(place, front.size())),
                 static_cast<std::uint8_t>(u));
    if (front != chain) {
      Json args{{"track", f.ctx.track}, {"fx_order", order_names(front, order)}};
      // A unit from the library is switched on with the move. One from the chain keeps its state,
      // so a bypassed card can be moved without being switched on.
      if (!was_in) args["params"] = {{fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[u]), 1.0}};
      send_action(f, "fx", "synth_patch", std::move(args));
    }
    st.fx_focus = u;
  } else if (was_in && mouse.y > r.bottom + 30) {
    // A chain card has to be let go more than 30 points below the strip to be removed; any nearer
    // it goes back to its place, and a library unit let go outside the strip changes nothing.
    close_rack_slot(f, u, on[u]);
  }
  st.fx_drag.reset();
}

void TidePanel::fx_view(Frame& f, Rect R) {
  TideView& st = f.st;
  const RackOrder order = dsp::tide::rack_order(f.ctx.device.params);
  // The kept units and the glide state belong to one device. Without this reset, units bypassed on
  // one synth would show in another's chain, and its cards would glide from old positions.
  if (st.device_id != st.fx_kept_device) {
    st.fx_kept.clear();
    st.fx_kept_device = st.device_id;
    st.fx_card_seen = {};
  }
  UnitsOn on{};
  for (std::size_t u = 0; u < on.size(); ++u) on[u] = row_value(f.ctx, unit_first(u)) > 0.5;
  prune_closed_slots(st.fx_kept, on);
  const std::vector<std::uint8_t> chain = collect_slots_where(order, on, st.fx_kept);
  const float w = R.width(), h = R.height();
  // Three widths matter: under 900 the strip is compact, from 1000 the output panel has its own
  // column and from 1180 the library does. Less than 380 in height forces compact and drops both
  // columns.
  const bool compact = w < 900 || h < 380, library = w >= 1180 && h >= 380, side = w >= 1000 && h >= 380;
  const float sw = std::clamp(0.2f * w, 240.0f, 300.0f);
  // What the main area shows this frame; the stored focus stays as the user left it.
  std::optional<std::uint64_t> focus;
  if (st.fx_focus == FX_OUTPUT_FOCUS && !side)
    focus = FX_OUTPUT_FOCUS;
  else if (st.fx_focus && std::find(chain.begin(), chain.end(), *st.fx_focus) != chain.end())
    focus = st.fx_focus;
  else if (!chain.empty())
    focus = chain.front();
  const Rect strip{R.left, R.top, R.right, R.top + (compact ? 74.0f : 132.0f)};
  chain_strip(f, strip, order, chain, on, focus, compact, side);
  const float top = strip.bottom + 10;
  // The strip is drawn before this test, so a low panel still shows the chain and lets it be
  // edited.
  if (R.bottom - top < 60) return;
  if (library) library_column(f, {R.left, top, R.left + 214, R.bottom}, order, chain, on);
  // At 1300 points with both columns the library takes 214 and the output panel 260; with gaps of
  // 10 the editor runs from 224 to 1030.
  const Rect main{library ? R.left + 224 : R.left, top, side ? R.right - (sw + 10) : R.right, R.bottom};
  if (!focus) {
    const Rect in = section_box(f.p, main, "", "", pal::teal);
    const Vec2 c = in.center();
    pw::paint_text(f.p, pw::k_center, "No effects on this sound yet", pal::dim, {c.x, c.y - 12}, 16);
    pw::paint_text(f.p, pw::k_center,
                   library ? "Drag one in from the library, or press + Add effect"
                           : "Press + Add effect to start a chain",
                   pal::caption, {c.x, c.y + 14}, 11.5f);
  } else if (*focus == FX_OUTPUT_FOCUS) {
    output_voice(f, main);
  } else {
    unit_editor(f, main, static_cast<std::size_t>(*focus), chain, compact);
  }
  notice_line(f, "fx", {main.left + 12, main.bottom - 12});
  if (side) output_voice(f, {R.right - sw, top, R.right, R.bottom});
}

void TidePanel::unit_editor(Frame& f, Rect box, std::size_t u, const std::vector<std::uint8_t>& chain,
                            bool compact) {
  TideView& st = f.st;
  TideCtx t = f.t();
  ImDrawList* p = f.p;
  const std::size_t first = unit_first(u), end = unit_end(u);
  // Read with the pending edits, as the chain does, so that a click on the latch shows at once.
  const bool on = row_value(f.ctx, first) > 0.5;
  const Color colour = unit_colour(u), shown = on ? colour : pal::caption;
  const Rect in = section_box(p, box, "", "", shown);
  // The header: family, name, place in the chain, the power latch and Remove.
  const float y = box.top + 20;
  std::string_view family;
  for (const LibraryGroup& g : LIBRARY_GROUPS)
    for (std::size_t i = 0; i < g.count; ++i)
      if (g.units[i] == u) family = g.name;
  const Rect fam = caps_text(p, pw::k_left_center, family, alpha(colour, 229), box.left + 14, y, 8, 1.4f);
  const Rect name = pw::paint_text(p, pw::k_left_center, names::unit_name(u), on ? pal::text : pal::dim,
                                   {fam.right + 10, y}, 18);
  if (!compact) {
    const auto at = std::find(chain.begin(), chain.end(), u);
    const std::size_t place =
        at == chain.end() ? chain.size() : static_cast<std::size_t>(at - chain.begin()) + 1;
    caps_text(p, pw::k_left_center, fmt::format("{} OF {} IN THE CHAIN", place, chain.size()), pal::caption,
              name.right + 12, y + 1, 8.8f, 1.6f);
  }
  const std::string power_id = fmt::format("tide_fx_power\x1f{}\x1f{}", f.ctx.device.id, u);
  if (power_latch({box.right - 88, y - 11, box.right - 12, y + 11}, power_id, on ? "ON" : "BYPASSED", on,
                  colour)) {
    // Bypassed here, the unit stays in the chain as it does from its card's power button.
    if (on && std::find(st.fx_kept.begin(), st.fx_kept.end(), u) == st.fx_kept.end())
      st.fx_kept.push_back(static_cast<std::uint8_t>(u));
    set_param_row(f.ctx, first, on ? 0.0 : 1.0);
  }
  if (chip_button("tide_fx_rm", fmt::format("{}\x1f{}", f.ctx.device.id, u),
                  {box.right - 192, y - 11, box.right - 96, y + 11}, "Remove", false,
                  "Take it out of the chain")) {
    // The unit has just left the chain, so nothing more of its editor is drawn this frame.
    close_rack_slot(f, u, on);
    return;
  }
  if (!compact)
    pw::paint_text(p, pw::k_left_center, names::unit_description(u), pal::dim, {in.left, in.top + 10}, 11);
  // The unit's rows after its on and place rows: choices and toggles in one row, the rest as knobs.
  std::vector<std::size_t> knobs, choices;
  for (std::size_t row = first + 2; row < end; ++row) {
    const dsp::tide::ControlKind kind = dsp::tide::control_kind(row);
    (kind == dsp::tide::ControlKind::Toggle || kind == dsp::tide::ControlKind::Choice ? choices : knobs)
        .push_back(row);
  }
  auto label_of = [](std::size_t row) { return panels::kit::upper(names::param_labels(row).second); };
  const float s = compact ? 34 : 46;
  // A column needs the knob and 50 points: 600 points hold 6 at size 46, and 8 knobs then take 2
  // rows. There is at least one column and no more than there are knobs; the inner max keeps
  // std::clamp's upper bound from falling below its lower one when a unit has none.
  const std::size_t cols =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(std::floor(in.width() / (s + 50)), 1.0f)), 1,
                              std::max<std::size_t>(knobs.size(), 1));
  const std::size_t rows = std::max<std::size_t>(1, (knobs.size() + cols - 1) / cols);
  const float band = choices.empty() ? 0.0f : 32.0f;
  const float pt = in.top + (compact ? 4 : 24);
  // The picture takes what the choices and knob rows leave, up to 62 % of the height. With 400
  // points inside, a band of 32 and two knob rows of 90, it gets 400 - 218 - 24 - 8 = 150.
  const float ph = std::min(in.bottom - (band + (s + 44) * static_cast<float>(rows) + 6) - pt - 8,
                            (in.bottom - in.top) * 0.62f);
  float y0 = pt;
  // At 70 points or less the picture and its handles are left out, and the controls start where it
  // would have been.
  if (ph > 70) {
    p->AddRectFilled(ImVec2(in.left, pt), ImVec2(in.right, pt + ph), tcol(pal::well), 4);
    const Rect pic{in.left + 16, pt + 14, in.right - 16, pt + ph - 14};
    cached_picture(st.picture_cache, p, "fxview", f.ctx.device.id, u, pic, shown, false,
                   [&](std::size_t row) { return row_value(f.ctx, row); });
    if (u == 1 || u == 3 || u == 5 || u == 11 || u == 15) {
      // The marks stand at the places log_pos gives, so they agree with the handles: 1 kHz is ln
      // 50 / ln 1000 = 0.5663 of the width.
      static constexpr std::pair<float, const char*> k_scale[] = {{0.1326f, "50"},  {0.2330f, "100"},
                                                                  {0.4660f, "500"}, {0.5663f, "1k"},
                                                                  {0.7993f, "5k"},  {0.8997f, "10k"}};
      for (const auto& [fr, text] : k_scale)
        pw::paint_text(p, pw::k_left_center, text, pal::caption,
                       {pic.left + fr * pic.width() + 3, pt + ph - 8}, 8.5f, theme::Face::mono);
    }
    unit_handles(t, u, pic, shown);
    // The sweep of the moving effects while notes play.
    if (f.live.live && (u == 2 || u == 3 || u == 4 || u == 10)) {
      // Unit 10 is looked up by name; for the others the rate is the first row after the switch
      // and the place.
      const std::size_t rate_row = u == 10 ? row_of("fx_dimension_rate_hz") : first + 2;
      const double v = row_value(f.ctx, rate_row);
      if (v > 0) {
        const double phase = v * f.live.anim_time * 0.5;
        const float x = pic.left + pic.width() * static_cast<float>(phase - std::floor(phase));
        p->AddLine(ImVec2(x, pic.top), ImVec2(x, pic.bottom), tcol(alpha(pal::hot, 127)), 1.5f);
      }
    }
    ::app::widgets::hairline_outline(p, {in.left, pt, in.right, pt + ph}, tcol(pal::line), 4);
    y0 = pt + ph + 10;
  }
  if (!choices.empty()) {
    float x = in.left;
    for (std::size_t row : choices) {
      const std::string label = label_of(row);
      if (dsp::tide::control_kind(row) == dsp::tide::ControlKind::Toggle) {
        // The width is estimated from the label, 72.5 points for five letters. The first choice
        // that does not fit ends the row, so later ones are not shown even if they are narrower.
        const float w = 40 + 6.5f * static_cast<float>(label.size());
        if (x + w > in.right) break;
        latch(t, {x, y0 + 1, x + w, y0 + 23}, row, label, colour);
        x += w + 10;
      } else {
        caps_text(p, pw::k_left_center, label, pal::caption, x, y0 + 12, 8.8f, 1.6f);
        const float lw = pw::text_width(label, 9);
        if (x + lw + 146 > in.right) break;
        enum_dropdown(t, {x + lw + 16, y0 + 1, x + lw + 146, y0 + 23}, row);
        x += lw + 16 + 130 + 18;
      }
    }
    y0 += 32;
  }
  for (std::size_t j = 0; j * cols < knobs.size(); ++j) {
    const float yj = y0 + static_cast<float>(j) * (s + 44);
    if (yj + s + 44 > in.bottom + 10) break;
    // The last row may hold fewer knobs and is centred by its own count.
    const std::size_t n = std::min(cols, knobs.size() - j * cols);
    const float cw = std::min(in.width() / static_cast<float>(n), s + 46);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t row = knobs[j * cols + k];
      mod_knob(
          t, (in.left + in.right) / 2 - static_cast<float>(n) * cw / 2 + cw * (static_cast<float>(k) + 0.5f),
          yj + s / 2 + 5, s, row, label_of(row), shown, cw - 4);
    }
  }
}

void TidePanel::library_column(Frame& f, Rect r, const RackOrder& order,
                               const std::vector<std::uint8_t>& chain, const UnitsOn& on) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // A chain card on its way out: the strip takes it out when it is let go far enough below.
  const bool dragging = st.fx_drag && in_chain(on, st.fx_kept, *st.fx_drag);
  const Rect in =
      section_box(p, r, "", dragging ? "DROP HERE TO REMOVE" : "LIBRARY", dragging ? pal::error : pal::dim);
  if (dragging && inside(mouse, r))
    p->AddRect(ImVec2(r.left + 2, r.top + 2), ImVec2(r.right - 2, r.bottom - 2), tcol(alpha(pal::error, 178)),
               6, 0, 1.5f);
  // The 17 units share what is left after five headings of 22 points, 20 above a family's first
  // row and 2 below its last. An inner height of 620 gives rows of 30.
  const float rh = std::clamp((in.bottom - in.top - 110) / 17, 20.0f, 34.0f);
  float y = in.top;
  for (const LibraryGroup& g : LIBRARY_GROUPS) {
    if (y + 20 > in.bottom) break;
    caps_text(p, pw::k_left_center, g.name, alpha(g.colour, 216), in.left + 2, y + 9, 8, 1.4f);
    float row_top = y + 20;
    for (std::size_t i = 0; i < g.count; ++i, row_top += rh) {
      if (row_top + rh > in.bottom + 2) break;
      const std::size_t u = g.units[i];
      const Rect row{in.left, row_top, in.right, row_top + rh - 3};
      const float mid = (row.top + row.bottom) / 2;
      const bool there = in_chain(on, st.fx_kept, u);
      const auto c = panels::sense_control("tide_fxlib", f.ctx.device.id, dsp::tide::RACK_UNITS[u], row);
      p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                       tcol(c.hovered ? pal::fill_hot
                            : there   ? alpha(pal::fill, 127)
                                      : pal::fill),
                       5);
      const Rect icon{in.left + 6, mid - 8, in.left + 34, mid + 8};
      p->AddRectFilled(ImVec2(icon.left, icon.top), ImVec2(icon.right, icon.bottom), tcol(pal::well), 3);
      // The icon is drawn from the table's defaults, not the device's settings, so turning a knob
      // does not redraw it.
      cached_picture(st.picture_cache, p, "fxlib", f.ctx.device.id, u,
                     {icon.left + 2, icon.top + 2, icon.right - 2, icon.bottom - 2},
                     there ? pal::caption : g.colour, true,
                     [](std::size_t rw) { return dsp::tide::PARAMS[rw].default_value; });
      pw::paint_text(p, pw::k_left_center, names::unit_name(u), there ? pal::caption : pal::text,
                     {in.left + 43, mid}, 12);
      if (there)
        caps_text(p, pw::k_right_center, "IN CHAIN", theme::rgb(0x2c, 0x45, 0x4c), row.right - 8, mid, 7.5f,
                  1);
      else if (c.hovered)
        caps_text(p, pw::k_right_center, "+ ADD", pal::teal, row.right - 8, mid, 7.5f, 1);
      // The strip was drawn before this column, so the ghost and the placeholder appear on the
      // next frame, through chain_drag.
      if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4)) st.fx_drag = u;
      if (c.clicked && !st.fx_drag) {
        // A unit already in the chain is just opened; its order and switch are left alone.
        if (!there) {
          std::vector<std::uint8_t> front = chain;
          front.push_back(static_cast<std::uint8_t>(u));
          send_action(f, "fx", "synth_patch",
                      {{"track", f.ctx.track},
                       {"params", {{fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[u]), 1.0}}},
                       {"fx_order", order_names(front, order)}});
        }
        st.fx_focus = u;
      }
      if (c.hovered && !c.held)
        ::app::widgets::tooltip(std::string(names::unit_description(u)) + "\n" +
                                (there ? "In the chain: click to open it"
                                       : "Click to add at the end, or drag it to a place in the chain"));
    }
    y = row_top + 2;
  }
}

}  // namespace app::inspector::tide
