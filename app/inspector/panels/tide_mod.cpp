// The MOD page of the Tide panel (sources rail, envelope and LFO editors, connections), the
// connections list the SYNTH page shares and the searchable destination picker.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/inspector/panels/panel_kit.h"
#include "app/inspector/panels/tide_frame.h"
#include "app/inspector/param_units.h"
#include "app/views/view_context.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
namespace rw = dsp::tide::row;
using Json = nlohmann::json;

namespace {

// Works on its own copy and changes only the ASCII letters A to Z. Other bytes, including those of
// multi-byte UTF-8 characters, pass through untouched, so accented letters still compare
// case-sensitively.
std::string lower_text(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A drag handle of one parameter: a dot that moves the value by `mapping`.
void handle(TideCtx& t, Vec2 at, std::size_t row, Color colour, const panels::DragMapping& mapping) {
  const std::string_view name = row_name(row);
  const panels::Control c =
      panels::sense_control("tide_handle", t.ctx.device.id, name, {at.x - 7, at.y - 7, at.x + 7, at.y + 7});
  (void)panels::knob_response(t.ctx, c, name, mapping);
  const bool hot = c.hovered || c.held;
  t.p->AddCircleFilled(ImVec2(at.x, at.y), hot ? 5.5f : 4.5f, tcol(hot ? pal::hot : colour));
  t.p->AddCircle(ImVec2(at.x, at.y), 7, tcol(alpha(colour, hot ? 160 : 60)), 16, 1);
  if (c.hovered && !c.held)
    ImGui::SetTooltip("%s\nDrag \u00b7 Shift for fine \u00b7 right-click for MIDI learn",
                      names::param_display_name(row).c_str());
}

}  // namespace

// Turns the envelope's rows into x and y positions, builds one point list from them for both the
// fill and the outline, then lays the drag handles on the same corners. The handles change
// parameters, not points; the next frame rebuilds the curve from the rows. `env` counts from 0.
void TidePanel::env_editor(Frame& f, Rect r, std::size_t env) {
  TideCtx t = f.t();
  // Envelopes are sources 1 to 4, so envelope index 0 has the label of source 1.
  const Rect in =
      section_box(f.p, r, "", fmt::format("{} SHAPE", names::source_tab_label(1 + env)), pal::env);
  // The lowest 70 units stay free for the row of knobs, which are centred 38 above the bottom
  // edge.
  const Rect g{in.left, in.top, in.right, in.bottom - 70};
  f.p->AddRectFilled(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), tcol(pal::well), 4);
  const float q = g.width() / 4, top = g.top + 10, bottom = g.bottom - 8;
  // Reads a time row as a knob position rather than a time, so that the drawn widths and the
  // handle drags share one scale.
  auto pos = [&](std::size_t off) {
    return dsp::tide::pos_of_value(env_row(env, off),
                                   static_cast<float>(row_value(f.ctx, env_row(env, off))));
  };
  // Attack and decay can each take one quarter of the width and hold half a quarter. With all
  // three positions at 1, xd lands at 2.5 quarters, still left of the sustain end at 3, so the
  // outline never runs backwards.
  const float xa = g.left + pos(rw::env_attack) * q;
  const float xh = xa + pos(rw::env_hold) * q * 0.5f;
  const float xd = xh + pos(rw::env_decay) * q;
  const float sus = static_cast<float>(row_value(f.ctx, env_row(env, rw::env_sustain)));
  const float ys = bottom - sus * (bottom - top);
  // The sustain ends at a fixed three quarters, whatever the earlier times are. That leaves the
  // last quarter to the release, which at position 1 ends on the right edge.
  const float xs = g.left + 3 * q;
  const float xr = xs + pos(rw::env_release) * q;
  // Appends 17 points from (x0, y0) to (x1, y1), bent by the curve row. The shaping gives the
  // share of the way covered, so the same formula serves rising and falling segments.
  auto curve = [&](float x0, float y0, float x1, float y1, std::size_t curve_off, std::vector<Vec2>& out) {
    const float c = static_cast<float>(row_value(f.ctx, env_row(env, curve_off)));
    for (int i = 0; i <= 16; ++i) {
      const float u = static_cast<float>(i) / 16;
      // Both branches give 0 at u = 0 and 1 at u = 1, so neighbouring segments meet, and both are
      // a straight line at c = 0. Halfway along, c = 1 gives 1 - 0.5^4 = 0.9375, a fast start,
      // while c = -1 gives 0.5^4 = 0.0625, a slow one.
      const float shaped = c >= 0 ? 1 - std::pow(1 - u, 1 + 3 * c) : std::pow(u, 1 - 3 * c);
      out.push_back({x0 + (x1 - x0) * u, y0 + (y1 - y0) * shaped});
    }
  };
  // The points must be added from left to right, because the fill and the line both follow the
  // order of the list.
  std::vector<Vec2> pts{{g.left, bottom}};
  curve(g.left, bottom, xa, top, rw::env_attack_curve, pts);
  pts.push_back({xh, top});
  curve(xh, top, xd, ys, rw::env_decay_curve, pts);
  pts.push_back({xs, ys});
  curve(xs, ys, xr, bottom, rw::env_release_curve, pts);
  panels::kit::fill_under(f.p, pts, bottom, tcol(alpha(pal::env, 40)), tcol(alpha(pal::env, 4)));
  panels::kit::polyline(f.p, pts, tcol(pal::env), 1.6f);
  // Time handles move along the knob curve of their row: a quarter of the plot is the whole range.
  const float plot_q = q;
  // Builds the drag mapping for one time row. The inner function copies the row, width and scale,
  // so it holds no reference to locals of this method.
  auto time_mapping = [plot_q](std::size_t row, float scale) {
    return panels::DragMapping([row, plot_q, scale](double start, Vec2 press, Vec2 now, bool shift) {
      // The drag is added to the position at the press, not to the value itself, because equal
      // distances must mean equal knob travel. With a quarter of 100 units, moving 50 to the right
      // adds 0.5 to the position, or 0.1 with Shift. The clamp keeps the position within 0 to 1
      // before it is turned back into a value.
      const float p0 = dsp::tide::pos_of_value(row, static_cast<float>(start));
      const float p = p0 + (now.x - press.x) / (plot_q * scale) * (shift ? 0.2f : 1.0f);
      return static_cast<double>(dsp::tide::value_of_pos(row, std::clamp(p, 0.0f, 1.0f)));
    });
  };
  const float span = bottom - top;
  handle(t, {xa, top}, env_row(env, rw::env_attack), pal::env, time_mapping(env_row(env, rw::env_attack), 1));
  // This handle sits at the sustain level but changes only the decay time; vertical movement has
  // no effect on it. The level belongs to the next handle, at the end of the sustain.
  handle(t, {xd, ys}, env_row(env, rw::env_decay), pal::env, time_mapping(env_row(env, rw::env_decay), 1));
  // The sustain is a level, so it is dragged vertically and without the knob curve: the full plot
  // height is worth 1.0. Screen y grows downwards, hence the minus. With a span of 100, dragging
  // up 25 adds 0.25, or 0.05 with Shift.
  handle(t, {xs, ys}, env_row(env, rw::env_sustain), pal::env,
         [span](double start, Vec2 press, Vec2 now, bool shift) {
           return start - (now.y - press.y) / span * (shift ? 0.2 : 1.0);
         });
  handle(t, {xr, bottom}, env_row(env, rw::env_release), pal::env,
         time_mapping(env_row(env, rw::env_release), 1));
  f.p->AddRect(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), tcol(pal::line), 4);
  // Hold has a knob here but no handle in the plot. The order of this array must match the labels
  // below, since both are read with the same index.
  const std::size_t rows[5] = {rw::env_attack, rw::env_hold, rw::env_decay, rw::env_sustain, rw::env_release};
  const char* labels[5] = {"ATTACK", "HOLD", "DECAY", "SUSTAIN", "RELEASE"};
  const float kw = in.width() / 5;
  for (int i = 0; i < 5; ++i)
    mod_knob(t, in.left + kw * (i + 0.5f), in.bottom - 38, 36, env_row(env, rows[i]), labels[i], pal::env);
}

// Draws either editable step columns or a preview of the chosen wave, with the live value and the
// knobs common to both. `lfo` counts from 0, while the title counts from 1.
void TidePanel::lfo_editor(Frame& f, Rect r, std::size_t lfo) {
  TideCtx t = f.t();
  const Rect in = section_box(f.p, r, "", fmt::format("LFO {} SHAPE", lfo + 1), pal::lfo);
  static const std::string k_shapes[] = {"SIN", "TRI", "SAW", "RAMP", "SQR", "S&H", "DRIFT", "STEPS"};
  // The shape is stored as a number, so it is rounded to an index. The lower limit of 0 matters
  // because a negative number cast to an unsigned type would become huge.
  const std::size_t shape =
      static_cast<std::size_t>(std::max(0L, std::lround(row_value(f.ctx, lfo_row(lfo, rw::lfo_shape)))));
  const std::string salt = fmt::format("tide_lfoshape{}", lfo);
  // The salt holds the LFO number, which gives each LFO's bar its own identity. A click writes the
  // row, but `shape` keeps the value read above, so the plot below is still drawn for the old
  // shape in this frame.
  if (auto k = segment_bar(salt, f.ctx.device.id, {in.left, in.top, in.right, in.top + 22}, k_shapes, shape,
                           pal::lfo))
    set_param_row(f.ctx, lfo_row(lfo, rw::lfo_shape), static_cast<double>(*k));
  const Rect g{in.left, in.top + 30, in.right, in.bottom - 70};
  f.p->AddRectFilled(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), tcol(pal::well), 4);
  // Values from -1 to 1 are drawn around the middle line, with 8 units of margin above and below.
  const float mid = g.center().y, amp = g.height() / 2 - 8;
  // Index 7 is STEPS, the last entry of k_shapes. Reordering that list means changing this test
  // and the cases below.
  if (shape == 7) {
    // Steps: one column per step, dragged up and down.
    const int steps = std::clamp(static_cast<int>(row_value(f.ctx, lfo_row(lfo, rw::lfo_steps))), 2, 16);
    const float w = g.width() / static_cast<float>(steps);
    for (int s = 0; s < steps; ++s) {
      // Step rows are reached by adding to the first one, so they must stay consecutive in the row
      // table.
      const std::size_t row = lfo_row(lfo, rw::lfo_s1 + static_cast<std::size_t>(s));
      const float v = static_cast<float>(row_value(f.ctx, row));
      // Each column gives up 2 units on both sides, which leaves a gap of 4 between neighbours.
      const float x0 = g.left + s * w + 2, x1 = g.left + (s + 1) * w - 2;
      const panels::Control c =
          panels::sense_control("rt_step", f.ctx.device.id, row_name(row), {x0, g.top, x1, g.bottom});
      const float half = g.height() / 2;
      (void)panels::knob_response(f.ctx, c, row_name(row),
                                  [half](double start, Vec2 press, Vec2 now, bool shift) {
                                    // The step moves relative to its value at the press, so
                                    // grabbing a column anywhere does not make it jump. With a
                                    // plot 216 high, dragging up 54 adds 54 / 108 = 0.5, or 0.1
                                    // with Shift.
                                    return start - (now.y - press.y) / half * (shift ? 0.2 : 1.0);
                                  });
      const float y = mid - v * amp;
      // A negative step lies below the middle line, so the upper and lower edges swap; min and max
      // keep the rectangle the right way round.
      f.p->AddRectFilled(ImVec2(x0, std::min(y, mid)), ImVec2(x1, std::max(y, mid)),
                         tcol(alpha(pal::lfo, c.hovered || c.held ? 150 : 90)), 2);
    }
  } else {
    std::vector<Vec2> pts;
    for (int i = 0; i <= 128; ++i) {
      // The plot shows two cycles: u runs once across the width while ph runs twice from 0 towards
      // 1. At u = 0.75, for example, ph is 0.5.
      const float u = static_cast<float>(i) / 128, ph = std::fmod(u * 2, 1.0f);
      float v = 0;
      switch (shape) {
        case 0:
          v = std::sin(ph * 6.2831853f);
          break;
        case 1:
          // The two halves meet at the peak: at ph = 0.5 both formulas give 1. The wave starts and
          // ends a cycle at -1.
          v = ph < 0.5f ? 4 * ph - 1 : 3 - 4 * ph;
          break;
        case 2:
          v = 2 * ph - 1;
          break;
        case 3:
          v = 1 - 2 * ph;
          break;
        case 4:
          v = ph < 0.5f ? 1 : -1;
          break;
        default:
          v = std::sin(std::floor(u * 8) * 12.9898f) * 0.9f;
          break;
      }
      pts.push_back({g.left + u * g.width(), mid - v * amp});
    }
    panels::kit::polyline(f.p, pts, tcol(pal::lfo), 1.6f);
  }
  f.p->AddLine(ImVec2(g.left, mid), ImVec2(g.right, mid), tcol(pal::line));
  if (f.live.live) {
    // LFOs are sources 5 to 8 in the live values, so LFO index 0 reads entry 5. The dot is clamped
    // to stay inside the plot.
    const float v = f.live.values[5 + lfo];
    f.p->AddCircleFilled(ImVec2(g.right - 8, mid - std::clamp(v, -1.0f, 1.0f) * amp), 3, tcol(pal::hot));
  }
  f.p->AddRect(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), tcol(pal::line), 4);
  const float kw = in.width() / 4;
  mod_knob(t, in.left + kw * 0.5f, in.bottom - 38, 36, lfo_row(lfo, rw::lfo_rate), "RATE", pal::lfo);
  mod_knob(t, in.left + kw * 1.5f, in.bottom - 38, 36, lfo_row(lfo, rw::lfo_phase), "PHASE", pal::lfo);
  mod_knob(t, in.left + kw * 2.5f, in.bottom - 38, 36, lfo_row(lfo, rw::lfo_fade), "FADE", pal::lfo);
  enum_dropdown(t, {in.left + kw * 3 + 6, in.bottom - 50, in.right, in.bottom - 28},
                lfo_row(lfo, rw::lfo_sync));
}

// With a source, lists that source's connections and offers the button that opens the picker;
// without one, lists them all and adds a column naming each source. Changes are collected while
// the rows are drawn and sent together at the end.
void TidePanel::routes_list(Frame& f, Rect r, std::optional<std::size_t> source) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  float y = r.top;
  const Rect add{r.right - 130, y, r.right, y + 20};
  // Opening the picker also empties the last search and asks for keyboard focus, so the user can
  // type at once. The picker takes its source from st.mod_source, not from the argument here.
  if (source && caps_toggle(f.ctx.device.id + "adddest", add, "+ DESTINATION", st.dest_picker_open,
                            source_colour(*source))) {
    st.dest_picker_open = true;
    st.dest_search.clear();
    st.dest_focus = true;
  }
  caps_text(p, pw::k_left_center,
            source ? fmt::format("{} GOES TO", names::source_tab_label(*source)) : "CONNECTIONS",
            pal::caption, r.left, y + 10, 8.8f, 1.6f);
  notice_line(f, "routes", {r.left + 160, y + 10});
  y += 26;
  std::size_t shown = 0;
  std::vector<std::tuple<std::size_t, std::size_t, double>> edits;
  for (const dsp::tide::ActiveMod& m : f.live.mods) {
    if (source && m.source != *source) continue;
    if (y + 20 > r.bottom) break;
    ++shown;
    const Color sc = source_colour(m.source);
    float x = r.left;
    if (!source) {
      caps_text(p, pw::k_left_center, names::source_tab_label(m.source), sc, x, y + 9, 8.4f, 1.0f);
      x += 80;
    }
    // The bar takes 35 percent of the space that is left, up to 200 units. The name is clipped 10
    // units before it, and the 80 units to its right hold the percentage and the remove button.
    const float dw = std::min(200.0f, (r.right - x) * 0.35f);
    pw::text_clipped(p, {x, y, r.right - dw - 90, y + 18}, names::param_display_name(m.destination),
                     pal::text, 11);
    // The depth bar: drag sideways, centred on zero.
    const Rect bar{r.right - dw - 80, y + 4, r.right - 80, y + 14};
    // The slot number tells rows apart. The bar and the remove button share this key and differ by
    // their control names.
    const std::string key = fmt::format("depth{}", m.slot);
    const panels::Control c = panels::sense_control("tide_depth", f.ctx.device.id, key, bar);
    p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), tcol(pal::well), 2);
    const float cx = bar.center().x,
                vx = cx + static_cast<float>(std::clamp(m.amount, -1.0, 1.0)) * bar.width() / 2;
    p->AddRectFilled(ImVec2(std::min(cx, vx), bar.top), ImVec2(std::max(cx, vx), bar.bottom),
                     tcol(alpha(sc, c.hovered || c.held ? 230 : 170)), 2);
    // Each frame adds only that frame's mouse movement to the current amount, unlike the plot
    // handles, which measure from the press. Half the bar is worth 1.0: on a bar 200 wide, moving
    // 10 units adds 0.1, or 0.02 with Shift.
    if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1)) {
      const float dx = ImGui::GetIO().MouseDelta.x;
      if (dx != 0) {
        double d =
            std::clamp(m.amount + dx / (bar.width() / 2) * (ImGui::GetIO().KeyShift ? 0.2 : 1.0), -1.0, 1.0);
        // An amount of exactly 0 is what the remove button sends, so a drag must not produce it.
        // Results closer to zero than 0.005 are pushed out to 0.005 with their sign kept: 0.012
        // less 0.01 gives 0.002, which becomes 0.005. At exactly 0 the sign comes from the old
        // amount.
        if (std::fabs(d) < 0.005) d = std::copysign(0.005, d == 0 ? m.amount : d);
        edits.emplace_back(m.source, m.destination, d);
      }
    }
    pw::paint_text(p, pw::k_right_center, fmt::format("{:+.0f}%", m.amount * 100), pal::dim,
                   {r.right - 22, y + 9}, 10, theme::Face::mono);
    const auto x_btn =
        panels::sense_control("tide_unroute", f.ctx.device.id, key, {r.right - 16, y + 1, r.right, y + 17});
    pw::paint_text(p, pw::k_center, "\u00d7", x_btn.hovered ? pal::error : pal::caption, {r.right - 8, y + 9},
                   13);
    if (x_btn.hovered) ImGui::SetTooltip("%s", "Remove this modulation");
    if (x_btn.clicked) edits.emplace_back(m.source, m.destination, 0.0);
    y += 22;
  }
  if (shown == 0)
    pw::paint_text(p, pw::k_left_center,
                   source ? "Not connected yet. Drag the source onto a knob, or add a destination."
                          : "No modulation yet. Drag a source onto any knob.",
                   pal::dim, {r.left, y + 9}, 11);
  // Sent after the loop, so a frame makes at most one call, and none when nothing changed.
  if (!edits.empty()) send_mods(f.ctx, edits);
}

// Shows a window centred on R that stays open from frame to frame through st.dest_picker_open.
// Choosing a destination, pressing Escape or clicking outside clears that flag.
void TidePanel::dest_picker(Frame& f, Rect R) {
  TideView& st = f.st;
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  // At least 20 units of R stay visible on every side when it is too small for the full 520 by
  // 460.
  const float w = std::min(520.0f, R.width() - 40), h = std::min(460.0f, R.height() - 40);
  const Rect box{R.center().x - w / 2, R.center().y - h / 2, R.center().x + w / 2, R.center().y + h / 2};
  ImGui::SetNextWindowPos(ImVec2(box.left, box.top));
  ImGui::SetNextWindowSize(ImVec2(box.width(), box.height()));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0x0a / 255.0f, 0x1a / 255.0f, 0x21 / 255.0f, 1));
  const bool open = ImGui::Begin(
      "##tide_dest_picker", nullptr,
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  // Begin has already used the background colour, so it is popped straight away, whether or not
  // the window is open, to keep the style stack balanced.
  ImGui::PopStyleColor();
  (void)fg;
  if (open) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    const std::size_t src = st.mod_source;
    caps_text(p, pw::k_left_center, fmt::format("MODULATE WITH {}", names::source_tab_label(src)),
              source_colour(src), box.left + 12, box.top + 16, 8.8f, 1.6f);
    ImGui::SetCursorScreenPos(ImVec2(box.left + 12, box.top + 30));
    ImGui::SetNextItemWidth(box.width() - 24);
    // The focus call applies to the next widget, so it must come just before the search field. The
    // flag is cleared so that focus is requested once and not on each frame.
    if (st.dest_focus) {
      ImGui::SetKeyboardFocusHere();
      st.dest_focus = false;
    }
    // The field edits a fixed buffer that is refilled from the stored text each frame. It holds 95
    // bytes and the terminator; snprintf cuts anything longer.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s", st.dest_search.c_str());
    if (ImGui::InputTextWithHint("##tide_dest_search", "Search destinations: cutoff, osc 2, reverb\u2026",
                                 buf, sizeof buf))
      st.dest_search = buf;
    const std::string q = lower_text(st.dest_search);
    ImGui::SetCursorScreenPos(ImVec2(box.left + 12, box.top + 60));
    ImGui::BeginChild("tide_dest_rows", ImVec2(box.width() - 24, box.height() - 72), false);
    // Rows of a fixed height: group captions of 18 points, destinations of 20.
    ImDrawList* cp = ImGui::GetWindowDrawList();
    // Inside the child window the cursor position already includes the scroll offset, so rows
    // placed from it by hand move with the scrolling.
    const float x0 = ImGui::GetCursorScreenPos().x, y0 = ImGui::GetCursorScreenPos().y;
    // This is 12 less than the child's width, which leaves room at the right for a scroll bar.
    // Within this block the name hides the `rw` row namespace.
    const float rw = box.width() - 36;
    float y = y0;
    std::optional<std::size_t> picked;
    std::string group;
    for (std::uint16_t row : dsp::tide::destinations()) {
      const std::string name = names::param_display_name(row);
      // A row stays if the search text occurs in its display name or in its row name; an empty
      // search keeps them all.
      if (!q.empty() && lower_text(name).find(q) == std::string::npos &&
          std::string(row_name(row)).find(q) == std::string::npos)
        continue;
      const auto [g, label] = names::param_labels(row);
      // A caption is drawn when the group differs from that of the last row shown. Filtered rows
      // never get this far, so a group without matches leaves no caption. Rows of one group must
      // be adjacent in destinations(), or their caption would repeat.
      if (g != group) {
        group = g;
        caps_text(cp, pw::k_left_center, panels::kit::upper(g), pal::caption, x0 + 2, y + 10, 8.8f, 1.6f);
        y += 18;
      }
      // A destination that this source already drives is dimmed and cannot be picked, so a
      // starting depth is not sent over the one the user has set.
      const bool has =
          std::any_of(f.live.mods.begin(), f.live.mods.end(),
                      [&](const dsp::tide::ActiveMod& m) { return m.source == src && m.destination == row; });
      const Rect cell{x0, y, x0 + rw, y + 19};
      const auto c = panels::sense_control("tide_dest", f.ctx.device.id, row_name(row), cell);
      if (c.hovered && !has)
        cp->AddRectFilled(ImVec2(cell.left, cell.top), ImVec2(cell.right, cell.bottom), tcol(pal::fill_hot),
                          3);
      pw::paint_text(cp, pw::k_left_center, label, has ? pal::caption : pal::text,
                     {cell.left + 14, cell.center().y}, 11.5f);
      if (has)
        pw::paint_text(cp, pw::k_right_center, "connected", pal::caption, {cell.right - 6, cell.center().y},
                       10);
      if (c.clicked && !has) picked = row;
      y += 20;
    }
    // y moves only when a row is drawn, so an unchanged y means that nothing matched.
    if (y == y0)
      pw::paint_text(cp, pw::k_left_center, "Nothing by that name. Try \"cutoff\", \"osc\" or an effect.",
                     pal::dim, {x0 + 2, y0 + 10}, 11);
    // The rows were painted at explicit positions, so this empty item tells the child how tall its
    // content is. One caption with ten rows gives 18 + 200 = 218, from which the scroll range
    // follows.
    ImGui::Dummy(ImVec2(rw, y - y0));
    ImGui::EndChild();
    // The choice is acted on after the list is finished. A new connection starts at 0.2 for an LFO
    // and 0.3 for other sources.
    if (picked) {
      const std::tuple<std::size_t, std::size_t, double> mod{src, *picked, source_is_lfo(src) ? 0.2 : 0.3};
      send_mods(f.ctx, std::span(&mod, 1));
      st.dest_picker_open = false;
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) st.dest_picker_open = false;
    // A click outside the box closes it (the box's own rows hold the active item then).
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool inside = m.x >= box.left && m.x <= box.right && m.y >= box.top && m.y <= box.bottom;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside) st.dest_picker_open = false;
  }
  // ImGui requires End after every Begin, even when Begin returned false, so this stays outside
  // the block.
  ImGui::End();
}

// The rail sets st.mod_source, and that number selects the editor on the right: 1 to 4 envelopes,
// 5 to 8 LFOs, 15 to 18 macros, and a short explanation for the rest. The connections list comes
// below it.
void TidePanel::mod_view(Frame& f, Rect R) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  // The sources rail: every source by group; click to pick, drag onto a knob to connect.
  const float rw_ = 170;
  const Rect rail = section_box(p, {R.left, R.top, R.left + rw_, R.bottom}, "", "SOURCES", pal::caption);
  float y = rail.top;
  for (const names::SourceGroup& g : names::source_groups()) {
    caps_text(p, pw::k_left_center, g.caption, pal::caption, rail.left, y + 7, 8.0f, 1.4f);
    y += 16;
    for (std::uint8_t s : g.sources) {
      if (y + 18 > rail.bottom) break;
      const Rect row{rail.left, y, rail.right, y + 17};
      const auto c = panels::sense_control("tide_rail", f.ctx.device.id, fmt::format("{}", s), row);
      const Color sc = source_colour(s);
      if (st.mod_source == s || c.hovered)
        p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                         tcol(st.mod_source == s ? alpha(sc, 36) : pal::fill), 3);
      const std::size_t count = static_cast<std::size_t>(
          std::count_if(f.live.mods.begin(), f.live.mods.end(),
                        [&](const dsp::tide::ActiveMod& m) { return m.source == s; }));
      // Bipolar sources swing below zero, so the size of the value sets the glow. Above 0.01 the
      // dot's opacity runs from about 90 to 255; a value of 0.5 gives 172.
      const float act = std::fabs(f.live.values[s]);
      p->AddCircleFilled(ImVec2(row.left + 6, row.center().y), 2.5f,
                         tcol(act > 0.01f ? alpha(pal::hot, static_cast<int>(90 + 165 * std::min(act, 1.0f)))
                                          : alpha(sc, 90)));
      pw::paint_text(p, pw::k_left_center, names::source_label(s), st.mod_source == s ? sc : pal::text,
                     {row.left + 14, row.center().y}, 11);
      if (count > 0)
        pw::paint_text(p, pw::k_right_center, fmt::format("{}", count), pal::dim,
                       {row.right - 4, row.center().y}, 10, theme::Face::mono);
      if (c.clicked) st.mod_source = s;
      // The pointer must move 4 units before a drag starts, so a plain click only selects. A drag
      // already under way is not replaced.
      if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4) && !st.source_drag)
        st.source_drag = SourceDrag{s, row.center().x, row.center().y};
      y += 18;
    }
    y += 4;
  }
  // The chosen source's editor over its connections.
  const Rect right{R.left + rw_ + 10, R.top, R.right, R.bottom};
  const float eh = std::min(right.height() * 0.55f, 330.0f);
  const Rect ed{right.left, right.top, right.right, right.top + eh};
  // Read after the rail has handled its clicks, so a new choice shows in this frame. A tab click
  // below changes st.mod_source but not s: the editor switches at once, while the connections list
  // follows in the next frame.
  const std::size_t s = st.mod_source;
  if (s >= 1 && s <= 4) {
    static const std::string k_env_tabs[] = {"AMP ENV", "ENV 2", "ENV 3", "ENV 4"};
    const std::array<float, 4> act{f.live.values[1], f.live.values[2], f.live.values[3], f.live.values[4]};
    if (auto k = tab_strip("tide_envtab", f.ctx.device.id, {ed.left, ed.top, ed.left + 360, ed.top + 20},
                           k_env_tabs, s - 1, act))
      st.mod_source = 1 + *k;
    env_editor(f, {ed.left, ed.top + 24, ed.right, ed.bottom}, st.mod_source - 1);
  } else if (s >= 5 && s <= 8) {
    static const std::string k_lfo_tabs[] = {"LFO 1", "LFO 2", "LFO 3", "LFO 4"};
    // LFO values can be negative, so the tabs get their size, whereas the envelope values above
    // are passed as they are.
    const std::array<float, 4> act{std::fabs(f.live.values[5]), std::fabs(f.live.values[6]),
                                   std::fabs(f.live.values[7]), std::fabs(f.live.values[8])};
    if (auto k = tab_strip("tide_lfotab", f.ctx.device.id, {ed.left, ed.top, ed.left + 360, ed.top + 20},
                           k_lfo_tabs, s - 5, act))
      st.mod_source = 5 + *k;
    lfo_editor(f, {ed.left, ed.top + 24, ed.right, ed.bottom}, st.mod_source - 5);
  } else {
    const Rect in = section_box(p, ed, "", names::source_tab_label(s), source_colour(s));
    if (s >= 15 && s <= 18) {
      TideCtx t = f.t();
      // The macro rows must be consecutive: source 17 uses the row two after macro1.
      mod_knob(t, in.left + 50, in.top + 40, 56, rw::macro1 + (s - 15), names::source_tab_label(s),
               pal::macro);
      pw::paint_wrapped_text(p, "A macro turns every destination it is connected to at once.", pal::dim,
                             {in.left + 100, in.top + 24}, in.width() - 110, 11);
    } else {
      pw::paint_wrapped_text(
          p,
          fmt::format("{} comes from how you play. Connect it to any knob: drag it from the "
                      "list, or add a destination below.",
                      names::source_label(s)),
          pal::dim, {in.left, in.top + 4}, in.width(), 11);
    }
  }
  const Rect rl =
      section_box(p, {right.left, ed.bottom + 10, right.right, right.bottom}, "", "", source_colour(s));
  // The section has no title, so the list starts 18 units higher and puts its own heading and
  // button in that space.
  routes_list(f, {rl.left, rl.top - 18, rl.right, rl.bottom}, s);
  // Comes after the list, so a click on its add button can show the picker in the same frame. It
  // gets the whole page and is centred over the rail and editor together.
  if (st.dest_picker_open) dest_picker(f, R);
}

}  // namespace app::inspector::tide
