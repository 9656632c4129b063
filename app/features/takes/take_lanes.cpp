/*
 * Draws the take lanes under the tracks and the matching rows in the header column, and turns
 * gestures on them into commands. take_lanes draws the comp strip of each shown track, then hands
 * boundaries to clip_boundaries and rows to take_row; takes_header lays out the header side with
 * the same heights. A gesture lives in TakesState between frames as a BoundaryDrag, CompPaint or
 * RenamingTake, and its end builds the command through boundary_command, paint_command or
 * end_take_rename. The project is only read: edits leave through the command sink, so a gesture's
 * preview is drawn from its own state.
 */
#include "app/features/takes/take_lanes.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/clip_lanes.h"
#include "app/features/arrange/peaks.h"
#include "app/features/arrange/timeline.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/takes/take_comp.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/catalog/args.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"
#include "ui/actions/context_menus.h"
#include "ui/actions/selection.h"

namespace app::takes_ui {
namespace {

namespace theme = panels::theme;
using ::app::widgets::col;
using ::app::widgets::v2;
using theme::Color;
using theme::rgb;

constexpr Color k_take_grey = rgb(0x9a, 0xa0, 0xa9);
constexpr Color k_solo_gold = rgb(0xd9, 0xb8, 0x3c);
constexpr float k_take_name_text = 11.5f;  // a take's name in its row header, shown or edited

// The colour with alpha n (a translucent copy of an opaque colour).
// Each channel moved toward `to` by k, rounded.
Color take_mix(Color c, Color to, double k) {
  // With k 0 the channel stays v and with k 1 it becomes t: from 100 toward 200 by 0.25 gives 125.
  // The bytes are promoted to int, so t - v may be negative.
  auto ch = [k](std::uint8_t v, std::uint8_t t) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v + (t - v) * k), 0L, 255L));
  };
  return rgb(ch(c.r, to.r), ch(c.g, to.g), ch(c.b, to.b));
}

// The lanes gather their clips through this test, which is why clip_boundaries and take_row may
// dereference c.takes without checking it.
bool open_group(const model::Clip& c) { return c.takes && !c.takes->flat_at; }

// A comp segment can name a take the group does not have; the empty take then makes take_colour
// fall back to the palette.
Color colour_of(const ::takes::TakeGroup& g, std::size_t k) {
  static const ::takes::Take k_none{};
  return take_colour(k < g.takes.size() ? g.takes[k] : k_none, k);
}

// Five decimals of a second, for times sent in commands: 1.2345678 becomes 1.23457.
double round_to_10us(double t) { return std::round(t * 100000) / 100000; }

// The take's visible range on the timeline, clipped to the clip.
std::pair<double, double> take_range(const model::Clip& c, const ::takes::Take& t) {
  // When the take lies wholly outside the clip the second value is not above the first; callers
  // must test for that before drawing.
  return {std::max(timeline_of(c, t.start), c.start),
          std::min(timeline_of(c, t.start + t.length), c.start + c.length)};
}

// What the lanes of one frame draw from and act through.
struct TakeFrame {
  // The struct holds references to the frame's data, so it must not outlive the take_lanes call
  // that builds it.
  const views::ViewIo& io;
  TakesState& st;
  arrange::SnapRule snap;  // the arrangement's, at the lanes' zoom
  const model::Project& project;
  // Reads the Alt key at the moment of the call, so pressing or releasing Alt in the middle of a
  // drag changes the snapping at once.
  double snapped(double t) const { return arrange::snap_clip_time(snap, project, ImGui::GetIO().KeyAlt, t); }
};

// The MIDI notes of take k in its row.
void paint_take_notes(ImDrawList* p, const model::Clip& c, const ::takes::Take& take,
                      const model::Project& project, const arrange::TimeView& view, float rb,
                      const std::vector<std::pair<double, double>>& playing, Color colour) {
  if (take.notes.empty()) return;
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  // Note starts are beats counted from the take's start, so that start is turned into a beat first
  // and each note is added to it.
  const double b0 = map.sec_to_beat(timeline_of(c, take.start));
  int lo = 127, hi = 0;
  for (const model::Note& n : take.notes) {
    lo = std::min<int>(lo, n.pitch);
    hi = std::max<int>(hi, n.pitch);
  }
  // One step of room below the lowest note. Pitches 60 to 72 give lo 59 and span 14, so 60 sits
  // 1/14 of the 23 pixels up and 72 sits 13/14 up. A single pitch gets span 2 and lies in the
  // middle.
  lo -= 1;
  const double span = hi - lo + 1;
  for (const model::Note& n : take.notes) {
    const double s = map.beat_to_sec(b0 + n.start);
    // The length is in beats as well, so it is added before converting to seconds; a tempo change
    // inside the note then moves its end correctly.
    const double e = map.beat_to_sec(map.sec_to_beat(s) + n.length);
    const float y = (rb - 6) - static_cast<float>((n.pitch - lo) / span) * 23;
    // At least 1.5 pixels wide, so short notes stay visible when zoomed far out.
    const float xs = view.x(s), xe = std::max(view.x(e), xs + 1.5f);
    // The note's start alone decides. The ranges are half open, so a note starting exactly on a
    // boundary belongs to the segment after it, and one that merely rings into a segment is drawn
    // dim.
    const bool plays = std::any_of(playing.begin(), playing.end(),
                                   [s](const auto& r) { return s >= r.first && s < r.second; });
    p->AddRectFilled(v2(xs, y - 2.5f), v2(xe, y),
                     plays ? col(take_mix(colour, rgb(255, 255, 255), 0.5))
                           : theme::packed(take_mix(colour, k_take_grey, 0.5), 153));
  }
}

// The phrase chips of take k: score, red bar when not clean, hover text.
void paint_phrase_chips(const TakesState& st, ImDrawList* p, const model::Clip& c, std::size_t k,
                        std::pair<double, double> range, const arrange::TimeView& view, float rt, float rb,
                        bool row_hovered) {
  // Nothing is drawn while a request is out, since phrases is empty then, nor when the group has
  // changed since its scores were asked for. The fingerprint is taken once per call, ahead of the
  // phrase loop.
  const auto e = st.take_phrases.find(c.id);
  if (e == st.take_phrases.end() || !e->second.phrases ||
      e->second.fingerprint != group_fingerprint(*c.takes))
    return;
  const ImGuiIO& io = ImGui::GetIO();
  for (const nlohmann::json& phrase : *e->second.phrases) {
    if (!phrase.is_object()) continue;
    const auto cells = phrase.find("takes");
    // Checked before rows[k] is read below: phrase_reasons gives exactly one row per cell, so the
    // size of the cells is also the size of the rows.
    if (cells == phrase.end() || !cells->is_array() || k >= cells->size()) continue;
    // The phrase is cut to the take's visible range, and what is left must span at least 22 pixels
    // to get a chip.
    const double from = std::max(commands::arg_f64(phrase, "sounds_from").value_or(0.0), range.first);
    const double to = std::min(commands::arg_f64(phrase, "sounds_to").value_or(0.0), range.second);
    if (!(to > from) || view.x(to) - view.x(from) < 22) continue;
    std::vector<PhraseReasons> rows;
    phrase_reasons(*cells, rows);
    const std::string& reasons = rows[k].reasons;
    const bool clean = rows[k].clean;
    const double score = rows[k].score;
    const float x0 = view.x(from), x1 = view.x(to);
    if (!clean)
      p->AddRectFilled(v2(x0, rb - 5.5f), v2(x1, rb - 3.5f), widgets::unmultiplied(201, 95, 84, 229));
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", score);
    // The width follows from the character count, as the text is monospaced: "87" gives 2 * 5.6 +
    // 6 = 17.2 pixels.
    const float w = static_cast<float>(std::strlen(text)) * 5.6f + 6;
    p->AddRectFilled(v2(x0 + 2, rt + 7), v2(x0 + 2 + w, rt + 18), IM_COL32(0, 0, 0, clean ? 120 : 190), 2);
    panels::widgets::paint_text(p, panels::widgets::k_center, text,
                                clean ? rgb(255, 255, 255, 150) : theme::k_error,
                                {x0 + 2 + w / 2, rt + 12.5f}, 8.5f, theme::Face::mono);
    // No hover text during a paint stroke, where it would cover the range being painted.
    if (row_hovered && !st.comp_paint) {
      const double t = view.t(io.MousePos.x);
      if (t >= from && t < to) {
        ::app::widgets::begin_tooltip();
        ImGui::Text("Take %zu \u00b7 score %s\n%s", k + 1, text, reasons.c_str());
        ImGui::EndTooltip();
      }
    }
  }
}

// The comp boundaries of one clip: the handles, the crossfade bar, the diamond and the line.
void clip_boundaries(const TakeFrame& f, ImDrawList* p, const model::Clip& c, const arrange::TimeView& view,
                     float mid, float lane_bottom) {
  TakesState& st = f.st;
  const model::Project& project = f.project;
  const ::takes::TakeGroup& g = *c.takes;
  const ImGuiIO& io = ImGui::GetIO();
  // Boundary j lies between segments j - 1 and j, so a comp of one segment has none.
  for (std::size_t j = 1; j < g.comp.size(); ++j) {
    const double b = timeline_of(c, g.comp[j].start);
    if (!(b > c.start && b < c.start + c.length)) continue;
    // The boundary under the pointer is drawn from the drag; the project keeps the old time and
    // crossfade until the command sent on release is carried out.
    const bool mine = st.boundary_drag && st.boundary_drag->clip == c.id && st.boundary_drag->index == j;
    const double shown_t = mine ? st.boundary_drag->time : b;
    const double shown_x = mine ? st.boundary_drag->xfade : g.comp[j].xfade;
    const float x = view.x(shown_t);
    // At 100 pixels per second a 0.1 s crossfade gives h = 5. The fade handles stay at least 9
    // pixels from the centre: they reach 3.5 inward and the move handle 5.5 outward, so the zones
    // touch but do not overlap.
    const float h = static_cast<float>(view.zoom * shown_x / 2), hx = std::max(h, 9.0f);
    // The id is built from clip and index, not from the place, so the handle stays held while its
    // rectangle moves with the drag.
    ImGui::PushID(("take_boundary" + c.id + ":" + std::to_string(j)).c_str());
    const widgets::Response mv = widgets::sense("move", {x - 5.5f, mid - 11, x + 5.5f, mid + 11});
    const widgets::Response fl = widgets::sense("fade_l", {x - hx - 3.5f, mid - 11, x - hx + 3.5f, mid + 11});
    const widgets::Response fr = widgets::sense("fade_r", {x + hx - 3.5f, mid - 11, x + hx + 3.5f, mid + 11});
    ImGui::PopID();
    const bool held = mv.held || fl.held || fr.held;
    // A press alone starts nothing; the pointer must first pass ImGui's drag threshold. The last
    // value marks a crossfade drag, which is any handle but the middle one.
    if (held && !st.boundary_drag && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
      st.boundary_drag = BoundaryDrag{c.id, j, b, g.comp[j].xfade, !mv.held};
    const bool dragging =
        held && st.boundary_drag && st.boundary_drag->clip == c.id && st.boundary_drag->index == j;
    if (dragging && ImGui::IsMousePosValid()) {
      BoundaryDrag& d = *st.boundary_drag;
      const double t = view.t(io.MousePos.x);
      if (d.fade) {
        // The pointer's distance from the boundary is half the crossfade: pulled 0.1 s away it
        // becomes 0.2 s. It is capped at 0.5 s, and either side works alike because of the
        // absolute value.
        d.xfade = std::min(std::abs(t - b) * 2, 0.5);
      } else {
        // Snapping comes before the clamp, so a grid line beyond a neighbouring boundary cannot
        // carry this one past it.
        const auto [lo, hi] = boundary_limits(c, j);
        d.time = std::clamp(f.snapped(t), lo, hi);
      }
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      f.io.sink.request_repaint();
    }
    // The release, seen as a drag of this boundary with no handle held. The drag is copied before
    // the reset destroys it. shown_t and shown_x were read earlier, so this frame still draws the
    // boundary where it was let go.
    if (!held && st.boundary_drag && st.boundary_drag->clip == c.id && st.boundary_drag->index == j) {
      const BoundaryDrag d = *st.boundary_drag;
      st.boundary_drag.reset();
      if (const auto args = boundary_command(d, c)) f.io.sink.send("takes_boundary", *args);
    }
    const bool active = mv.hovered || fl.hovered || fr.hovered || dragging;
    if (mv.hovered || fl.hovered || fr.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // Drawing.
    const std::size_t out_take = g.comp[j - 1].take, in_take = g.comp[j].take;
    // A half width under 1.5 pixels is too small to show two ramps; the diamond alone then marks
    // the boundary.
    if (h >= 1.5f) {
      p->AddRectFilled(v2(x - h, mid - 5), v2(x + h, mid + 5), col(rgb(0x12, 0x13, 0x15)), 2);
      // The left take's ramp is full height at the left end and falls to nothing at the right; the
      // next triangle is the right take's ramp, rising the other way.
      p->AddTriangleFilled(v2(x - h, mid - 5), v2(x + h, mid + 5), v2(x - h, mid + 5),
                           theme::packed(colour_of(g, out_take), 229));
      p->AddTriangleFilled(v2(x - h, mid + 5), v2(x + h, mid - 5), v2(x + h, mid + 5),
                           theme::packed(colour_of(g, in_take), 140));
      ::app::widgets::hairline_outline(p, {x - h - 1, mid - 6, x + h + 1, mid + 6},
                                       IM_COL32(255, 255, 255, active ? 255 : 110), 2);
    }
    const ImVec2 diamond[4] = {v2(x, mid - 6.5f), v2(x + 4.5f, mid), v2(x, mid + 6.5f), v2(x - 4.5f, mid)};
    p->AddConvexPolyFilled(diamond, 4, col(theme::k_line));
    p->AddPolyline(diamond, 4, active ? IM_COL32(255, 255, 255, 255) : col(theme::k_text), ImDrawFlags_Closed,
                   1);
    const float lx = widgets::hairline_at(x);
    p->AddLine(v2(lx, mid + 11), v2(lx, lane_bottom), IM_COL32(255, 255, 255, active ? 120 : 38), 1);
    if (dragging) {
      // Filled and read for a crossfade drag alone; a move shows the bar and beat text instead.
      char label[48];
      if (st.boundary_drag->fade)
        std::snprintf(label, sizeof label, "%.0f ms crossfade", st.boundary_drag->xfade * 1000);
      const std::string text = st.boundary_drag->fade
                                   ? std::string(label)
                                   : menu::bar_beat_text(::tempo::map_of(project), st.boundary_drag->time);
      panels::widgets::paint_text(p, panels::widgets::k_left_center, text, rgb(255, 255, 255),
                                  {x + hx + 8, mid}, 9.5f, theme::Face::mono);
    } else if (mv.hovered) {
      char tip[160];
      std::snprintf(
          tip, sizeof tip,
          "Drag to move the boundary (Alt = no snap). Drag either end of the bar to set the crossfade: "
          "%.0f ms",
          shown_x * 1000);
      widgets::hover_text(mv, tip);
    }
  }
}

// Take row k of a track: blocks, chips, paint preview and gestures.
void take_row(const TakeFrame& f, ImDrawList* p, const panels::Rect& area, const model::Track& track,
              const std::vector<const model::Clip*>& clips, std::size_t k, float rt, float rb,
              const arrange::TimeView& view) {
  TakesState& st = f.st;
  const model::Project& project = f.project;
  const ImGuiIO& io = ImGui::GetIO();
  // Rows alternate in shade by index parity, so neighbouring takes can be told apart even where
  // the clip has no block.
  p->AddRectFilled(v2(area.left, rt), v2(area.right, rb), IM_COL32(0, 0, 0, k % 2 == 0 ? 70 : 50));
  const float row_line = widgets::hairline_at(rb - 1);  // the row's last pixel row
  p->AddLine(v2(area.left, row_line), v2(area.right, row_line), col(rgb(0x0e, 0x0f, 0x11)));
  ImGui::PushID(("take_lane" + track.id + ":" + std::to_string(k)).c_str());
  // The hit area is cut to the visible lanes, so the part of a row scrolled out of sight does not
  // take the pointer.
  const widgets::Response res =
      widgets::sense("row", {area.left, std::max(rt, area.top), area.right, std::min(rb, area.bottom)});
  ImGui::PopID();
  const bool mouse_known = ImGui::IsMousePosValid();
  const double mouse_t = view.t(io.MousePos.x);
  // The clip of this row under time t that has a take k.
  auto clip_at = [&](double t) -> const model::Clip* {
    // The end is exclusive, so where two clips meet the later one owns the moment; if clips
    // overlap, the first in the track's order wins.
    for (const model::Clip* c : clips)
      if (k < c->takes->takes.size() && t >= c->start && t < c->start + c->length) return c;
    return nullptr;
  };
  if (res.hovered && mouse_known && clip_at(mouse_t)) shell::show_crosshair_pointer();

  // Blocks.
  for (const model::Clip* c : clips) {
    const ::takes::TakeGroup& g = *c->takes;
    // The row count comes from the track's largest group, so a clip with fewer takes leaves its
    // lower rows blank.
    if (k >= g.takes.size()) continue;
    const ::takes::Take& take = g.takes[k];
    const auto range = take_range(*c, take);
    if (!(range.second > range.first)) continue;
    const float xs = view.x(range.first), xe = view.x(range.second);
    if (xe < area.left || xs > area.right) continue;
    const Color colour = colour_of(g, k);
    // The rectangle is intersected with the lanes' own. Every `continue` in this loop stands
    // before the push, which keeps it paired with the pop at the end of the block.
    p->PushClipRect(v2(std::max(xs, area.left), rt + 3), v2(std::min(xe, area.right), rb - 3), true);
    p->AddRectFilled(v2(xs, rt + 3), v2(xe, rb - 3), theme::packed(colour, 22), 2);
    // The stretches of the timeline where this take is among the group's playing segments, cut to
    // the block. The tint, the notes and the bright waveform below all read this one list.
    std::vector<std::pair<double, double>> playing;
    for (const ::takes::Seg& s : ::takes::playing(g)) {
      if (s.take != k) continue;
      const double a = std::max(timeline_of(*c, s.start), range.first);
      const double b = std::min(timeline_of(*c, s.end), range.second);
      if (b > a) playing.emplace_back(a, b);
    }
    for (const auto& [a, b] : playing) {
      p->AddRectFilled(v2(view.x(a), rt + 3), v2(view.x(b), rb - 3), theme::packed(colour, 76));
      p->AddRectFilled(v2(view.x(a), rt + 3), v2(view.x(b), rt + 5), col(colour));
    }
    if (c->kind == model::ClipKind::midi) {
      paint_take_notes(p, *c, take, project, view, rb, playing, colour);
    } else {
      const panels::Rect wave{xs, rt + 5, xe, rb - 5};
      const Color dim = take_mix(colour, k_take_grey, 0.55);
      draw_take_clip(f.io.requests, p, wave, area, *c, g, k, project, range.first, range.second,
                     rgb(dim.r, dim.g, dim.b, 140));
      // The same waveform again in a brighter colour, with the same rectangle and times but
      // clipped to a playing stretch, so that it falls exactly on the dim one.
      for (const auto& [a, b] : playing) {
        p->PushClipRect(v2(view.x(a), rt + 3), v2(view.x(b), rb - 3), true);
        draw_take_clip(f.io.requests, p, wave, area, *c, g, k, project, range.first, range.second,
                       take_mix(colour, rgb(255, 255, 255), 0.5));
        p->PopClipRect();
      }
    }
    const bool soloed = g.audition && *g.audition == k;
    widgets::hairline_outline(p, {xs, rt + 3, xe, rb - 3},
                              soloed ? col(k_solo_gold) : theme::packed(colour, 96), 2);
    // The chips stay inside the block: a score chip may be wider than a short phrase at its end.
    if (c->kind == model::ClipKind::audio) paint_phrase_chips(st, p, *c, k, range, view, rt, rb, res.hovered);
    p->PopClipRect();
  }

  // Gestures: a stroke paints the take over a range, a click gives it the segment there.
  if (res.held && !st.comp_paint && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    // The stroke begins where the button went down, not where the pointer was when it passed the
    // drag threshold. If no clip with this take is there, no stroke starts.
    const double t0 = view.t(io.MouseClickedPos[0].x);
    if (const model::Clip* c = clip_at(t0)) {
      // Clamped after snapping, because a grid line near the clip's edge may lie outside the clip.
      const double s = std::clamp(f.snapped(t0), c->start, c->start + c->length);
      st.comp_paint = CompPaint{c->id, k, s, s};
      f.io.requests.select_clip(c->id);
    }
  }
  // Other tracks have a row k as well, so the stroke must also belong to a clip of this track
  // before this row may extend or end it.
  const bool painting_here = st.comp_paint && st.comp_paint->take == k &&
                             std::any_of(clips.begin(), clips.end(),
                                         [&](const model::Clip* c) { return c->id == st.comp_paint->clip; });
  if (painting_here && res.held && mouse_known) {
    // Only the end follows the pointer; it may fall before the start, and paint_command puts the
    // two in order.
    for (const model::Clip* c : clips)
      if (c->id == st.comp_paint->clip)
        st.comp_paint->end = std::clamp(f.snapped(mouse_t), c->start, c->start + c->length);
    f.io.sink.request_repaint();
  }
  bool stroke_ended = false;
  // The stroke is cleared whether or not a command comes of it. The flag keeps the same release
  // from also counting as a click on the segment.
  if (painting_here && !res.held) {
    const CompPaint paint = *st.comp_paint;
    st.comp_paint.reset();
    stroke_ended = true;
    if (const auto args = paint_command(paint, view.zoom)) f.io.sink.send("takes_comp_set", *args);
  }
  // A release after a drag is no click: a drag that started over no take clip painted nothing
  // and gives nothing where it ends.
  if (res.clicked && !stroke_ended && mouse_known && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left))
    if (const model::Clip* c = clip_at(mouse_t)) {
      f.io.requests.select_clip(c->id);
      if (const auto args = row_click_command(*c, k, mouse_t)) f.io.sink.send("takes_comp_set", *args);
    }
  // The row's menu: the take clip under the pointer, else the track's first.
  const std::string popup = "take_menu" + track.id + ":" + std::to_string(k);
  if (res.hovered && mouse_known && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !clips.empty()) {
    const model::Clip* c = clip_at(mouse_t);
    // Remembered in the state because the popup stays open over later frames, while the pointer
    // moves away from the clip it was opened on.
    st.menu_clip = c ? c->id : clips.front()->id;
    ImGui::OpenPopup(popup.c_str());
  }
  if (::app::widgets::begin_popup(popup.c_str())) {
    std::optional<menu::MenuAction> chosen;
    // Looks the clip up again each frame, so the menu follows the current takes and stays empty if
    // the clip has gone from the track.
    for (const model::Clip* c : clips)
      if (c->id == st.menu_clip) chosen = menu::draw_menu(take_lane_menu(*c, k));
    ImGui::EndPopup();
    if (chosen && chosen->kind == menu::MenuAction::Kind::local && chosen->name == k_rename_take) {
      // Parsing without exceptions: malformed text gives a discarded value, which is no object, so
      // no rename begins.
      const nlohmann::json a = nlohmann::json::parse(chosen->args, nullptr, false);
      if (a.is_object()) st.renaming_take = RenamingTake{a.value("key", ""), a.value("name", ""), false};
    } else if (chosen && chosen->kind == menu::MenuAction::Kind::command) {
      f.io.sink.send(chosen->name, nlohmann::json::parse(chosen->args, nullptr, false));
    }
  }
  // The paint preview.
  if (st.comp_paint && st.comp_paint->take == k)
    for (const model::Clip* c : clips)
      if (c->id == st.comp_paint->clip) {
        // A stroke drawn leftward has its end before its start, so both are sorted for the
        // rectangle.
        const double lo = std::min(st.comp_paint->start, st.comp_paint->end);
        const double hi = std::max(st.comp_paint->start, st.comp_paint->end);
        p->AddRectFilled(v2(view.x(lo), rt + 2), v2(view.x(hi), rb - 2),
                         theme::packed(colour_of(*c->takes, k), 107), 2);
        ::app::widgets::hairline_outline(p, {view.x(lo), rt + 2, view.x(hi), rb - 2},
                                         IM_COL32(255, 255, 255, 255), 2);
      }
}

}  // namespace

// Builds the menu as data and sends nothing itself; take_row carries out the chosen entry. A clip
// without takes or an index past the last take gives an empty menu.
menu::Menu take_lane_menu(const model::Clip& clip, std::size_t k) {
  using menu::MenuAction;
  using Kind = menu::MenuEntry::Kind;
  menu::Menu m;
  if (!clip.takes || k >= clip.takes->takes.size()) return m;
  const ::takes::TakeGroup& g = *clip.takes;
  const ::takes::Take& take = g.takes[k];
  // Commands count takes from 1 while k counts from 0: the first row, k = 0, is sent as take 1.
  const nlohmann::json target{{"target", clip.id}, {"take", k + 1}};
  auto entry = [](Kind kind, std::string text, MenuAction action = {}) {
    menu::MenuEntry e;
    e.kind = kind;
    e.text = std::move(text);
    e.action = std::move(action);
    return e;
  };
  auto send = [&](std::string_view name, nlohmann::json args) {
    // The arguments travel as JSON text inside the entry and are parsed again in take_row when the
    // entry is chosen.
    return MenuAction{MenuAction::Kind::command, std::string(name), args.dump()};
  };
  m.push_back(entry(Kind::label, "Take " + std::to_string(k + 1) + " \u00b7 " + take.name));
  m.push_back(entry(Kind::separator, ""));
  m.push_back(entry(Kind::item, "Use this take throughout", send("takes_select", target)));
  const bool soloed = g.audition && *g.audition == k;
  nlohmann::json audition = target;
  // Soloing works as a toggle: for the take already soloed the command carries "none" in place of
  // a number, which goes back to the comp.
  if (soloed) audition["take"] = "none";
  m.push_back(
      entry(Kind::item, soloed ? "Back to the comp" : "Solo this take", send("takes_audition", audition)));
  m.push_back(entry(Kind::item, "Rename",
                    {MenuAction::Kind::local, std::string(k_rename_take),
                     nlohmann::json{{"key", rename_key(clip.id, k)}, {"name", take.name}}.dump()}));
  for (const Color c : k_take_palette) {
    char hex[8];
    theme::to_hex(c, hex);
    nlohmann::json args = target;
    args["color"] = hex;
    menu::MenuEntry sw = entry(Kind::chip, std::string("##") + hex, send("take_set", args));
    sw.checked = true;
    // Packed with red in the high byte: the first palette colour, e3 a5 45, becomes 0xe3a545.
    sw.colour = (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
    sw.width = sw.height = 15;
    sw.gap = 4;
    sw.hover = hex;
    m.push_back(sw);
  }
  // The Rating row: the rating menu's caption and, beside it, its choices as one row of chips.
  for (menu::MenuEntry e : menu::take_rating_menu(take.rating, clip.id, k)) {
    if (e.kind == Kind::selectable) {
      e.kind = Kind::chip;
      e.per_row = 6;
      e.same_row = true;
    }
    m.push_back(std::move(e));
  }
  m.push_back(entry(Kind::separator, ""));
  menu::MenuEntry del = entry(Kind::item, "Delete take", send("take_remove", target));
  // A group keeps at least one take, so the entry is disabled on the last one; the delete cross in
  // takes_header holds to the same limit.
  del.enabled = g.takes.size() > 1;
  m.push_back(del);
  return m;
}

// For clip "c1" and index 2 this gives "take:c1:2". The row menu and take_name both build the key
// here; the name field opens only where the two are equal.
std::string rename_key(const std::string& clip, std::size_t k) {
  return "take:" + clip + ":" + std::to_string(k);
}

// Sends nothing for a cancelled edit, a name that is blank after trimming, or an unchanged one.
// The takes and the index are checked again here, so callers may pass an index the group does not
// have.
void end_take_rename(views::CommandSink& sink, const model::Clip& clip, std::size_t k, std::string text,
                     bool cancelled) {
  if (cancelled || !clip.takes || k >= clip.takes->takes.size()) return;
  text = std::string(util::trim_ascii(text));
  if (!text.empty() && text != clip.takes->takes[k].name)
    sink.send("take_rename", {{"target", clip.id}, {"take", k + 1}, {"name", text}});
}

// Picks the place by header height: a small triangle box under 64 pixels, otherwise the bottom
// left, unless that would crowd the insert row. takes_header leaves out the caption below the same
// 64 pixels, so the two limits must change together.
panels::Rect takes_toggle_rect(float left, float right, float top, float height, bool inserts_shown,
                               bool has_takes) {
  const float L = left, d = height, T = top, B = top + height;
  // "N TAKES" is the shorter caption; "FLATTENED" needs the wider toggle.
  const float w = has_takes ? 66 : 78;
  if (d < 64) {
    // From 52 pixels up the box has a fixed distance from the top; in shorter headers it sits 11
    // pixels above the bottom.
    const float c = d >= 52 ? T + 26 : B - 11;
    return {L + 8, c, L + 21, c + 9};
  }
  const panels::Rect bottom_left{L + 12, B - 13, L + 12 + w, B - 1};
  if (d < 66) return bottom_left;
  // The insert row of a full header (or where it would be): the toggle moves to its right end,
  // centred on it, when the bottom is too close below it.
  const float a = T + 47 + 13 * std::clamp((d - 66) / 16, 0.0f, 1.0f);
  // The right edge of the moved toggle, held at least 31 pixels from the column's left in a very
  // narrow column.
  const float X = std::max(right - 23, L + 31);
  if (inserts_shown) {
    // The insert row is 16 high and wants 2 pixels of gap. At height 82 it ends at 76 while the
    // toggle would start at 69, so the toggle moves right; at height 100 it would start at 87 and
    // stays at the bottom left.
    if (B - 13 - (a + 16) < 2) return {X - w, a + 2, X, a + 14};
    return bottom_left;
  }
  if (B - 13 < a + 18) return {X - w, a + 2, X, a + 14};
  return bottom_left;
}

// A reply with takes_used [1, 3] and switches 2 reads "Comped from takes 1, 3 with 2 switches".
// Both keys are checked for their type first.
std::string comp_auto_text(const nlohmann::json& reply) {
  std::vector<std::string> used;
  if (reply.is_object())
    if (const auto it = reply.find("takes_used"); it != reply.end() && it->is_array())
      for (const nlohmann::json& t : *it) used.push_back(t.dump());
  std::uint64_t switches = 0;
  // A count that is missing, negative or not an integer is shown as 0.
  if (reply.is_object())
    if (const auto it = reply.find("switches");
        it != reply.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
      switches = static_cast<std::uint64_t>(it->get<std::int64_t>());
  std::string text = used.size() == 1 ? "Comped from take " : "Comped from takes ";
  for (std::size_t i = 0; i < used.size(); ++i) text += (i ? ", " : "") + used[i];
  return text + " with " + std::to_string(switches) + (switches == 1 ? " switch" : " switches");
}

namespace {

// The reply of "takes_comp_auto": its error, else what the comp was made of, on the status line.
void on_comp_auto_reply(views::CommandSink& to, const commands::CmdResult& r) {
  if (!r)
    to.show_status(r.error(), true);
  else
    to.show_status(comp_auto_text(*r), false);
}

}  // namespace

void comp_auto(views::CommandSink& sink, const std::string& clip) {
  // The reply handler is a plain function without captures and is given the sink to report to, so
  // no state of the caller has to live until the reply arrives.
  sink.send_threaded_reporting("takes_comp_auto", {{"target", clip}}, &on_comp_auto_reply);
}

// Turns a time inside the take group into a timeline time. With the clip at 10 and an origin
// offset of 1.5, group time 2 falls at 10.5. row_click_command and draw_take_clip apply the
// inverse, so the three must stay in step.
double timeline_of(const model::Clip& clip, double g) {
  return clip.start + g - ::takes::group_origin_offset(clip);
}

// Flattened groups set *any_group but add no rows. A track with nothing but flattened groups thus
// returns 0 with true, which takes_header shows as "FLATTENED" over a strip without rows.
// any_group may be null.
std::size_t take_rows(const model::Track& track, bool* any_group) {
  std::size_t most = 0;
  bool any = false;
  for (const model::Clip& c : track.clips) {
    if (!c.takes) continue;
    any = true;
    if (!c.takes->flat_at) most = std::max(most, c.takes->takes.size());
  }
  if (any_group) *any_group = any;
  return most;
}

// Needs a group and j from 1 to the last segment. The range stays 5 ms inside both neighbouring
// segments and the clip: neighbours at 2 and 6 give 2.005 to 5.995.
std::pair<double, double> boundary_limits(const model::Clip& c, std::size_t j) {
  const ::takes::TakeGroup& g = *c.takes;
  const double lo = std::max(timeline_of(c, g.comp[j - 1].start), c.start) + 0.005;
  // Never below lo, even when the two segments together are shorter than 10 ms, because the
  // caller's std::clamp requires lo <= hi.
  const double hi = std::max(std::min(timeline_of(c, g.comp[j].end), c.start + c.length) - 0.005, lo);
  return {lo, hi};
}

// The index is checked again since the comp may have changed during the drag. It is sent as it
// stands: boundary 1 lies between the first two segments. A drag that ends within 1e-6 s of the
// present value gives no command.
std::optional<nlohmann::json> boundary_command(const BoundaryDrag& d, const model::Clip& clip) {
  if (!clip.takes || d.index == 0 || d.index >= clip.takes->comp.size()) return std::nullopt;
  const ::takes::Seg& seg = clip.takes->comp[d.index];
  nlohmann::json args{{"target", d.clip}, {"index", d.index}};
  if (d.fade) {
    if (!(std::abs(d.xfade - seg.xfade) > 1e-6)) return std::nullopt;
    // Seconds to milliseconds with one decimal: 0.01234 becomes 12.3.
    args["crossfade_ms"] = std::round(d.xfade * 10000) / 10;
  } else {
    if (!(std::abs(d.time - timeline_of(clip, seg.start)) > 1e-6)) return std::nullopt;
    args["time"] = round_to_10us(d.time);
  }
  return args;
}

// The 3 pixel minimum is measured at the current zoom: 0.02 s at 100 pixels per second is 2 pixels
// and gives nothing, while at 200 it is 4 and counts.
std::optional<nlohmann::json> paint_command(const CompPaint& paint, double zoom) {
  const double lo = std::min(paint.start, paint.end), hi = std::max(paint.start, paint.end);
  if ((hi - lo) * zoom < 3) return std::nullopt;
  // Snapping is turned off in the command because the lanes have already snapped both ends, or
  // left them free while Alt was held.
  return nlohmann::json{
      {"target", paint.clip},
      {"snap", "none"},
      {"segments",
       nlohmann::json::array(
           {{{"take", paint.take + 1}, {"start", round_to_10us(lo)}, {"end", round_to_10us(hi)}}})}};
}

// Gives take k the whole segment under t by sending that segment's own start and end. Where take k
// already has the segment there is nothing to send.
std::optional<nlohmann::json> row_click_command(const model::Clip& clip, std::size_t k, double t) {
  if (!clip.takes || clip.takes->comp.empty()) return std::nullopt;
  const ::takes::TakeGroup& g = *clip.takes;
  // The inverse of timeline_of: from timeline time to group time.
  const double gt = t - clip.start + ::takes::group_origin_offset(clip);
  const ::takes::Seg* seg = nullptr;
  for (const ::takes::Seg& s : g.comp)
    if (s.start <= gt && gt < s.end) seg = &s;
  // A click past the group's end counts for the last segment; one before the first segment, or in
  // a gap between two, does nothing.
  if (!seg && gt >= g.length) seg = &g.comp.back();
  if (!seg || seg->take == k) return std::nullopt;
  // The segment keeps its own crossfade; one without any gets 10 ms.
  return nlohmann::json{{"target", clip.id},
                        {"snap", "none"},
                        {"crossfade_ms", seg->xfade > 0 ? seg->xfade * 1000 : 10.0},
                        {"segments", nlohmann::json::array({{{"take", k + 1},
                                                             {"start", timeline_of(clip, seg->start)},
                                                             {"end", timeline_of(clip, seg->end)}}})}};
}

// `rect` must span exactly `from` to `to` on the timeline, as the waveform is stretched over it.
// Takes without audio, such as MIDI takes, draw nothing, and neither do peaks that are not ready;
// a later frame tries again.
void draw_take_clip(views::AppRequests& requests, ImDrawList* p, panels::Rect rect, panels::Rect visible,
                    const model::Clip& clip, const ::takes::TakeGroup& group, std::size_t k,
                    const model::Project& project, double from, double to, Color colour) {
  if (k >= group.takes.size() || !group.takes[k].asset) return;
  const ::takes::Take& take = group.takes[k];
  if (!requests.audio_peaks_ready(*take.asset)) return;
  const std::shared_ptr<const arrange::Peaks> peaks = requests.audio_peaks(*take.asset);
  if (!peaks) return;
  const auto asset = project.assets.find(*take.asset);
  if (asset == project.assets.end()) return;
  // The place in the audio file where `from` falls. For a take with offset 2 that starts at group
  // time 1, in a clip with origin offset 1.5, drawing from the clip's start reads from 2 + (1.5 -
  // 1) = 2.5 s.
  const double source = take.offset + (from - clip.start + ::takes::group_origin_offset(clip) - take.start);
  // Decibels to a linear factor: 0 dB gives 1 and -20 dB gives 0.1. From -60 down the take is
  // drawn as silence.
  const double gain = take.gain_db <= -60 ? 0.0 : std::pow(10.0, take.gain_db / 20.0);
  // Only the sides are cut to the visible area; the height stays that of `rect`.
  const panels::Rect clip_to{std::max(rect.left, visible.left), rect.top, std::min(rect.right, visible.right),
                             rect.bottom};
  arrange::paint_waveform(p, rect, clip_to, peaks, colour, asset->second.duration, source, to - from, gain);
}

void take_reveal(arrange::ArrangeState& st, views::CommandSink& sink, const model::Project& project,
                 const panels::Rect& lanes, const arrange::RowLayout& rows) {
  // Taken out of the shared state at once, so that a reveal is carried out a single time unless it
  // is put back below.
  std::optional<takes_ui::TakeReveal> r = std::move(st.shared.take_reveal);
  st.shared.take_reveal.reset();
  if (!r) return;
  if (!(lanes.width() > 50) || !(r->end > r->start)) {
    st.shared.take_reveal = std::move(r);  // tried again once the lanes are usable
    return;
  }
  // Leaves 12 pixels free on each side: lanes 1024 wide and a range of 10 s give 100 pixels per
  // second, if the zoom limits allow it.
  st.shared.px_per_sec =
      std::clamp((lanes.width() - 24) / (r->end - r->start), arrange::k_min_zoom, arrange::k_max_zoom);
  // Must come after the zoom is set, since the 12 pixel margin is turned into seconds with the new
  // value.
  st.shared.view_start = std::max(r->start - 12 / st.shared.px_per_sec, 0.0);
  st.shared.fit_pending = false;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    if (project.tracks[i].id != r->track) continue;
    // Adding the scroll back gives the track's place in the content. One and a half track heights
    // are left above it: a place of 400 with tracks 80 high scrolls to 280, and a negative result
    // becomes 0.
    st.shared.vscroll = std::max(rows.y(i) + rows.vscroll - lanes.top - 1.5f * st.shared.track_height, 0.0f);
    break;
  }
  sink.request_repaint();
}

void take_lanes(const views::ViewIo& io, TakesState& st, const views::Area& area_in,
                const arrange::TimeView& view, const arrange::RowLayout& rows) {
  const model::Project& project = io.snap.project;
  const auto [snap, grid] = io.requests.arrangement_snap();
  const TakeFrame f{io, st, {snap, grid, view.zoom}, project};
  const panels::Rect& lanes = view.lanes;
  // The part of the lanes that is really visible, used for clipping, for skipping rows and for hit
  // areas.
  const panels::Rect area{std::max(lanes.left, area_in.clip.left), std::max(lanes.top, area_in.clip.top),
                          std::min(lanes.right, area_in.clip.right),
                          std::min(lanes.bottom, area_in.clip.bottom)};
  // Returns before the clip rectangle is pushed, so the push and the pop at the end stay paired.
  if (area.width() <= 0 || area.height() <= 0) return;
  ImDrawList* p = area_in.painter;
  p->PushClipRect(v2(area.left, area.top), v2(area.right, area.bottom), true);
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const model::Track& t = project.tracks[i];
    if (!io.shared.arrange.take_lanes_shown.contains(t.id)) continue;
    bool any = false;
    const std::size_t R = take_rows(t, &any);
    // R is 0 when the track's groups are all flattened, but the comp strip is still drawn; only a
    // track without a group is skipped.
    if (!any) continue;
    const float top = rows.y(i) + rows.track_height;
    const float H = k_comp_strip + k_take_row * static_cast<float>(R);
    if (top > area.bottom || top + H < area.top) continue;
    // Pointers into the snapshot's project, used within this call and not kept.
    std::vector<const model::Clip*> clips;
    for (const model::Clip& c : t.clips)
      if (open_group(c)) clips.push_back(&c);
    // Comp strip.
    p->AddRectFilled(v2(area.left, top), v2(area.right, top + k_comp_strip),
                     widgets::unmultiplied(26, 28, 31, 235));
    const float strip_line = widgets::hairline_at(top + 21);  // the strip's last pixel row
    p->AddLine(v2(area.left, strip_line), v2(area.right, strip_line), col(theme::k_line));
    const float mid = top + 11;
    for (const model::Clip* c : clips) {
      const ::takes::TakeGroup& g = *c->takes;
      for (const ::takes::Seg& s : g.comp) {
        const double a = std::max(timeline_of(*c, s.start), c->start);
        const double b = std::min(timeline_of(*c, s.end), c->start + c->length);
        if (!(b > a)) continue;
        // Half a pixel is left free at each end, which makes a one pixel gap between neighbouring
        // segments. The bars fade while a take is soloed, as the comp is not what plays then.
        p->AddRectFilled(v2(view.x(a) + 0.5f, mid - 3), v2(view.x(b) - 0.5f, mid + 3),
                         theme::packed(colour_of(g, s.take), g.audition ? 76 : 229), 2);
      }
      clip_boundaries(f, p, *c, view, mid, top + H);
    }
    for (std::size_t k = 0; k < R; ++k) {
      const float rt = top + k_comp_strip + k_take_row * static_cast<float>(k), rb = rt + k_take_row;
      if (rb < area.top || rt > area.bottom) continue;
      take_row(f, p, area, t, clips, k, rt, rb, view);
    }
  }
  p->PopClipRect();
}

namespace {

// A take's name in its row header; a double click edits it, Enter or leaving the field sends
// the trimmed name when it changed, Escape leaves it as it was.
void take_name(views::CommandSink& sink, TakesState& st, panels::Rect rect, const model::Clip& clip,
               std::size_t k, Color colour) {
  // The caller must have checked that the clip has a take k.
  const ::takes::Take& take = clip.takes->takes[k];
  const std::string key = rename_key(clip.id, k);
  ImGui::PushID(("name" + std::to_string(k)).c_str());
  // There is one edit at most in the whole state, so starting another replaces it, and every name
  // but the one with the matching key is drawn as text.
  if (!st.renaming_take || st.renaming_take->key != key) {
    const widgets::Response r = widgets::sense("name", rect);
    panels::widgets::text_clipped(ImGui::GetWindowDrawList(), rect, take.name, colour, k_take_name_text);
    if (r.double_clicked) st.renaming_take = RenamingTake{key, take.name, false};
    ImGui::PopID();
    return;
  }
  RenamingTake& rn = *st.renaming_take;
  // The field types in the name's own 11.5 points, whatever the window's text size.
  const float scale = ImGui::GetCurrentWindow()->FontWindowScale;
  // GetFontSize already includes the window's scale, so dividing by it leaves the field at the
  // wanted size whatever that scale is. The old scale is restored right after the field.
  ImGui::SetWindowFontScale(scale * k_take_name_text / std::max(ImGui::GetFontSize(), 1.0f));
  const std::optional<bool> cancelled =
      widgets::inline_name_field("take_name", rect, rn.text, rn.focus_given);
  ImGui::SetWindowFontScale(scale);
  // Empty while the edit goes on, otherwise whether it was cancelled. The text is copied first
  // because rn refers into the state that the reset clears.
  if (cancelled) {
    const std::string text = rn.text;
    st.renaming_take.reset();
    end_take_rename(sink, clip, k, text, *cancelled);
  }
  ImGui::PopID();
}

}  // namespace

void takes_header(const views::ViewIo& io, TakesState& st, panels::Rect column,
                  const arrange::RowLayout& rows, bool inserts_shown) {
  const model::Project& project = io.snap.project;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float L = column.left, Rr = column.right, d = rows.track_height;
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    const model::Track& t = project.tracks[i];
    bool any = false;
    const std::size_t N = take_rows(t, &any);
    if (!any) continue;
    const bool open = io.shared.arrange.take_lanes_shown.contains(t.id);
    const float T = rows.y(i), B = T + d;
    // The height of the open lanes, worked out as take_lanes does it, so that the header rows line
    // up with the take rows beside them.
    const float Hb = open ? k_comp_strip + k_take_row * static_cast<float>(N) : 0;
    // Tracks out of view are skipped before the id is pushed, which keeps push and pop paired.
    if (T > column.bottom || B + Hb < column.top) continue;
    ImGui::PushID(("takes_hdr" + t.id).c_str());
    // The toggle, at the bottom left of the header (a small one in short headers).
    const panels::Rect tr = takes_toggle_rect(L, Rr, T, d, inserts_shown, N > 0);
    const widgets::Response tog = widgets::sense("toggle", tr);
    if (tog.hovered)
      p->AddRectFilled(v2(tr.left - 2, tr.top - 1), v2(tr.right + 2, tr.bottom + 1), col(theme::k_chip_hover),
                       2);
    const Color tc = open ? theme::k_accent : tog.hovered ? theme::k_text : theme::k_text_dim;
    const float cx = tr.left + 5, cy = (tr.top + tr.bottom) / 2;
    if (open)
      p->AddTriangleFilled(v2(cx - 3.5f, cy - 2), v2(cx + 3.5f, cy - 2), v2(cx, cy + 2.5f), col(tc));
    else
      p->AddTriangleFilled(v2(cx - 2, cy - 3.5f), v2(cx + 2.5f, cy), v2(cx - 2, cy + 3.5f), col(tc));
    if (d >= 64)
      panels::widgets::caps(p, panels::widgets::k_left_center,
                            N > 0 ? std::to_string(N) + " TAKES" : "FLATTENED", tc, {tr.left + 13, cy});
    widgets::hover_text(tog, open ? "Hide the take lanes" : "Show the take lanes");
    // erase returns how many ids it removed: 1 closes the lanes, 0 means they were closed and the
    // insert opens them. `open` was read earlier, so this header changes in the next frame.
    if (tog.clicked && !io.shared.arrange.take_lanes_shown.erase(t.id))
      io.shared.arrange.take_lanes_shown.insert(t.id);
    if (open && Hb > 0) {
      // The clip whose takes the header shows: the selected one of this track, else the earliest.
      const model::Clip* chosen = nullptr;
      // The selected clip counts even when its group is flattened, because the strip then has to
      // offer Unflatten for it.
      for (const model::Clip& c : t.clips)
        if (c.takes && io.snap.selection.selected_clip && *io.snap.selection.selected_clip == c.id)
          chosen = &c;
      if (!chosen)
        for (const model::Clip& c : t.clips)
          if (c.takes && (!chosen || c.start < chosen->start)) chosen = &c;
      // The strip's buttons act on `chosen` while the rows show `row_clip`. They differ when the
      // chosen group is flattened: the rows then come from the track's first open group, if there
      // is one.
      const model::Clip* row_clip = chosen && open_group(*chosen) ? chosen : nullptr;
      if (!row_clip)
        for (const model::Clip& c : t.clips)
          if (open_group(c) && !row_clip) row_clip = &c;
      const Color track_c = arrange::lane_colour(t);
      p->AddRectFilled(v2(L, B), v2(Rr, B + k_comp_strip), col(rgb(0x1c, 0x1e, 0x22)));
      p->AddRectFilled(v2(L, B), v2(L + 5, B + Hb), col(take_mix(track_c, rgb(25, 27, 30), 0.55)));
      const float strip_rule = ::app::widgets::hairline_at(B + 21);  // the rows scroll between pixels
      p->AddLine(v2(L, strip_rule), v2(Rr, strip_rule), col(theme::k_line));
      panels::widgets::caps(p, panels::widgets::k_left_center, "COMP", theme::k_text_dim, {L + 14, B + 11});
      // Buttons are laid from right to left and each one moves x on. With Rr at 200, Flatten takes
      // 140 to 192 and Auto comp 70 to 136.
      float x = Rr - 8;
      auto strip_button = [&](const char* id, const char* label, const char* hover, float bw) {
        const widgets::Response r = widgets::sense(id, {x - bw, B + 3, x, B + k_comp_strip - 3});
        x -= bw + 4;
        widgets::paint_chip(r, label, false, theme::k_accent);
        widgets::hover_text(r, hover);
        return r.clicked;
      };
      if (chosen && !chosen->takes->flat_at) {
        if (strip_button("flatten", "Flatten",
                         "Render the comp to one clip. The takes are kept; Unflatten brings the lanes back.",
                         52))
          io.sink.send_threaded("takes_flatten", {{"target", chosen->id}});
        // strip_button both draws the button and reports its click, so the order of the &&
        // matters: on a MIDI clip it is never called and no button appears.
        if (chosen->kind == model::ClipKind::audio &&
            strip_button(
                "auto", "Auto comp",
                "Score every take phrase by phrase and build the comp from the best of each, staying on "
                "one take where they are close.",
                66))
          comp_auto(io.sink, chosen->id);
      } else if (chosen &&
                 strip_button("unflatten", "Unflatten", "Go back to the take lanes and the comp.", 62)) {
        io.sink.send("takes_unflatten", {{"target", chosen->id}});
      }
      // Runs over the track's row count, not the clip's, so the row backgrounds continue beside
      // takes that belong to larger groups of other clips.
      for (std::size_t k = 0; row_clip && k < N; ++k) {
        const float rt = B + k_comp_strip + k_take_row * static_cast<float>(k), rb = rt + k_take_row,
                    ry = (rt + rb) / 2;
        if (rb < column.top || rt > column.bottom) continue;
        p->AddRectFilled(v2(L + 5, rt), v2(Rr, rb),
                         col(k % 2 == 0 ? rgb(0x1a, 0x1c, 0x1f) : rgb(0x1c, 0x1e, 0x22)));
        const float row_rule = ::app::widgets::hairline_at(rb - 1);
        p->AddLine(v2(L + 5, row_rule), v2(Rr, row_rule), col(rgb(0x0e, 0x0f, 0x11)));
        const ::takes::TakeGroup& g = *row_clip->takes;
        if (k >= g.takes.size()) continue;
        const ::takes::Take& take = g.takes[k];
        const Color c = colour_of(g, k);
        // Seconds of the comp given to this take, over all of its segments. Two segments of 1.5 s
        // in a group of 12 s show as 25%.
        double share = 0;
        for (const ::takes::Seg& s : g.comp)
          if (s.take == k) share += s.end - s.start;
        const bool used = share > 0, soloed = g.audition && *g.audition == k;
        if (used)
          p->AddRectFilled(v2(L + 13.5f, ry - 4.5f), v2(L + 22.5f, ry + 4.5f), col(c), 2);
        else
          // AddRect strokes half a pixel inside the corners it is given: the 1.2-px stroke then
          // runs just inside the chip's edges.
          p->AddRect(v2(L + 13.6f, ry - 4.4f), v2(L + 22.4f, ry + 4.4f), theme::packed(c, 191), 2, 0, 1.2f);
        panels::widgets::paint_text(p, panels::widgets::k_left_center, std::to_string(k + 1),
                                    theme::k_text_faint, {L + 30, ry}, 10, theme::Face::mono);
        take_name(io.sink, st, {L + 43, ry - 9, Rr - 137, ry + 9}, *row_clip, k,
                  soloed ? k_solo_gold
                  : used ? theme::k_text
                         : theme::k_text_dim);
        const nlohmann::json target{{"target", row_clip->id}, {"take", k + 1}};
        // The ids "solo", "del" and "pip1" to "pip5" repeat in every row; the row number keeps
        // them apart.
        ImGui::PushID(static_cast<int>(k));
        const widgets::Response solo =
            widgets::chip("solo", {Rr - 47, ry - 9, Rr - 27, ry + 9}, "S", soloed, k_solo_gold);
        widgets::hover_text(solo,
                            soloed ? "Back to the comp" : "Solo this take (it plays instead of the comp)");
        if (solo.clicked) {
          nlohmann::json args = target;
          if (soloed) args["take"] = "none";
          io.sink.send("takes_audition", std::move(args));
        }
        const widgets::Response del = widgets::sense("del", {Rr - 24, ry - 9, Rr - 6, ry + 9});
        if (del.hovered)
          p->AddRectFilled(v2(Rr - 24, ry - 9), v2(Rr - 6, ry + 9), col(theme::k_chip_hover), 2);
        const ImU32 xc = col(del.hovered ? theme::k_error : theme::k_text_faint);
        // Centred on (Rr - 15, ry): AddLine moves its ends half a pixel down and right.
        p->AddLine(v2(Rr - 18.5f, ry - 3.5f), v2(Rr - 12.5f, ry + 2.5f), xc, 1.3f);
        p->AddLine(v2(Rr - 18.5f, ry + 2.5f), v2(Rr - 12.5f, ry - 3.5f), xc, 1.3f);
        widgets::hover_text(del, "Delete this take");
        // On the last remaining take the cross still lights up under the pointer, but a click
        // sends nothing.
        if (del.clicked && g.takes.size() >= 2) io.sink.send("take_remove", target);
        for (int pip = 1; pip <= 5; ++pip) {
          // The centres lie 8 pixels apart, from Rr - 91 for the first pip to Rr - 59 for the
          // fifth, and each hit area is 8 wide, so they meet without gaps.
          const float px = Rr - 95 + (static_cast<float>(pip) - 0.5f) * 8;
          const widgets::Response pr =
              widgets::sense("pip" + std::to_string(pip), {px - 4, ry - 7, px + 4, ry + 7});
          if (pip <= take.rating)
            p->AddCircleFilled(v2(px, ry), 2.6f, col(theme::k_accent));
          else
            p->AddCircleFilled(v2(px, ry), 1.6f, col(pr.hovered ? theme::k_text_dim : rgb(0x3a, 0x3f, 0x46)));
          widgets::hover_text(pr, "Rate this take; automatic comping leans toward rated takes");
          if (pr.clicked) {
            nlohmann::json args = target;
            // Clicking the present rating clears it: with a rating of 3 the third pip sends 0 and
            // the fifth sends 5.
            args["rating"] = pip == take.rating ? 0 : pip;
            io.sink.send("take_set", std::move(args));
          }
        }
        ImGui::PopID();
        if (used) {
          char pct[16];
          // A group without length shows 0% instead of dividing by zero.
          std::snprintf(pct, sizeof pct, "%.0f%%", g.length > 0 ? share / g.length * 100 : 0.0);
          panels::widgets::paint_text(p, panels::widgets::k_right_center, pct, theme::k_text_dim,
                                      {Rr - 103, ry}, 9.5f, theme::Face::mono);
        }
      }
    }
    ImGui::PopID();
  }
}

}  // namespace app::takes_ui
