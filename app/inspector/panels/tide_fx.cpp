// The FX page of the Tide panel: the seventeen rack units as cards in chain order (dragged to
// reorder), each switched by its lamp, and the focused unit's controls below.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/inspector/panels/panel_kit.h"
#include "app/inspector/panels/tide_frame.h"
#include "app/inspector/panels/tide_fxpic.h"
#include "app/views/view_context.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
using Json = nlohmann::json;

// The chain with `unit` moved to where `target` stands.
std::vector<std::string> moved_order(const std::array<std::uint8_t, dsp::tide::kRackUnits>& order,
                                     std::size_t unit, std::size_t target) {
  std::vector<std::uint8_t> units(order.begin(), order.end());
  const auto from = std::find(units.begin(), units.end(), unit);
  const auto to = std::find(units.begin(), units.end(), target);
  // An empty result means there is nothing to move: a unit is missing or was dropped on itself.
  // The caller then sends no command.
  if (from == units.end() || to == units.end() || from == to) return {};
  // The index is taken before the erase, which invalidates `to`. It is not corrected for the gap,
  // so a unit lands after its target when moved forward and before it when moved back: in A B C D,
  // A onto C gives B C A D, and D onto B gives A D B C.
  const std::size_t ti = static_cast<std::size_t>(to - units.begin());
  units.erase(from);
  units.insert(units.begin() + static_cast<std::ptrdiff_t>(std::min(ti, units.size())),
               static_cast<std::uint8_t>(unit));
  std::vector<std::string> keys;
  for (std::uint8_t u : units) keys.emplace_back(dsp::tide::RACK_UNITS[u]);
  return keys;
}

namespace {

// `units` is padded with 0 up to four entries. Since 0 is also a real unit, only `count` tells
// which entries are valid, and loops must stop there.
struct LibraryGroup {
  std::string_view name;
  Color colour;
  std::array<std::uint8_t, 4> units;
  std::size_t count;
};
// The families of the library column in display order; every unit is in one.
constexpr std::array<LibraryGroup, 5> k_library = {{
    {"DRIVE", theme::rgb(0xff, 0x9e, 0x7a), {0, 14, 11, 0}, 3},
    {"TONE", theme::rgb(0x5c, 0xb0, 0xff), {1, 5, 15, 12}, 4},
    {"MOVEMENT", theme::rgb(0xa8, 0x9c, 0xff), {2, 3, 4, 10}, 4},
    {"SPACE", theme::rgb(0x38, 0xe2, 0xc4), {7, 8, 9, 0}, 3},
    {"DYNAMICS", theme::rgb(0xe6, 0xdf, 0xc4), {6, 13, 16, 0}, 3},
}};

Color unit_colour(std::size_t u) {
  for (const LibraryGroup& g : k_library)
    for (std::size_t i = 0; i < g.count; ++i)
      if (g.units[i] == u) return g.colour;
  // Reached only by a unit that no family lists.
  return pal::teal;
}

// A unit's parameters fill the rows from `unit_first` up to, but not including, `unit_end`. The
// end is the next unit's offset, so the offset table needs one entry more than there are units.
// The first row of a block is the unit's on/off switch.
std::size_t unit_first(std::size_t u) { return dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u]; }
std::size_t unit_end(std::size_t u) { return dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u + 1]; }

// A negative coordinate wraps to a large unsigned number, which does no harm in a key: equal
// inputs still give equal results.
std::uint64_t rounded(float x) { return static_cast<std::uint64_t>(std::llround(static_cast<double>(x))); }

// The picture of unit `u` in `r` through the panel's cache: `value` gives the k-th row of the
// unit's block; the content key holds every value, the rectangle and the colour.
void unit_picture(StackPictureCache& cache, ImDrawList* p, std::string_view use, const std::string& device,
                  std::size_t u, Rect r, Color c, bool small,
                  const std::function<double(std::size_t)>& value) {
  // `value` is called with absolute row numbers, while `effect_picture` below asks by position
  // within the block, from 0. Reading the values once means the key and the drawing are based on
  // the same numbers.
  std::vector<float> values;
  for (std::size_t row = unit_first(u); row < unit_end(u); ++row)
    values.push_back(static_cast<float>(value(row)));
  // Coordinates count in quarter points, so 10.0 and 10.1 both give 40 and share a picture, while
  // 10.2 gives 41. The rectangle belongs in the key because the picture is painted without an
  // offset and so holds screen positions.
  std::uint64_t content = picture_key(use, {u, rounded(r.left * 4), rounded(r.top * 4), rounded(r.right * 4),
                                            rounded(r.bottom * 4), tcol(c), small ? 1u : 0u});
  // Each value is folded into the key so far, which makes its place in the block count as well as
  // its size. Steps of 0.00001 are told apart; finer changes may leave the picture as it was.
  for (float v : values) content = picture_key("v", {content, rounded(v * 1e5f)});
  // The first key names the cache slot, the second what should be in it. The card, the editor and
  // the library pass different `use` names, so their differing pictures of one unit do not compete
  // for a slot.
  const Picture& pic = cache.get(picture_key(use, {u, std::hash<std::string>{}(device)}), content, [&] {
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

// `d` is positive to the right and downwards, hence the minus signs on values that grow as the
// pointer goes up. Travel is taken as a share of the extent, which is held to at least 1 so that a
// collapsed picture does not divide by zero.
double handle_map(HandleMap m, float e, double v, float d) {
  const double t = d / std::max(e, 1.0f);
  switch (m) {
    case HandleMap::log_hz: {
      // The value becomes a place from 0 to 1 on a logarithmic axis from 20 Hz to 20 kHz, is moved
      // there and is turned back. From 200 Hz (place 1/3), a drag across a third of the width
      // arrives at 2000 Hz. `log_pos` uses the same scale, which keeps the handle under the
      // pointer.
      const double p = std::clamp(std::log(std::max(v, 20.0) / 20) / std::log(1000.0), 0.0, 1.0);
      return 20 * std::pow(1000.0, std::clamp(p + t, 0.0, 1.0));
    }
    case HandleMap::gain_db:
      // The full height stands for 48 dB, the same scale on which `unit_handles` places the
      // equaliser bands.
      return v - 48 * t;
    case HandleMap::unit:
      return v - t;
    case HandleMap::threshold_db:
      // Used across the picture, where the full width is 60 dB, matching the compressor handle's
      // place.
      return v + 60 * t;
    case HandleMap::ratio:
      // Dragging down raises the ratio, by 30 over the full height.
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
  // One hit area, 26 points square, serves both axes. `salt` and `index` together must be unique
  // within the device, or two handles would share an id.
  const panels::Control c =
      panels::sense_control("tide_fxh", t.ctx.device.id, fmt::format("{}{}", salt, index),
                            {at.x - 13, at.y - 13, at.x + 13, at.y + 13});
  auto axis = [&](const HandleAxis& a, bool horizontal, std::uint32_t salt_id) {
    panels::Control ac = c;
    // Both axes answer the same press, so each gets an id of its own; with a shared one the two
    // rows could not be told apart as separate drags.
    ac.id ^= salt_id;
    if (!horizontal && across) ac.right_clicked = false;  // one menu: the horizontal row's
    const float extent = horizontal ? pic.width() : pic.height();
    (void)panels::knob_response(
        t.ctx, ac, row_name(a.row), [=](double start, Vec2 press, Vec2 now, bool shift) {
          // Shift scales the whole travel since the press, not just the part made while it is
          // held.
          const float d = (horizontal ? now.x - press.x : now.y - press.y) * (shift ? 0.2f : 1.0f);
          return handle_map(a.map, extent, start, d);
        });
  };
  if (across) axis(*across, true, 0x1u);
  if (upward) axis(*upward, false, 0x2u);
  // A double click resets every row bound to the handle, so a two-way handle returns both values
  // to their defaults.
  if (c.double_clicked) {
    for (const auto& a : {across, upward})
      if (a) set_param_row(t.ctx, a->row, dsp::tide::params()[a->row].default_value);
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
    ImGui::SetTooltip("%s", tip.c_str());
  }
}

// The inverse of the `log_hz` drag: 20 Hz gives 0, 200 Hz gives 1/3 and 20 kHz gives 1. Anything
// below 20, zero and negatives included, is raised to 20 before the logarithm.
float log_pos(double f) {
  return static_cast<float>(std::clamp(std::log(std::max(f, 20.0) / 20) / std::log(1000.0), 0.0, 1.0));
}

// The handles of the units shaped on their picture, over the picture `r` of unit `u`.
void unit_handles(TideCtx& t, std::size_t u, Rect r, Color colour) {
  const std::size_t first = unit_first(u);
  auto v = [&](std::size_t k) { return row_value(t.ctx, first + k); };
  // Takes places from 0 to 1 with the origin at the bottom left, while screen y grows downwards.
  auto at = [&](float x, float y) { return Vec2{r.left + x * r.width(), r.bottom - y * r.height()}; };
  using M = HandleMap;
  switch (u) {
    case 0:
      // This handle stays at a fixed place: dragging changes the drive but does not move the
      // handle.
      picture_handle(t, "dist", 0, colour, r, std::nullopt, at(0.95f, 0.914f),
                     HandleAxis{first + 3, M::drive_db}, "DRIVE");
      break;
    case 1: {
      // Stored values from 0 to 1 become a `q` of 0.6 to 9.6 and a `w` of 0.15 to 1.
      const double q = v(4) * 9 + 0.6, w = v(5) * 0.85 + 0.15;
      const long type = std::lround(v(2));
      // The handle's height depends on the filter type. With types other than 2 and 3, a `q` of
      // 9.6 and a `w` of 1 give about 19.6 dB, so 19.6 / 48 + 0.5 = 0.91 of the height. For type 3
      // the magnitude is 0, and the floor of 0.00001 below keeps the logarithm finite.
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
      // Offsets within the unit's block, paired by band: the low band has its frequency at 2 and
      // its gain at 3. They must follow the block's row order.
      const std::size_t hz[3] = {2, 4, 7}, db[3] = {3, 5, 8};
      for (int b = 0; b < 3; ++b) {
        const double f = v(hz[b]);
        // The height comes from `eq_gain_db` at the band's frequency, not from the band's gain
        // row. A result of 12 dB gives 12 / 48 + 0.5 = 0.75 of the height; beyond 24 dB either way
        // the handle rests on the edge.
        const float g = eq_gain_db(fv, static_cast<float>(f));
        picture_handle(t, "eq", b, colour, r, HandleAxis{first + hz[b], M::log_hz},
                       at(log_pos(f), std::clamp(g / 48 + 0.5f, 0.0f, 1.0f)),
                       HandleAxis{first + db[b], M::gain_db}, labels[b]);
      }
      break;
    }
    case 6:
      if (v(2) < 0.5) {
        // With `th` at -30 and `m` at 6 the handle stands at 0.5 across and 36 / 60 = 0.6 up. The
        // vertical drag changes the ratio, which plays no part in the height, so the handle does
        // not follow that movement.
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

}  // namespace

void TidePanel::output_voice(Frame& f, Rect r) {
  TideCtx t = f.t();
  const Rect in = section_box(f.p, r, "", "OUTPUT AND VOICE", pal::hot);
  float rh = (in.bottom - in.top - 40) / 3;
  // Non-finite sizes are caught before the clamp, since clamping a NaN would hand it on to every
  // knob position.
  rh = std::isfinite(rh) ? std::clamp(rh, 80.0f, 110.0f) : 80.0f;
  const float a = in.top + 2, e = in.bottom - 30;
  const float cw = std::min(in.width() / 3, 86.0f), x0 = in.center().x - 1.5f * cw;
  static const char* const k_rows[3][3] = {{"level_db", "velocity_amp", "mono_below"},
                                           {"glide_ms", "pitch", "fine"},
                                           {"bend_range", "mpe_bend_range", "chaos_rate"}};
  static const char* const k_labels[3][3] = {
      {"LEVEL", "VELOCITY", "MONO BELOW"}, {"GLIDE", "PITCH", "FINE"}, {"BEND", "NOTE BEND", "CHAOS RATE"}};
  // Rows that do not fit are left out whole. With 250 points inside the box `rh` is raised from 70
  // to 80, the rows would end at 82, 162 and 242, the limit is 220, and so two are drawn.
  for (int row = 0; row < 3 && a + (row + 1) * rh <= e; ++row)
    for (int c = 0; c < 3; ++c)
      mod_knob(t, x0 + (c + 0.5f) * cw, a + row * rh + 25, 40, row_of(k_rows[row][c]), k_labels[row][c],
               pal::hot);
  const float y = in.bottom - 24;
  caps_text(f.p, pw::k_left_center, "VOICES", pal::caption, in.left, y + 11, 8.8f, 1.6f);
  num_field(t, {in.left + 54, y, in.left + 98, y + 22}, dsp::tide::row::voices);
  // The two latches share what is left after 108 points for the voice count and a gap of 6: a
  // width of 314 gives 100 each.
  const float j = (in.width() - 108 - 6) / 2;
  latch(t, {in.left + 108, y, in.left + 108 + j, y + 22}, dsp::tide::row::glide_legato, "LEGATO GLIDE",
        pal::hot);
  latch(t, {in.left + 114 + j, y, in.left + 114 + 2 * j, y + 22}, dsp::tide::row::soft_clip, "SOFT CLIP",
        pal::hot);
}

// Runs in three steps that share the drag and focus state of `f.st`: the cards record clicks,
// drags and a drop, then the drop is sent, then the lower area is drawn. Since the cards come
// first, a click on one already selects the unit edited below in the same frame.
void TidePanel::fx_view(Frame& f, Rect R) {
  TideView& st = f.st;
  TideCtx t = f.t();
  ImDrawList* p = f.p;
  const auto order = dsp::tide::rack_order(f.ctx.device.params);
  const std::size_t cols = R.width() > 1100 ? 9 : R.width() > 700 ? 6 : 4;
  const float gap = 8, cw = (R.width() - gap * static_cast<float>(cols - 1)) / static_cast<float>(cols),
              ch = 76;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  bool released = false;
  // The release of any of the three buttons can end a drag on a card.
  for (int b = 0; b < 3; ++b) released = released || ImGui::IsMouseReleased(b);
  std::optional<std::size_t> drop_on;
  float bottom = R.top;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t u = order[i];
    const float x = R.left + static_cast<float>(i % cols) * (cw + gap),
                y = R.top + static_cast<float>(i / cols) * (ch + gap);
    const Rect card{x, y, x + cw, y + ch};
    bottom = std::max(bottom, card.bottom);
    const bool on = dsp::tide::unit_on(f.ctx.device.params, u);
    const bool focus = st.fx_focus == u, dragged = st.fx_drag == u;
    // Tests the raw pointer position rather than the card's control, so the card under the pointer
    // is found even while the dragged card still holds the press.
    const bool over =
        mouse.x >= card.left && mouse.x <= card.right && mouse.y >= card.top && mouse.y <= card.bottom;
    const Color acc = on ? pal::teal : pal::caption;
    p->AddRectFilled(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom),
                     tcol(focus ? alpha(pal::teal, 26) : pal::box), 6);
    p->AddRect(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom),
               tcol(st.fx_drag && over && !dragged ? pal::hot
                    : focus                        ? alpha(pal::teal, 150)
                                                   : pal::line),
               6, 0, st.fx_drag && over && !dragged ? 2.0f : 1.0f);
    const std::size_t first = dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u];
    caps_text(p, pw::k_left_center, fmt::format("{:02d}", i + 1), alpha(acc, 216), card.left + 8,
              card.top + 12, 8.4f, 1.0f);
    lamp(t, {card.right - 22, card.top + 4, card.right - 4, card.top + 20}, first, pal::teal);
    pw::text_clipped(p, {card.left + 8, card.top + 22, card.right - 6, card.top + 40}, names::unit_name(u),
                     on ? pal::text : pal::dim, 11.5f);
    const Rect thumb{card.left + 8, card.top + 40, card.right - 8, card.bottom - 5};
    p->AddRectFilled(ImVec2(thumb.left, thumb.top), ImVec2(thumb.right, thumb.bottom), tcol(pal::well), 3);
    unit_picture(st.picture_cache, p, "fxcard", f.ctx.device.id, u, thumb, on ? unit_colour(u) : pal::caption,
                 true, [&](std::size_t row) { return row_value(f.ctx, row); });
    // The control starts 20 points below the card's top, so a click on the lamp there does not
    // also select the unit.
    const auto c = panels::sense_control("tide_card", f.ctx.device.id, dsp::tide::RACK_UNITS[u],
                                         {card.left, card.top + 20, card.right, card.bottom});
    if (c.clicked) st.fx_focus = u;
    // Movement under 4 points stays a click. A drag that starts on a card clears the library mark,
    // which decides below whether a drop also switches the unit on.
    if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4)) {
      st.fx_drag = u;
      st.fx_drag_from_library = false;
    }
    if (c.hovered && !c.held)
      ImGui::SetTooltip("%s: click to edit \u00b7 drag onto another card to move it in the chain",
                        std::string(names::unit_name(u)).c_str());
    // Only noted here and acted on after the loop, so the command is built once all the cards are
    // drawn.
    if (st.fx_drag && over && released && *st.fx_drag != u) drop_on = u;
  }
  if (st.fx_drag && drop_on) {
    const std::vector<std::string> keys = moved_order(order, *st.fx_drag, *drop_on);
    Json args{{"track", f.ctx.track}, {"fx_order", keys}};
    // A unit dragged in from the library is switched on by the same command that places it, so
    // both changes travel together. A card moved within the chain keeps its switch as it was.
    if (st.fx_drag_from_library && !dsp::tide::unit_on(f.ctx.device.params, *st.fx_drag))
      args["params"] = {{fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[*st.fx_drag]), 1.0}};
    if (!keys.empty()) send_action(f, "fx", "synth_patch", std::move(args));
  }
  if (st.fx_drag) {
    // The foreground list draws above the windows, so the label follows the pointer outside this
    // panel too.
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    caps_text(fg, pw::k_left_center, panels::kit::upper(names::unit_name(*st.fx_drag)), pal::hot,
              mouse.x + 12, mouse.y, 9, 1.2f);
  }
  notice_line(f, "fx", {R.left, bottom + 10});
  // Below the cards: the library column, the focused unit's editor and the output column, as
  // the width allows.
  const float w = R.width(), h = R.height();
  // Narrowing the panel drops the library first, below 1180 points, and the output column below
  // 1000; under 380 points of height neither is shown.
  const bool library = w >= 1180 && h >= 380, side = w >= 1000 && h >= 380;
  const float sw = std::clamp(0.2f * w, 240.0f, 300.0f);
  const float top = bottom + 22;
  if (R.bottom - top < 60) return;
  if (library) library_column(f, {R.left, top, R.left + 214, R.bottom}, order);
  if (side) output_voice(f, {R.right - sw, top, R.right, R.bottom});
  // The focus is held to the last unit because it indexes the offset table and the names.
  const std::size_t u = std::min<std::size_t>(st.fx_focus, dsp::tide::kRackUnits - 1);
  // Leaves 10 points to each column shown: the library ends at 214 and the box starts at 224.
  const Rect box{library ? R.left + 224 : R.left, top, side ? R.right - (sw + 10) : R.right, R.bottom};
  const Rect in = section_box(p, box, "", panels::kit::upper(names::unit_name(u)), pal::teal);
  const std::size_t first = unit_first(u), end = unit_end(u);
  const bool on = dsp::tide::unit_on(f.ctx.device.params, u);
  if (caps_toggle(f.ctx.device.id + "fxon", {in.right - 110, box.top + 4, in.right, box.top + 24},
                  on ? "ON" : "BYPASSED", on, pal::teal))
    set_param_row(f.ctx, first, on ? 0.0 : 1.0);
  // The unit's picture from the values the editor shows, then its controls beside it.
  const float pw_ = std::min(300.0f, in.width() * 0.38f), ph = std::min(150.0f, in.height() - 16);
  float left = in.left;
  // A picture smaller than this is left out along with its handles, and the controls then start at
  // the box's left edge.
  if (pw_ > 80 && ph > 50) {
    const Rect pic{in.left, in.top + 8, in.left + pw_, in.top + 8 + ph};
    p->AddRectFilled(ImVec2(pic.left, pic.top), ImVec2(pic.right, pic.bottom), tcol(pal::well), 4);
    unit_picture(st.picture_cache, p, "fxedit", f.ctx.device.id, u,
                 {pic.left + 6, pic.top + 6, pic.right - 6, pic.bottom - 6},
                 on ? unit_colour(u) : pal::caption, false,
                 [&](std::size_t row) { return row_value(f.ctx, row); });
    p->AddRect(ImVec2(pic.left, pic.top), ImVec2(pic.right, pic.bottom), tcol(pal::line), 4);
    // Must get the same inset rectangle as the picture above, or the handles would sit beside the
    // curve they belong to.
    unit_handles(t, u, {pic.left + 6, pic.top + 6, pic.right - 6, pic.bottom - 6},
                 on ? unit_colour(u) : pal::caption);
    left = pic.right + 12;
  }
  const float ks = 44, slot = 84;
  float x = left, y = in.top + 8;
  // Starts at the third row of the block; the first is the switch, already shown as the
  // ON/BYPASSED toggle.
  for (std::size_t row = first + 2; row < end; ++row) {
    const dsp::ParamSpec& spec = dsp::tide::params()[row];
    const auto [group, label] = names::param_labels(row);
    const std::string cap = panels::kit::upper(label);
    if (x + slot > in.right) {
      x = left;
      y += ks + 40;
    }
    // Stops at the first line of controls that would cross the bottom, so in a low box the last
    // parameters are not shown.
    if (y + ks + 20 > in.bottom) break;
    if (spec.unit == "enum") {
      caps_text(p, pw::k_center, cap, pal::caption, x + slot / 2, y + 4, 8.0f, 1.2f);
      enum_dropdown(t, {x + 4, y + 14, x + slot - 4, y + 36}, row);
    } else if (spec.unit == "bool") {
      caps_text(p, pw::k_center, cap, pal::caption, x + slot / 2, y + 4, 8.0f, 1.2f);
      lamp(t, {x + slot / 2 - 9, y + 16, x + slot / 2 + 9, y + 34}, row, pal::teal);
    } else {
      mod_knob(t, x + slot / 2, y + ks / 2, ks, row, cap, on ? pal::teal : pal::caption);
    }
    x += slot;
  }
}

// Called by `fx_view` after its cards, so a drag begun on a card this frame is already known here.
// The column lies below the cards, so one release cannot both reorder the chain and remove a unit.
void TidePanel::library_column(Frame& f, Rect r,
                               const std::array<std::uint8_t, dsp::tide::kRackUnits>& order) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Only a switched-on unit dragged from a card can be removed. Removal sets its switch to 0 and
  // sends no order, so the unit keeps its place among the cards.
  const bool dragging =
      st.fx_drag && !st.fx_drag_from_library && dsp::tide::unit_on(f.ctx.device.params, *st.fx_drag);
  const Rect in =
      section_box(p, r, "", dragging ? "DROP HERE TO REMOVE" : "LIBRARY", dragging ? pal::error : pal::dim);
  const bool over = mouse.x >= r.left && mouse.x <= r.right && mouse.y >= r.top && mouse.y <= r.bottom;
  // A unit of the chain let go over the library leaves the chain.
  if (dragging && over &&
      (ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right)))
    send_action(f, "fx", "synth_patch",
                {{"track", f.ctx.track},
                 {"params", {{fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[*st.fx_drag]), 0.0}}}});
  if (dragging && over)
    p->AddRect(ImVec2(r.left + 2, r.top + 2), ImVec2(r.right - 2, r.bottom - 2), tcol(alpha(pal::error, 178)),
               6, 0, 1.5f);
  // The 110 points are five headings at 22 each, and the rest is shared by the 17 units: a height
  // of 620 gives 510 / 17 = 30 per row.
  const float rh = std::clamp((in.bottom - in.top - 110) / 17, 20.0f, 34.0f);
  float y = in.top;
  for (const LibraryGroup& g : k_library) {
    if (y + 20 > in.bottom) break;
    caps_text(p, pw::k_left_center, g.name, alpha(g.colour, 216), in.left + 2, y + 9, 8, 1.4f);
    float row_top = y + 20;
    for (std::size_t i = 0; i < g.count; ++i, row_top += rh) {
      if (row_top + rh > in.bottom + 2) break;
      const std::size_t u = g.units[i];
      const Rect row{in.left, row_top, in.right, row_top + rh - 3};
      const float mid = (row.top + row.bottom) / 2;
      const bool in_chain = dsp::tide::unit_on(f.ctx.device.params, u);
      const auto c = panels::sense_control("tide_fxlib", f.ctx.device.id, dsp::tide::RACK_UNITS[u], row);
      p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                       tcol(c.hovered  ? pal::fill_hot
                            : in_chain ? alpha(pal::fill, 127)
                                       : pal::fill),
                       5);
      const Rect icon{in.left + 6, mid - 8, in.left + 34, mid + 8};
      p->AddRectFilled(ImVec2(icon.left, icon.top), ImVec2(icon.right, icon.bottom), tcol(pal::well), 3);
      // Drawn from the default values, so these pictures do not change as the patch is edited.
      unit_picture(st.picture_cache, p, "fxlib", f.ctx.device.id, u, icon, in_chain ? pal::caption : g.colour,
                   true, [](std::size_t row) { return dsp::tide::params()[row].default_value; });
      pw::paint_text(p, pw::k_left_center, names::unit_name(u), in_chain ? pal::caption : pal::text,
                     {in.left + 43, mid}, 12);
      if (in_chain)
        caps_text(p, pw::k_right_center, "IN CHAIN", theme::rgb(0x2c, 0x45, 0x4c), row.right - 8, mid, 7.5f,
                  1);
      else if (c.hovered)
        caps_text(p, pw::k_right_center, "+ ADD", pal::teal, row.right - 8, mid, 7.5f, 1);
      if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4)) {
        st.fx_drag = u;
        st.fx_drag_from_library = true;
      }
      if (c.clicked) {
        if (!in_chain) {
          // The chain keeps its order; the new unit goes after it, the switched-off ones follow.
          std::vector<std::string> keys;
          // The order is built in three passes: units that are on, the new one, then those that
          // are off. With A and C on and B and D off, adding D gives A C D B. The test `k != u` in
          // the last pass keeps the new unit from appearing twice.
          for (std::uint8_t k : order)
            if (dsp::tide::unit_on(f.ctx.device.params, k)) keys.emplace_back(dsp::tide::RACK_UNITS[k]);
          keys.emplace_back(dsp::tide::RACK_UNITS[u]);
          for (std::uint8_t k : order)
            if (k != u && !dsp::tide::unit_on(f.ctx.device.params, k))
              keys.emplace_back(dsp::tide::RACK_UNITS[k]);
          send_action(f, "fx", "synth_patch",
                      {{"track", f.ctx.track},
                       {"params", {{fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[u]), 1.0}}},
                       {"fx_order", keys}});
        }
        // Runs whether or not the unit was added, so clicking one already in the chain just opens
        // it in the editor.
        st.fx_focus = u;
      }
      // The text goes through "%s", so a percent sign in the help is not read as a format.
      if (c.hovered && !c.held)
        ImGui::SetTooltip("%s\n%s", std::string(dsp::tide::params()[unit_first(u)].help).c_str(),
                          in_chain ? "In the chain: click to open it"
                                   : "Click to add at the end, or drag it to a place in the chain");
    }
    y = row_top + 2;
  }
}

}  // namespace app::inspector::tide
