// The MOD page of the Tide panel: the sources rail, the detail of the source shown (envelope,
// LFO, macro or playing gesture), its destinations, every connection of the patch on wide
// panels, and the searchable destination picker the SYNTH page shares.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/features/editors/popup_bodies.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/model/plugin.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
namespace rw = dsp::tide::row;
using Json = nlohmann::json;

namespace {

// Both edges count as inside. The picker, the rail and the connections list use this to decide
// whether the mouse wheel scrolls them.
bool mod_pointer_in(Rect r) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  return m.x >= r.left && m.x <= r.right && m.y >= r.top && m.y <= r.bottom;
}

// Counts connections whose main source is `s`. A source that merely scales another connection
// through `via` does not count here, unlike in uses(), so such a source still reads as unrouted in
// the summaries.
std::size_t drives(std::span<const dsp::tide::ActiveMod> mods, std::size_t s) {
  return static_cast<std::size_t>(
      std::count_if(mods.begin(), mods.end(), [s](const dsp::tide::ActiveMod& m) { return m.source == s; }));
}

// Counts a connection once even when `s` is both its source and its via. The rail takes its badge
// from this number, so it can be higher than what drives() reports for the same source.
std::size_t uses(std::span<const dsp::tide::ActiveMod> mods, std::size_t s) {
  return static_cast<std::size_t>(std::count_if(
      mods.begin(), mods.end(), [s](const dsp::tide::ActiveMod& m) { return m.source == s || m.via == s; }));
}

// The summary of an envelope's or LFO's detail: where it goes, or that it goes nowhere.
void route_summary(ImDrawList* p, std::span<const dsp::tide::ActiveMod> mods, std::size_t s, Color colour,
                   float tabs_right, float x1, float top) {
  // The right-aligned text is skipped altogether when it would not fit between 12 pixels past the
  // tabs and 10 pixels before `x1`, rather than being shown cut off.
  const std::string text = route_summary_text(mods, s);
  // Source 1 has a fixed text that is true without any connection, so it keeps its colour even
  // when it drives nothing.
  const bool none = s != 1 && drives(mods, s) == 0;
  // Estimated as its width at 9.5 points plus the spacing of each byte (the arrow counts three).
  const float estimate = pw::text_width(text, 9.5f) + 1.6f * static_cast<float>(text.size());
  if (estimate >= (x1 - 10) - (tabs_right + 12)) return;
  ImGui::PushClipRect(ImVec2(tabs_right + 12, top + 4), ImVec2(x1 - 10, top + 24), true);
  caps_text(p, pw::k_right_center, text, none ? pal::caption : colour, x1 - 10, top + 14, 8.8f, 1.6f);
  ImGui::PopClipRect();
}

// Indexed by source number, so an entry's position matters. The null entries are 0 to 8 and 15 to
// 18; mod_view() gives 1 to 8 and 15 to 18 detail views of their own that don't read this table.
const char* const k_playing_texts[23] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "How hard each note is struck. Soft notes send 0, the hardest send 1: route it to the cutoff or level so "
    "playing harder sounds brighter or louder.",
    "Where the note sits on the keyboard, low to high. Route it to the cutoff so high notes stay as bright "
    "as "
    "low ones.",
    "Pressing harder into a key you are already holding. Good for vibrato or opening a filter mid-note.",
    "The modulation wheel on your keyboard. Classic for vibrato depth or a filter sweep you ride by hand.",
    "The pitch-bend wheel, used as a source: bend can open the filter as well as move the pitch.",
    "A new random value at the start of every note: no two notes quite the same.",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "A slow, never-repeating wander. Its speed is Chaos Rate on the FX page.",
    "Follows the loudness of the sound itself: louder playing pushes harder.",
    "Per-note pressure from an MPE controller.",
    "Per-note slide (up and down the key) from an MPE controller.",
};

}  // namespace

// Returns an empty view for a source past the table or with a null entry. The null test has to
// come first, because a string_view must not be built from a null pointer.
std::string_view source_description(std::size_t s) noexcept {
  return s < 23 && k_playing_texts[s] != nullptr ? std::string_view(k_playing_texts[s]) : std::string_view();
}

// The sign is written for positive values too, so 0.5 gives "+0.50" and -0.5 gives "-0.50" and the
// text keeps its width as the value crosses zero.
std::string now_text(float v) { return fmt::format("NOW  {:+.2f}", v); }

// Destinations appear in the order of `mods`, the first after an arrow and the rest after commas.
// Two connections from `s` to one destination name it twice, and a connection that uses `s` only
// as via adds nothing.
std::string route_summary_text(std::span<const dsp::tide::ActiveMod> mods, std::size_t s) {
  if (s == 1) return "SHAPES EVERY NOTE'S LEVEL";
  std::string text;
  for (const dsp::tide::ActiveMod& m : mods)
    if (m.source == s) text += (text.empty() ? "\u2192 " : ", ") + names::param_display_name(m.destination);
  // Drawn in spaced capitals, so the destination names are capitals too.
  return text.empty() ? std::string("NOT ROUTED YET") : panels::kit::upper(text);
}

// Here a choice of 1 is passed over as if nothing had been chosen, while view_source() keeps it.
// Without a usable choice the first of sources 2 to 8 that drives something wins, and 5 is the
// fallback.
std::size_t card_source(std::optional<std::size_t> chosen, std::span<const dsp::tide::ActiveMod> mods) {
  if (chosen && *chosen != 1 && *chosen < k_source_count) return *chosen;
  for (std::size_t s = 2; s <= 8; ++s)
    if (drives(mods, s) > 0) return s;
  return 5;
}

// A choice in range stands even if it drives nothing. Otherwise the first driving source in the
// rail's group order is taken, or 1 when nothing is routed, so the result can index the live
// values and the source tables.
std::size_t view_source(std::optional<std::size_t> chosen, std::span<const dsp::tide::ActiveMod> mods) {
  if (chosen && *chosen < k_source_count) return *chosen;
  for (const modview::SourceGroup& g : modview::source_groups())
    for (std::uint8_t s : g.sources)
      if (drives(mods, s) > 0) return s;
  return 1;
}

// Groups come out in the order their first row appears in destinations(), and rows keep that order
// within a group. The search ignores ASCII case and looks in the full display name, not in the
// shorter label the picker draws; an empty search lets every row through.
std::vector<std::pair<std::string, std::vector<std::uint16_t>>> destination_groups(
    const std::function<double(std::size_t)>& unit_on_value, std::string_view search) {
  const std::string q = util::ascii_lower(search);
  std::vector<std::pair<std::string, std::vector<std::uint16_t>>> groups;
  for (std::uint16_t row : dsp::tide::destinations()) {
    // The rows of an effect that is switched off are not offered.
    if (row >= dsp::tide::RACK_BASE) {
      // Finds the rack unit that owns the row by stepping forward while the next unit starts at or
      // before it, which relies on ascending offsets. If the offsets began 0, 5, 9, the row at
      // RACK_BASE + 6 would stop at unit 1. The `u + 1` test keeps the lookup inside the table for
      // rows of the last unit.
      std::size_t u = 0;
      while (u + 1 < dsp::tide::kRackUnits && row >= dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u + 1])
        ++u;
      // Written as a negated comparison so that a NaN value counts as off as well.
      if (!(unit_on_value(u) >= 0.5)) continue;
    }
    if (!q.empty() && util::ascii_lower(names::param_display_name(row)).find(q) == std::string::npos)
      continue;
    std::string g = names::param_labels(row).first;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == g; });
    // insert() returns an iterator to the new group, which stays usable when the vector has moved
    // its storage. `g` may be moved from here because the search above has finished with it.
    if (it == groups.end()) it = groups.insert(groups.end(), {std::move(g), {}});
    it->second.push_back(row);
  }
  return groups;
}

// Draws the picker in an ImGui window of its own and gathers the outcome in `close` and `chosen`.
// Both are acted on after End(), so the connection is sent and the picker's state changed once the
// window is complete.
void TidePanel::destination_picker(Frame& f, Rect P) {
  TideView& st = f.st;
  const std::size_t src = st.mod_source.value_or(5);
  const Color C = source_colour(src);
  const auto groups = destination_groups(
      [&](std::size_t u) {
        return row_value(f.ctx, row_of(fmt::format("fx_{}_on", dsp::tide::RACK_UNITS[u])));
      },
      st.dest_search);
  bool close = false;
  std::optional<std::uint16_t> chosen;
  ImGui::SetNextWindowPos(ImVec2(P.left, P.top));
  // The extra 8 pixels make room for the shadow, which is the box shifted down by 8; at the height
  // of `P` the window would clip it.
  ImGui::SetNextWindowSize(ImVec2(P.width(), P.height() + 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The window itself is invisible: the rounded box, border and shadow are painted by hand below.
  // These styles matter to Begin() alone and are popped right after it, so the widgets inside keep
  // the normal ones.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  // The device id is part of the window name, so the pickers of two devices do not share one ImGui
  // window.
  const std::string window = fmt::format("##tide_dst_pick\x1f{}", f.ctx.device.id);
  const bool open = ImGui::Begin(window.c_str(), nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (open) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    p->AddRectFilled(ImVec2(P.left, P.top + 8), ImVec2(P.right, P.bottom + 8), IM_COL32(0, 0, 0, 102), 12);
    p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.bottom), tcol(pal::box), 10);
    p->AddRect(ImVec2(P.left, P.top), ImVec2(P.right, P.bottom), tcol(alpha(C, 178)), 10, 0, 1.5f);
    const Rect title =
        pw::paint_text(p, pw::k_left_center, fmt::format("Send {} to\u2026", modview::source_label(src)),
                       pal::text, {P.left + 20, P.top + 26}, 17);
    // The search field takes the keys as soon as the picker opens.
    ImGui::SetCursorScreenPos(ImVec2(title.right + 24, P.top + 13));
    ImGui::SetNextItemWidth(260);
    // SetKeyboardFocusHere() acts on the next widget, so it has to precede the input field. The
    // flag limits it to one frame; asking again every frame would keep pulling the focus back to
    // the field. Closing the picker at the end of this method clears the flag for the next
    // opening.
    if (!st.dest_picker_focused) {
      ImGui::SetKeyboardFocusHere();
      st.dest_picker_focused = true;
    }
    // ImGui edits this copy, which holds 95 bytes and a terminator. The stored search is replaced
    // only when the field reports an edit, and the groups built above follow it on the next frame.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s", st.dest_search.c_str());
    // Pads the text so that the field is 26 pixels high at any font size up to that: a 14 pixel
    // font gets 6 above and 6 below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, (26 - ImGui::GetFontSize()) / 2));
    if (ImGui::InputTextWithHint("##tide_dst_search", "Search: cutoff, detune, reverb\u2026", buf,
                                 sizeof buf))
      st.dest_search = buf;
    ImGui::PopStyleVar();
    const Rect xb{P.right - 33, P.top + 15, P.right - 11, P.top + 37};
    const auto xc = panels::sense_control("close", f.ctx.device.id, "tide_dst_pick", xb);
    const Color xcol = xc.hovered ? pal::text : pal::dim;
    p->AddLine(ImVec2(xb.left + 6, xb.top + 6), ImVec2(xb.right - 6, xb.bottom - 6), tcol(xcol), 1.5f);
    p->AddLine(ImVec2(xb.right - 6, xb.top + 6), ImVec2(xb.left + 6, xb.bottom - 6), tcol(xcol), 1.5f);
    if (xc.clicked || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    // The groups in balanced columns, in list order.
    const Rect A{P.left + 16, P.top + 52, P.right - 16, P.bottom - 12};
    // Each column needs 184 pixels plus a 12 pixel gap, and adding 12 to the width makes up for
    // the last column having no gap. A width of 800 gives 812 / 196, so 4 columns, each (800 - 36)
    // / 4 = 191 wide.
    const std::size_t S =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::floor((A.width() + 12) / 196)));
    const float cw = (A.width() - 12 * static_cast<float>(S - 1)) / static_cast<float>(S);
    float total = 0;
    for (const auto& g : groups) total += 24 + 22 * static_cast<float>(g.second.size()) + 12;
    // The average column height plus 44 pixels, two rows, of slack, so that a group slightly over
    // the average does not start a new column.
    const float target = total / static_cast<float>(S) + 44;
    std::vector<float> heights(S, 0);
    std::vector<std::pair<std::size_t, float>> place;
    std::size_t c = 0;
    for (const auto& g : groups) {
      const float block = 24 + 22 * static_cast<float>(g.second.size()) + 12;
      // A group moves on when it would push a column that already has content past the target, so
      // a group taller than the target still fits into an empty column. The last column takes
      // whatever remains. With two columns and blocks of 102, 102 and 58 the target is 175: the
      // first stays in column 0 and the others go to column 1.
      if (heights[c] > 0 && heights[c] + block > target && c + 1 < S) ++c;
      // One entry per group in the same order, so `place[gi]` belongs to `groups[gi]` in the
      // drawing loop: its column, and its offset from the top of that column.
      place.emplace_back(c, heights[c]);
      heights[c] += block;
    }
    const float content = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    if (mod_pointer_in(A)) st.dest_scroll -= ImGui::GetIO().MouseWheel * 22;
    // Must come before the clamp, since std::clamp hands a NaN back unchanged and every row
    // position would then be NaN.
    if (!std::isfinite(st.dest_scroll)) st.dest_scroll = 0;
    // Clamped every frame because typing in the search shortens the content; an old offset could
    // otherwise leave the list scrolled past its end.
    st.dest_scroll = std::clamp(st.dest_scroll, 0.0f, std::max(content - A.height(), 0.0f));
    p->PushClipRect(ImVec2(A.left, A.top), ImVec2(A.right, A.bottom), true);
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
      const float cl = A.left + static_cast<float>(place[gi].first) * (cw + 12), cr = cl + cw;
      const float y = A.top + place[gi].second - st.dest_scroll;
      caps_text(p, pw::k_left_center, panels::kit::upper(groups[gi].first), pal::caption, cl + 4, y + 10,
                8.2f, 1.3f);
      const float ly = panels::kit::hairline_at(y + 20);
      p->AddLine(ImVec2(panels::kit::hairline_at(cl), ly), ImVec2(panels::kit::hairline_at(cr), ly),
                 tcol(pal::line));
      for (std::size_t i = 0; i < groups[gi].second.size(); ++i) {
        const std::uint16_t row = groups[gi].second[i];
        const Rect r{cl, y + 24 + 22 * static_cast<float>(i), cr, y + 44 + 22 * static_cast<float>(i)};
        if (r.bottom < A.top || r.top > A.bottom) continue;
        // Compares source and destination but not via, so a connection scaled by another source
        // also marks the row as taken. A taken row is dimmed, carries a dot and ignores clicks,
        // which prevents adding the same pair twice from here.
        const bool connected = std::any_of(
            f.live.mods.begin(), f.live.mods.end(),
            [&](const dsp::tide::ActiveMod& m) { return m.source == src && m.destination == row; });
        // The row is drawn at its full size under the clip rectangle, but its sensitive area has
        // to be cut by hand. Otherwise a row scrolled halfway out would react to the pointer over
        // the title bar or below the list.
        const Rect hit{r.left, std::max(r.top, A.top), r.right, std::min(r.bottom, A.bottom)};
        const auto rc = panels::sense_control("dst", f.ctx.device.id, fmt::format("{}", row), hit);
        if (rc.hovered && !connected)
          p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), tcol(alpha(C, 35)), 4);
        pw::paint_text(p, pw::k_left_center, names::param_labels(row).second,
                       connected    ? pal::caption
                       : rc.hovered ? pal::text
                                    : pal::dim,
                       {cl + 8, r.center().y}, 12);
        if (connected) p->AddCircleFilled(ImVec2(cr - 10, r.center().y), 3, tcol(C));
        if (rc.clicked && !connected) chosen = row;
      }
    }
    p->PopClipRect();
    if (groups.empty()) pw::paint_text(p, pw::k_center, "Nothing matches", pal::caption, A.center(), 13);
  }
  // End() pairs with Begin() whatever Begin() returned, so it stands outside the `open` block.
  ImGui::End();
  if (chosen) {
    // A list of one connection: source, destination and starting depth. `mod` lives on the stack,
    // and the span passed on refers to it just for the length of the call.
    const std::tuple<std::size_t, std::size_t, double> mod{
        src, *chosen, ::app::editors::new_source_depth(static_cast<std::uint32_t>(src))};
    send_mods(f.ctx, std::span(&mod, 1));
    close = true;
  }
  // A press of any pointer button (the side buttons too) anywhere outside the picker closes it
  // without choosing; its edges count as inside.
  const ImGuiIO& io = ImGui::GetIO();
  for (int btn = 0; btn < ImGuiMouseButton_COUNT; ++btn) {
    // MouseClickedPos keeps the place of the last press of a button long afterwards. The
    // IsMouseClicked() test is what restricts this to a press made in the current frame.
    const ImVec2 at = io.MouseClickedPos[btn];
    const bool inside = at.x >= P.left && at.x <= P.right && at.y >= P.top && at.y <= P.bottom;
    if (ImGui::IsMouseClicked(btn) && !inside) close = true;
  }
  if (close) {
    // The search text and the scroll offset are not reset here.
    st.dest_picker_open = false;
    st.dest_picker_focused = false;
  }
}

void TidePanel::sources_rail(Frame& f, Rect r, bool narrow) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "", narrow ? "SOURCES" : "SOURCES  \u00b7  DRAG ONTO A KNOB", pal::lfo);
  const float header = narrow ? 0 : 20;
  // The layout counts on four group captions and 22 source rows. Captions are dropped on narrow
  // panels, where `header` is 0.
  const float room = in.height() - 4 * header;
  // Rows stretch to fill the rail within 22 to 32 pixels. At a height of 600 with captions, 520 /
  // 22 gives about 23.6. At 500 the result is 19.1, raised to 22, which leaves 80 + 484 - 500 = 64
  // pixels to scroll.
  const float pitch = std::isfinite(room / 22) ? std::clamp(room / 22, 22.0f, 32.0f) : 22.0f;
  const float overflow = std::max(4 * header + 22 * pitch - in.height(), 0.0f);
  if (mod_pointer_in(in)) st.rail_scroll -= ImGui::GetIO().MouseWheel * pitch;
  st.rail_scroll = std::clamp(st.rail_scroll, 0.0f, overflow);
  const std::size_t shown = st.mod_source.value_or(1);
  ImGui::PushClipRect(ImVec2(in.left - 2, in.top - 1), ImVec2(in.right + 2, in.bottom + 1), true);
  float y = in.top - st.rail_scroll;
  for (const modview::SourceGroup& g : modview::source_groups()) {
    if (header > 0) {
      caps_text(p, pw::k_left_center, g.caption, pal::caption, in.left + 2, y + 9, 8, 1.4f);
      y += header;
    }
    for (std::uint8_t s : g.sources) {
      const Rect row{in.left, y, in.right, y + pitch - 3};
      // Advanced before the visibility test, so rows skipped for being out of view still take up
      // their space.
      y += pitch;
      if (row.bottom < in.top || row.top > in.bottom) continue;
      const Color kind = source_colour(s);
      const std::size_t used = uses(f.live.mods, s);
      const panels::Control c = panels::sense_control(
          "tide_mrail", f.ctx.device.id, fmt::format("{}", s),
          {row.left, std::max(row.top, in.top), row.right, std::min(row.bottom, in.bottom)});
      // Keeps the row lit while its source is being dragged, when the pointer has usually left it.
      const bool dragged = st.source_drag && st.source_drag->source == s;
      const float mid = row.center().y;
      const Color base = shown == s             ? toward(pal::fill, kind, 0.14f)
                         : c.hovered || dragged ? pal::fill_hot
                                                : pal::fill;
      p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), tcol(base), 5);
      if (shown == s)
        p->AddRect(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), tcol(alpha(kind, 204)), 5, 0,
                   1.2f);
      p->AddRectFilled(ImVec2(in.left, row.top + 3), ImVec2(in.left + 3, row.bottom - 3),
                       tcol(used > 0 ? kind : alpha(kind, 63)), 1);
      pw::paint_text(p, pw::k_left_center, modview::source_label(s),
                     shown == s ? pal::text
                     : used > 0 ? toward(kind, pal::text, 0.55f)
                                : pal::dim,
                     {in.left + 11, mid}, narrow ? 10.5f : 12);
      // Sources 15 to 18 are the macros. They show their bar even when there is no live output,
      // while the others need it.
      const bool macro = s >= 15 && s <= 18;
      if (macro || f.live.live) {
        const float a = narrow ? in.right - 44 : in.right - 62, bw = narrow ? 22.0f : 34.0f;
        p->AddRectFilled(ImVec2(a, mid - 2), ImVec2(a + bw, mid + 2), tcol(pal::well), 2);
        const float v = f.live.values[s];
        // A bipolar value grows from the middle of the bar, so 0.5 on the 34 pixel bar fills 8.5
        // pixels to the right of centre and -0.5 the same to the left. Other values grow from the
        // left edge.
        if (source_value_bipolar(s)) {
          const float cx = a + bw / 2, x = cx + std::clamp(v, -1.0f, 1.0f) * bw / 2;
          if (x != cx)
            p->AddRectFilled(ImVec2(std::min(cx, x), mid - 2), ImVec2(std::max(cx, x), mid + 2), tcol(kind),
                             2);
        } else if (v > 0) {
          p->AddRectFilled(ImVec2(a, mid - 2), ImVec2(a + std::clamp(v, 0.0f, 1.0f) * bw, mid + 2),
                           tcol(kind), 2);
        }
      }
      if (used > 0) {
        p->AddCircleFilled(ImVec2(in.right - 12, mid), 8, tcol(alpha(kind, 45)), 20);
        pw::paint_text(p, pw::k_center, fmt::format("{}", used), toward(kind, pal::hot, 0.4f),
                       {in.right - 12, mid}, 9.5f, theme::Face::mono);
      }
      if (c.clicked) {
        st.mod_source = s;
        // An open picker adds connections for the source shown, so it closes when another one is
        // picked.
        st.dest_picker_open = false;
      }
      // The drag begins once the pointer has moved past the 4 pixel threshold, which leaves a
      // plain click free to select the row. A drag already under way is not replaced. It starts
      // from the centre of the row, not from the pointer.
      if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4) && !st.source_drag)
        st.source_drag = SourceDrag{s, in.center().x, mid};
      if (c.hovered && !c.held)
        ::app::widgets::tooltip(
            modview::source_label(s) + (used > 0 ? fmt::format(" \u00b7 goes to {}", used) : "") +
            "\nClick to see where it goes \u00b7 drag it onto any knob to modulate that knob");
    }
  }
  ImGui::PopClipRect();
}

void TidePanel::env_detail(Frame& f, Rect box) {
  TideView& st = f.st;
  TideCtx t = f.t();
  // Sources 1 to 4 are tabs 0 to 3. The tab is taken from the shown source at the start, may be
  // changed by the strip, and is written back as a source at the end; without the write-back this
  // line would undo a tab click on the next frame.
  st.env_tab = std::min<std::size_t>(st.mod_source.value_or(1) - 1, 3);
  const Rect in = section_box(f.p, box, "", "", pal::env);
  static const std::string k_tabs[] = {"AMP ENV", "ENV 2", "ENV 3", "ENV 4"};
  std::array<float, 4> act{};
  if (f.live.live)
    for (std::size_t i = 0; i < 4; ++i) act[i] = f.live.values[1 + i];
  const Rect tabs{box.left + 8, box.top + 3, box.left + 8 + std::min(box.width() * 0.6f, 300.0f),
                  box.top + 25};
  if (auto k = tab_strip("tide_env", f.ctx.device.id, tabs, k_tabs, st.env_tab, act)) st.env_tab = *k;
  const std::size_t e = std::min<std::size_t>(st.env_tab, 3);
  route_summary(f.p, f.live.mods, e + 1, pal::env, tabs.right, box.right, box.top);
  // The knob size follows the height within 32 to 42 pixels, and the strip under the editor is
  // that size plus 34. An inner height of 220 gives knobs of 37.4 and leaves 148.6 for the editor.
  const float k = std::clamp(0.17f * in.height(), 32.0f, 42.0f);
  const Rect ed{in.left, in.top, in.right, in.bottom - (k + 34)};
  env_editor(f, ed, e, true);
  const float col = in.width() / 8;
  static const std::pair<std::size_t, const char*> k_knobs[8] = {
      {dsp::tide::row::env_attack, "ATTACK"},       {dsp::tide::row::env_hold, "HOLD"},
      {dsp::tide::row::env_decay, "DECAY"},         {dsp::tide::row::env_sustain, "SUSTAIN"},
      {dsp::tide::row::env_release, "RELEASE"},     {dsp::tide::row::env_attack_curve, "A CURVE"},
      {dsp::tide::row::env_decay_curve, "D CURVE"}, {dsp::tide::row::env_release_curve, "R CURVE"}};
  const float small = std::round(0.78f * k);
  for (std::size_t j = 0; j < 8; ++j) {
    const bool big = j < 5;
    const float size = big ? k : small;
    // The three curve knobs are smaller and are lowered by half the difference in size, which
    // lines up the bottom edges. With `k` at 40 a small knob is 31, its centre sits at 24.5 and
    // its bottom at 40, like the large ones.
    mod_knob(t, in.left + (static_cast<float>(j) + 0.5f) * col, ed.bottom + 6 + k / 2 + (k - size) / 2, size,
             env_row(e, k_knobs[j].first), k_knobs[j].second, big ? pal::env : pal::dim, col - 4);
  }
  st.mod_source = st.env_tab + 1;
}

void TidePanel::lfo_detail(Frame& f, Rect box) {
  TideView& st = f.st;
  TideCtx t = f.t();
  namespace rw = dsp::tide::row;
  // The same round trip as in env_detail(), with sources 5 to 8 as tabs 0 to 3.
  st.lfo_tab = std::min<std::size_t>(st.mod_source.value_or(5) - 5, 3);
  const Rect in = section_box(f.p, box, "", "", pal::lfo);
  static const std::string k_tabs[] = {"LFO 1", "LFO 2", "LFO 3", "LFO 4"};
  std::array<float, 4> act{};
  // An LFO swings to both sides of zero, so the tabs get the size of its output without the sign.
  if (f.live.live)
    for (std::size_t i = 0; i < 4; ++i) act[i] = std::fabs(f.live.values[5 + i]);
  const Rect tabs{box.left + 8, box.top + 3, box.left + 8 + std::min(box.width() * 0.5f, 260.0f),
                  box.top + 25};
  if (auto k = tab_strip("tide_lfo", f.ctx.device.id, tabs, k_tabs, st.lfo_tab, act)) st.lfo_tab = *k;
  const std::size_t l = std::min<std::size_t>(st.lfo_tab, 3);
  route_summary(f.p, f.live.mods, l + 5, pal::lfo, tabs.right, box.right, box.top);
  static const std::string k_shapes[] = {"Sine",   "Tri",   "Saw up", "Saw down",
                                         "Square", "S & H", "Smooth", "Steps"};
  // Negative values are raised to 0 before the cast, as they would wrap to a huge index in an
  // unsigned type.
  const std::size_t shape =
      static_cast<std::size_t>(std::max(0L, std::lround(row_value(f.ctx, lfo_row(l, rw::lfo_shape)))));
  // The LFO number is part of the id, so the shape bars of the four LFOs are separate controls.
  // The parameter is written only in a frame where a segment is picked.
  if (auto k = segment_bar("tide_lfo_shape", f.ctx.device.id + fmt::format(":{}", l),
                           {in.left, in.top, in.right, in.top + 22}, k_shapes, shape, pal::lfo))
    set_param_row(f.ctx, lfo_row(l, rw::lfo_shape), static_cast<double>(*k));
  const float k = std::clamp(0.17f * in.height(), 30.0f, 40.0f);
  const Rect ed{in.left, in.top + 28, in.right, in.bottom - (k + 34)};
  lfo_editor(f, ed, l);
  const float eb = ed.bottom;
  const float g = std::min(0.32f * in.width(), 150.0f);
  std::vector<std::pair<std::size_t, const char*>> knobs;
  // RATE is offered only while sync is off, so the row has five knobs or four.
  if (row_value(f.ctx, lfo_row(l, rw::lfo_sync)) < 0.5) knobs.push_back({rw::lfo_rate, "RATE"});
  knobs.insert(knobs.end(), {{rw::lfo_phase, "PHASE"},
                             {rw::lfo_fade, "FADE IN"},
                             {rw::lfo_smooth, "SMOOTH"},
                             {rw::lfo_steps, "STEPS"}});
  const float area = in.width() - g - 8;
  // Columns are at most `k` + 46 wide and the group is centred in what the sync block on the right
  // leaves. For an inner width of 500 and `k` at 36 the area is 342: five knobs get 68.4 each and
  // fill it, while four are held to 82 and start 7 pixels in.
  const float colw = std::min(area / static_cast<float>(knobs.size()), k + 46);
  const float first = in.left + (area - colw * static_cast<float>(knobs.size())) / 2;
  for (std::size_t j = 0; j < knobs.size(); ++j)
    mod_knob(t, first + colw * (static_cast<float>(j) + 0.5f), eb + 9 + k / 2, k, lfo_row(l, knobs[j].first),
             knobs[j].second, pal::lfo, colw - 4);
  const float b = in.right - g;
  caps_text(f.p, pw::k_left_center, "SYNC", pal::caption, b, eb + 12, 8.8f, 1.6f);
  enum_dropdown(t, {b + 38, eb + 2, in.right, eb + 24}, lfo_row(l, rw::lfo_sync));
  latch(t, {b, eb + 32, b + (g - 6) / 2, eb + 54}, lfo_row(l, rw::lfo_retrig), "RETRIG", pal::lfo);
  latch(t, {b + (g - 6) / 2 + 6, eb + 32, in.right, eb + 54}, lfo_row(l, rw::lfo_poly), "POLY", pal::lfo);
  st.mod_source = st.lfo_tab + 5;
}

void TidePanel::macro_detail(Frame& f, Rect box, std::size_t s) {
  TideCtx t = f.t();
  const Rect in = section_box(f.p, box, "", "", pal::macro);
  pw::paint_text(f.p, pw::k_left_center, modview::source_label(s), pal::text, {in.left, in.top + 6}, 18);
  const float size = std::clamp(0.42f * in.height(), 56.0f, 110.0f);
  const Vec2 c{in.center().x, in.center().y - 10};
  // Expects `s` to be 15 to 18, which mod_view() ensures; the subtraction turns that into an
  // offset of 0 to 3 from the first macro row.
  mod_knob(t, c.x, c.y, size, dsp::tide::row::macro1 + (s - 15), "", pal::macro);
  const float bottom = c.y + size / 2;
  // The hint starts 40 pixels below the knob, so it is left out unless more than 36 pixels remain
  // for its text.
  if (in.bottom - bottom > 76) {
    const std::size_t n = drives(f.live.mods, s);
    const std::string text =
        n == 0
            ? std::string(
                  "Turns nothing yet. Add a destination below, then this one knob moves all of them at once.")
            : fmt::format(
                  "One knob that moves {} {} at once. Map it to a hardware knob (right-click \u2192 MIDI "
                  "learn) or automate it.",
                  n, n == 1 ? "control" : "controls");
    pw::paint_wrapped_text(f.p, text, pal::dim, {in.left + 20, bottom + 40}, in.width() - 40, 11.5f);
  }
}

void TidePanel::playing_detail(Frame& f, Rect box, std::size_t s) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, box, "", "", pal::dim);
  pw::paint_text(p, pw::k_left_center, modview::source_label(s), pal::text, {in.left, in.top + 6}, 18);
  const Rect meter{in.left, in.top + 30, in.left + 14, in.top + 30 + std::max(in.height() - 40, 20.0f)};
  p->AddRectFilled(ImVec2(meter.left, meter.top), ImVec2(meter.right, meter.bottom), tcol(pal::well), 1);
  const float v = f.live.live ? f.live.values[s] : 0.0f;
  // The meter rises with the size of the value whatever its sign: -0.5 and 0.5 both fill half of
  // it, and the sign shows in the text beside it. Sizes above 1 stop at the top.
  const float h = std::min(std::fabs(v), 1.0f) * meter.height();
  if (h > 0.5f)
    p->AddRectFilled(ImVec2(meter.left, meter.bottom - h), ImVec2(meter.right, meter.bottom), tcol(pal::dim),
                     1);
  pw::paint_wrapped_text(p, source_description(s), pal::dim, {in.left + 32, in.top + 34},
                         std::min(in.width() - 60, 560.0f), 12.5f);
  if (f.live.live)
    caps_text(p, pw::k_left_center, now_text(v), pal::dim, in.left + 32, meter.bottom - 6, 8.8f, 1.6f);
  else
    caps_text(p, pw::k_left_center, "PLAY A NOTE TO SEE IT MOVE", pal::caption, in.left + 32,
              meter.bottom - 6, 8.8f, 1.6f);
}

void TidePanel::connections_matrix(Frame& f, Rect r) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const std::size_t n = f.live.mods.size();
  const Rect in = section_box(p, r, "", fmt::format("ALL CONNECTIONS  \u00b7  {} OF 32", n), pal::dim);
  if (mod_pointer_in(in)) st.matrix_scroll -= ImGui::GetIO().MouseWheel * 40;
  // Each connection takes 40 pixels. The clamp runs before the empty case returns, so the offset
  // is back at 0 by the time connections are added again.
  st.matrix_scroll =
      std::clamp(st.matrix_scroll, 0.0f, std::max(40.0f * static_cast<float>(n) - in.height(), 0.0f));
  if (n == 0) {
    pw::paint_wrapped_text(
        p,
        "Nothing is modulated yet. Pick a source on the left and add a destination, or drag a "
        "source onto any knob.",
        pal::caption, {in.left + 4, in.top + 8}, in.width() - 8, 11);
    // Returns before the clip rectangle and the id are pushed, so the pops at the end stay
    // balanced.
    return;
  }
  ImGui::PushClipRect(ImVec2(in.left, in.top), ImVec2(in.right, in.bottom), true);
  ImGui::PushID("tide_mx");
  float y = in.top - st.matrix_scroll;
  for (const dsp::tide::ActiveMod& m : f.live.mods) {
    const float top = y;
    y += 40;
    if (top > in.bottom || top + 40 < in.top) continue;
    const Color kind = source_colour(m.source);
    // The control is identified by the connection's slot and not by its place in the list, so its
    // identity does not depend on the order of the rows.
    const panels::Control c = panels::sense_control("mx_row", f.ctx.device.id, fmt::format("{}", m.slot),
                                                    {in.left, top, in.right, top + 36});
    // An empty `mod_source` equals no source, so without a selection no row is tinted.
    const Color fill = st.mod_source == m.source ? toward(pal::fill, kind, 0.10f)
                       : c.hovered               ? pal::fill_hot
                                                 : alpha(pal::fill, 153);
    p->AddRectFilled(ImVec2(in.left, top), ImVec2(in.right, top + 36), tcol(fill), 5);
    p->AddCircleFilled(ImVec2(in.left + 9, top + 11), 3.2f, tcol(kind), 12);
    std::string from = modview::source_label(m.source);
    if (m.via != 0) from += " \u00d7 " + modview::source_label(m.via);
    const Rect fr = pw::paint_text(p, pw::k_left_center, from, toward(kind, pal::text, 0.45f),
                                   {in.left + 18, top + 11}, 11);
    const Rect ar =
        pw::paint_text(p, pw::k_left_center, "\u2192", pal::caption, {fr.right + 6, top + 11}, 11);
    pw::text_clipped(p, {ar.right + 6, top + 2, in.right - 6, top + 20},
                     names::param_display_name(m.destination), pal::text, 11);
    // A via of 0 means none and multiplies by 1, and the range test protects the lookup. A source
    // at 0.5 with a via at 0.5 and an amount of 0.8 puts the dot at 0.2.
    const float via = m.via != 0 && m.via < k_source_count ? f.live.values[m.via] : 1.0f;
    ::app::widgets::bipolar_bar_with_dot(p, {in.left + 18, top + 27, in.right - 86, top + 31}, kind, false,
                                         f.live.live, m.amount, f.live.values[m.source] * via * m.amount);
    pw::paint_text(p, pw::k_right_center, dsp::tide::patch::depth_text(m.destination, m.amount), pal::dim,
                   {in.right - 6, top + 29}, 9.5f, theme::Face::mono);
    if (c.hovered) ::app::widgets::tooltip("Click to open its source");
    if (c.clicked) {
      st.mod_source = m.source;
      st.dest_picker_open = false;
    }
  }
  ImGui::PopID();
  ImGui::PopClipRect();
}

void TidePanel::mod_view(Frame& f, Rect R) {
  TideView& st = f.st;
  const float W = R.width(), H = R.height();
  // Fills in the source before anything is drawn, so the dereferences of `mod_source` below always
  // have a value. The rail runs next and may replace it; `n` and `s` are read after that, so a
  // click there shows its detail in the same frame.
  st.mod_source = view_source(st.mod_source, f.live.mods);
  const bool narrow = W < 900 || H < 400;
  const float rail_w = narrow ? 150 : 212;
  sources_rail(f, {R.left, R.top, R.left + rail_w, R.bottom}, narrow);
  const bool matrix = W >= 1250;
  const float mc = matrix ? std::clamp(W * 0.27f, 300.0f, 430.0f) : 0;
  const float x0 = R.left + rail_w + 10, x1 = matrix ? R.right - (mc + 10) : R.right;
  const std::size_t n = drives(f.live.mods, *st.mod_source);
  // On larger panels the list below gets 74 pixels plus 50 per destination, up to 42% of the
  // height, and the detail keeps at least 55%. With `H` at 600 and two destinations the list takes
  // 174, the gap 10 and the detail 416. No destinations count as one, which leaves room for an
  // empty list.
  const float h =
      narrow
          ? 0.62f * H
          : std::max(H - std::min(74 + 50 * static_cast<float>(std::max<std::size_t>(n, 1)), 0.42f * H) - 10,
                     0.55f * H);
  const Rect box{x0, R.top, x1, R.top + h};
  const std::size_t s = *st.mod_source;
  if (s >= 1 && s <= 4)
    env_detail(f, box);
  else if (s >= 5 && s <= 8)
    lfo_detail(f, box);
  else if (s >= 15 && s <= 18)
    macro_detail(f, box, s);
  else
    playing_detail(f, box, s);
  const Rect list{x0, R.top + h + 10, x1, R.bottom};
  // Reads the source again instead of using `s`, because a tab click in the envelope or LFO detail
  // may just have changed it. A list of 50 pixels or less is not drawn.
  if (list.height() > 50) routes_list(f, list, *st.mod_source);
  if (matrix) connections_matrix(f, {R.right - mc, R.top, R.right, R.bottom});
  // The picker covers the detail, the list and the connections but not the rail, so a press on the
  // rail counts as outside and closes it.
  if (st.dest_picker_open) destination_picker(f, {x0, R.top, R.right, R.bottom});
}

}  // namespace app::inspector::tide
