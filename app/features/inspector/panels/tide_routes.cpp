// The Tide destinations list: where one modulation source goes, a row per connection with its
// depth bar, the source that scales it and a remove button; "+  Add" opens the destination
// picker, and a source dropped on the list opens it for that source.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
using Json = nlohmann::json;

namespace {

// Draws the connections of one modulation source and turns input on them into parameter changes or
// commands. Each call gathers the rows afresh from the frame's live modulation list, then handles
// a dropped source and the add button, and then lays out, scrolls and draws the rows. Depth and
// scaling source are written to the parameter rows of the connection's slot, while a removal is
// held back until the loop has ended. Scroll position and picker state live in the shared view
// state, so they outlast the frame.
bool routes_pointer_in(Rect r) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  return m.x >= r.left && m.x <= r.right && m.y >= r.top && m.y <= r.bottom;
}

// `r` cut to what the draw list shows now: a list scrolled partly out of view takes a drop
// only where it can be seen.
Rect routes_visible(ImDrawList* p, Rect r) {
  // When the two rectangles don't overlap, the result has right below left or bottom below top.
  // The pointer test then fails for every position, so a list that is scrolled away takes no drop.
  const ImVec2 lo = p->GetClipRectMin(), hi = p->GetClipRectMax();
  return {std::max(r.left, lo.x), std::max(r.top, lo.y), std::min(r.right, hi.x), std::min(r.bottom, hi.y)};
}

// Parameter row of one field of a connection. This list uses offset 2 for the depth and offset 3
// for the source that scales it.
std::size_t mod_row(std::size_t slot, std::size_t offset) {
  return dsp::tide::kModBase + slot * dsp::tide::kModStride + offset;
}

}  // namespace

// Draws in immediate mode, so hit tests, edits and painting share one pass. `s` also indexes the
// live source values and must be a valid source number.
void TidePanel::routes_list(Frame& f, Rect R, std::size_t s) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float w = R.width();
  const Color kind = source_colour(s);
  // These pointers refer into the frame's live list, which must not change while the rows are in
  // use.
  std::vector<const dsp::tide::ActiveMod*> rows;
  for (const dsp::tide::ActiveMod& m : f.live.mods)
    if (m.source == s) rows.push_back(&m);
  const std::size_t n = rows.size();

  // A source dragged from the rail lands here: the picker opens for it.
  const bool drop_here = st.source_drag && routes_pointer_in(routes_visible(p, R));
  const std::optional<std::uint64_t> dropped =
      drop_here ? std::optional(st.source_drag->source) : std::nullopt;
  const bool wide = w >= 560;
  std::string label = modview::source_label(s);
  // Only ASCII letters are raised; the bytes of multi-byte UTF-8 characters pass through
  // untouched.
  for (char& c : label)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const Rect in = section_box(
      p, R, "",
      wide ? fmt::format("WHERE {} GOES  \u00b7  {}", label, n) : fmt::format("GOES TO  \u00b7  {}", n),
      kind);
  // The drop outline goes over the box's fill, so it shows.
  if (dropped) {
    p->AddRect(ImVec2(R.left + 1, R.top + 1), ImVec2(R.right - 1, R.bottom - 1),
               tcol(alpha(source_colour(*dropped), 204)), 6, 0, 1.5f);
    // The drop counts on release, and the dragged source may differ from `s`, so it becomes the
    // selected source before the picker opens. Search text and focus flag are reset so that the
    // picker starts fresh.
    if (any_button_released()) {
      st.mod_source = *dropped;
      st.dest_picker_open = true;
      st.dest_search.clear();
      st.dest_picker_focused = false;
    }
  }
  const float a = wide ? 160 : 64;
  if (chip_button("tide_add_dst", f.ctx.device.id + fmt::format(":{}", s),
                  {R.right - 10 - a, R.top + 5, R.right - 10, R.top + 27},
                  wide ? "+  Add destination" : "+  Add", true, "Pick a control for this source to move")) {
    st.dest_picker_open = true;
    st.dest_search.clear();
    st.dest_picker_focused = false;
  }
  notice_line(f, "routes", {R.left + 12, R.bottom - 10});
  if (n == 0) {
    const Vec2 ctr = in.center();
    pw::paint_text(p, pw::k_center,
                   s == 1
                       ? std::string("The Amp Env shapes every note's level. It can steer other controls too")
                       : fmt::format("{} isn't going anywhere yet", modview::source_label(s)),
                   pal::dim, {ctr.x, ctr.y - 8}, 14);
    pw::paint_text(p, pw::k_center, "Press + Add, or drag the source onto any knob", pal::caption,
                   {ctr.x, ctr.y + 14}, 11);
    // An emptied list forgets its offset, so connections added later start at the top. The return
    // comes before the clip and ID pushes, which keeps those stacks balanced.
    st.routes_scroll = 0;
    return;
  }

  // The rows, scrolled when they do not fit.
  const float iw = in.width();
  // Rows share the height within 34 to 48 points. With 200 points and 10 rows, 20 is raised to 34,
  // the rows need 340, and 340 - 194 leaves 146 to scroll.
  const float pitch = std::clamp(in.height() / static_cast<float>(n), 34.0f, 48.0f);
  const Rect area{in.left, in.top + 6, in.right, in.bottom};
  const float overflow = std::max(static_cast<float>(n) * pitch - (in.height() - 6), 0.0f);
  // The wheel counts notches; a notch moves the rows by one row pitch, as the other Tide lists.
  if (routes_pointer_in(area)) st.routes_scroll -= ImGui::GetIO().MouseWheel * pitch;
  // Clamped every frame, not just on wheel input, because removing a row or enlarging the panel
  // can shrink the overflow below the stored offset.
  st.routes_scroll = std::clamp(st.routes_scroll, 0.0f, overflow);
  const float nw = std::clamp(0.26f * iw, 0.22f * std::min(iw, 560.0f), 220.0f);
  // The column for the scaling source appears only above 620 points; the depth bar gives up the
  // 150 points it takes.
  const float vw = iw > 620 ? 150 : 0;
  const float bar_l = in.left + nw + 10, bar_r = in.right - 130 - vw;
  std::vector<std::string> via_labels;
  // List positions equal source numbers, with 0 for none, so a pick can be stored without
  // translation.
  if (vw > 0) {
    via_labels.push_back("\u00d7 nothing");
    for (std::size_t v = 1; v < k_source_count; ++v) via_labels.push_back(modview::source_label(v));
  }
  std::optional<std::size_t> remove;
  ImGui::PushClipRect(ImVec2(area.left, area.top), ImVec2(area.right, area.bottom), true);
  ImGui::PushID("tide_mroutes");
  for (std::size_t i = 0; i < n; ++i) {
    const dsp::tide::ActiveMod& m = *rows[i];
    const float y = area.top + static_cast<float>(i) * pitch - st.routes_scroll;
    // Rows wholly outside the area are skipped, controls included; partly visible ones are cut by
    // the clip rectangle.
    if (y + pitch < area.top || y > area.bottom) continue;
    const float c = y + (pitch - 6) / 2;
    p->AddRectFilled(ImVec2(in.left, y), ImVec2(in.right, y + pitch - 6), tcol(pal::fill), 6);
    const auto [group, control] = names::param_labels(m.destination);
    std::string cap = group;
    for (char& ch : cap)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    caps_text(p, pw::k_left_center, cap, pal::caption, in.left + 12, y + 12, 7.8f, 1.2f);
    pw::text_clipped(p, {in.left + 12, y + 18, in.left + nw, y + pitch - 8}, control, pal::text, 13.5f);
    // The depth: dragged across, 2 x the travel over the bar's width (0.4 x with Shift).
    const std::size_t amt = mod_row(m.slot, 2);
    // At least 1, because the drag divides by it. On a 156 point bar, 39 points of travel change
    // the depth by 2 x 39 / 156 = 0.5, or 0.1 with Shift.
    const float span = std::max(bar_r - bar_l, 1.0f);
    // The control is keyed by slot rather than by row position, so its identity doesn't shift when
    // rows above it come or go.
    const panels::Control ctl = panels::sense_control("mr_amt", f.ctx.device.id, fmt::format("{}", m.slot),
                                                      {bar_l - 4, c - 14, bar_r + 4, c + 14});
    const double depth = std::clamp(
        panels::knob_response(f.ctx, ctl, row_name(amt),
                              [span](double start, Vec2 press, Vec2 now, bool shift) {
                                return std::clamp(
                                    start + 2.0 * (now.x - press.x) / span * (shift ? 0.2 : 1.0), -1.0, 1.0);
                              }),
        -1.0, 1.0);
    if (ctl.double_clicked) set_param_row(f.ctx, amt, 0.25);
    const bool hot = ctl.hovered || ctl.held;
    // Without a scaling source the factor is 1. The dot shows source x scale x depth: 0.5 x 0.8 x
    // 0.5 gives 0.2.
    const float via_value = m.via != 0 && m.via < k_source_count ? f.live.values[m.via] : 1.0f;
    ::app::widgets::bipolar_bar_with_dot(p, {bar_l, c - 6, bar_r, c + 6}, kind, hot, f.live.live, depth,
                                         f.live.values[s] * via_value * depth);
    const std::string depth_text = dsp::tide::patch::depth_text(m.destination, depth);
    pw::paint_text(p, pw::k_left_center, depth_text, hot ? pal::hot : pal::dim, {bar_r + 12, c}, 11,
                   theme::Face::mono);
    if (ctl.hovered && !ctl.held)
      ::app::widgets::tooltip(
          control + " by " + depth_text +
          "\nDrag across to change the depth \u00b7 Shift for fine \u00b7 double-click for "
          "0.25");
    if (vw > 0) {
      // Limited to the last source so that an out-of-range value can't index past the labels.
      const std::size_t via = std::min<std::size_t>(m.via, k_source_count - 1);
      if (auto pick = choice_box(fmt::format("mr_via\x1f{}\x1f{}", f.ctx.device.id, m.slot),
                                 {in.right - 180, c - 11, in.right - 38, c + 11}, via_labels, via,
                                 via == 0 ? pal::caption : source_colour(via)))
        set_param_row(f.ctx, mod_row(m.slot, 3), static_cast<double>(*pick));
    }
    const Vec2 x{in.right - 14, c};
    const panels::Control rm = panels::sense_control("mr_rm", f.ctx.device.id, fmt::format("{}", m.slot),
                                                     {x.x - 9, x.y - 9, x.x + 9, x.y + 9});
    const std::uint32_t xc = tcol(rm.hovered ? pal::error : pal::caption);
    p->AddLine(ImVec2(x.x - 5, x.y - 5), ImVec2(x.x + 5, x.y + 5), xc, 1.3f);
    p->AddLine(ImVec2(x.x + 5, x.y - 5), ImVec2(x.x - 5, x.y + 5), xc, 1.3f);
    if (rm.hovered) ::app::widgets::tooltip("Remove this connection");
    if (rm.clicked) remove = m.destination;
  }
  ImGui::PopID();
  ImGui::PopClipRect();
  // Sent after the loop, once the row pointers are no longer needed. The connection is named by
  // source and destination with depth 0, not by its slot.
  if (remove) {
    const std::tuple<std::size_t, std::size_t, double> mod{s, *remove, 0.0};
    send_mods(f.ctx, std::span(&mod, 1));
  }
}

}  // namespace app::inspector::tide
